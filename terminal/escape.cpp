// Two-byte escape sequences (ESC x).
#include "terminal/sequences.h"
#include "ui/scrolling.h"

namespace terminal {

namespace {

// Designators and VT52 addresses that do not arrive within this many ticks
// abandon their sequence.
constexpr int16_t SEQUENCE_BYTE_TICKS = 100;
constexpr int VT52_OFFSET = 31;

// ESC ( and ESC ): the set named by the next byte from the port becomes G0
// or G1; anything else, or nothing in time, is the standard set.
void designate(bool& uk, bool& graphics) {
    emulator.vt100Mode = true;
    uk = graphics = false;
    const int16_t c = readPortByte(SEQUENCE_BYTE_TICKS);
    if (c == '0') graphics = true;
    else if (c == 'A') uk = true;
}

void designateG0() { designate(emulator.g0Uk, emulator.g0Graphics); }
void designateG1() { designate(emulator.g1Uk, emulator.g1Graphics); }
void enterVt100Mode() { emulator.vt100Mode = true; }
void cursorUpOne() { cursorUp(1); }
void cursorDownOne() { cursorDown(1); }

void index() {
    if (emulator.vt100Mode) outputByte('\n');
    else ui::scrollWindowUp(emulator.regionWindow, 1);
}

void nextLine() {
    outputByte('\r');
    outputByte('\n');
}

void reverseIndex() {
    if (emulator.vt100Mode && ui::cursorRow(emulator.regionWindow) >= 3) cursorUp(1);
    else ui::scrollWindowDown(emulator.regionWindow, 1);
}

// VT52 cursor address: ESC Y row column, each offset by 31, from the port.
void vt52Address() {
    emulator.vt100Mode = true;
    const int16_t row = readPortByte(SEQUENCE_BYTE_TICKS);
    if (row < 0) return;
    const int16_t column = readPortByte(SEQUENCE_BYTE_TICKS);
    if (column < 0) return;
    positionCursor(row - VT52_OFFSET, column - VT52_OFFSET);
}

struct EscapeEntry {
    uint8_t byte;
    void (*run)();
};

constexpr EscapeEntry ESCAPES[16] = {
    {'(', designateG0},
    {')', designateG1},
    {'7', saveCursorPosition},
    {'8', restoreCursorPosition},
    {'=', enterVt100Mode},
    {'>', enterVt100Mode},
    {'A', cursorUpOne},
    {'B', cursorDownOne},
    {'D', index},
    {'E', nextLine},
    {'H', setTabStop},
    {'K', eraseInLine},
    {'M', reverseIndex},
    {'Y', vt52Address},
    {'Z', identify},
    {'c', resetTerminal},
};

}  // namespace

void runEscape(uint8_t x) {
    for (const EscapeEntry& entry : ESCAPES) {
        if (entry.byte == x) {
            entry.run();
            return;
        }
    }
    // Not a sequence of ours: shown as it came.
    outputByte(ESC);
    outputByte(x);
}

}  // namespace terminal
