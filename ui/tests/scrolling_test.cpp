/*
 * Tests the scroll-back ring buffer that keeps lines scrolled off a terminal window, and its
 * sizing from free memory. Also tests the full-screen back-scroll view driven by scripted BIOS
 * keys, and scroll bars. ScriptedKeys feeds keys to the view and captures the display each time a
 * key is read, so screens[i] is what was shown when key i was taken.
 */
#include <cstring>
#include <string>

#include "ui/scrolling.h"
#include "ui_test_support.h"

namespace ui {
namespace {

using test::ScriptedKeys;

TEST(ScrollBackCapacityTest, FromFreeMemory) {
    struct Case {
        uint16_t width, lines;
        uint32_t freeBytes;
        uint16_t capacity;
    } cases[] = {
        {80, 0, 300000, 250}, {80, 0, 120000, 250}, {80, 0, 119999, 249}, {80, 0, 104001, 50},
        {80, 0, 104000, 50},  {80, 0, 100000, 50},  {80, 0, 8001, 50},    {80, 0, 8000, 4},
        {80, 0, 641, 4},      {80, 0, 640, 0},      {80, 10, 1000, 10},   {80, 1000, 50000, 575},
        {80, 100, 1000, 0},
    };
    // With 0 lines the size comes from free memory. 120000 bytes or more gives 250. Below that,
    // each 80 bytes above 100000 adds a line, but the count stays at least 50 while more than 8000
    // bytes are free. Above 640 bytes gives 4, and 640 or less gives none. A requested 10 lines
    // that fit are kept, while 100 lines of 80 bytes do not fit in 1000 bytes.
    for (const Case& c : cases)
        EXPECT_EQ(scrollBackCapacity(c.width, c.lines, c.freeBytes), c.capacity)
            << c.width << " " << c.lines << " " << c.freeBytes;
}

// Stored lines hold characters only, exactly width bytes with no terminator, so the string is
// built with an explicit length.
std::string line(const ScrollBackBuffer* buffer, uint16_t i) {
    return std::string(reinterpret_cast<const char*>(storedLine(buffer, i)), buffer->width);
}

TEST(ScrollBackBufferTest, RingOverwritesTheOldestLine) {
    // Width 3, with room for 4 lines.
    ScrollBackBuffer* buffer = createScrollBackBuffer(3, 4);
    EXPECT_EQ(buffer->capacity, 4);
    EXPECT_EQ(storedLineCount(buffer), 0);
    const char* rows[] = {"a.a.a.", "b.b.b.", "c.c.c.", "d.d.d.", "e.e.e."};
    struct Step {
        uint16_t count;
        const char* oldest;
        const char* newest;
    } steps[] = {{2, "   ", "aaa"}, {3, "   ", "bbb"}, {4, "   ", "ccc"}, {4, "aaa", "ddd"}, {4, "bbb", "eee"}};
    for (int i = 0; i < 5; ++i) {
        // Each row is given as character and attribute pairs, and only the characters are stored,
        // so "a.a.a." comes back as "aaa".
        appendLine(reinterpret_cast<const uint8_t*>(rows[i]), buffer);
        // The first append already yields two lines because the buffer starts with a blank line.
        // From the fourth append on, each one overwrites the oldest line.
        EXPECT_EQ(storedLineCount(buffer), steps[i].count) << i;
        EXPECT_EQ(line(buffer, 0), steps[i].oldest) << i;
        EXPECT_EQ(line(buffer, storedLineCount(buffer) - 1), steps[i].newest) << i;
    }
    destroyScrollBackBuffer(buffer);
}

class BackScrollTest : public test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        screen = startScreen();
        // The view draws its key help on the status line at row 25 and has to put that line back
        // afterwards.
        createStatusLine(0, 0);
        terminal = openWindow(screen, 1, 1, 80, 24, 0x1E);
        terminal->scrollBack = createScrollBackBuffer(80, 0);
    }
    void TearDown() override {
        destroyWindow(terminal, true);
        ToolkitTest::TearDown();
    }
    // Prints lines first..last, one per row, the last without a line end.
    void print(int first, int last) {
        // The line end after each line but the last scrolls the window once the cursor is on row
        // 24, and each row scrolled off goes to the buffer.
        for (int i = first; i <= last; ++i) {
            std::string text = "L" + std::to_string(i) + (i < last ? "\r\n" : "");
            for (char c : text) putChar(terminal, static_cast<uint8_t>(c));
        }
    }
    // Returns the first word of a captured row, which is the line's label.
    static std::string start(const ScriptedKeys& keys, size_t i, int row) {
        std::string s = keys.row(i, row);
        return s.substr(0, s.find(' '));
    }

    Screen* screen = nullptr;
    Window* terminal = nullptr;
};

TEST_F(BackScrollTest, ShowsTheLast250ScrolledLinesAboveTheCurrentScreen) {
    setCursor(terminal, 1, 1);
    // 324 lines on 24 rows scroll 300 off. With the blank first line that makes 301 stored, and
    // the 250-line ring keeps the newest, L51 to L300.
    print(1, 324);
    EXPECT_EQ(storedLineCount(terminal->scrollBack), 250);
    setCursor(terminal, 5, 7);
    setCursorVisible(terminal, true, true);
    uint8_t before[4000];
    std::memcpy(before, pc::video::memory(), sizeof before);

    ScriptedKeys keys({test::BIOS_HOME, test::BIOS_PGDN, test::BIOS_END, test::BIOS_UP, test::BIOS_DOWN,
                       test::BIOS_DOWN, 0x1E61, test::BIOS_PGUP, test::BIOS_ESC});
    backScrollView(terminal);
    // Nine keys give nine captured screens; Esc ends the view before another capture.
    ASSERT_EQ(keys.screens.size(), 9u);
    EXPECT_EQ(keys.overrun, 0);
    struct Expected {
        const char* first;
        const char* last;
    } expected[] = {
        {"L301", "L324"},  // the current screen
        {"L51", "L74"},    // Home: the oldest stored line
        {"L74", "L97"},    // PgDn: one screen less one row
        {"L301", "L324"},  // End
        {"L300", "L323"},  // Up
        {"L301", "L324"},  // Down
        {"L301", "L324"},  // Down: already at the end
        {"L301", "L324"},  // other keys are ignored
        {"L278", "L301"},  // PgUp
    };
    // PgDn moves 23 rows (51 + 23 = 74) and PgUp moves back the same (301 - 23 = 278). Up and Down
    // move one row and stop at either end.
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(start(keys, i, 1), expected[i].first) << i;
        EXPECT_EQ(start(keys, i, 24), expected[i].last) << i;
    }
    // The view draws in 0x07, not in the terminal's 0x1E.
    EXPECT_EQ(keys.attr(0, 1, 1), 0x07);
    EXPECT_EQ(keys.row(0, 25, 1, 8), "ESC-Exit");
    EXPECT_EQ(keys.row(0, 25, 52, 80), "use arrow keys to scroll text");

    // On exit the display, attribute, buffer, cursor position and visibility are all as they were
    // before the view.
    EXPECT_EQ(std::memcmp(before, pc::video::memory(), sizeof before), 0);
    EXPECT_EQ(terminal->attribute, 0x1E);
    EXPECT_NE(terminal->scrollBack, nullptr);
    EXPECT_EQ(cursor(), "5,7");
    EXPECT_TRUE(cursorVisible(terminal));
    EXPECT_EQ(trimmed(25), "");  // the status line as it was
}

TEST_F(BackScrollTest, BeforeAndAfterTheFirstScroll) {
    setCursor(terminal, 1, 1);
    // 24 lines fill the window without scrolling, so the buffer holds nothing and neither Home nor
    // Up moves off the current screen.
    print(1, 24);
    {
        ScriptedKeys keys({test::BIOS_HOME, test::BIOS_UP, test::BIOS_ESC});
        backScrollView(terminal);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(start(keys, i, 1), "L1") << i;
            EXPECT_EQ(start(keys, i, 24), "L24") << i;
        }
    }
    // One more line scrolls L1 off. The buffer now holds the blank line from creation and L1, so
    // Home shows those two above L2..L23.
    for (char c : std::string("\r\nL25")) putChar(terminal, static_cast<uint8_t>(c));
    ScriptedKeys keys({test::BIOS_HOME, test::BIOS_ESC});
    backScrollView(terminal);
    EXPECT_EQ(start(keys, 0, 1), "L2");
    EXPECT_EQ(keys.row(1, 1), std::string(80, ' '));  // the blank line from creation
    EXPECT_EQ(start(keys, 1, 2), "L1");
    EXPECT_EQ(start(keys, 1, 3), "L2");
    EXPECT_EQ(start(keys, 1, 24), "L23");
}

TEST_F(BackScrollTest, AWindowWithoutABufferHasNoView) {
    Window* plain = openWindow(screen, 1, 1, 10, 5, 0);
    ScriptedKeys keys({});
    // Without a buffer the view returns before reading any key.
    backScrollView(plain);
    EXPECT_TRUE(keys.screens.empty());
    destroyWindow(plain, true);
}

class ScrollBarTest : public test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        screen = startScreen();
    }
    Screen* screen = nullptr;
};

TEST_F(ScrollBarTest, ThumbPositions) {
    struct Case {
        int length;
        uint16_t steps, position;
        int thumb;
    } cases[] = {
        {20, 101, 50, 11}, {20, 101, 0, 2}, {20, 101, 100, 19}, {4, 2, 1, 3}, {10, 3, 1, 6}, {10, 5, 1, 4},
    };
    // In these cases the track is the bar length less two arrow cells. The thumbs match position ×
    // (track - 1) / (steps - 1), rounded to the nearest cell and offset by 2. Length 20 gives 18
    // track cells at 2..19, and position 50 of 0..100 gives 2 + 50 × 17 / 100 = 10.5, expected as
    // 11.
    for (const Case& c : cases) {
        Window* w = openWindow(screen, 1, 1, 10, c.length, 0x1F);
        ScrollBar* bar = createScrollBar(w, c.steps, c.position, true);
        EXPECT_EQ(bar->trackLength, c.length - 2);
        EXPECT_EQ(scrollBarThumb(bar), c.thumb) << c.length << " " << c.steps << " " << c.position;
        destroyScrollBar(bar);
        destroyWindow(w, true);
    }
}

TEST_F(ScrollBarTest, VerticalBarStandsOneColumnRightOfTheWindow) {
    Window* w = openWindow(screen, 11, 3, 20, 20, 0x1F);
    ScrollBar* bar = createScrollBar(w, 101, 50, true);
    // The window ends at column 30, and the bar starts at 32 with column 31 between them. The bar
    // spans the window's 20 rows and is two columns wide.
    EXPECT_EQ(bar->bar->rect(), Rect(32, 3, 2, 20));
    drawScrollBar(bar);
    EXPECT_EQ(charAt(32, 3), 0x1E);
    EXPECT_EQ(charAt(32, 22), 0x1F);
    EXPECT_EQ(charAt(32, 4), 0xB1);
    // Thumb cell 11 of the bar is row 3 + 11 - 1 = 13, drawn in the window attribute with its
    // nibbles swapped.
    EXPECT_EQ(charAt(32, 13), 0x04);
    EXPECT_EQ(attrAt(32, 13), 0xF1);
    EXPECT_EQ(attrAt(32, 12), 0x1F);
    setScrollBarPosition(bar, 0);
    EXPECT_EQ(charAt(32, 13), 0xB1);
    EXPECT_EQ(charAt(32, 4), 0x04);
    setScrollBarPosition(bar, 101);  // not a step: ignored
    EXPECT_EQ(bar->position, 0);
    // Steps run from 0 to 100, so 101 changes neither the position nor the drawing.
    EXPECT_EQ(charAt(32, 4), 0x04);
    destroyScrollBar(bar);
    destroyWindow(w, true);
}

TEST_F(ScrollBarTest, HorizontalAndShortBars) {
    Window* w = openWindow(screen, 11, 3, 20, 5, 0x1F);
    ScrollBar* bar = createScrollBar(w, 29, 28, false);
    // A horizontal bar takes the row just below the window's rows 3..7 and spans the window's own
    // columns.
    EXPECT_EQ(bar->bar->rect(), Rect(11, 8, 20, 1));
    drawScrollBar(bar);
    EXPECT_EQ(charAt(11, 8), 0x11);
    EXPECT_EQ(charAt(30, 8), 0x10);
    // Position 28, the last of 29 steps, puts the thumb on the last track cell, next to the right
    // arrow.
    EXPECT_EQ(charAt(29, 8), 0x04);
    destroyScrollBar(bar);

    Window* small = openWindow(screen, 40, 3, 3, 3, 0x1F);
    ScrollBar* tiny = createScrollBar(small, 2, 0, true);
    // A bar three cells long gets no track: the arrows sit at rows 3 and 5 with a blank cell
    // between them.
    EXPECT_EQ(tiny->trackLength, 0);
    drawScrollBar(tiny);
    EXPECT_EQ(text(3, 44, 44) + text(4, 44, 44) + text(5, 44, 44), "\x1E \x1F");
    // The bar is destroyed before its window.
    destroyScrollBar(tiny);
    destroyWindow(small, true);
    destroyWindow(w, true);
}

}  // namespace
}  // namespace ui
