/*
 * Reads the emulated text screen straight from video memory, two bytes a cell (the character, then
 * its attribute), and turns the tests' 1-based columns and rows into offsets.
 */
#include "testsupport/video_reader.h"

#include "pc/video.h"

namespace testsupport {

namespace {

const uint8_t* cell(int column, int row) {
    return pc::video::memory() + 2 * ((row - 1) * pc::video::COLUMNS + column - 1);
}

}  // namespace

uint8_t charAt(int column, int row) { return cell(column, row)[0]; }
uint8_t attrAt(int column, int row) { return cell(column, row)[1]; }

std::string rowText(int row, int from, int to) {
    std::string s;
    for (int column = from; column <= to; ++column) s += static_cast<char>(charAt(column, row));
    return s;
}

std::string trimmedRow(int row) {
    const std::string s = rowText(row);
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

std::string hardwareCursor() {
    uint8_t row, column;
    pc::video::getCursorPosition(row, column);
    return std::to_string(column + 1) + "," + std::to_string(row + 1);
}

}  // namespace testsupport
