// Clearing the screen and erasing in the display and in the line, all on the
// region window.
#include "terminal/sequences.h"

namespace terminal {

namespace {

constexpr uint16_t VT100_ERASE_ATTRIBUTE = 7;
constexpr int ROW_CELLS = 80;

// VT100 hosts erase to normal white on black; ANSI hosts to the current colours.
uint16_t chooseEraseAttribute() {
    // Kept in the emulator as well as returned, so the field holds the attribute of the most
    // recent erase.
    emulator.eraseAttribute = emulator.vt100Mode ? VT100_ERASE_ATTRIBUTE : 0;
    return emulator.eraseAttribute;
}

}  // namespace

void clearScreen() {
    ui::Window* region = emulator.regionWindow;
    if (emulator.vt100Mode) {
        // Clearing with attribute 7 may change the region's own attribute, so it is saved and put
        // back for later output.
        const uint16_t attribute = region->attribute;
        ui::clearWindow(region, VT100_ERASE_ATTRIBUTE);
        region->attribute = attribute;
    } else {
        ui::clearWindow(region, 0);
    }
    ui::setCursor(region, 1, 1);
}

void eraseInDisplay() {
    // More than one value is not an erase this handles, so the sequence is shown as received.
    if (emulator.parameterCount > 1) {
        displayControlSequence();
        return;
    }
    const int mode = emulator.parameterCount == 0 ? 0 : emulator.parameters[0];
    ui::Window* region = emulator.regionWindow;
    const uint16_t attribute = chooseEraseAttribute();
    int column, row;
    ui::cursorPosition(region, column, row);
    switch (mode) {
    case 0:
        // Mode 0 clears the rows below, then the cursor's row from its column. Example: column 10,
        // row 5 of a 20-row region clears rows 6-20, then 71 cells.
        if (row < region->height) ui::clearRect(region, 1, row + 1, ROW_CELLS, region->height - row, attribute);
        ui::clearRect(region, column, row, ROW_CELLS - column + 1, 1, attribute);
        break;
    case 1:
        // Mode 1 clears the rows above, then columns 1 through the cursor's own, so the cursor
        // cell is erased too.
        if (row > 1) ui::clearRect(region, 1, 1, ROW_CELLS, row - 1, attribute);
        ui::clearRect(region, 1, row, column, 1, attribute);
        break;
    case 2:
        clearScreen();
        break;
    default:
        break;
    }
}

void eraseInLine() {
    // Unlike eraseInDisplay, extra values make this do nothing rather than show the sequence.
    if (emulator.parameterCount > 1) return;
    const int mode = emulator.parameterCount == 0 ? 0 : emulator.parameters[0];
    ui::Window* region = emulator.regionWindow;
    const uint16_t attribute = chooseEraseAttribute();
    int column, row;
    ui::cursorPosition(region, column, row);
    switch (mode) {
    case 0:
        ui::clearRect(region, column, row, region->width - column + 1, 1, attribute);
        break;
    case 1:
        ui::clearRect(region, 1, row, column, 1, attribute);
        break;
    case 2:
        ui::clearRect(region, 1, row, ROW_CELLS, 1, attribute);
        break;
    default:
        break;
    }
}

}  // namespace terminal
