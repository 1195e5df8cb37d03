// An ANSI picture of the terminal window, received by the emulator on a
// fresh window, gives back the same cells: every character in every
// attribute, rows ending in blanks of any colour, full rows, and a full last
// row that must not scroll the window.
#include <vector>

#include "terminal_fixture.h"
#include "ui/picture.h"

namespace terminal::test {
namespace {

constexpr int COLUMNS = 80;
constexpr int ROWS = 24;

class PictureRoundTripTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        startDisplay();
    }
    static std::vector<uint8_t> windowCells() {
        std::vector<uint8_t> cells;
        for (int row = 1; row <= ROWS; ++row)
            for (int column = 1; column <= COLUMNS; ++column) cells.insert(cells.end(), {charAt(column, row), attrAt(column, row)});
        return cells;
    }
};

// The cell the picture gives back: the characters a viewer acts on come back
// as blanks.
uint8_t shownCharacter(uint8_t c) {
    for (uint8_t actedOn : {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1A, 0x1B})
        if (c == actedOn) return ' ';
    return c;
}

struct Pattern {
    const char* what;
    // The character and attribute of the cell at 0-based column and row.
    uint8_t (*character)(int column, int row);
    uint8_t (*attribute)(int column, int row);
};

TEST_F(PictureRoundTripTest, TheEmulatorShowsThePictureAsTheCellsWere) {
    const Pattern patterns[] = {
        {"every character in every attribute",
         [](int c, int r) { return static_cast<uint8_t>(r * COLUMNS + c); },
         [](int c, int r) { return static_cast<uint8_t>((r * COLUMNS + c) * 7); }},
        {"text with blank ends of changing colours, and blank rows",
         [](int c, int r) { return static_cast<uint8_t>(c < r * 3 % 50 ? 'A' + r : ' '); },
         [](int c, int r) { return static_cast<uint8_t>(c < r * 3 % 50 ? 0x0E : r * 16 + (r & 7)); }},
        {"blinking and bright colours that go off again",
         [](int c, int) { return static_cast<uint8_t>(c % 3 == 0 ? 0xDB : 'x'); },
         [](int c, int r) { return static_cast<uint8_t>(c % 2 == 0 ? 0x80 | r : 0x08 | (c & 0x77)); }},
        {"full rows down to the last, with blanks before the last cell",
         [](int c, int) { return static_cast<uint8_t>(c >= 70 && c < 79 ? ' ' : 0xB1); },
         [](int, int r) { return static_cast<uint8_t>(0x1F + r); }},
    };
    for (const Pattern& pattern : patterns) {
        std::vector<uint8_t> cells;
        for (int r = 0; r < ROWS; ++r)
            for (int c = 0; c < COLUMNS; ++c) cells.insert(cells.end(), {pattern.character(c, r), pattern.attribute(c, r)});
        const std::string picture = ui::ansiPicture(cells.data(), COLUMNS, ROWS);

        rig.startAfresh();
        const uint16_t scrolledBefore = scrolledLines();
        receive(picture);
        const std::vector<uint8_t> shown = windowCells();
        int differences = 0;
        for (size_t i = 0; i < cells.size() && differences < 5; i += 2) {
            const uint8_t expected[2] = {shownCharacter(cells[i]), cells[i + 1]};
            if (shown[i] != expected[0] || shown[i + 1] != expected[1]) {
                ++differences;
                ADD_FAILURE() << pattern.what << ": cell " << (i / 2 % COLUMNS + 1) << "," << (i / 2 / COLUMNS + 1)
                              << " shows " << int(shown[i]) << "/" << int(shown[i + 1]) << " instead of "
                              << int(expected[0]) << "/" << int(expected[1]);
            }
        }
        EXPECT_EQ(scrolledLines(), scrolledBefore) << pattern.what << ": the picture scrolled the window";
        EXPECT_TRUE(screen->autoWrap) << pattern.what;
    }
}

}  // namespace
}  // namespace terminal::test
