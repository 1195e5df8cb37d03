// The default file hooks of a transfer: the directory search over the files
// to send (a path with wildcards), the 8 KB read-ahead reader for sending, the 8 KB
// write-behind writer for receiving, and the CRC-32 of a whole file.
#pragma once
#include <cstdint>

#include "transfer/transfer_record.h"

namespace transfer {

// The next file the send pattern (sendSpec) names, as a path into `destination`
// (FILE_NAME_SIZE bytes); false at the end of the list.
bool nextMatchingFile(transferHandle handle, char* destination);

void openFileForSend(transferHandle handle);
bool readFileBlock(transferHandle handle, uint8_t* destination, uint16_t& length);
void closeSendFile(transferHandle handle);

bool writeFileBlock(transferHandle handle, const uint8_t* data, uint16_t length);
// Writes what is buffered and closes the received file; the file keeps the
// date and time of the moment it was closed.
void closeReceivedFile(transferHandle handle);
// Writes `count` buffered bytes at the file's current offset; returns the DOS
// error number, `written` the bytes written.
uint16_t diskWrite(uint16_t count, uint16_t& written, transferHandle handle);
// Writes the buffered bytes of a received file (reporting a failure) and
// closes it, setting its date and time first when `stamp` is not 0.
void finishReceivedFile(transferHandle handle, uint32_t stamp);

// The CRC-32 register (not complemented) over at most `limit` bytes of the
// file (0: all of it).
uint32_t fileCrc32(transferHandle handle, const char* path, uint32_t limit);

}  // namespace transfer
