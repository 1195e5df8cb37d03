// DOS error numbers, attributes and packed dates for host files.
#include <cerrno>

#include "pc/dos.h"
#include "pc/dos_internal.h"
#include "pc/machine.h"

namespace pc::dos {

namespace {
// The last failing DOS error, written only by result and cleared only by resetLastError;
// extendedError reads it without clearing it.
uint16_t lastError = OK;
}  // namespace

namespace detail {

// OK never overwrites the stored error, so after a failure and then a later success, extendedError
// still reports the failure.
uint16_t result(uint16_t error) {
    if (error != OK) lastError = error;
    return error;
}

void resetLastError() { lastError = OK; }

// Any errno not listed here, such as EACCES or EPERM, falls through to ACCESS_DENIED.
uint16_t errorFromErrno(int error) {
    switch (error) {
        case ENOENT: return FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return TOO_MANY_OPEN_FILES;
        case EBADF: return INVALID_HANDLE;
        case ENOMEM: return INSUFFICIENT_MEMORY;
        case EROFS: return WRITE_PROTECTED;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return DISK_FULL;
        case EEXIST: return FILE_EXISTS;
        case EXDEV: return NOT_SAME_DEVICE;
        case EIO: return GENERAL_FAILURE;
        default: return ACCESS_DENIED;
    }
}

// Read-only means no write bit is set for owner, group or others (the 0222 bits). A file writable
// by any one of them counts as writable.
bool isReadOnly(const struct stat& info) { return (info.st_mode & 0222) == 0; }

uint8_t attributesOf(const std::string& hostName, const struct stat& info) {
    // Directories never carry the archive or read-only bits; every other object starts with
    // ATTR_ARCHIVE.
    uint8_t attributes = S_ISDIR(info.st_mode) ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    if (isReadOnly(info) && !S_ISDIR(info.st_mode)) attributes |= ATTR_READ_ONLY;
    // Dot files are the host's hidden files.
    if (!hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != "..")
        attributes |= ATTR_HIDDEN;
    return attributes;
}

// Years outside the packed range are clamped rather than wrapped: before 1980 gives 1980-01-01
// 00:00:00, after 2107 gives 2107-12-31 23:59:58. 2107 is 1980 plus 127, the most the 7-bit year
// field holds.
void dosStamp(time_t when, uint16_t& date, uint16_t& time) {
    tm local{};
    localtime_r(&when, &local);
    const int year = local.tm_year + 1900;
    if (year < 1980) {
        date = packDate(1980, 1, 1);
        time = 0;
    } else if (year > 2107) {
        date = packDate(2107, 12, 31);
        time = packTime(23, 59, 58);
    } else {
        date = packDate(year, local.tm_mon + 1, local.tm_mday);
        // A leap second (tm_sec 60) is clamped to 59, which packs as 29 two-second units.
        time = packTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
    }
}

// Unpacks the fields that packDate and packTime wrote. For example, date 22639 gives 22639>>9 =
// 44, so tm_year is 124 (2024). tm_isdst of -1 lets mktime choose daylight saving itself.
time_t hostTime(uint16_t date, uint16_t time) {
    tm local{};
    local.tm_year = 80 + (date >> 9);
    local.tm_mon = ((date >> 5) & 15) - 1;
    local.tm_mday = date & 31;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 63;
    local.tm_sec = (time & 31) * 2;
    local.tm_isdst = -1;
    return mktime(&local);
}

}  // namespace detail

// Year since 1980 goes in bits 9-15, month in bits 5-8 and day in bits 0-4. Values are not
// checked, so callers must pass values in range.
uint16_t packDate(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// Seconds are stored halved, giving two-second resolution. For example, 23:59:58 packs as 23<<11 |
// 59<<5 | 29.
uint16_t packTime(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

uint16_t extendedError() {
    machinePoint(Activity::Work);
    return lastError;
}

}  // namespace pc::dos
