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

constexpr uint16_t COLOUR_SEGMENT = 0xB800, MONOCHROME_SEGMENT = 0xB000;
constexpr uint8_t COLOUR_TEXT_MODE = 3, MONOCHROME_TEXT_MODE = 7;
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;  // light grey on black

// The 80x25 cells, a character byte then an attribute byte each, handed out raw by memory().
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

uint16_t segment() { return mono ? MONOCHROME_SEGMENT : COLOUR_SEGMENT; }

void setMonochrome(bool monochromeAdapter) {
    // No change means no early return path touches the count, so a repeated call leaves the cursor
    // shape and changeCount() as they were.
    if (mono == monochromeAdapter) return;
    mono = monochromeAdapter;
    // Switching adapters puts the cursor back to the new adapter's own default underline.
    defaultCursorShape();
    ++changes;
}

bool monochrome() { return mono; }

uint8_t getMode() {
    machinePoint(Activity::Work);
    return mono ? MONOCHROME_TEXT_MODE : COLOUR_TEXT_MODE;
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
    // An unchanged shape is not counted, so a console that compares changeCount() sees nothing
    // new.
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
    // Even offsets get a space and odd ones the attribute; BYTES is even (4000), so i + 1 stays
    // inside the array.
    for (int i = 0; i < BYTES; i += 2) {
        cells[i] = ' ';
        cells[i + 1] = BLANK_ATTRIBUTE;
    }
    // Set directly rather than through writeCursorRegisters, so no pending interrupt is delivered
    // here; the one increment below covers both the cells and the cursor.
    cursorRow = cursorColumn = 0;
    defaultCursorShape();
    ++changes;
}

}  // namespace pc::video
