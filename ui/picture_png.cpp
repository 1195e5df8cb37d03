// Pictures of display cells as PNG images of the colour adapter's text mode.
#include <png.h>

#include <string>
#include <vector>

#include "pc/vga.h"
#include "ui/picture.h"

namespace ui {

namespace {

// A 16-entry palette, one entry for each value of the attribute's 4-bit foreground.
constexpr int COLOURS = 16;

// One cell's dots as palette indices into `dots`, an image `width` dots wide.
void drawCell(const uint8_t* cell, uint8_t* dots, int width) {
    const uint8_t character = cell[0], attribute = cell[1];
    // The foreground keeps the bright bit, giving 16 colours. The background keeps only 3 bits.
    const uint8_t foreground = attribute & 0x0F;
    const uint8_t background = (attribute >> 4) & 0x07;  // bit 7 blinks: the visible phase
    const uint8_t* glyph = pc::vga::glyph(character);
    // For such characters the extra ninth dot column repeats the glyph's rightmost dot; otherwise
    // it is always background.
    const bool ninth = pc::vga::fillsNinthColumn(character);
    for (int y = 0; y < pc::vga::GLYPH_HEIGHT; ++y, dots += width) {
        const uint8_t bits = glyph[y];
        for (int x = 0; x < pc::vga::GLYPH_WIDTH; ++x) dots[x] = (bits & (0x80 >> x)) ? foreground : background;
        dots[pc::vga::GLYPH_WIDTH] = ninth && (bits & 0x01) ? foreground : background;
    }
}

}  // namespace

bool pngPicture(const uint8_t* cells, int columns, int rows, std::string& png) {
    png.clear();
    if (columns <= 0 || rows <= 0) return false;
    // Each cell occupies CELL_WIDTH dots, and drawCell writes GLYPH_WIDTH + 1 of them per row.
    const int width = columns * pc::vga::CELL_WIDTH;
    const int height = rows * pc::vga::GLYPH_HEIGHT;
    std::vector<uint8_t> dots(static_cast<size_t>(width) * height);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Cell (r, c) starts r * GLYPH_HEIGHT dot rows down and c * CELL_WIDTH dots across;
            // rows are width dots long.
            drawCell(cells + 2 * (r * columns + c),
                     dots.data() + static_cast<size_t>(r) * pc::vga::GLYPH_HEIGHT * width + c * pc::vga::CELL_WIDTH, width);
        }
    }
    uint8_t palette[COLOURS * 3];
    for (int i = 0; i < COLOURS; ++i) {
        const uint32_t rgb = pc::vga::colour(i);
        // Splits each 0xRRGGBB colour into the red, green and blue bytes of a packed palette
        // triplet.
        palette[3 * i] = static_cast<uint8_t>(rgb >> 16);
        palette[3 * i + 1] = static_cast<uint8_t>(rgb >> 8);
        palette[3 * i + 2] = static_cast<uint8_t>(rgb);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = COLOURS;
    png_alloc_size_t size = 0;
    // libpng's simplified API is used in two passes: first the encoded size is measured, then the
    // image is written into a buffer of that size. A row stride of 0 lets libpng take the rows as
    // width one-byte palette indices.
    if (!png_image_write_get_memory_size(image, size, 0, dots.data(), 0, palette)) return false;
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, dots.data(), 0, palette)) {
        // On failure png is left empty, as the header promises.
        png.clear();
        return false;
    }
    // Shrinks the buffer to the size actually written.
    png.resize(size);
    return true;
}

}  // namespace ui
