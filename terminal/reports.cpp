// Replies to the host (identify, device status) and the private rectangle
// and screen-save sequence.
#include <cstdio>
#include <cstring>

#include "pc/video.h"
#include "terminal/sequences.h"
#include "ui/heap.h"

namespace terminal {

namespace {

// A single parameter of 255 asks for the screen size, and the reply is always 24 rows by 80
// columns.
constexpr int16_t SCREEN_SIZE_REPORT = 255;
constexpr int LAST_COLUMN = 80;

void clearRectangle(int column, int row, int width, int height, uint16_t attribute) {
    ui::clearRect(emulator.regionWindow, column, row, width, height, attribute);
}

void frameRectangle(int column, int row, int width, int height, uint16_t attribute) {
    ui::drawBox(emulator.regionWindow, column, row, width, height, attribute);
}

// The top 24 rows of the display, characters and attributes.
uint8_t* topRows() { return terminalWindow()->screen->videoMemory; }

// The buffer is allocated on the first save and reused by later saves until a restore frees it. If
// the heap gives nothing, the save is skipped.
void saveScreen() {
    if (emulator.savedScreen == nullptr)
        emulator.savedScreen = static_cast<uint8_t*>(ui::heapAllocate(SAVED_SCREEN_BYTES));
    if (emulator.savedScreen != nullptr) std::memcpy(emulator.savedScreen, topRows(), SAVED_SCREEN_BYTES);
}

void restoreScreen() {
    // A restore with nothing saved does nothing. Because the buffer is freed below, a second
    // restore also does nothing.
    if (emulator.savedScreen == nullptr) return;
    std::memcpy(topRows(), emulator.savedScreen, SAVED_SCREEN_BYTES);
    // Video memory was written directly rather than through the window calls, so the video layer
    // is told of the change.
    pc::video::noteChange();
    ui::heapFree(emulator.savedScreen);
    emulator.savedScreen = nullptr;
}

// Returns `missing` when the sequence has fewer than i + 1 parameters. For example, ESC [ 1 ; 5 b
// gives parameterOr(2, 1) = 1.
int parameterOr(int i, int missing) { return emulator.parameterCount > i ? emulator.parameters[i] : missing; }

}  // namespace

void identify() {
    // Only ESC [ c and ESC [ 0 c are answered. Any other parameters show the sequence as text and
    // leave the mode unchanged.
    if (!defaultParameter()) {
        displayControlSequence();
        return;
    }
    reply("\033[?1;0c");
    emulator.vt100Mode = true;
}

void deviceStatusReport() {
    // None or several parameters get no reply at all.
    if (emulator.parameterCount != 1) return;
    // The prefix is sent before the switch, so every answer, the unknown-request one included,
    // begins with ESC [.
    reply("\033[");
    switch (emulator.parameters[0]) {
    case 5:
        reply("0n");
        break;
    case 6: {
        char position[16];
        // The row comes first, then the column, relative to the address window. After ESC [ 12 ;
        // 40 H the reply is ESC [ 12 ; 40 R.
        std::snprintf(position, sizeof position, "%d;%dR", ui::cursorRow(emulator.addressWindow),
                      ui::cursorColumn(emulator.addressWindow));
        reply(position);
        break;
    }
    case SCREEN_SIZE_REPORT:
        reply("24;80R");
        break;
    default:
        reply("?13n");
        break;
    }
}

// ESC [ type ; row ; column ; width ; height ; attribute b.
void privateRectangle() {
    if (emulator.parameterCount == 0) {
        reply("003");
        return;
    }
    ui::Window* region = emulator.regionWindow;
    const int type = emulator.parameters[0];
    // A row or column below 1 is taken as 1, so that the rectangle always
    // starts inside the region and a hostile size cannot make endless work.
    int row = parameterOr(1, 1), column = parameterOr(2, 1);
    if (row < 1) row = 1;
    if (column < 1) column = 1;
    int width = parameterOr(3, LAST_COLUMN), height = parameterOr(4, region->height);
    const auto attribute = static_cast<uint16_t>(parameterOr(5, 0));
    // The width and height are clipped so the rectangle ends at column 80 and at the region's last
    // row. Column 75 with the default width 80 gives 81 - 75 = 6 columns.
    if (column + width > LAST_COLUMN + 1) width = LAST_COLUMN + 1 - column;
    if (row + height > region->height + 1) height = region->height + 1 - row;
    switch (type) {
    case 0:
        reply("003");
        break;
    case 1:
        clearRectangle(column, row, width, height, attribute);
        break;
    case 2:
        frameRectangle(column, row, width, height, attribute);
        break;
    // Types 3 and 4 act on the whole top 24 rows and ignore the coordinates.
    case 3:
        saveScreen();
        break;
    case 4:
        restoreScreen();
        break;
    default:
        break;
    }
}

}  // namespace terminal
