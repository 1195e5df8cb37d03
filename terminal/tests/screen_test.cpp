// What the host's sequences do to the display: clearing and erasing,
// colours, scrolling regions, cursor movement, line and character editing,
// and the private rectangles and screen save.
#include <string>

#include "terminal/tests/terminal_fixture.h"

namespace terminal::test {
namespace {

using ScreenTest = TerminalTest;

// Each of the three clear sequences is checked from the same filled window with the cursor away
// from home. The 24 rows go into the scroll-back rather than being lost, and the erased cells take
// 0Eh, the terminal's own attribute set by the rig.
TEST_F(ScreenTest, ClearScreenKeepsTheRowsInTheScrollBack) {
    for (const char* clear : {"\033[2J", "\f", "\033[U"}) {
        fillRows();
        const uint16_t before = scrolledLines();
        receive("\033[5;7H");
        receive(clear);
        // Printing `clear + 1` labels a failure with the sequence minus its first byte.
        EXPECT_EQ(cursor(), "1,1") << clear + 1;
        for (int row = 1; row <= 24; ++row) ASSERT_EQ(trimmed(row), "") << row;
        ASSERT_GT(scrolledLines(), before) << clear + 1;
        EXPECT_EQ(scrolledLine(23), "row 1");
        EXPECT_EQ(scrolledLine(0), "row 24");
        EXPECT_EQ(attrAt(80, 24), 0x0E);
    }
}

// In VT100 mode (ESC =) a clear erases in 07h even though 1;32 is in force. Bold adds 08h to green
// 02h, so the next character written shows 0Ah, which proves the colours survived the clear.
TEST_F(ScreenTest, Vt100ClearUsesNormalAttributeAndKeepsTheColours) {
    receive("\033=\033[1;32m\033[2J");
    EXPECT_EQ(attrAt(1, 1), 0x07);
    EXPECT_EQ(attrAt(80, 24), 0x07);
    receive("x");
    EXPECT_EQ(attrAt(1, 1), 0x0A);
}

// Row 4 is rewritten as "123456789A" with the cursor on the 5. Erasing to the end blanks columns 5
// to 10, and erasing from the start blanks columns 1 to 5, so the cursor's own cell goes in both.
// The J forms also clear the rows below or above, while K touches row 4 only. ESC K without a
// bracket acts as ESC [ K, and the cursor never moves.
TEST_F(ScreenTest, EraseInDisplayAndLine) {
    struct Case {
        const char* sequence;
        const char* row4;  // columns 1..10 of row 4, the cursor at column 5
        bool row3, row5;   // rows above and below still written
    } cases[] = {
        {"\033[J", "1234      ", true, false},  {"\033[0J", "1234      ", true, false},
        {"\033[1J", "     6789A", false, true}, {"\033[K", "1234      ", true, true},
        {"\033[0K", "1234      ", true, true},  {"\033[1K", "     6789A", true, true},
        {"\033[2K", "          ", true, true},  {"\033K", "1234      ", true, true},
    };
    for (const Case& c : cases) {
        fillRows();
        receive("\033[4;1H123456789A\033[4;5H");
        receive(c.sequence);
        EXPECT_EQ(text(4, 1, 10), c.row4) << c.sequence + 1;
        EXPECT_EQ(trimmed(3) == "row 3", c.row3) << c.sequence + 1;
        EXPECT_EQ(trimmed(5) == "row 5", c.row5) << c.sequence + 1;
        EXPECT_EQ(cursor(), "5,4") << c.sequence + 1;
    }
}

// ESC c starts each case from a reset terminal. In ANSI mode the erased cells take the current
// attribute: 1;37;44 gives blue background 10h plus bright white 0Fh, which is 1Fh. With ESC =
// they take 07h, while the text already written keeps 1Fh.
TEST_F(ScreenTest, EraseAttribute) {
    struct Case {
        const char* mode;
        uint8_t erased;
    } cases[] = {{"", 0x1F}, {"\033=", 0x07}};
    for (const Case& c : cases) {
        receive("\033c");
        receive(c.mode);
        receive("\033[1;37;44m\033[3;1HabcdEFGH\033[3;5H\033[K");
        EXPECT_EQ(text(3, 1, 8), "abcd    ");
        EXPECT_EQ(attrAt(5, 3), c.erased);
        EXPECT_EQ(attrAt(1, 3), 0x1F);
    }
}

// Every case starts again from 0Eh, which is intensity 08h plus colour 6. Reverse swaps the
// colours and keeps the intensity: background 6 and foreground 0 give 68h. ANSI 31 maps to PC
// colour 4, giving 0Ch. 36;41;1 gives cyan 3 on red 4 with intensity, so 4Bh. 0;5;7 gives 07h,
// then blink 87h, then reversed F0h. Private and unknown parameters change nothing.
TEST_F(ScreenTest, SelectGraphicRendition) {
    struct Case {
        const char* sgr;
        uint8_t attribute;  // starting from 0Eh
    } cases[] = {
        {"\033[m", 0x07},       {"\033[0m", 0x07},     {"\033[1;34;44m", 0x19}, {"\033[7m", 0x68},
        {"\033[2m", 0x06},      {"\033[5m", 0x8E},     {"\033[6m", 0x8E},       {"\033[8m", 0x00},
        {"\033[31m", 0x0C},     {"\033[30;47m", 0x78}, {"\033[3m", 0x0E},       {"\033[4m", 0x0E},
        {"\033[36;41;1m", 0x4B}, {"\033[0;5;7m", 0xF0}, {"\033[?m", 0x0E},       {"\033[38;48;99m", 0x0E},
    };
    for (const Case& c : cases) {
        terminalWindow->attribute = 0x0E;
        receive(c.sgr);
        EXPECT_EQ(terminalWindow->attribute, c.attribute) << c.sgr + 1;
    }
    // The attribute in force when each character is written is the one stored in its cell.
    terminalWindow->attribute = 0x0E;
    receive("\033[2J\033[1;31mA\033[0mB");
    EXPECT_EQ(attrAt(1, 1), 0x0C);
    EXPECT_EQ(attrAt(2, 1), 0x07);
}

// On a monochrome display underline is foreground 01h. Adding intensity 08h and blink 80h gives
// 89h.
TEST_F(ScreenTest, UnderlineOnAMonochromeDisplay) {
    startDisplay(true);
    terminalWindow->attribute = 0x07;
    receive("\033[4m");
    EXPECT_EQ(terminalWindow->attribute, 0x01);
    receive("\033[1;4;5m");
    EXPECT_EQ(terminalWindow->attribute, 0x89);
}

// Setting the region homes the cursor to column 1 of its top row. Each of the four line feeds at
// row 10 scrolls only rows 3 to 10, so rows 3 to 6 of the old text are lost and the scroll-back
// stays the same.
TEST_F(ScreenTest, RegionScrollsWithoutScrollBack) {
    fillRows();
    const uint16_t before = scrolledLines();
    receive("\033[3;10r");
    EXPECT_EQ(cursor(), "1,3");
    receive("\033[10;1H\r\na\r\nb\r\nc\r\nd");  // row 10 is the region's bottom
    EXPECT_EQ(trimmed(1), "row 1");
    EXPECT_EQ(trimmed(2), "row 2");
    EXPECT_EQ(trimmed(3), "row 7");  // four rows scrolled out of the region
    EXPECT_EQ(trimmed(6), "row 10");
    EXPECT_EQ(trimmed(7), "a");
    EXPECT_EQ(trimmed(10), "d");
    EXPECT_EQ(trimmed(11), "row 11");
    EXPECT_EQ(trimmed(24), "row 24");
    EXPECT_EQ(scrolledLines(), before);

    // Index, reverse index and the scroll sequences stay in the region too.
    receive("\033[S\033[T\033[T\033D");
    // Traced through rows 3 to 10 (r7 to r10, a to d): S moves up one, T twice moves down two, and
    // ESC D in ANSI mode moves up one. The result is blank, r8, r9, r10, a, b, c, blank.
    EXPECT_EQ(trimmed(3), "");
    EXPECT_EQ(trimmed(4), "row 8");
    EXPECT_EQ(trimmed(9), "c");
    EXPECT_EQ(trimmed(10), "");
    EXPECT_EQ(trimmed(11), "row 11");
    EXPECT_EQ(scrolledLines(), before);

    // Without a region the terminal window scrolls into its scroll-back.
    receive("\033[r\033[24;1H\n");
    // With no region, a line feed on row 24 pushes row 1 into the scroll-back.
    EXPECT_GT(scrolledLines(), before);
    EXPECT_EQ(scrolledLine(0), "row 1");
}

// The whole window, a clamped 0;99, a single row, an inverted pair, a top beyond the window and a
// private form all leave no region and home the cursor. A missing bottom defaults to 24, so 2r
// gives y 2 and height 23.
TEST_F(ScreenTest, RegionsThatAreTheWholeWindowOrEmptyAreNone) {
    const char* none[] = {"\033[r", "\033[1;24r", "\033[0;99r", "\033[5;5r", "\033[9;3r", "\033[30r", "\033[?r"};
    for (const char* sent : none) {
        receive("\033[3;10r\033[5;5H");
        receive(sent);
        EXPECT_EQ(emulator.regionWindow, terminalWindow) << sent + 1;
        EXPECT_EQ(cursor(), "1,1") << sent + 1;
    }
    receive("\033[2r");
    EXPECT_EQ(emulator.regionWindow->y, 2);
    EXPECT_EQ(emulator.regionWindow->height, 23);
    receive("\033[1;23r");
    EXPECT_EQ(emulator.regionWindow->height, 23);
}

// With the region at rows 5 to 20 and origin mode on, row 3 is absolute row 7. The position report
// counts from the region's top, and 99;99 clamps to the region's bottom row 20 and column 80.
TEST_F(ScreenTest, OriginModeAddressesAndReportsWithinTheRegion) {
    receive("\033[5;20r\033[?6h\033[3;7H");
    EXPECT_EQ(cursor(), "7,7");
    receive("\033[6n");
    EXPECT_EQ(replies(), "\033[3;7R");
    receive("\033[99;99H");
    EXPECT_EQ(cursor(), "80,20");
    receive("\033[?6l\033[6n");
    EXPECT_EQ(replies(), "\033[20;80R");
    receive("\033[?6h\033[r\033[2;2H");  // a new region ends origin mode
    EXPECT_EQ(cursor(), "2,2");
}

// Counts clamp at the window's edges, and 0 or a negative count moves nothing. E and F keep the
// column, while ESC E goes to column 1.
TEST_F(ScreenTest, CursorMovementStopsAtTheEdges) {
    struct Case {
        const char* moves;  // from column 10, row 10
        const char* cursor;
    } cases[] = {
        {"\033[A", "10,9"},   {"\033[3A", "10,7"},  {"\033[99A", "10,1"}, {"\033[0A", "10,10"},
        {"\033[2F", "10,8"},  {"\033[B", "10,11"},  {"\033[99B", "10,24"}, {"\033[C", "11,10"},
        {"\033[99C", "80,10"}, {"\033[-5C", "10,10"}, {"\033[D", "9,10"},  {"\033[99D", "1,10"},
        {"\033[2E", "10,12"}, {"\033A", "10,9"},    {"\033B", "10,11"},  {"\033E", "1,11"},
        {"\033[1;2A", "10,9"},  // two parameters count as 1
    };
    for (const Case& c : cases) {
        receive("\033[10;10H");
        receive(c.moves);
        EXPECT_EQ(cursor(), c.cursor) << c.moves + 1;
    }
}

// Both ESC 7/8 and ESC [ s/u save and restore the position.
TEST_F(ScreenTest, SaveAndRestoreCursor) {
    receive("\033[8;1H\0338");  // restore before any save: home
    EXPECT_EQ(cursor(), "1,1");
    receive("\033[5;6H\0337\033[20;20H\0338");
    EXPECT_EQ(cursor(), "6,5");
    receive("\033[7;8H\033[s\033[1;1H\033[u");
    EXPECT_EQ(cursor(), "8,7");
}

TEST_F(ScreenTest, Vt52Address) {
    receive("\033Y%*");  // row 37 - 31 = 6, column 42 - 31 = 11
    EXPECT_EQ(cursor(), "11,6");
    // 7Fh minus 31 is 96, which clamps to column 80 and row 24.
    receive("\033Y\x7f\x7f");
    EXPECT_EQ(cursor(), "80,24");
    receive("\033Y");  // nothing follows: abandoned, the next bytes are text
    EXPECT_EQ(cursor(), "80,24");
    EXPECT_EQ(emulator.state, GROUND);
}

TEST_F(ScreenTest, IndexAndReverseIndex) {
    // ANSI hosts: ESC D scrolls up, ESC M scrolls down, the cursor stays.
    fillRows();
    // In ANSI mode ESC D scrolls the whole window up, so row 1 now holds "row 2".
    receive("\033[5;3H\033D");
    EXPECT_EQ(trimmed(1), "row 2");
    EXPECT_EQ(cursor(), "3,5");
    // Two reverse indexes push two blank rows in at the top.
    receive("\033M\033M");
    EXPECT_EQ(trimmed(1), "");
    EXPECT_EQ(trimmed(2), "");
    EXPECT_EQ(trimmed(3), "row 2");
    EXPECT_EQ(cursor(), "3,5");

    // VT100 hosts: index is a line feed; reverse index moves up from row 3
    // on and scrolls down at rows 1 and 2.
    fillRows();
    // In VT100 mode the same ESC D only moves the cursor down from row 5 to row 6.
    receive("\033=\033[5;3H\033D");
    EXPECT_EQ(cursor(), "3,6");
    EXPECT_EQ(trimmed(1), "row 1");
    receive("\033M");
    EXPECT_EQ(cursor(), "3,5");
    receive("\033[2;3H\033M");
    EXPECT_EQ(cursor(), "3,2");
    EXPECT_EQ(trimmed(1), "");
    EXPECT_EQ(trimmed(2), "row 1");
}

// Each entry takes the last character of rows 3 to 8, so "3 4567" means a blank row was inserted
// at row 4 and "row 8" was pushed out of the region. Counts clamp to the region, 0L does nothing,
// and ESC [ M deletes a line in VT100 mode. Row 9 and the scroll-back are never touched.
TEST_F(ScreenTest, InsertAndDeleteLinesInTheRegion) {
    struct Case {
        const char* sequence;
        const char* rows;  // rows 3..8 after it, first letters
        bool vt100;
    } cases[] = {
        {"\033[L", "3 4567", false},  {"\033[2L", "3  456", false}, {"\033[99L", "3     ", false},
        {"\033[Y", "35678 ", false},  {"\033[2Y", "3678  ", false}, {"\033[99Y", "3     ", false},
        {"\033[2M", "3678  ", false}, {"\033[M", "35678 ", true},   {"\033[0L", "345678", false},
    };
    for (const Case& c : cases) {
        receive("\033c");
        fillRows();
        receive(c.vt100 ? "\033=" : "");
        receive("\033[3;8r\033[4;1H");  // region rows 3..8, cursor on row 4
        const uint16_t before = scrolledLines();
        receive(c.sequence);
        std::string rows;
        for (int row = 3; row <= 8; ++row) {
            std::string t = trimmed(row);
            rows += t.empty() ? ' ' : t.back();
        }
        EXPECT_EQ(rows, c.rows) << c.sequence + 1;
        EXPECT_EQ(trimmed(9), "row 9") << c.sequence + 1;
        EXPECT_EQ(scrolledLines(), before);
    }
}

// The cursor sits on "c" of "abcdef". Deleting pulls the rest of the row left and fills the end
// with blanks, and 999P clamps to the row's end.
TEST_F(ScreenTest, InsertAndDeleteCharacters) {
    struct Case {
        const char* sequence;
        const char* shown;
    } cases[] = {
        {"\033[@", "ab cdef"}, {"\033[5@", "ab cdef"}, {"\033[P", "abdef  "},
        {"\033[2P", "abef   "}, {"\033[999P", "ab     "},
    };
    for (const Case& c : cases) {
        receive("\033[2J\033[10;1Habcdef\033[10;3H");
        receive(c.sequence);
        EXPECT_EQ(text(10, 1, 7), c.shown) << c.sequence + 1;
        EXPECT_EQ(cursor(), "3,10");
    }
}

// With wrap off, "abcd" from column 79 puts a there and writes b, c and d in turn over column 80.
// With wrap on, c and d go to row 8.
TEST_F(ScreenTest, AutoWrapCanBeSwitchedOff) {
    receive("\033[?7l\033[5;79Habcd");
    EXPECT_EQ(text(5, 79, 80), "ad");
    EXPECT_EQ(cursor(), "80,5");
    receive("\033[?7h\033[7;79Habcd");
    EXPECT_EQ(text(7, 79, 80), "ab");
    EXPECT_EQ(text(8, 1, 2), "cd");
}

// The parameters after the function number are row, column, width, height and attribute. The cells
// around the blanked 4 by 2 block keep 0Eh.
TEST_F(ScreenTest, PrivateRectanglesAndScreenSave) {
    fillRows();
    receive("\033[1;2;3;4;2;112b");  // blank 4 x 2 at column 3, row 2, in 70h
    EXPECT_EQ(text(2, 1, 6), "ro    ");
    EXPECT_EQ(trimmed(3), "ro");
    EXPECT_EQ(attrAt(3, 2), 0x70);
    EXPECT_EQ(attrAt(6, 3), 0x70);
    EXPECT_EQ(attrAt(2, 3), 0x0E);
    EXPECT_EQ(attrAt(7, 3), 0x0E);
    // A frame 20 wide from column 70 would end at 89, so it is cut at 80. Its bottom row is 10 + 5
    // - 1 = 14.
    receive("\033[2;10;70;20;5b");  // a frame cut to the right edge
    EXPECT_EQ(charAt(70, 10), 0xDA);
    EXPECT_EQ(charAt(80, 10), 0xBF);
    EXPECT_EQ(charAt(80, 14), 0xD9);
    EXPECT_EQ(charAt(75, 10), 0xC4);
    EXPECT_EQ(charAt(70, 12), 0xB3);

    receive("\033[3b");  // save the screen
    // 3840 bytes are 80 columns by 24 rows by two bytes, a character and an attribute.
    const std::string saved(reinterpret_cast<const char*>(pc::video::memory()), 3840);
    receive("\033[2J\033[4b");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc::video::memory()), 3840), saved);
    receive("\033[2J\033[4b");  // restored once only
    EXPECT_EQ(trimmed(1), "");

    // Hostile positions and sizes: the rectangle starts inside the region.
    fillRows();
    // After these three sequences, row 1 from column 2 and all of rows 2 to 24 are blank, so the
    // huge and negative values stayed within the window.
    receive("\033[1;-32768;-32768;32767;32767b\033[2;-5;-5;-32768;-32768b\033[1;30000;30000b");
    EXPECT_EQ(text(1, 2, 80), std::string(79, ' '));
    for (int row = 2; row <= 24; ++row) ASSERT_EQ(trimmed(row), "") << row;
    EXPECT_EQ(text(25).find("COM1:"), 0u);  // the status line is untouched
}

}  // namespace
}  // namespace terminal::test
