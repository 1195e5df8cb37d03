// The scroll-back buffer: a ring of the character rows that left a window.
#include <cstring>
#include <new>

#include "pc/machine.h"
#include "ui/heap.h"
#include "ui/scrolling.h"
#include "ui/shell.h"

namespace ui {

uint16_t scrollBackCapacity(uint16_t width, uint16_t lines, uint32_t freeBytes) {
    if (width == 0) return 0;
    uint64_t w = width, m = freeBytes;
    if (lines == 0) {
        if (m > 50 * w + 100000) {
            uint64_t capacity = (m - 100000) / w;
            return static_cast<uint16_t>(capacity < 250 ? capacity : 250);
        }
        if (m > 50 * w + 4000) return 50;
        if (m > 8 * w) return 4;
        return 0;
    }
    if (w * lines > m + 4000) {
        uint64_t capacity = m > 4000 ? (m - 4000) / w : 0;
        return static_cast<uint16_t>(capacity < lines ? capacity : lines);
    }
    return lines;
}

// A capacity of 0 skips allocation and ends in fatalError, which does not return. Slot 0 is
// blanked because once a line is appended storedLineCount counts from slot 0 (oldest) up to
// newest.
ScrollBackBuffer* createScrollBackBuffer(uint16_t width, uint16_t lines) {
    uint16_t capacity = scrollBackCapacity(width, lines, pc::freeMemory());
    auto* buffer = capacity ? new (std::nothrow) ScrollBackBuffer : nullptr;
    if (buffer) buffer->data = static_cast<uint8_t*>(heapAllocate(static_cast<size_t>(width) * capacity));
    if (!buffer || !buffer->data) fatalError("SBB out of mem");
    buffer->width = width;
    buffer->capacity = capacity;
    std::memset(buffer->data, ' ', width);
    return buffer;
}

void destroyScrollBackBuffer(ScrollBackBuffer* buffer) {
    if (!buffer) return;
    heapFree(buffer->data);
    delete buffer;
}

// The newest index advances before the write, so slot 0 is never written by the first append. Only
// the even bytes (characters) of the cells are kept. When newest catches up with oldest the ring
// is full and the oldest line is dropped: with capacity 4, newest runs 1, 2, 3, 0, and at 0 oldest
// moves to 1.
void appendLine(const uint8_t* cells, ScrollBackBuffer* buffer) {
    buffer->newest = static_cast<uint16_t>((buffer->newest + 1) % buffer->capacity);
    const int width = buffer->width;
    uint8_t* slot = buffer->data + static_cast<size_t>(buffer->newest) * width;
    for (int i = 0; i < width; ++i) slot[i] = cells[2 * i];
    if (buffer->newest == buffer->oldest) buffer->oldest = static_cast<uint16_t>((buffer->oldest + 1) % buffer->capacity);
}

// Oldest one past newest means the ring has wrapped and every slot holds a line; both at 0 means
// nothing was appended.
uint16_t storedLineCount(const ScrollBackBuffer* buffer) {
    if (buffer->oldest == buffer->newest + 1) return buffer->capacity;
    if (buffer->oldest || buffer->newest) return static_cast<uint16_t>(buffer->newest + 1);
    return 0;
}

// Line i counts from oldest and wraps modulo capacity.
const uint8_t* storedLine(const ScrollBackBuffer* buffer, uint16_t i) {
    return buffer->data + static_cast<size_t>((i + buffer->oldest) % buffer->capacity) * buffer->width;
}

}  // namespace ui
