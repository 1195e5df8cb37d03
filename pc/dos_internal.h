// What the DOS service modules share: the names DOS shows for host files,
// wildcard matching, path lookup, host error and time conversion.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace pc::dos::detail {

// --- Names (dos_names.cpp) ---

// True when `name` is a DOS 8.3 name as DOS shows it: upper case, a base of
// 1 to 8 characters, optionally a dot and 1 to 3 more, DOS's characters only.
bool isDosName(const std::string& name);
std::string upperAscii(const std::string& text);
// Case-insensitive (ASCII) equality.
bool sameIgnoringCase(const std::string& a, const std::string& b);

// One entry of a host directory with the 8.3 name DOS shows for it.
struct Entry {
    std::string host;
    std::string dos;
};
// Gives every host name the name DOS shows: its upper-case form when that is
// a valid 8.3 name not shown already, otherwise a generated alias such as
// PHOTO_~1.JPE, unique in the directory. `hostNames` are sorted first, so the
// same directory always shows the same names.
std::vector<Entry> nameEntries(std::vector<std::string> hostNames);

// A DOS file pattern in its 11-character form (8 for the name, 3 for the
// extension, blank-padded, '*' filled out with '?').
std::string patternForm(const std::string& pattern);
bool hasWildcards(const std::string& name);
// Does the 8.3 `name` match the 11-character `form`? '?' matches any
// character, including the blanks after a short name.
bool matchesForm(const std::string& form, const std::string& name);

// --- Paths (dos_path.cpp) ---

// The entries of a host directory (without "." and "..") with their DOS
// names; false when it cannot be read.
bool readEntries(const std::string& hostDirectory, std::vector<Entry>& entries);
// Splits a DOS path into its directory part (with drive, may be empty) and
// its last name.
void splitPath(const std::string& dosPath, std::string& directory, std::string& name);
// Joins a host directory ("" for the current one) and a name.
std::string joinHost(const std::string& directory, const std::string& name);

// A DOS path resolved for a file operation.
struct Resolved {
    std::string directory;  // the host directory ("" for the current one)
    std::string hostName;   // the existing host name, or the name as given
    std::string host;       // directory and host name joined
    std::string name;       // the last name as the program gave it
    bool exists = false;
    struct stat info {};
};
// Resolves `dosPath`; returns OK, PATH_NOT_FOUND (a directory on the way is
// missing) or FILE_NOT_FOUND (no name at the end).
uint16_t resolve(const char* dosPath, Resolved& resolved);

// --- Shared state and conversions (dos_common.cpp) ---

// Records `error` as the last error and returns it; `OK` passes through.
uint16_t result(uint16_t error);
// The DOS error number for a host errno.
uint16_t errorFromErrno(int error);
// DOS attributes of a host file or directory named `hostName`.
uint8_t attributesOf(const std::string& hostName, const struct stat& info);
bool isReadOnly(const struct stat& info);
// Host time <-> packed DOS date and time (local time, 1980-2107).
void dosStamp(time_t when, uint16_t& date, uint16_t& time);
time_t hostTime(uint16_t date, uint16_t time);
void resetLastError();

}  // namespace pc::dos::detail
