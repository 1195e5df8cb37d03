// The default file hooks: directory search, read-ahead for sending,
// write-behind for receiving, and the CRC-32 of a file.
#include "transfer/file_hooks.h"

#include <cstdio>
#include <cstring>

#include "comms/port_ops.h"
#include "comms/system_support.h"
#include "comms/text_support.h"
#include "pc/dos.h"
#include "transfer/crc.h"
#include "transfer/transfer_status.h"

namespace transfer {

using comms::commStatus;
namespace dos = pc::dos;

namespace {

// Read-only, hidden, system and archive files.
constexpr uint8_t SEARCH_ATTRIBUTES = 0x27;
// With RTS flow control on in hwRxLines, this bit of hwAssert makes diskWrite hold RTS at true
// during a write and set it false after; otherwise the levels are the other way round.
constexpr uint16_t RTS_GO_INVERTED = 0x20;

// Passes a status code to the device layer for the record's port; the tests read the reported code
// back from commStatus.
void report(const TransferRecord& r, StatusCode code) { comms::deviceLayer.reportError(r.port, code); }

}  // namespace

// The search state lives in r.findRecord. The first call after firstSearch is set runs findFirst
// and later calls run findNext, so firstSearch must be set true again to restart a list. The
// normal end of the list returns false with commStatus still 0; only a missing directory is
// reported there.
bool nextMatchingFile(transferHandle handle, char* destination) {
    TransferRecord& r = recordOf(handle);
    commStatus = 0;
    destination[0] = 0;
    if (r.sendSpec[0] == 0) {
        report(r, ST_NO_SEND_SPEC);
        commStatus = ST_NO_SEND_SPEC;
        return false;
    }
    if (r.firstSearch) {
        const uint16_t error = dos::findFirst(r.sendSpec, SEARCH_ATTRIBUTES, r.findRecord);
        if (error != dos::OK) {
            report(r, error == dos::PATH_NOT_FOUND ? ST_DIRECTORY_NOT_FOUND : ST_NO_MATCHING_FILES);
            return false;
        }
        r.firstSearch = false;
    } else {
        const uint16_t error = dos::findNext(r.findRecord);
        if (error != dos::OK) {
            if (error == dos::PATH_NOT_FOUND) report(r, ST_DIRECTORY_NOT_FOUND);
            return false;
        }
    }
    // Room for the directory part, a separator, the found name and the terminator; for the pattern
    // .\A.* the tests get .\A.TXT.
    char directory[SEND_SPEC_SIZE + 1];
    char path[SEND_SPEC_SIZE + 2 + sizeof r.findRecord.name];
    comms::dirWithSeparator(comms::directoryPart(r.sendSpec, directory), path);
    std::strcat(path, r.findRecord.name);
    // A path too long for the record is cut; opening it then fails.
    const size_t length = strnlen(path, FILE_NAME_SIZE - 1);
    std::memcpy(destination, path, length);
    destination[length] = 0;
    return true;
}

// Does nothing on a file already open. The buffer is taken first and freed on every failure, and
// the handle is closed when a seek or the date read fails, so a failed open holds nothing.
void openFileForSend(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    commStatus = 0;
    if (r.fileOpen) return;
    if (r.fileName[0] == 0) {
        report(r, ST_FILE_NOT_FOUND);
        return;
    }
    if (!comms::allocInto(FILE_BUFFER_SIZE, r.fileBuffer)) {
        report(r, comms::STATUS_NO_MEMORY);
        return;
    }
    uint16_t error = dos::openFile(r.fileName, dos::OPEN_READ, r.fileHandle);
    uint32_t length = 0;
    uint16_t date = 0, time = 0;
    if (error == dos::OK) {
        uint32_t start = 0;
        // Seeking to the end yields the size; the second seek puts reading back at offset 0.
        error = dos::seekFile(r.fileHandle, 0, dos::SEEK_FROM_END, length);
        if (error == dos::OK) error = dos::seekFile(r.fileHandle, 0, dos::SEEK_FROM_START, start);
        if (error == dos::OK) error = dos::getFileDateTime(r.fileHandle, date, time);
        if (error != dos::OK) dos::closeFile(r.fileHandle);
    }
    if (error != dos::OK) {
        comms::freeAndClear(r.fileBuffer);
        report(r, error);
        return;
    }
    r.fileSize = length;
    r.bytesRemaining = length;
    reportProgress(handle, false, false);
    // Date in the high half and time in the low half, the layout finishReceivedFile takes as its
    // stamp.
    r.fileTime = static_cast<uint32_t>(date) << 16 | time;
    // An empty window at offset 0 makes the first readFileBlock load from the file.
    r.bufferStart = r.bufferEnd = r.bufferMark = 0;
    r.endInBuffer = false;
    r.fileOpen = true;
}

// The buffer holds the file from bufferStart, bufferEnd is bufferStart plus FILE_BUFFER_SIZE even
// past the file's end, and bufferMark is where the last block was read. True means the block
// reaches the end of the data (length cut to what is left) or a read failed (length 0); the caller
// advances filePosition.
bool readFileBlock(transferHandle handle, uint8_t* destination, uint16_t& length) {
    TransferRecord& r = recordOf(handle);
    commStatus = 0;
    // A position behind the last read or beyond the window makes keep 0, so the window is reloaded
    // from the position: going back to 3000 after reading at 12000 reloads from 3000.
    if (r.filePosition > r.bufferEnd || r.filePosition < r.bufferMark) r.bufferEnd = r.filePosition;
    if (r.filePosition + length > r.bufferEnd) {
        // Slide the bytes still ahead of the position to the front and fill
        // the rest of the window from the file.
        const uint32_t keep = r.bufferEnd - r.filePosition;
        if (keep > 0) comms::moveBytes(r.fileBuffer + (r.filePosition - r.bufferStart), r.fileBuffer, keep);
        const uint16_t wanted = static_cast<uint16_t>(FILE_BUFFER_SIZE - keep);
        uint32_t at = 0;
        uint16_t got = 0;
        // The kept bytes already reach bufferEnd, so reading resumes there: with a window of 8192
        // at 0 and a read at 7500, 692 bytes are kept and 7500 read from 8192 on.
        uint16_t error = dos::seekFile(r.fileHandle, static_cast<int32_t>(r.bufferEnd), dos::SEEK_FROM_START, at);
        if (error == dos::OK) error = dos::readFile(r.fileHandle, r.fileBuffer + keep, wanted, got);
        if (error != dos::OK) {
            report(r, error);
            // A failed read ends the file: the caller gets the end flag with no bytes.
            length = 0;
            return true;
        }
        r.bufferStart = r.filePosition;
        r.bufferEnd = r.filePosition + FILE_BUFFER_SIZE;
        // A short read means the file ends inside this window. For a 9000-byte file the load at
        // 8192 gets 808 of 8192 bytes, so endOfData is 9000.
        r.endInBuffer = got < wanted;
        if (r.endInBuffer) r.endOfData = r.filePosition + keep + got;
    }
    std::memcpy(destination, r.fileBuffer + (r.filePosition - r.bufferStart), length);
    // Recording the position lets a later read from before it be caught as a move backwards.
    r.bufferMark = r.filePosition;
    // The 9000-byte file's block at 8192 comes back as 808 bytes and true; an 8192-byte file ends
    // with an empty block and true.
    if (r.endInBuffer && r.filePosition + length >= r.endOfData) {
        // A position past the end (a receiver may ask for one) reads nothing.
        length = r.filePosition < r.endOfData ? static_cast<uint16_t>(r.endOfData - r.filePosition) : 0;
        return true;
    }
    return false;
}

// Does nothing when no file is open, so a second call is harmless.
void closeSendFile(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    if (!r.fileOpen) return;
    dos::closeFile(r.fileHandle);
    comms::freeAndClear(r.fileBuffer);
    r.fileOpen = false;
}

uint16_t diskWrite(uint16_t count, uint16_t& written, transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    const bool hold = (r.transferOptions & XFER_HOLD_DURING_WRITES) != 0;
    const bool level = (r.port->hwRxLines & comms::FLOW_RTS) != 0 && (r.port->hwAssert & RTS_GO_INVERTED) != 0;
    if (hold) comms::portSetRts(r.port, level);
    written = 0;
    const uint16_t error = dos::writeFile(r.fileHandle, r.fileBuffer, count, written);
    if (hold) comms::portSetRts(r.port, !level);
    return error;
}

// Blocks collect in fileBuffer from bufferStart; when one would pass bufferEnd, the bytes before
// filePosition are written and the window restarts there. The caller advances filePosition by each
// length; true means failure.
bool writeFileBlock(transferHandle handle, const uint8_t* data, uint16_t length) {
    TransferRecord& r = recordOf(handle);
    commStatus = 0;
    if (!r.fileOpen) {
        report(r, ST_FILE_NOT_OPEN);
        return true;
    }
    // With 1000-byte blocks and a window of 8192 from 0, the block at 8000 would end at 9000, so
    // 8000 bytes are written and the window becomes 8000 to 16192.
    if (r.filePosition + length > r.bufferEnd) {
        const uint16_t count = static_cast<uint16_t>(r.filePosition - r.bufferStart);
        uint16_t written = 0;
        const uint16_t error = count > 0 ? diskWrite(count, written, handle) : uint16_t{dos::OK};
        if (error != dos::OK) {
            report(r, error);
            return true;
        }
        // A write can succeed yet write fewer bytes, which is how a full disk shows.
        if (written < count) {
            report(r, ST_DISK_FULL);
            return true;
        }
        r.bufferStart = r.filePosition;
        r.bufferEnd = r.filePosition + FILE_BUFFER_SIZE;
        r.bufferMark = r.filePosition;
    }
    std::memcpy(r.fileBuffer + (r.filePosition - r.bufferStart), data, length);
    r.bufferMark += length;
    return false;
}

void finishReceivedFile(transferHandle handle, uint32_t stamp) {
    TransferRecord& r = recordOf(handle);
    commStatus = 0;
    if (!r.fileOpen) return;
    // These bytes go straight to DOS, not through diskWrite, so RTS is not held here.
    const uint16_t count = static_cast<uint16_t>(r.filePosition - r.bufferStart);
    uint16_t written = 0;
    const uint16_t error =
        count > 0 ? dos::writeFile(r.fileHandle, r.fileBuffer, count, written) : uint16_t{dos::OK};
    if (error != dos::OK) {
        report(r, error);
    } else if (written < count) {
        report(r, ST_DISK_FULL);
    }
    // The stamp is set and the file closed even when the last write failed.
    if (stamp != 0) dos::setFileDateTime(r.fileHandle, static_cast<uint16_t>(stamp >> 16), static_cast<uint16_t>(stamp));
    dos::closeFile(r.fileHandle);
    comms::freeAndClear(r.fileBuffer);
    r.fileOpen = false;
}

void closeReceivedFile(transferHandle handle) { finishReceivedFile(handle, 0); }

// The register starts at FFFFFFFFh and is not complemented: the complement for 123456789 is
// CBF43926h. No buffer returns 0; a file that does not open returns FFFFFFFFh.
uint32_t fileCrc32(transferHandle handle, const char* path, uint32_t limit) {
    TransferRecord& r = recordOf(handle);
    commStatus = 0;
    if (limit == 0) limit = 0x7FFFFFFF;
    uint8_t* buffer = nullptr;
    if (!comms::allocInto(FILE_BUFFER_SIZE, buffer)) {
        report(r, comms::reported(comms::STATUS_NO_MEMORY));
        return 0;
    }
    dos::Handle file = 0;
    const uint16_t error = dos::openFile(path, dos::OPEN_READ, file);
    uint32_t crc = 0xFFFFFFFF;
    if (error != dos::OK) {
        report(r, comms::reported(error));
    } else {
        uint32_t counted = 0;
        uint16_t got = 0;
        // Stops at the limit, on a read error, or at a read of 0 bytes; a limit of 3 on a 9-byte
        // file feeds only its first three bytes.
        while (counted < limit && dos::readFile(file, buffer, FILE_BUFFER_SIZE, got) == dos::OK && got > 0) {
            const uint32_t take = got < limit - counted ? got : limit - counted;
            for (uint32_t i = 0; i < take; ++i) crc = crc32Update(buffer[i], crc);
            counted += take;
        }
        dos::closeFile(file);
    }
    comms::freeAndClear(buffer);
    return crc;
}

}  // namespace transfer
