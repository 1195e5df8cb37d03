/*
 * Every file and directory service here answers as if there were no files and no open handles.
 * Opens, deletes, renames and attribute lookups find nothing, creates are refused, and searches
 * come back empty. Calls on a handle return INVALID_HANDLE and zero what they hand back. The drive
 * is C, the current directory is empty, free space is zero, and a path maps to itself. Only the
 * two packers compute anything.
 */
#include "pc/dos.h"

namespace pc::dos {

uint16_t openFile(const char*, uint8_t, Handle&) { return FILE_NOT_FOUND; }
uint16_t createFile(const char*, uint8_t, Handle&) { return ACCESS_DENIED; }
uint16_t createNewFile(const char*, uint8_t, Handle&) { return ACCESS_DENIED; }
uint16_t readFile(Handle, void*, uint16_t, uint16_t& done) { done = 0; return INVALID_HANDLE; }
uint16_t writeFile(Handle, const void*, uint16_t, uint16_t& done) { done = 0; return INVALID_HANDLE; }
uint16_t seekFile(Handle, int32_t, uint8_t, uint32_t& position) { position = 0; return INVALID_HANDLE; }
uint16_t closeFile(Handle) { return INVALID_HANDLE; }
uint16_t getFileDateTime(Handle, uint16_t& date, uint16_t& time) { date = time = 0; return INVALID_HANDLE; }
uint16_t setFileDateTime(Handle, uint16_t, uint16_t) { return INVALID_HANDLE; }
uint16_t deleteFile(const char*) { return FILE_NOT_FOUND; }
uint16_t renameFile(const char*, const char*) { return FILE_NOT_FOUND; }
uint16_t getAttributes(const char*, uint8_t& attributes) { attributes = 0; return FILE_NOT_FOUND; }
uint16_t findFirst(const char*, uint8_t, FindData&) { return NO_MORE_FILES; }
uint16_t findNext(FindData&) { return NO_MORE_FILES; }
char currentDrive() { return 'C'; }
uint16_t getCurrentDirectory(std::string& directory) { directory.clear(); return OK; }
uint16_t setCurrentDirectory(const char*) { return PATH_NOT_FOUND; }
uint16_t freeDiskSpace(uint32_t& bytes) { bytes = 0; return OK; }
uint16_t extendedError() { return OK; }
// Year since 1980 in bits 9-15, month in bits 5-8, day in bits 0-4: 2026-01-01 gives 46<<9 | 1<<5
// | 1 = 23585.
uint16_t packDate(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Hour in bits 11-15, minute in bits 5-10, seconds halved in bits 0-4, so an odd second rounds
// down: 04:12:59 packs as 8192 + 384 + 29.
uint16_t packTime(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}
bool hostPath(const char* dosPath, std::string& host) { host = dosPath; return true; }
void resetDos() {}

}  // namespace pc::dos
