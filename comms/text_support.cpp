// String and path helpers.
#include "comms/text_support.h"

#include <cstring>

namespace comms {

namespace {

// Upper case of code page 437 bytes 80h..A5h.
constexpr uint8_t UPPER_HIGH[] = {
    0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80,  // 80..87
    0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,  // 88..8F
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55,  // 90..97
    0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 98..9F
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,              // A0..A5
};

// Both '\' and ':' end a directory part, so "C:" counts as a directory just as "C:\DOS\" does.
bool isSeparator(char c) { return c == '\\' || c == ':'; }

// Index of the last '\' or ':', or -1.
int lastSeparator(const char* path) {
    // Keeps overwriting found, so the last separator wins; when there is none the result is -1,
    // which fileNamePart turns into the path's start.
    int found = -1;
    for (int i = 0; path[i] != '\0'; ++i) {
        if (isSeparator(path[i])) found = i;
    }
    return found;
}

}  // namespace

// Only the first NOT_FOUND_INDEX characters are searched, so a match at or beyond that index is
// reported as NOT_FOUND_INDEX.
uint8_t charIndex(char c, const char* text) {
    for (int i = 0; i < NOT_FOUND_INDEX && text[i] != '\0'; ++i) {
        if (text[i] == c) return static_cast<uint8_t>(i);
    }
    return NOT_FOUND_INDEX;
}

// memmove lets out be dir itself, and out needs room for length+2 bytes. "C:\DOS" becomes
// "C:\DOS\", while "C:", "C:\" and "" are copied unchanged.
char* dirWithSeparator(const char* dir, char* out) {
    const size_t length = std::strlen(dir);
    std::memmove(out, dir, length + 1);
    if (length > 0 && !isSeparator(dir[length - 1])) {
        out[length] = '\\';
        out[length + 1] = '\0';
    }
    return out;
}

// Keeps what follows the last separator, cut to FILE_NAME_LENGTH characters, so "C:\DOS\EDIT.COM"
// gives "EDIT.COM".
char* fileNamePart(const char* path, char* out) {
    const char* name = path + lastSeparator(path) + 1;
    size_t length = std::strlen(name);
    if (length > FILE_NAME_LENGTH) length = FILE_NAME_LENGTH;
    std::memmove(out, name, length);
    out[length] = '\0';
    return out;
}

// The backslash that ends a directory is dropped unless it follows a drive colon:
// "C:\DOS\EDIT.COM" gives "C:\DOS" and "C:\EDIT.COM" gives "C:\". "C:EDIT" gives "C:", "\EDIT"
// gives "\", and a path with no separator gives "".
char* directoryPart(const char* path, char* out) {
    const int i = lastSeparator(path);
    size_t length;
    if (i < 0) {
        length = 0;
    } else if (i == 0) {
        length = 1;
    } else if (path[i] == '\\' && path[i - 1] != ':') {
        length = static_cast<size_t>(i);  // without the trailing backslash
    } else {
        length = static_cast<size_t>(i) + 1;  // "C:" or the root "C:\"
    }
    std::memmove(out, path, length);
    out[length] = '\0';
    return out;
}

// start counts from 0 and count is clamped to what remains: "HELLO", 1, 3 gives "ELL". A count of
// 0 or a start at or past the end gives "".
char* subString(const char* source, uint16_t start, uint16_t count, char* out) {
    const size_t length = std::strlen(source);
    size_t taken = 0;
    if (count > 0 && start < length) {
        taken = length - start < count ? length - start : count;
        std::memmove(out, source + start, taken);
    }
    out[taken] = '\0';
    return out;
}

// The result is built in a local buffer, so destination is read in full before it is overwritten.
// Position is clamped to the length and the result is cut at MAX_TEXT: "ABCD" with "xy" at 2 gives
// "ABxyCD".
char* insertString(const char* inserted, char* destination, uint16_t position) {
    if (inserted[0] == '\0') return destination;
    size_t length = std::strlen(destination);
    if (length > MAX_TEXT) length = MAX_TEXT;
    if (position > length) position = static_cast<uint16_t>(length);
    char result[MAX_TEXT + 1];
    size_t n = 0;
    for (size_t i = 0; i < position; ++i) result[n++] = destination[i];
    for (const char* p = inserted; *p != '\0' && n < MAX_TEXT; ++p) result[n++] = *p;
    for (size_t i = position; i < length && n < MAX_TEXT; ++i) result[n++] = destination[i];
    result[n] = '\0';
    std::memcpy(destination, result, n + 1);
    return destination;
}

// Deletes only when the whole span fits, and otherwise leaves the text as it was; the terminator
// moves too: "ABCDE", 1, 2 gives "ADE".
char* deleteChars(char* text, uint16_t position, uint16_t count) {
    const size_t length = std::strlen(text);
    if (count > 0 && size_t{position} + count <= length) {
        std::memmove(text + position, text + position + count, length - position - count + 1);
    }
    return text;
}

// Maps ASCII a-z and bytes 80h-A5h through UPPER_HIGH; every other byte comes back as it was.
uint8_t toUpper(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    if (c >= 0x80 && c <= 0xA5) return UPPER_HIGH[c - 0x80];
    return c;
}

// The do-while also copies the terminator, and out may be source itself because each byte is read
// before the write at the same index.
char* upperString(const char* source, char* out) {
    size_t i = 0;
    do {
        out[i] = static_cast<char>(toUpper(static_cast<uint8_t>(source[i])));
    } while (source[i++] != '\0');
    return out;
}

}  // namespace comms
