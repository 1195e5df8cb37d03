// Direct access to the display's cells for the toolkit's own modules: runs
// of cells written row after row in video memory, as the adapter lays them
// out, kept inside the 4000 bytes of the display.
#pragma once
#include <cstdint>

#include "pc/video.h"
#include "ui/screen.h"

namespace ui::cells {

constexpr long CELLS = SCREEN_COLUMNS * SCREEN_ROWS;

// The index of the cell at an absolute position (negative or CELLS and
// beyond when off the display).
inline long indexOf(int column, int row) { return static_cast<long>(row - 1) * SCREEN_COLUMNS + (column - 1); }

// The cell (character byte, attribute byte after it) at an absolute
// position, or null when it lies off the display.
inline uint8_t* at(Screen* screen, int column, int row) {
    const long i = indexOf(column, row);
    return i >= 0 && i < CELLS ? screen->videoMemory + 2 * i : nullptr;
}
// n characters from the absolute position on, in consecutive cells.
void writeRun(Screen* screen, int column, int row, const uint8_t* characters, int n, uint8_t attribute);
// n copies of one character.
void fillRun(Screen* screen, int column, int row, uint8_t character, int n, uint8_t attribute);
// The attribute bytes of n consecutive cells.
void writeAttributes(Screen* screen, int column, int row, int n, uint8_t attribute);
// Tells the console that the display changed.
inline void changed() { pc::video::noteChange(); }

}  // namespace ui::cells
