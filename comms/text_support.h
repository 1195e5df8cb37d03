// String and path helpers for file names (DOS paths with backslashes and
// drive colons) and upper case with the accented letters of code page 437.
// Strings are NUL-terminated; outputs are the caller's buffers.
#pragma once
#include <cstdint>

namespace comms {

constexpr uint16_t MAX_TEXT = 255;      // longest string the helpers build
constexpr uint8_t NOT_FOUND_INDEX = 255;
constexpr uint16_t FILE_NAME_LENGTH = 12;  // an 8.3 name

// 0-based index of the first `c` in `text`, NOT_FOUND_INDEX when absent.
uint8_t charIndex(char c, const char* text);
// `dir` with a backslash added unless it is empty or ends in '\' or ':'.
// `out` needs strlen(dir) + 2 bytes.
char* dirWithSeparator(const char* dir, char* out);
// The part after the last '\' or ':', at most 12 characters (13 bytes).
char* fileNamePart(const char* path, char* out);
// The directory of a path: "" for a bare name, "C:\" for the root of a drive,
// the directory without its trailing backslash otherwise.
char* directoryPart(const char* path, char* out);
// At most `count` characters from `start`.
char* subString(const char* source, uint16_t start, uint16_t count, char* out);
// Inserts `inserted` at `position` of `destination` (a 256-byte buffer); the
// result keeps at most 255 characters.
char* insertString(const char* inserted, char* destination, uint16_t position);
// Removes `count` characters at `position` when they all exist.
char* deleteChars(char* text, uint16_t position, uint16_t count);

uint8_t toUpper(uint8_t c);
char* upperString(const char* source, char* out);

}  // namespace comms
