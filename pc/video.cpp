// Text-mode video memory and the BIOS video services on it.
#include "pc/video.h"

#include "pc/machine.h"

namespace pc::video {

uint8_t detail::cursorRow = 0, detail::cursorColumn = 0;
uint32_t detail::changes = 0;

namespace {

using detail::changes;
using detail::cursorColumn;
using detail::cursorRow;

uint8_t cells[BYTES];
bool mono = false;
uint8_t cursorStart = 6, cursorEnd = 7;

// The underline cursor the adapter starts with: scan lines 6-7 of the
// colour adapter's 8-line cell, 11-12 of the monochrome adapter's 14.
void defaultCursorShape() {
    cursorStart = mono ? 11 : 6;
    cursorEnd = mono ? 12 : 7;
}

}  // namespace

uint8_t* memory() { return cells; }

uint16_t segment() { return mono ? 0xB000 : 0xB800; }

void setMonochrome(bool monochromeAdapter) {
    if (mono == monochromeAdapter) return;
    mono = monochromeAdapter;
    defaultCursorShape();
    ++changes;
}

bool monochrome() { return mono; }

uint8_t getMode() {
    machinePoint(Activity::Work);
    return mono ? 7 : 3;
}

void setCursorPosition(uint8_t row, uint8_t column) {
    machinePoint(Activity::Work);
    writeCursorRegisters(row, column);
}

void getCursorPosition(uint8_t& row, uint8_t& column) {
    machinePoint(Activity::Work);
    row = cursorRow;
    column = cursorColumn;
}

void setCursorType(uint8_t start, uint8_t end) {
    machinePoint(Activity::Work);
    if (start == cursorStart && end == cursorEnd) return;
    cursorStart = start;
    cursorEnd = end;
    ++changes;
}

void getCursorType(uint8_t& start, uint8_t& end) {
    machinePoint(Activity::Work);
    start = cursorStart;
    end = cursorEnd;
}

void resetVideo() {
    for (int i = 0; i < BYTES; i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    cursorRow = cursorColumn = 0;
    defaultCursorShape();
    ++changes;
}

}  // namespace pc::video
