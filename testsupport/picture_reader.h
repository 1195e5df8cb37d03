// Reading a PNG picture of the screen back: its dots, and whether each cell
// shows its character in its colours as the colour adapter would.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // three bytes a dot, row after row

    // The dot's colour as 0xRRGGBB.
    uint32_t dot(int x, int y) const {
        const uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
        return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

// False when the bytes are not a PNG image.
bool decodePng(const std::string& png, Image& image);

// Empty when the image is `columns` x `rows` cells of nine by sixteen dots,
// each showing its character's glyph in its foreground colour on its
// background colour (bit 7 of the attribute blinks and does not brighten
// the background; the line-drawing characters fill the ninth column);
// otherwise what differs first.
std::string cellMismatch(const Image& image, const uint8_t* cells, int columns, int rows);

}  // namespace testsupport
