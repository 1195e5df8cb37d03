#include "ui/cells.h"

namespace ui::cells {

namespace {

// The part of a run of n cells from the absolute position on that lies on
// the display: its first cell, and the run offsets [first, end) it covers.
struct Clip {
    uint8_t* cell = nullptr;
    int first = 0;
    int end = 0;
};

Clip clip(Screen* screen, int column, int row, int n) {
    const long start = indexOf(column, row);
    Clip c;
    c.first = start < 0 ? static_cast<int>(-start < n ? -start : n) : 0;
    c.end = start + n > CELLS ? static_cast<int>(CELLS - start > c.first ? CELLS - start : c.first) : n;
    if (c.end > c.first) c.cell = screen->videoMemory + 2 * (start + c.first);
    return c;
}

}  // namespace

void writeRun(Screen* screen, int column, int row, const uint8_t* characters, int n, uint8_t attribute) {
    const Clip c = clip(screen, column, row, n);
    for (int k = 0; k < c.end - c.first; ++k) {
        c.cell[2 * k] = characters[c.first + k];
        c.cell[2 * k + 1] = attribute;
    }
    changed();
}

void fillRun(Screen* screen, int column, int row, uint8_t character, int n, uint8_t attribute) {
    const Clip c = clip(screen, column, row, n);
    for (int k = 0; k < c.end - c.first; ++k) {
        c.cell[2 * k] = character;
        c.cell[2 * k + 1] = attribute;
    }
    changed();
}

void writeAttributes(Screen* screen, int column, int row, int n, uint8_t attribute) {
    const Clip c = clip(screen, column, row, n);
    for (int k = 0; k < c.end - c.first; ++k) c.cell[2 * k + 1] = attribute;
    changed();
}

}  // namespace ui::cells
