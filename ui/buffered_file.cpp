// DOS files through a buffer of their own, for reading or for writing.
#include <cstring>
#include <new>

#include "pc/dos.h"
#include "ui/files.h"
#include "ui/heap.h"

namespace ui {

namespace {

// An empty buffer: next at its start, no bytes filled and none left to read.
void resetBuffer(BufferedFile* file) {
    file->next = file->buffer();
    file->filled = 0;
    file->left = 0;
}

// Writes n bytes from the start of the buffer; false on a DOS error or a
// short write.
bool writeOut(BufferedFile* file, int32_t n) {
    // The buffer is marked empty and clean before DOS is called, so bytes whose write fails are
    // not kept for another attempt; a short count sets BF_EOF rather than BF_ERROR.
    file->next = file->buffer();
    file->left = file->capacity;
    file->filled = 0;
    file->flags &= static_cast<uint8_t>(~BF_DIRTY);
    uint16_t done = 0;
    if (pc::dos::writeFile(static_cast<pc::dos::Handle>(file->handle), file->buffer(), static_cast<uint16_t>(n),
                           done)) {
        file->flags |= BF_ERROR;
        return false;
    }
    if (done != n) {
        file->flags |= BF_EOF;
        return false;
    }
    return true;
}

// Reads up to a buffer full; the number of bytes brought in.
int32_t fill(BufferedFile* file) {
    file->next = file->buffer();
    uint16_t done = 0;
    if (pc::dos::readFile(static_cast<pc::dos::Handle>(file->handle), file->buffer(), file->capacity, done)) {
        file->flags |= BF_ERROR;
        done = 0;
    }
    // A read error also counts as end of file, and BF_READ_DATA is set even when nothing came in.
    if (done == 0) file->flags |= BF_EOF;
    file->left = file->filled = done;
    file->flags |= BF_READ_DATA;
    return done;
}

bool dosSeek(BufferedFile* file, int32_t offset, uint8_t origin, uint32_t& position) {
    return pc::dos::seekFile(static_cast<pc::dos::Handle>(file->handle), offset, origin, position) == pc::dos::OK;
}

// Before writing into a buffer that holds read data: the DOS position goes
// back to the logical one and the read data is dropped, so that the next
// write-out does not put the read bytes back into the file.
bool dropReadAhead(BufferedFile* file) {
    uint32_t position;
    // The DOS position is left bytes ahead of the logical one: with 512 read and 200 used, it goes
    // back 312.
    if (file->left && !dosSeek(file, -file->left, pc::dos::SEEK_FROM_CURRENT, position)) {
        file->flags |= BF_ERROR;
        return false;
    }
    resetBuffer(file);
    file->flags &= static_cast<uint8_t>(~BF_READ_DATA);
    return true;
}

void copyIn(BufferedFile* file, const uint8_t* source, int32_t count) {
    std::memcpy(file->next, source, count);
    file->filled += count;
    file->left -= count;
    file->next += count;
    if (count) file->flags |= BF_DIRTY;
}

void copyOut(BufferedFile* file, uint8_t* destination, int32_t count) {
    std::memcpy(destination, file->next, count);
    file->next += count;
    file->left -= count;
}

}  // namespace

// One heap block holds the record and capacity more bytes; a handle of -1 marks no open file.
BufferedFile* bfAllocate(uint16_t capacity) {
    void* block = heapAllocate(sizeof(BufferedFile) + capacity);
    if (!block) return nullptr;
    auto* file = new (block) BufferedFile;
    file->handle = -1;
    file->capacity = capacity;
    file->mode = 0;
    file->flags = 0;
    resetBuffer(file);
    return file;
}

void bfFree(BufferedFile* file) {
    if (!file) return;
    // When bfClose fails, the DOS handle is still closed directly before the block is freed.
    if (file->handle != -1 && bfClose(file) != 0) pc::dos::closeFile(static_cast<pc::dos::Handle>(file->handle));
    heapFree(file);
}

int bfOpen(BufferedFile* file, const char* path, uint8_t openMode) {
    resetBuffer(file);
    file->flags = 0;
    // mode keeps the access bits plus one, so 0 stays for a closed file; for BF_OPEN_APPEND, DOS
    // is given access bits 2 with the other bits kept.
    file->mode = static_cast<uint8_t>((openMode & 3) + 1);
    uint8_t dosMode = (openMode & 3) == BF_OPEN_APPEND ? static_cast<uint8_t>((openMode & ~3) | 2) : openMode;
    pc::dos::Handle handle;
    if (pc::dos::openFile(path, dosMode, handle)) {
        file->handle = -1;
        return -1;
    }
    file->handle = handle;
    uint32_t position;
    // A mode of 4, from access bits 3, starts at the end of the file; if that seek fails the file
    // is closed again and the open fails.
    if (file->mode == 4 && !dosSeek(file, 0, pc::dos::SEEK_FROM_END, position)) {
        pc::dos::closeFile(handle);
        file->handle = -1;
        return -1;
    }
    return 0;
}

int bfCreate(BufferedFile* file, const char* path, uint8_t openMode) {
    resetBuffer(file);
    file->mode = 0;
    file->flags = 0;
    pc::dos::Handle handle;
    if (pc::dos::createFile(path, 0, handle)) return -1;
    file->handle = handle;
    file->mode = static_cast<uint8_t>(openMode + 1);
    return 0;
}

int bfFlush(BufferedFile* file) {
    if ((file->flags & BF_DIRTY) && !writeOut(file, file->filled)) return -1;
    resetBuffer(file);
    // Read-ahead is dropped without moving the DOS position back; bfSeek allows for that by taking
    // left off a relative offset before it flushes.
    file->flags &= static_cast<uint8_t>(~(BF_READ_DATA | BF_DIRTY));
    return 0;
}

int bfCommit(BufferedFile* file) {
    if (bfFlush(file) != 0) return -1;
    return pc::dos::commitFile(static_cast<pc::dos::Handle>(file->handle)) == pc::dos::OK ? 0 : -1;
}

int bfClose(BufferedFile* file) {
    if (bfFlush(file) != 0) return -1;
    if (pc::dos::closeFile(static_cast<pc::dos::Handle>(file->handle))) return -1;
    file->handle = -1;
    file->mode = 0;
    file->flags = 0;
    return 0;
}

int32_t bfRead(BufferedFile* file, void* destination, int32_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    // Buffered writes go out first, so the read comes from the file; a failed flush returns 0.
    if ((file->flags & BF_DIRTY) && bfFlush(file) != 0) return 0;
    if (file->left > count) {
        copyOut(file, out, count);
        return count;
    }
    int32_t delivered = file->left;
    copyOut(file, out, delivered);
    // When the buffer holds no more than count bytes, they are taken, then whole buffers are read
    // until count is met or a fill brings nothing: left 10 and count 600 with capacity 512 take
    // 10, then 512, then 78 of the next fill, leaving 434.
    while (delivered < count) {
        int32_t brought = fill(file);
        if (brought == 0) break;
        int32_t wanted = count - delivered;
        int32_t n = brought > wanted ? wanted : brought;
        copyOut(file, out + delivered, n);
        delivered += n;
    }
    return delivered;
}

int32_t bfWrite(BufferedFile* file, const void* source, int32_t count) {
    auto* in = static_cast<const uint8_t*>(source);
    if ((file->flags & BF_READ_DATA) && !dropReadAhead(file)) return 0;
    // With capacity 512, 100 filled and count 1000: 412 complete the buffer, which is written, one
    // more full 512 is written, and the last 76 stay buffered. Any failed write-out returns 0,
    // even after some bytes reached the file.
    int32_t room = file->capacity - file->filled;
    if (count <= room) {
        copyIn(file, in, count);
        return count;
    }
    copyIn(file, in, room);
    if (!writeOut(file, file->capacity)) return 0;
    int32_t rest = count - room;
    in += room;
    while (rest >= file->capacity) {
        copyIn(file, in, file->capacity);
        if (!writeOut(file, file->capacity)) return 0;
        in += file->capacity;
        rest -= file->capacity;
    }
    copyIn(file, in, rest);
    return count;
}

int bfRewind(BufferedFile* file) {
    file->flags &= static_cast<uint8_t>(~(BF_ERROR | BF_EOF));
    if (bfFlush(file) != 0) return -1;
    uint32_t position;
    return dosSeek(file, 0, pc::dos::SEEK_FROM_START, position) ? 0 : -1;
}

int bfSeek(BufferedFile* file, int32_t offset, uint8_t origin) {
    file->flags &= static_cast<uint8_t>(~BF_EOF);
    if (origin == pc::dos::SEEK_FROM_CURRENT && (file->flags & BF_READ_DATA)) {
        // A forward seek inside the unread data only moves next: left 300 and offset 100 leave 200
        // unread. Otherwise DOS is left bytes ahead, so an offset of 400 becomes a DOS move of
        // 100.
        if (offset >= 0 && offset < file->left) {
            file->next += offset;
            file->left -= offset;
            return 0;
        }
        offset -= file->left;
    }
    if (bfFlush(file) != 0) return -1;
    uint32_t position;
    if (!dosSeek(file, offset, origin, position)) {
        file->flags |= BF_ERROR;
        return -1;
    }
    return 0;
}

int32_t bfTell(BufferedFile* file) {
    uint32_t position;
    if (!dosSeek(file, 0, pc::dos::SEEK_FROM_CURRENT, position)) return -1;
    int32_t logical = static_cast<int32_t>(position);
    if (file->filled == 0) return logical;
    // With read data the DOS position is past the whole fill: position 1024, 512 filled and 200
    // used give 712. With write data the buffered bytes are added to the DOS position.
    if (file->flags & BF_READ_DATA) logical -= file->filled;
    return logical + static_cast<int32_t>(file->next - file->buffer());
}

}  // namespace ui
