// Pictures of display cells: the ANSI text's colour sequences, line ends and
// blanks, and the PNG image's size, glyphs and colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/picture_reader.h"
#include "ui/picture.h"

namespace ui {
namespace {

// Cells from runs of text, each in one attribute.
struct Run {
    std::string text;
    uint8_t attribute;
};
// Interleaves each character with its run's attribute, two bytes per cell, row after row; this is
// the layout that ansiPicture and pngPicture read.
std::vector<uint8_t> cellsOf(const std::vector<Run>& runs) {
    std::vector<uint8_t> cells;
    for (const Run& run : runs) {
        for (char c : run.text) {
            cells.push_back(static_cast<uint8_t>(c));
            cells.push_back(run.attribute);
        }
    }
    return cells;
}

struct AnsiCase {
    const char* what;
    int columns, rows;
    std::vector<Run> runs;
    std::string expected;  // between the opening and closing sequences
};

TEST(AnsiPicture, ColoursLineEndsAndBlanks) {
    const std::string nul(1, '\0');
    // Trailing blanks of a row are replaced by erase-to-end-of-line in the colour of the last run.
    // Rows are joined by \r\n, and the last row gets no line end. Blanks inside a row, or a row
    // with no trailing blanks, are written out.
    const AnsiCase cases[] = {
        {"text, then a row of blanks in a colour of its own", 4, 2, {{"Hi  ", 0x07}, {"    ", 0x1F}},
         "\033[0mHi\033[K\r\n\033[1;44m\033[K"},
        {"intensity or blink going off starts again from normal", 3, 1, {{"a", 0x8E}, {"b", 0x0E}, {"c", 0x02}},
         "\033[0;1;5;33ma\033[0;1;33mb\033[0;32mc"},
        {"otherwise only what changes is sent", 3, 1, {{"x", 0x17}, {"y", 0x47}, {"z", 0x4C}},
         "\033[0;44mx\033[41my\033[1;31mz"},
        {"the last run of blanks of one attribute is cleared", 3, 1, {{"a", 0x07}, {" ", 0x10}, {" ", 0x20}},
         "\033[0ma\033[30;44m \033[42m\033[K"},
        {"blanks in the middle and a full row are written out", 5, 2, {{"a b c", 0x07}, {"d   e", 0x07}},
         "\033[0ma b c\r\nd   e"},
        {"characters a viewer acts on become blanks", 10, 1,
         {{"\x1B\r\n\x07\x08\x09\x0C\x1A" + nul + "\x01", 0x07}}, "\033[0m         \x01"},
        {"code page 437 goes out as it is", 3, 1, {{"\xDB\xB0\xC4", 0x0C}}, "\033[0;1;31m\xDB\xB0\xC4"},
    };
    for (const AnsiCase& c : cases) {
        const std::vector<uint8_t> cells = cellsOf(c.runs);
        // Each case must supply exactly columns × rows cells.
        ASSERT_EQ(cells.size(), static_cast<size_t>(2 * c.columns * c.rows)) << c.what;
        // Every picture turns autowrap off with ESC[?7l, and after a final ESC[0m turns it back on
        // with ESC[?7h.
        EXPECT_EQ(ansiPicture(cells.data(), c.columns, c.rows), "\033[?7l" + c.expected + "\033[0m\033[?7h") << c.what;
    }
}

TEST(PngPicture, CellsAreNineBySixteenDotsInTheAdaptersColours) {
    // Full block, letter, horizontal line, and a blank whose blink bit must
    // not brighten its red background.
    const std::vector<uint8_t> cells = cellsOf({{"\xDB", 0x1E}, {"A", 0x1E}, {"\xC4", 0x07}, {" ", 0xC0}});
    std::string png;
    ASSERT_TRUE(pngPicture(cells.data(), 4, 1, png));
    testsupport::Image image;
    ASSERT_TRUE(testsupport::decodePng(png, image));
    // Four cells of 9 by 16 dots give 36 by 16.
    ASSERT_EQ(image.width, 36);
    ASSERT_EQ(image.height, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(image.dot(x, y), 0xFFFF55u) << "the block fills its cell, ninth column too: " << x << "," << y;
            EXPECT_EQ(image.dot(27 + x, y), 0xAA0000u) << "blinking blank on red: " << x << "," << y;
        }
        EXPECT_EQ(image.dot(9 + 8, y), 0x0000AAu) << "a letter leaves the ninth column blank: " << y;
    }
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(image.dot(9 + x, 0), 0x0000AAu) << "the letter's top row is blank: " << x;
        EXPECT_EQ(image.dot(18 + x, 7), 0xAAAAAAu) << "the line runs through the ninth column: " << x;
        EXPECT_EQ(image.dot(18 + x, 0), 0x000000u) << x;
    }
}

TEST(PngPicture, EveryCharacterInEveryAttributeShowsItsGlyphAndColours) {
    std::vector<uint8_t> cells;
    // The first 256 cells use each value as both character and attribute. The next 256 pair i * 37
    // with 255 - i; 37 is odd, so i * 37 as a byte meets every value once, with a different
    // attribute.
    for (int i = 0; i < 256; ++i) cells.insert(cells.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    for (int i = 0; i < 256; ++i)
        cells.insert(cells.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i)});
    std::string png;
    // 512 cells laid out as 32 columns by 16 rows.
    ASSERT_TRUE(pngPicture(cells.data(), 32, 16, png));
    testsupport::Image image;
    ASSERT_TRUE(testsupport::decodePng(png, image));
    // cellMismatch returns an empty string when every cell's dots match its glyph and colours.
    EXPECT_EQ(testsupport::cellMismatch(image, cells.data(), 32, 16), "");
}

TEST(PngPicture, NoCellsNoImage) {
    std::string png = "old";
    // Zero columns fails, and it also empties the output string.
    EXPECT_FALSE(pngPicture(nullptr, 0, 24, png));
    EXPECT_TRUE(png.empty());
}

}  // namespace
}  // namespace ui
