/*
 * Checks the core screen and window layer against simulated video memory. It covers startup and
 * the return to the DOS screen, monochrome schemes, and how openWindow turns position codes into
 * absolute 1-based rectangles. It also covers text and cell drawing, cursor handling through the
 * video BIOS, the activity spinner, attributes and colour-scheme inheritance. Each test calls
 * startScreen itself, and most checks read characters and attributes back by column and row.
 */
#include <cstring>

#include "ui/scrolling.h"
#include "ui_test_support.h"

namespace ui {
namespace {

using test::ToolkitTest;

class ScreenTest : public ToolkitTest {};

TEST_F(ScreenTest, InitSavesTheDosScreenClearsTheDisplayAndHidesTheCursor) {
    Screen* screen = startScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->rect(), Rect(1, 1, 80, 25));
    // 14 is both the fill attribute and the normal entry of the colour scheme.
    EXPECT_EQ(screen->attribute, 14);
    EXPECT_EQ(screen->videoMode, 3);
    EXPECT_EQ(charAt(1, 1), ' ');
    EXPECT_EQ(attrAt(80, 25), 14);
    EXPECT_EQ(cursor(), "1,1");
    EXPECT_FALSE(cursorVisible(screen));
    uint8_t start, end;
    pc::video::getCursorType(start, end);
    // The hardware cursor shape is checked as well as the toolkit's visibility flag.
    EXPECT_EQ(start, 0x20);
    EXPECT_EQ(colourScheme(screen)->alert, 0x4F);
    EXPECT_EQ(colourScheme(screen)->normal, 14);
    // A second init returns the existing screen instead of building another.
    EXPECT_EQ(initScreen(DEFAULT_VIDEO_MODE, 0), screen);

    writeText(screen, "program", 1, 1, 0);
    // Puts back the display and cursor shape held from before startup; that DOS screen begins with
    // 'D' and has its cursor at column 8, row 6.
    restoreDosScreen(screen);
    EXPECT_EQ(charAt(1, 1), 'D');
    EXPECT_EQ(cursor(), "8,6");
    pc::video::getCursorType(start, end);
    EXPECT_EQ(start, 12);
    EXPECT_EQ(end, 13);
    writeText(screen, "again", 1, 1, 0);
    restoreDosScreen(screen);  // only once
    // The second restore did nothing, so the program's text is still there.
    EXPECT_EQ(charAt(1, 1), 'a');
}

TEST_F(ScreenTest, MonochromeDisplaysUseTheirColumnOfTheScheme) {
    pc::video::setMonochrome(true);
    Screen* screen = initScreen(DEFAULT_VIDEO_MODE, 0);
    EXPECT_EQ(screen->videoMode, 7);
    EXPECT_EQ(screen->displayFlags, 3);
    EXPECT_EQ(screen->attribute, 7);
    EXPECT_EQ(colourScheme(screen)->statusHighlight, 0x7F);
    EXPECT_EQ(colourScheme(screen)->field, 0x01);
    // The module is reset so that the next init builds a fresh screen instead of returning the
    // monochrome one.
    resetScreenModule();
    pc::video::setMonochrome(false);
    screen = initScreen(DEFAULT_VIDEO_MODE, 0x1E);
    // Switching a colour screen to the monochrome scheme keeps the attribute given to init as the
    // normal entry.
    useMonochromeScheme(screen);
    EXPECT_EQ(colourScheme(screen)->normal, 0x1E);
    EXPECT_EQ(colourScheme(screen)->menu, 0x70);
}

TEST_F(ScreenTest, OpenWindowPlacesCentresAndClamps) {
    Screen* screen = startScreen();
    struct Case {
        int x, y, width, height;
        Rect expected;
    } cases[] = {
        {POS_CENTRE, POS_CENTRE, 100, 10, Rect(1, 8, 80, 10)},
        {POS_CENTRE, POS_CENTRE, 20, 5, Rect(31, 11, 20, 5)},
        {75, 3, 10, 4, Rect(71, 3, 10, 4)},
        {-5, 24, 10, 4, Rect(1, 22, 10, 4)},
        {1, 1, 80, 30, Rect(1, 1, 80, 25)},
    };
    // Over-wide and over-tall windows are cut to the display. Centring adds 1 to half the
    // leftover: (80 - 20) / 2 + 1 = 31 and (25 - 5) / 2 + 1 = 11. A window that would run off the
    // right or bottom edge is moved back, so x 75 with width 10 starts at 71, row 24 with height 4
    // starts at 22, and a negative x becomes 1.
    for (const Case& c : cases) {
        Window* w = openWindow(screen, c.x, c.y, c.width, c.height, 0);
        EXPECT_EQ(w->rect(), c.expected) << c.x << "," << c.y << " " << c.width << "x" << c.height;
        destroyWindow(w, true);
    }
    Window* parent = openWindow(screen, 11, 6, 40, 10, 0);
    // Positions inside a parent are relative to its client. Centring 10 columns in 40 gives 11 +
    // 15 = 26, and row 2 is 6 + 1 = 7.
    Window* child = openWindow(parent, POS_CENTRE, 2, 10, 3, 0);
    EXPECT_EQ(child->rect(), Rect(26, 7, 10, 3));
    EXPECT_EQ(parent->children.count, 1u);
    destroyWindow(child, true);
    // Destroying a child removes it from its parent's list.
    EXPECT_EQ(parent->children.count, 0u);
    destroyWindow(parent, true);
    EXPECT_EQ(screen->children.count, 0u);
}

TEST_F(ScreenTest, NearCursorPlacementGoesBelowOrAboveTheCursor) {
    Screen* screen = startScreen();
    struct Case {
        int column, row, width, height;
        Rect expected;
    } cases[] = {
        {20, 5, 16, 4, Rect(16, 7, 16, 4)},    // upper half: below, width/4 to the left
        {2, 5, 16, 4, Rect(2, 7, 16, 4)},      // x below 1 becomes 2
        {78, 5, 16, 4, Rect(64, 7, 16, 4)},    // pushed left off the right edge
        {20, 20, 16, 4, Rect(16, 14, 16, 4)},  // lower half: above
        {20, 13, 16, 12, Rect(16, 3, 16, 12)}, // above, at least row 3
        {20, 11, 16, 14, Rect(16, 11, 16, 14)}, // below, pulled up from the bottom
    };
    // In these cases x is the cursor column less a quarter of the width, a window below starts two
    // rows under the cursor, the right edge stays at or before column 79 and the bottom at or
    // before row 24. At column 78, 78 - 4 = 74 would end at 89, so the window starts at 79 - 15 =
    // 64. At row 11 a 14-row window starting at 13 would end past row 24, so it is pulled up to
    // 11.
    for (const Case& c : cases) {
        setCursor(screen, c.column, c.row);
        Window* w = openWindow(screen, POS_NEAR_CURSOR, POS_NEAR_CURSOR, c.width, c.height, 0);
        EXPECT_EQ(w->rect(), c.expected) << c.column << "," << c.row;
        destroyWindow(w, true);
    }
}

TEST_F(ScreenTest, OpeningWithAnAttributeClearsAndWithZeroInherits) {
    Screen* screen = startScreen();
    fillScreen('#', 0x07);
    // Attribute 0 inherits the screen's 14 and leaves the cells under the window as they were.
    Window* plain = openWindow(screen, 1, 1, 5, 2, 0);
    EXPECT_EQ(plain->attribute, 14);
    EXPECT_EQ(charAt(1, 1), '#');
    Window* cleared = openWindow(screen, 3, 3, 4, 2, 0x1F);
    // A nonzero attribute clears the window's cells, columns 3..6 of rows 3..4, to blanks in that
    // attribute.
    EXPECT_EQ(text(3, 1, 8), "##    ##");
    EXPECT_EQ(attrAt(3, 4), 0x1F);
    EXPECT_EQ(charAt(7, 4), '#');
    destroyWindow(cleared, true);
    destroyWindow(plain, true);
}

TEST_F(ScreenTest, WriteTextResolvesPositionCodes) {
    Screen* screen = startScreen();
    Window* w = openWindow(screen, 11, 5, 20, 6, 0x17);
    setCursor(w, 4, 2);
    struct Case {
        int x, y;
        int column, row;  // absolute start
    } cases[] = {
        {POS_RIGHT, 1, 26, 5},  {POS_CENTRE, 1, 18, 5}, {POS_LEFT, POS_TOP, 11, 5}, {POS_CURSOR, POS_CURSOR, 14, 6},
        {2, POS_BOTTOM, 12, 10}, {2, POS_CENTRE, 12, 8}, {0, 1, 10, 5},
    };
    // Codes resolve against the window at columns 11..30, rows 5..10. POS_RIGHT puts the five
    // letters at 30 - 4 = 26 and POS_CENTRE at 11 + (20 - 5) / 2 = 18. POS_CURSOR uses the window
    // cursor, absolute 14,6. x 0 lands at column 10, one left of the window, because coordinates
    // are not clamped.
    for (const Case& c : cases) {
        clearWindow(w, 0);
        writeText(w, "HELLO", c.x, c.y, 0x4E);
        EXPECT_EQ(text(c.row, c.column, c.column + 4), "HELLO") << c.x << "," << c.y;
        EXPECT_EQ(attrAt(c.column, c.row), 0x4E);
    }
    EXPECT_EQ(cursorColumn(w), 4);  // writing does not move the cursor
    writeText(w, "runs on", 19, 6, 0);  // not clipped to the window
    // Relative 19,6 is absolute 29,10, so the text spills past column 30.
    EXPECT_EQ(text(10, 29, 35), "runs on");
    writeText(screen, "end of display", 75, 25, 0);  // but kept on the display
    EXPECT_EQ(text(25, 75, 80), "end of");
    destroyWindow(w, true);
}

TEST_F(ScreenTest, CellsAttributesRectanglesLinesAndBoxes) {
    Screen* screen = startScreen();
    Window* w = openWindow(screen, 11, 5, 20, 6, 0x17);
    // Here a zero attribute is written as it is, not inherited.
    putCell(w, 'Q', 0, 0, 0);
    EXPECT_EQ(charAt(11, 5), 'Q');
    EXPECT_EQ(attrAt(11, 5), 0);
    writeText(w, "abcdef", 1, 2, 0);
    // Four cells ending at the window's right edge: columns 27..30 of relative row 2.
    setAttributes(w, 4, POS_RIGHT, 2, 0x70);
    EXPECT_EQ(attrAt(27, 6), 0x70);
    EXPECT_EQ(attrAt(30, 6), 0x70);
    EXPECT_EQ(attrAt(26, 6), 0x17);
    EXPECT_EQ(charAt(11, 6), 'a');

    // A relative rectangle at column 2, row 3, three wide and two tall, which is columns 12..14 of
    // rows 7..8.
    fillRect(w, Rect(2, 3, 3, 2), '*', 0x21);
    EXPECT_EQ(text(7, 11, 15), " *** ");
    EXPECT_EQ(text(8, 12, 14), "***");
    EXPECT_EQ(attrAt(12, 8), 0x21);
    clearArea(w, 3, 3, 1, 1, 0x5A);
    // Clearing an area with a nonzero attribute also makes that the window's attribute.
    EXPECT_EQ(w->attribute, 0x5A);
    EXPECT_EQ(text(7, 12, 14), "* *");

    clearWindow(w, 0x07);
    // Lines are drawn in window coordinates. This one covers columns 11..13 of row 5, and the next
    // covers column 15 from row 6 to row 8, stopping before row 9.
    drawLine(w, 1, 3, 1, 1, 0);
    EXPECT_EQ(text(5, 11, 13), "\xC4\xC4\xC4");
    drawLine(w, 4, 5, 2, 5, 0);
    for (int row = 6; row <= 8; ++row) EXPECT_EQ(charAt(15, row), 0xB3);
    EXPECT_EQ(charAt(15, 9), ' ');

    clearWindow(w, 0);
    // A 4 by 3 box from relative 2,2 covers columns 12..15 of rows 6..8, with blanks inside.
    drawBox(w, 2, 2, 4, 3, 0x1E);
    EXPECT_EQ(text(6, 12, 15), "\xDA\xC4\xC4\xBF");
    EXPECT_EQ(text(7, 12, 15), "\xB3  \xB3");
    EXPECT_EQ(text(8, 12, 15), "\xC0\xC4\xC4\xD9");
    EXPECT_EQ(attrAt(12, 6), 0x1E);
    destroyWindow(w, true);
}

TEST_F(ScreenTest, ClearWindowFeedsEveryRowToTheScrollBackBufferTopFirst) {
    Screen* screen = startScreen();
    Window* terminal = openWindow(screen, 1, 1, 80, 24, 0x07);
    // Width 80 with 0 lines lets the buffer size itself from free memory.
    terminal->scrollBack = createScrollBackBuffer(80, 0);
    for (int row = 1; row <= 24; ++row) writeText(terminal, std::to_string(row).c_str(), 1, row, 0);
    // Each of the 24 rows goes to the buffer before the display is cleared, top row first, so the
    // newest stored line is the bottom row.
    clearWindow(terminal, 0);
    ASSERT_EQ(storedLineCount(terminal->scrollBack), 25);  // the blank slot 0 first
    EXPECT_EQ(storedLine(terminal->scrollBack, 1)[0], '1');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(storedLine(terminal->scrollBack, 24)), 2), "24");
    EXPECT_EQ(charAt(1, 1), ' ');
    destroyWindow(terminal, true);
}

TEST_F(ScreenTest, CursorOperationsAreWindowRelativeAndGoThroughTheBios) {
    Screen* screen = startScreen();
    Window* w = openWindow(screen, 11, 5, 20, 6, 0);
    setCursor(w, 3, 2);
    // Window-relative 3,2 maps to absolute 13,6 through the window's origin at 11,5.
    EXPECT_EQ(cursor(), "13,6");
    int column, row;
    cursorPosition(w, column, row);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 2);
    setCursorColumn(w, 7);
    moveCursorX(w, -2);
    moveCursorY(w, 3);
    // Column 7 less 2 is relative 5, absolute 15, and row 2 plus 3 is relative 5, absolute 9. The
    // screen records the absolute column.
    EXPECT_EQ(cursor(), "15,9");
    EXPECT_EQ(screen->cursorColumn, 15);

    setCursorVisible(w, true, false);
    uint8_t start, end;
    pc::video::getCursorType(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 13);
    EXPECT_TRUE(cursorVisible(w));
    // With shape changes turned off, hiding the cursor is ignored: both the flag and the BIOS
    // shape stay as they were.
    cursorShapeEnabled = false;
    setCursorVisible(w, false, false);
    EXPECT_TRUE(cursorVisible(w));
    pc::video::getCursorType(start, end);
    EXPECT_EQ(start, 2);
    destroyWindow(w, true);
}

TEST_F(ScreenTest, SpinnerDrawsHyphenBackslashBarSlashThenTheGivenText) {
    Screen* screen = startScreen();
    Window* terminal = openWindow(screen, 1, 1, 80, 24, 0);
    // The indicator cell is given in absolute display coordinates, here the bottom-right corner
    // below the 24-row window.
    terminal->indicatorColumn = 80;
    terminal->indicatorRow = 25;
    std::string drawn;
    for (int i = 0; i < 5; ++i) {
        spinActivity(terminal, nullptr);
        drawn += static_cast<char>(charAt(80, 25));
    }
    EXPECT_EQ(drawn, "-\\|/-");
    spinActivity(terminal, " ");
    // Passing text draws it in place of the next spinner character.
    EXPECT_EQ(charAt(80, 25), ' ');
    destroyWindow(terminal, true);
}

TEST_F(ScreenTest, AttributesAndOwnSchemes) {
    Screen* screen = startScreen();
    // Swapping the two nibbles of 0x1E gives 0xE1.
    EXPECT_EQ(reverseAttribute(0x1E), 0xE1);
    // The top bit is dropped, so 0x9E becomes 0x1E.
    EXPECT_EQ(steadyAttribute(screen, 0x9E), 0x1E);
    Window* outer = openWindow(screen, 1, 1, 10, 10, 0);
    Window* inner = openWindow(outer, 1, 1, 5, 5, 0);
    EXPECT_EQ(colourScheme(inner), colourScheme(screen));
    // outer gets its own scheme. inner has none of its own and now reads outer's, while the
    // screen's scheme keeps 0x30.
    ownColourScheme(outer);
    colourScheme(outer)->menu = 0x42;
    EXPECT_EQ(colourScheme(inner)->menu, 0x42);
    EXPECT_EQ(colourScheme(screen)->menu, 0x30);
    destroyWindow(outer, true);
    // Destroying the parent leaves the child alive but detached, so it still has to be destroyed.
    EXPECT_EQ(inner->parent, nullptr);
    destroyWindow(inner, true);
}

}  // namespace
}  // namespace ui
