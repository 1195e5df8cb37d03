#include "ui/cells.h"

#include "pc/video.h"

namespace ui::cells {

namespace {

constexpr long CELLS = SCREEN_COLUMNS * SCREEN_ROWS;

long indexOf(int column, int row) { return static_cast<long>(row - 1) * SCREEN_COLUMNS + (column - 1); }

// n cells from the position on; characters advance by `step` (0: one
// character repeated), and a null `characters` leaves them alone.
void put(Screen* screen, int column, int row, int n, uint8_t attribute, const uint8_t* characters, int step) {
    long start = indexOf(column, row);
    uint8_t* memory = screen->videoMemory;
    for (int k = 0; k < n; ++k) {
        long i = start + k;
        if (i < 0 || i >= CELLS) continue;
        if (characters) memory[2 * i] = characters[k * step];
        memory[2 * i + 1] = attribute;
    }
    changed();
}

}  // namespace

uint8_t* at(Screen* screen, int column, int row) {
    long i = indexOf(column, row);
    return i >= 0 && i < CELLS ? screen->videoMemory + 2 * i : nullptr;
}

void writeRun(Screen* screen, int column, int row, const uint8_t* characters, int n, uint8_t attribute) {
    put(screen, column, row, n, attribute, characters, 1);
}

void fillRun(Screen* screen, int column, int row, uint8_t character, int n, uint8_t attribute) {
    put(screen, column, row, n, attribute, &character, 0);
}

void writeAttributes(Screen* screen, int column, int row, int n, uint8_t attribute) {
    put(screen, column, row, n, attribute, nullptr, 0);
}

void changed() { pc::video::noteChange(); }

}  // namespace ui::cells
