// DOS services over the host file system: files by handle, directory search,
// current directory, free space, delete and rename, with DOS error numbers.
//
// Paths may use backslashes and a drive letter ("C:\DIR\FILE.TXT"); the drive
// is ignored. Each name is looked up case-insensitively, so TLYT.TXT finds
// tlyt.txt; a new file is created with its name as given. A host name that is
// not a valid 8.3 name shows in searches as a generated alias (PHOTO_~1.JPE),
// and opening the alias opens the host file.
#pragma once
#include <cstdint>
#include <string>

namespace pc::dos {

using Handle = uint16_t;

// DOS error numbers (0 = success).
enum Error : uint16_t {
    OK = 0,
    INVALID_FUNCTION = 1,
    FILE_NOT_FOUND = 2,
    PATH_NOT_FOUND = 3,
    TOO_MANY_OPEN_FILES = 4,
    ACCESS_DENIED = 5,
    INVALID_HANDLE = 6,
    INSUFFICIENT_MEMORY = 8,
    INVALID_ACCESS = 12,
    INVALID_DRIVE = 15,
    NOT_SAME_DEVICE = 17,
    NO_MORE_FILES = 18,
    WRITE_PROTECTED = 19,
    GENERAL_FAILURE = 31,
    SHARING_VIOLATION = 32,
    DISK_FULL = 39,
    FILE_EXISTS = 80,
};

// Open modes (access in the low bits).
enum OpenMode : uint8_t { OPEN_READ = 0, OPEN_WRITE = 1, OPEN_READ_WRITE = 2 };

// File attributes.
enum Attribute : uint8_t {
    ATTR_READ_ONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_VOLUME = 0x08,
    ATTR_DIRECTORY = 0x10,
    ATTR_ARCHIVE = 0x20,
};

// Seek origins.
enum SeekOrigin : uint8_t { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

// Every call is an interrupt point and returns a DOS error number.
uint16_t openFile(const char* path, uint8_t mode, Handle& handle);        // 3Dh
uint16_t createFile(const char* path, uint8_t attributes, Handle& handle);  // 3Ch, truncates
uint16_t createNewFile(const char* path, uint8_t attributes, Handle& handle);  // 5Bh, fails if it exists
uint16_t readFile(Handle handle, void* buffer, uint16_t count, uint16_t& done);  // 3Fh
// 40h; a count of 0 cuts the file at the current position. A full disk is
// a short write: OK with `done` below `count`.
uint16_t writeFile(Handle handle, const void* data, uint16_t count, uint16_t& done);
// 42h; a position before the start or beyond 4 GiB - 1 is refused with
// INVALID_FUNCTION and the position stays.
uint16_t seekFile(Handle handle, int32_t offset, uint8_t origin, uint32_t& position);
uint16_t closeFile(Handle handle);                                           // 3Eh
// 68h: what was written to the file is on the disk before this returns.
uint16_t commitFile(Handle handle);
// 5700h / 5701h: date and time in DOS packed form.
uint16_t getFileDateTime(Handle handle, uint16_t& date, uint16_t& time);
uint16_t setFileDateTime(Handle handle, uint16_t date, uint16_t time);
uint16_t deleteFile(const char* path);                                       // 41h
// 56h; the new name is on the disk before this returns.
uint16_t renameFile(const char* from, const char* to);
uint16_t getAttributes(const char* path, uint8_t& attributes);              // 4300h

// Find first / find next (4Eh/4Fh) with DOS wildcard rules ('*' fills the
// rest of the name or extension part, '?' matches one character or none at
// the end of a part) and attribute selection (hidden, system and directory
// entries only when asked for). Host dot files are hidden; "." and ".." come
// first outside the root. Nothing matching gives NO_MORE_FILES, a missing
// directory PATH_NOT_FOUND.
struct FindData {
    uint8_t attributes = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t size = 0;
    char name[13] = {};  // 8.3 name, as DOS shows it (alias when generated)
    // Search state, private to the service.
    std::string directory;
    std::string pattern;
    uint8_t searchAttributes = 0;
    uint32_t nextIndex = 0;
};
uint16_t findFirst(const char* pattern, uint8_t attributes, FindData& found);
uint16_t findNext(FindData& found);

// 19h / 47h / 3Bh: current drive letter ('C'), directory (without drive and
// leading backslash, backslash separated), and change directory.
char currentDrive();
uint16_t getCurrentDirectory(std::string& directory);
uint16_t setCurrentDirectory(const char* path);
// 36h: free space on the drive of the current directory, in bytes (capped at
// 2 GiB - 1 as old DOS reports it).
uint16_t freeDiskSpace(uint32_t& bytes);
// 59h: the error number of the last failed call.
uint16_t extendedError();

// Packed DOS date and time (host time <-> DOS form).
uint16_t packDate(int year, int month, int day);
uint16_t packTime(int hour, int minute, int second);

// Translate a DOS path into the host path it names (existing names found
// case-insensitively, aliases resolved). Returns false when a directory on
// the way does not exist.
bool hostPath(const char* dosPath, std::string& host);

// Close every handle the program left open (tests start afresh with this).
void resetDos();

}  // namespace pc::dos
