// Control sequences (ESC [ parameters final): the table of handlers by final
// byte, cursor movement, and inserting and deleting lines and characters.
#include "terminal/music.h"
#include "terminal/sequences.h"
#include "ui/scrolling.h"

namespace terminal {

namespace {

constexpr uint8_t FIRST_FINAL = 0x40;
constexpr int FINAL_BYTES = 'z' - FIRST_FINAL + 1;  // 59

int limited(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// ---------------------------------------------------------- cursor movement

void insertBlankHandler() { ui::insertBlank(emulator.regionWindow); }
void cursorUpHandler() { cursorUp(repeatCount()); }
void cursorDownHandler() { cursorDown(repeatCount()); }

// n held to the room there is; a count below 1 does nothing.
int heldTo(int n, int room) { return n > room ? room : n; }

void cursorForward() {
    ui::Window* region = emulator.regionWindow;
    const int n = heldTo(repeatCount(), region->width - ui::cursorColumn(region));
    if (n > 0) ui::moveCursorX(region, n);
}

void cursorBack() {
    ui::Window* region = emulator.regionWindow;
    const int n = heldTo(repeatCount(), ui::cursorColumn(region) - 1);
    if (n > 0) ui::moveCursorX(region, -n);
}

void lineFeeds() {
    for (int n = repeatCount(); n > 0; --n) outputByte('\n');
}

void cursorPositionHandler() {
    int row = 1, column = 1;
    if (emulator.parameterCount == 1) {
        row = emulator.parameters[0];
    } else if (emulator.parameterCount == 2) {
        row = emulator.parameters[0];
        column = emulator.parameters[1];
    }
    positionCursor(row, column);
}

// ------------------------------------------------------------------ editing

// Repeating a line or character operation more often than the region has
// rows or columns changes nothing further, so counts are held to that.
void insertLines() {
    ui::Window* region = emulator.regionWindow;
    for (int n = limited(repeatCount(), 0, region->height); n > 0; --n) ui::insertRow(region, ui::cursorRow(region));
}

void deleteLinesHandler() { deleteLines(repeatCount()); }

void deleteCharacters() {
    ui::Window* region = emulator.regionWindow;
    for (int n = limited(repeatCount(), 0, region->width); n > 0; --n) ui::deleteChar(region);
}

void scrollUp() { ui::scrollWindowUp(emulator.regionWindow, 1); }
void scrollDown() { ui::scrollWindowDown(emulator.regionWindow, 1); }

// ESC [ M: delete lines for a VT100 host, ANSI music for an ANSI host. Music
// strings start with a bare ESC [ M, so only that form outside VT100 mode
// plays; with a parameter, or in VT100 mode even without one, it deletes
// lines.
void deleteLinesOrMusic() {
    if (!emulator.vt100Mode && emulator.parameterCount == 0) musicSequence();
    else deleteLines(repeatCount());
}

void setMode() { setOrResetMode(true); }
void resetMode() { setOrResetMode(false); }

using Handler = void (*)();

struct HandlerTable {
    Handler at[FINAL_BYTES];
};

constexpr HandlerTable makeTable() {
    HandlerTable table{};
    for (Handler& h : table.at) h = displayControlSequence;
    auto set = [&table](char final, Handler h) { table.at[static_cast<uint8_t>(final) - FIRST_FINAL] = h; };
    set('@', insertBlankHandler);
    set('A', cursorUpHandler);
    set('B', cursorDownHandler);
    set('C', cursorForward);
    set('D', cursorBack);
    set('E', lineFeeds);
    set('F', cursorUpHandler);
    set('H', cursorPositionHandler);
    set('J', eraseInDisplay);
    set('K', eraseInLine);
    set('L', insertLines);
    set('M', deleteLinesOrMusic);
    set('N', musicSequence);
    set('P', deleteCharacters);
    set('S', scrollUp);
    set('T', scrollDown);
    set('U', clearScreen);
    set('Y', deleteLinesHandler);
    set('Z', backTab);
    set('b', privateRectangle);
    set('c', identify);
    set('f', cursorPositionHandler);
    set('g', clearTabStop);
    set('h', setMode);
    set('l', resetMode);
    set('m', selectGraphicRendition);
    set('n', deviceStatusReport);
    set('r', setScrollingRegion);
    set('s', saveCursorPosition);
    set('u', restoreCursorPosition);
    return table;
}

constexpr HandlerTable HANDLERS = makeTable();

}  // namespace

void runControlSequence() { HANDLERS.at[emulator.finalByte - FIRST_FINAL](); }

void cursorUp(int n) {
    ui::Window* address = emulator.addressWindow;
    n = heldTo(n, ui::cursorRow(address) - 1);
    if (n > 0) ui::moveCursorY(address, -n);
}

void cursorDown(int n) {
    ui::Window* address = emulator.addressWindow;
    n = heldTo(n, address->height - ui::cursorRow(address));
    if (n > 0) ui::moveCursorY(address, n);
}

void positionCursor(int row, int column) {
    ui::Window* address = emulator.addressWindow;
    ui::setCursor(address, limited(column, 1, address->width), limited(row, 1, address->height));
}

void saveCursorPosition() {
    ui::Window* window = terminalWindow();
    emulator.savedColumn = static_cast<int16_t>(ui::cursorColumn(window));
    emulator.savedRow = static_cast<int16_t>(ui::cursorRow(window));
}

// Before any save the stored place is column 0, row 0, outside the window:
// the cursor then goes home, as to the nearest cell of the window.
void restoreCursorPosition() {
    ui::setCursor(terminalWindow(), emulator.savedColumn < 1 ? 1 : emulator.savedColumn,
                  emulator.savedRow < 1 ? 1 : emulator.savedRow);
}

void deleteLines(int n) {
    ui::Window* region = emulator.regionWindow;
    for (n = limited(n, 0, region->height); n > 0; --n) ui::deleteRow(region, ui::cursorRow(region));
}

}  // namespace terminal
