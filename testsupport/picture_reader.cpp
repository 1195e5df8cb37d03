/*
 * Checks screen pictures against the text they should show: decodePng turns PNG bytes into
 * three-byte RGB dots with libpng's simplified reader, and cellMismatch draws each cell from its
 * character and attribute bytes with the VGA glyphs and palette, then compares the picture dot by
 * dot and reports the first difference.
 */
#include "testsupport/picture_reader.h"

#include <png.h>

#include <cstdio>

#include "pc/vga.h"

namespace testsupport {

bool decodePng(const std::string& png, Image& image) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&header, png.data(), png.size())) return false;
    // The format is set after begin_read has filled in the size, so that libpng converts any PNG
    // to plain RGB and PNG_IMAGE_SIZE gives width times height times three bytes.
    header.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.rgb.assign(PNG_IMAGE_SIZE(header), 0);
    if (!png_image_finish_read(&header, nullptr, image.rgb.data(), 0, nullptr)) {
        png_image_free(&header);
        return false;
    }
    return true;
}

std::string cellMismatch(const Image& image, const uint8_t* cells, int columns, int rows) {
    char text[160];
    if (image.width != columns * pc::vga::CELL_WIDTH || image.height != rows * pc::vga::GLYPH_HEIGHT) {
        std::snprintf(text, sizeof text, "the image is %dx%d dots", image.width, image.height);
        return text;
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const uint8_t* cell = cells + 2 * (row * columns + column);
            const uint32_t foreground = pc::vga::colour(cell[1] & 0x0F);
            // Bit 7 is masked off the background: attribute 9Eh gives foreground Eh on background
            // 1h.
            const uint32_t background = pc::vga::colour((cell[1] >> 4) & 0x07);
            const uint8_t* glyph = pc::vga::glyph(cell[0]);
            for (int y = 0; y < pc::vga::GLYPH_HEIGHT; ++y) {
                for (int x = 0; x < pc::vga::CELL_WIDTH; ++x) {
                    // Dots past GLYPH_WIDTH copy the glyph's last bit (bit 7) for characters that
                    // fill the ninth column; for other characters they are background.
                    const int bit = x < pc::vga::GLYPH_WIDTH ? x : pc::vga::fillsNinthColumn(cell[0]) ? 7 : -1;
                    const bool on = bit >= 0 && (glyph[y] & (0x80 >> bit));
                    const uint32_t want = on ? foreground : background;
                    const uint32_t got = image.dot(column * pc::vga::CELL_WIDTH + x, row * pc::vga::GLYPH_HEIGHT + y);
                    if (got != want) {
                        std::snprintf(text, sizeof text,
                                      "cell %d,%d (%02Xh in %02Xh), dot %d,%d: %06X instead of %06X", column + 1,
                                      row + 1, cell[0], cell[1], x, y, got, want);
                        return text;
                    }
                }
            }
        }
    }
    return "";
}

}  // namespace testsupport
