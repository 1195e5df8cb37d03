// The colour adapter's palette and character generator.
#include "pc/vga.h"

namespace pc::vga {

namespace {

// Indexed by a four-bit colour number, each entry as 0xRRGGBB.
constexpr uint32_t PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr uint8_t FIRST_LINE_DRAWING = 0xC0;
constexpr uint8_t LAST_LINE_DRAWING = 0xDF;

}  // namespace

// The mask keeps only the low nibble, so an index such as 0x1C reads entry 12 and never goes past
// the table.
uint32_t colour(int index) { return PALETTE[index & 15]; }

const uint8_t* glyph(uint8_t character) { return detail::FONT[character]; }

bool fillsNinthColumn(uint8_t character) {
    // Both ends are included: C0h and DFh fill the ninth column, BFh and E0h do not.
    return character >= FIRST_LINE_DRAWING && character <= LAST_LINE_DRAWING;
}

}  // namespace pc::vga
