// Text-mode video: 4000 bytes of cells (character, attribute) at B800h in
// colour mode 3 or B000h in monochrome mode 7, and the BIOS video services
// the program uses (INT 10h: get mode, cursor position, cursor type).
#pragma once
#include <cstdint>

#include "pc/interrupts.h"

namespace pc::video {

constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr int BYTES = COLUMNS * ROWS * 2;

// Direct access to the text memory (the program writes cells here).
uint8_t* memory();
// The segment the memory lives at: B800h colour, B000h monochrome.
uint16_t segment();

// Machine configuration: monochrome adapter (mode 7) or colour (mode 3).
void setMonochrome(bool mono);
bool monochrome();

// INT 10h function 0Fh: current video mode (3 or 7).
uint8_t getMode();
// INT 10h functions 02h/03h: cursor position, 0-based row and column.
void setCursorPosition(uint8_t row, uint8_t column);
void getCursorPosition(uint8_t& row, uint8_t& column);
// INT 10h functions 01h/03h: cursor start and end scan lines; start bit 5
// (20h) hides the cursor.
void setCursorType(uint8_t start, uint8_t end);
void getCursorType(uint8_t& start, uint8_t& end);

namespace detail {
extern uint8_t cursorRow, cursorColumn;
extern uint32_t changes;
}  // namespace detail

// Grows whenever the cursor changes or a writer reports a change with
// noteChange(); a console also compares the cells themselves.
inline uint32_t changeCount() { return detail::changes; }
inline void noteChange() { ++detail::changes; }

// The cursor position written straight into the adapter's registers, as a
// program that follows every character it shows does: the effect of
// setCursorPosition without the BIOS call. A light interrupt point: a
// request already pending is delivered, but devices are not serviced.
inline void writeCursorRegisters(uint8_t row, uint8_t column) {
    if (row != detail::cursorRow || column != detail::cursorColumn) {
        detail::cursorRow = row;
        detail::cursorColumn = column;
        noteChange();
    }
    if (interruptDue()) [[unlikely]] deliverInterrupts();
}

// Blank screen (07h attribute), cursor at 0,0 with the default shape.
void resetVideo();

}  // namespace pc::video
