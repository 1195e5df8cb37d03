// Direct access to the display's cells for the toolkit's own modules: runs
// of cells written row after row in video memory, as the adapter lays them
// out, kept inside the 4000 bytes of the display.
#pragma once
#include <cstdint>

#include "ui/screen.h"

namespace ui::cells {

// The cell (character byte, attribute byte after it) at an absolute
// position, or null when it lies off the display.
uint8_t* at(Screen* screen, int column, int row);
// n characters from the absolute position on, in consecutive cells.
void writeRun(Screen* screen, int column, int row, const uint8_t* characters, int n, uint8_t attribute);
// n copies of one character.
void fillRun(Screen* screen, int column, int row, uint8_t character, int n, uint8_t attribute);
// The attribute bytes of n consecutive cells.
void writeAttributes(Screen* screen, int column, int row, int n, uint8_t attribute);
// Tells the console that the display changed.
void changed();
// The activity spinner starts again from its first text.
void resetSpinner();

}  // namespace ui::cells
