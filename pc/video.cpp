#include "pc/video.h"

#include <cstring>

namespace pc::video {

namespace {
uint8_t cells[BYTES];
bool mono = false;
uint8_t curRow = 0, curCol = 0, curStart = 6, curEnd = 7;
uint32_t changes = 0;
}  // namespace

uint8_t* memory() { return cells; }
uint16_t segment() { return mono ? 0xB000 : 0xB800; }
void setMonochrome(bool m) { mono = m; }
bool monochrome() { return mono; }
uint8_t getMode() { return mono ? 7 : 3; }
void setCursorPosition(uint8_t row, uint8_t column) { curRow = row; curCol = column; ++changes; }
void getCursorPosition(uint8_t& row, uint8_t& column) { row = curRow; column = curCol; }
void setCursorType(uint8_t start, uint8_t end) { curStart = start; curEnd = end; ++changes; }
void getCursorType(uint8_t& start, uint8_t& end) { start = curStart; end = curEnd; }
uint32_t changeCount() { return changes; }
void noteChange() { ++changes; }
void resetVideo() {
    for (int i = 0; i < BYTES; i += 2) { cells[i] = ' '; cells[i + 1] = 0x07; }
    curRow = curCol = 0;
    curStart = 6; curEnd = 7;
    ++changes;
}

}  // namespace pc::video
