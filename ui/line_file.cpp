// Text files line by line: lines end at CR LF, control and high bytes are
// dropped on reading, LF is written as CR LF, and appending replaces a final
// end-of-text mark.
#include <cstring>
#include <new>

#include "pc/dos.h"
#include "ui/files.h"
#include "ui/shell.h"
#include "ui/strings.h"

namespace ui {

namespace {

// The largest piece the block functions pass to one bfRead or bfWrite: 60000 bytes go as 24576,
// 24576 and 10952.
constexpr int32_t BLOCK_CHUNK = 24576;
constexpr uint8_t END_OF_TEXT = 0x1A;

void write(LineFile* lineFile, const char* bytes, size_t n) {
    bfWrite(lineFile->file, bytes, static_cast<int32_t>(n));
}

// The first text write moves to the end of the file, stepping back over a
// final end-of-text mark so that it is overwritten.
void prepareToAppend(LineFile* lineFile) {
    BufferedFile* file = lineFile->file;
    lineFile->started = true;
    bfSeek(file, 0, pc::dos::SEEK_FROM_END);
    if (bfTell(file) <= 0) return;
    bfSeek(file, -1, pc::dos::SEEK_FROM_CURRENT);
    uint8_t last = 0;
    // Reading the last byte moves past it. Stepping back again makes the next write overwrite the
    // end-of-text mark.
    if (bfRead(file, &last, 1) == 1 && last == END_OF_TEXT) bfSeek(file, -1, pc::dos::SEEK_FROM_CURRENT);
}

bool readyToWrite(LineFile* lineFile) {
    if (!lineFile || !lineFile->file) return false;
    // started is shared with lfReadLine. After a read has set it, writes go where reading left the
    // file rather than to the end.
    if (!lineFile->started) prepareToAppend(lineFile);
    return true;
}

}  // namespace

bool fileExists(const char* path) {
    uint8_t attributes = 0;
    return pc::dos::getAttributes(path, attributes) == pc::dos::OK && !(attributes & pc::dos::ATTR_DIRECTORY);
}

void deleteIfExists(const char* path) {
    if (fileExists(path)) pc::dos::deleteFile(path);
}

LineFile* lfOpen(const char* path, uint8_t openMode, uint16_t bufferSize, LineFile* lineFile) {
    if (!lineFile) lineFile = new (std::nothrow) LineFile;
    if (!lineFile) return nullptr;
    lineFile->started = false;
    lineFile->file = bfAllocate(bufferSize ? bufferSize : 4096);
    // When the buffer cannot be allocated, the LineFile comes back with an empty file.
    if (!lineFile->file) return lineFile;
    int result;
    if (fileExists(path)) {
        result = bfOpen(lineFile->file, path, openMode);
    } else if ((openMode & 3) == BF_OPEN_READ) {
        fatalError((String(path) + " missing").text());
    } else {
        // A new file is created, closed and then reopened, so that it is opened in the requested
        // mode through the same bfOpen call as an existing file.
        result = bfCreate(lineFile->file, path, openMode);
        if (result == 0) {
            bfClose(lineFile->file);
            result = bfOpen(lineFile->file, path, openMode);
        }
    }
    // On failure the buffer is freed and file is emptied. The caller checks file, since the
    // LineFile itself is still returned.
    if (result != 0) lfRelease(lineFile);
    return lineFile;
}

void lfRelease(LineFile* lineFile) {
    bfFree(lineFile->file);
    lineFile->file = nullptr;
}

// Flushes first so that pending writes count in the DOS length, seeks the handle to the end to get
// that length, then restores the logical position.
uint32_t lfSize(LineFile* lineFile) {
    BufferedFile* file = lineFile->file;
    int32_t position = bfTell(file);
    bfFlush(file);
    uint32_t length = 0;
    pc::dos::seekFile(static_cast<pc::dos::Handle>(file->handle), 0, pc::dos::SEEK_FROM_END, length);
    bfSeek(file, position, pc::dos::SEEK_FROM_START);
    return length;
}

// Returns whether the last bfRead delivered any bytes. out and count move on by the whole chunk,
// whatever was delivered.
bool lfReadBlock(void* destination, uint32_t count, LineFile* lineFile) {
    auto* out = static_cast<uint8_t*>(destination);
    int32_t last = 1;
    while (last > 0 && count > 0) {
        int32_t chunk = count < static_cast<uint32_t>(BLOCK_CHUNK) ? static_cast<int32_t>(count) : BLOCK_CHUNK;
        last = bfRead(lineFile->file, out, chunk);
        count -= chunk;
        out += chunk;
    }
    return last > 0;
}

// Bypasses readyToWrite: bytes go unchanged at the current position, with no LF to CR LF and no
// move to the end.
void lfWriteBlock(const void* source, uint32_t count, LineFile* lineFile) {
    auto* in = static_cast<const uint8_t*>(source);
    while (count > 0) {
        int32_t chunk = count < static_cast<uint32_t>(BLOCK_CHUNK) ? static_cast<int32_t>(count) : BLOCK_CHUNK;
        bfWrite(lineFile->file, in, chunk);
        count -= chunk;
        in += chunk;
    }
}

int lfReadLine(char* buffer, size_t bufferSize, LineFile* lineFile) {
    if (!bufferSize) return 0;
    buffer[0] = 0;
    if (!lineFile || !lineFile->file) return 0;
    BufferedFile* file = lineFile->file;
    if (!lineFile->started) {
        lineFile->started = true;
        bfRewind(file);
    }
    size_t limit = bufferSize - 1 < lineFile->maxLength ? bufferSize - 1 : lineFile->maxLength;
    size_t length = 0;
    // Where the last stored CR sits. An LF right after it ends the line and the CR is taken off,
    // so "AB\r\n" yields "AB". A lone CR or LF stays in the text.
    long crAt = -1;
    bool endedWithCrLf = false;
    // A longer line is cut at limit and continues on the next call. With limit 80 and exactly 80
    // characters before CR LF, the next call returns an empty line.
    while (length < limit) {
        uint8_t byte;
        if (bfRead(file, &byte, 1) != 1) break;
        if (byte == '\n' && crAt >= 0 && static_cast<size_t>(crAt) + 1 == length) {
            length = static_cast<size_t>(crAt);
            endedWithCrLf = true;
            break;
        }
        if (byte == '\r') crAt = static_cast<long>(length);
        // CR, LF and bytes 27 to 127 are kept. Tab, the other control bytes and bytes above 127
        // are dropped without counting toward the limit.
        if (byte == '\r' || byte == '\n' || (byte > 26 && byte < 128)) buffer[length++] = static_cast<char>(byte);
    }
    buffer[length] = 0;
    return length > 0 || endedWithCrLf ? 1 : 0;
}

void lfWriteChar(LineFile* lineFile, char c) {
    if (!readyToWrite(lineFile)) return;
    if (c == '\n') write(lineFile, "\r", 1);
    write(lineFile, &c, 1);
}

void lfWriteString(const char* s, LineFile* lineFile) {
    if (!readyToWrite(lineFile)) return;
    for (const char* lf = std::strchr(s, '\n'); lf; lf = std::strchr(s, '\n')) {
        write(lineFile, s, static_cast<size_t>(lf - s));
        write(lineFile, "\r\n", 2);
        s = lf + 1;
    }
    write(lineFile, s, std::strlen(s));
}

void lfWriteLine(const char* s, LineFile* lineFile) {
    if (s) lfWriteString(s, lineFile);
    lfWriteString("\n", lineFile);
}

}  // namespace ui
