// Buffered files over DOS handles, and line files on top of them: text read
// line by line (CR LF ends a line) and appended with LF written as CR LF.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ui {

constexpr uint8_t BF_READ_DATA = 0x01;  // the buffer holds read data
constexpr uint8_t BF_DIRTY = 0x02;      // the buffer holds data not yet written
constexpr uint8_t BF_ERROR = 0x40;      // a DOS call failed
constexpr uint8_t BF_EOF = 0x80;        // a read found the end, or a write was short

// Open modes.
constexpr uint8_t BF_OPEN_READ = 0;
constexpr uint8_t BF_OPEN_WRITE = 1;
constexpr uint8_t BF_OPEN_READ_WRITE = 2;
constexpr uint8_t BF_OPEN_APPEND = 3;

// One allocation: these fields followed by the buffer.
struct BufferedFile {
    int32_t handle;      // DOS handle, -1 when no file is open
    uint16_t capacity;   // buffer size in bytes
    uint8_t* next;       // next byte to read or to write
    int32_t filled;      // reading: bytes of the last fill; writing: bytes waiting
    int32_t left;        // reading: bytes not yet consumed
    uint8_t mode;        // 0 none, 1 read, 2 write, 3 read and write, 4 append
    uint8_t flags;

    uint8_t* buffer() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// Results: 0 success, -1 failure unless stated.
BufferedFile* bfAllocate(uint16_t capacity);  // null when memory is exhausted
void bfFree(BufferedFile* file);
int bfOpen(BufferedFile* file, const char* path, uint8_t openMode);
int bfCreate(BufferedFile* file, const char* path, uint8_t openMode);
int bfClose(BufferedFile* file);
int bfFlush(BufferedFile* file);
// Flushes the buffer and puts everything written on the disk.
int bfCommit(BufferedFile* file);
// Bytes delivered.
int32_t bfRead(BufferedFile* file, void* destination, int32_t count);
// count, or 0 when a write failed.
int32_t bfWrite(BufferedFile* file, const void* source, int32_t count);
int bfRewind(BufferedFile* file);
// Origin 0 start, 1 current position, 2 end.
int bfSeek(BufferedFile* file, int32_t offset, uint8_t origin);
// The logical position, -1 on failure.
int32_t bfTell(BufferedFile* file);

struct LineFile {
    BufferedFile* file = nullptr;  // empty when not open
    uint16_t maxLength = 32767;    // most characters one line stores
    bool started = false;          // the first read rewound or the first write moved to the end
};

// Opens (a missing file read-only is fatal; otherwise one is created) with a
// buffer of `bufferSize` bytes (0: 4096). The LineFile is created when none
// is given; its `file` is empty when the open failed.
LineFile* lfOpen(const char* path, uint8_t openMode, uint16_t bufferSize, LineFile* lineFile = nullptr);
void lfRelease(LineFile* lineFile);
uint32_t lfSize(LineFile* lineFile);
bool lfReadBlock(void* destination, uint32_t count, LineFile* lineFile);
void lfWriteBlock(const void* source, uint32_t count, LineFile* lineFile);
// Reads one line into the buffer (at most maxLength characters and never
// more than bufferSize - 1); 1 a line was read, 0 end of file.
int lfReadLine(char* buffer, size_t bufferSize, LineFile* lineFile);
void lfWriteChar(LineFile* lineFile, char c);
void lfWriteString(const char* s, LineFile* lineFile);
// The text (when given) and a CR LF.
void lfWriteLine(const char* s, LineFile* lineFile);
bool fileExists(const char* path);
void deleteIfExists(const char* path);

}  // namespace ui
