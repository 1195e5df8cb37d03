// The receiver's side of files: the ZFILE information taken apart, the
// names it may create, and its open and close hooks (create, resume or skip
// a file; close it with the sender's date).
#include "transfer/zmodem_receiver.h"

#include <cstdio>
#include <cstring>

#include "comms/port_ops.h"
#include "comms/system_support.h"
#include "comms/text_support.h"
#include "pc/dos.h"
#include "transfer/file_hooks.h"
#include "transfer/transfer_time.h"
#include "transfer/zmodem_protocol.h"

namespace transfer {

using comms::commStatus;
namespace dos = pc::dos;

namespace {

constexpr int MAX_NAME = 254;
constexpr int MAX_FIELD = 255;

// Reads one field of the ZFILE information: the bytes from `at` up to a
// space or NUL (at most MAX_FIELD), not beyond `end`. Moves `at` past it.
void takeField(const uint8_t* data, size_t end, size_t& at, char* field) {
    size_t n = 0;
    while (at < end && data[at] != ' ' && data[at] != 0 && n < MAX_FIELD) field[n++] = static_cast<char>(data[at++]);
    field[n] = 0;
    while (at < end && data[at] != ' ' && data[at] != 0) ++at;
    if (at < end) ++at;
}

// The decimal value of `text`; 0 when it is empty, holds anything else or
// does not fit in 32 bits.
uint32_t decimalSize(const char* text) {
    uint64_t value = 0;
    if (*text == 0) return 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<uint32_t>(value);
}

// A path the sender gave, kept below the receive directory: relative, and
// every part of it a safe name.
bool safeRelativePath(const char* path) {
    if (path[0] == '\\' || std::strchr(path, ':') != nullptr) return false;
    char part[MAX_NAME + 1];
    const char* p = path;
    while (true) {
        const char* end = std::strchr(p, '\\');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        std::memcpy(part, p, n);
        part[n] = 0;
        if (!safeReceivedName(part)) return false;
        if (!end) return true;
        p = end + 1;
    }
}

}  // namespace

bool safeReceivedName(const char* name) {
    static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    if (name[0] == 0) return false;
    bool onlyDots = true;
    for (const char* p = name; *p != 0; ++p) {
        const auto c = static_cast<uint8_t>(*p);
        if (c < 0x20 || c == 0x7F || std::strchr("*?\"<>|", c) != nullptr) return false;
        if (c != '.') onlyDots = false;
    }
    if (onlyDots) return false;
    // The device names, with or without an extension.
    const size_t stem = std::strcspn(name, ".");
    for (const char* device : DEVICES) {
        if (std::strlen(device) == stem && std::strncmp(name, device, stem) == 0) return false;
    }
    const bool numbered = stem == 4 && (std::strncmp(name, "COM", 3) == 0 || std::strncmp(name, "LPT", 3) == 0) &&
                          name[3] >= '1' && name[3] <= '9';
    return !numbered;
}

void parseFileInfo(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    const uint8_t* data = handle->dataBuffer;
    const size_t end = handle->dataLength < r.blockSize ? handle->dataLength : r.blockSize;

    char name[MAX_NAME + 1];
    size_t at = 0;
    size_t n = 0;
    while (at < end && data[at] != 0 && n < MAX_NAME) {
        const uint8_t c = data[at++];
        // A byte that is not printable ASCII becomes '_', so that every name
        // made is a plain one on any file system.
        const bool printable = c >= 0x20 && c < 0x7F;
        name[n++] = static_cast<char>(c == '/' ? '\\' : printable ? comms::toUpper(c) : '_');
    }
    name[n] = 0;
    while (at < end && data[at] != 0) ++at;
    if (at < end) ++at;  // the NUL after the name

    char given[FILE_NAME_SIZE];
    const size_t kept = n < FILE_NAME_SIZE - 1 ? n : FILE_NAME_SIZE - 1;
    std::memcpy(given, name, kept);
    given[kept] = 0;
    char base[comms::FILE_NAME_LENGTH + 1];
    comms::fileNamePart(given, base);
    char directory[RECEIVE_DIR_SIZE + 1];
    comms::dirWithSeparator(r.receiveDir, directory);
    const bool keepPath = (r.transferOptions & XFER_KEEP_PATH) != 0;
    // A name that could leave the receive directory, name a device, or not
    // fit whole is not taken: the empty name makes the file refused.
    char path[RECEIVE_DIR_SIZE + FILE_NAME_SIZE + 1];
    const int length = std::snprintf(path, sizeof path, "%s%s", directory, keepPath ? given : base);
    const bool safe = keepPath ? safeRelativePath(given) : safeReceivedName(base);
    if (safe && length < FILE_NAME_SIZE) {
        std::memcpy(r.fileName, path, static_cast<size_t>(length) + 1);
    } else {
        r.fileName[0] = 0;
    }

    char field[MAX_FIELD + 1];
    takeField(data, end, at, field);
    r.fileSize = decimalSize(field);
    r.bytesRemaining = r.fileSize;
    r.bytesTransferred = 0;

    takeField(data, end, at, field);
    char trimmed[MAX_FIELD + 1];
    trimNumber(field, trimmed);
    r.fileTime = trimmed[0] != 0 ? parseOctal(trimmed) : currentUnixTime();
}

void zmodemOpenReceive(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    ZmodemContext& z = *handle;
    commStatus = 0;
    // The sender offering the file again while it is open: start it afresh.
    if (r.fileOpen) closeReceivedFile(handle);
    commStatus = 0;
    uint8_t attributes = 0;
    if (r.fileName[0] == 0 ||
        (dos::getAttributes(r.fileName, attributes) == dos::OK && (attributes & (dos::ATTR_DIRECTORY | dos::ATTR_VOLUME)))) {
        commStatus = ST_FILE_REJECTED;
        return;
    }
    if (!comms::allocInto(FILE_BUFFER_SIZE, r.fileBuffer)) {
        comms::deviceLayer.reportError(r.port, comms::STATUS_NO_MEMORY);
        reportProgress(handle, false, false);
        return;
    }
    const bool skipIfMissing = (z.management & ZMSKNOLOC) != 0;
    if (z.resumeFiles) z.conversion |= ZCRESUM;

    auto fail = [&](uint16_t error) {
        comms::freeAndClear(r.fileBuffer);
        comms::deviceLayer.reportError(r.port, error);
    };
    dos::Handle file = 0;
    uint16_t error = dos::openFile(r.fileName, dos::OPEN_READ, file);
    if (error != dos::OK && error != dos::FILE_NOT_FOUND) return fail(error);
    const bool exists = error == dos::OK;
    uint32_t localLength = 0;
    uint32_t localTime = 0;
    if (exists) {
        uint16_t date = 0, time = 0;
        error = dos::seekFile(file, 0, dos::SEEK_FROM_END, localLength);
        if (error == dos::OK) error = dos::getFileDateTime(file, date, time);
        dos::closeFile(file);
        if (error != dos::OK) return fail(error);
        localTime = dosTimeToUnix(static_cast<uint32_t>(date) << 16 | time);
    }

    uint32_t start = 0;
    if (exists && localTime == r.fileTime && localLength < r.fileSize && (z.conversion & 3) == ZCRESUM) {
        start = localLength;
    } else if (skipIfMissing && !exists) {
        comms::freeAndClear(r.fileBuffer);
        commStatus = ST_NO_LOCAL_FILE;
        return;
    }

    if (start == 0) {
        error = dos::createFile(r.fileName, 0, r.fileHandle);
    } else {
        uint32_t at = 0;
        error = dos::openFile(r.fileName, dos::OPEN_READ_WRITE, r.fileHandle);
        if (error == dos::OK) {
            error = dos::seekFile(r.fileHandle, static_cast<int32_t>(start), dos::SEEK_FROM_START, at);
            if (error != dos::OK) dos::closeFile(r.fileHandle);
        }
    }
    if (error != dos::OK) return fail(error);
    r.filePosition = r.bufferStart = r.bufferMark = start;
    r.bufferEnd = start + FILE_BUFFER_SIZE;
    r.fileOpen = true;
}

void zmodemCloseReceive(transferHandle handle) {
    finishReceivedFile(handle, unixToDosTime(recordOf(handle).fileTime));
}

}  // namespace transfer
