/*
 * Wraps malloc, realloc and free with a test switch. While failAllocationsFrom holds a nonzero
 * threshold, any request that large or larger fails with null. Zero-byte requests ask for one
 * byte.
 */
#include "ui/heap.h"

#include <cstdlib>

namespace ui {

namespace {
size_t failureThreshold = 0;

bool refused(size_t bytes) { return failureThreshold != 0 && bytes >= failureThreshold; }
}  // namespace

void* heapAllocate(size_t bytes) {
    if (refused(bytes)) return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void* heapResize(void* block, size_t bytes) {
    if (refused(bytes)) return nullptr;
    return std::realloc(block, bytes ? bytes : 1);
}

void heapFree(void* block) { std::free(block); }

void failAllocationsFrom(size_t bytes) { failureThreshold = bytes; }

}  // namespace ui
