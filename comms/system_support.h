// Memory, disk and start-up helpers of the communications library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace comms {

// Allocates `size` bytes into `place`; false (and `place` empty) on failure.
template <typename T>
bool allocInto(size_t size, T*& place) {
    place = static_cast<T*>(std::malloc(size));
    return place != nullptr;
}

// Releases the block `place` holds, if any, and empties it.
template <typename T>
void freeAndClear(T*& place) {
    std::free(place);
    place = nullptr;
}

// Copies `count` bytes; overlapping areas are handled.
void moveBytes(const void* source, void* destination, size_t count);

constexpr uint32_t NO_DRIVE = 0xFFFFFFFF;
// Free bytes on a drive (0 current, 1 A, 2 B, ...): NO_DRIVE for a drive
// number above 26, 0 when the space cannot be read.
uint32_t diskFreeBytes(uint8_t drive);

// The library's first start-up step: the critical-error handler.
void supportStartup();

}  // namespace comms
