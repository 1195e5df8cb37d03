// The toolkit's heap: every block of string, vector, screen-save and buffer
// memory comes from here, so that running out of memory is seen as an empty
// result and can be reported by the caller.
#pragma once
#include <cstddef>

namespace ui {

// A new block, or null when memory is exhausted.
void* heapAllocate(size_t bytes);
// Grows or shrinks a block, in place when possible; null when memory is
// exhausted (the old block is then kept unchanged).
void* heapResize(void* block, size_t bytes);
void heapFree(void* block);

// For tests: from now on every request of at least `bytes` bytes fails
// (0 lets every request through again).
void failAllocationsFrom(size_t bytes);

}  // namespace ui
