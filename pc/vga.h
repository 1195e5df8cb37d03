// The colour adapter's text mode as it looks: its sixteen colours and its
// character generator, the 8x16 glyphs of code page 437 shown in cells nine
// dots wide (720 x 400 dots for 80 x 25 cells).
#pragma once
#include <cstdint>

namespace pc::vga {

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;
constexpr int CELL_WIDTH = 9;

// The text colour of an attribute nibble as 0xRRGGBB.
uint32_t colour(int index);

// The glyph of a character: GLYPH_HEIGHT rows, the top one first, bit 7 the
// leftmost dot.
const uint8_t* glyph(uint8_t character);

// The ninth column of a cell: the line-drawing characters C0h-DFh repeat
// their eighth column there so that their lines join; every other character
// leaves it blank.
bool fillsNinthColumn(uint8_t character);

namespace detail {
// The character generator's contents, made when the program is built.
extern const uint8_t FONT[256][GLYPH_HEIGHT];
}  // namespace detail

}  // namespace pc::vga
