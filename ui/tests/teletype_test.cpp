/*
 * Tests the terminal-style output that putChar gives a window. Control bytes move the cursor,
 * column 80 wraps onto the next row or scrolls, a NUL makes the next byte literal, and runs of
 * bells collapse into one beep. TeletypeTest opens an 80 × 24 window at the top-left of a fresh
 * Screen, writes bytes through put, and reads the cursor back as "column,row" within the window.
 * Later tests cover the row-editing calls and which of them feed lines to a scroll-back buffer.
 */
#include <string>

#include "pc/speaker.h"
#include "ui/scrolling.h"
#include "ui_test_support.h"

namespace ui {
namespace {

// Counts the tones the speaker starts.
struct ToneCount : pc::ToneSink {
    int tones = 0;
    void toneOn(uint32_t) override { ++tones; }
    void toneOff() override {}
};

class TeletypeTest : public test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        screen = startScreen();
        // Window coordinates equal screen coordinates here, so charAt and text can check what
        // putChar wrote at the same column and row.
        terminal = openWindow(screen, 1, 1, 80, 24, 0x07);
    }
    void TearDown() override {
        // The window goes before the base TearDown resets the screen module.
        destroyWindow(terminal, true);
        ToolkitTest::TearDown();
    }
    void put(const std::string& bytes) {
        for (char c : bytes) putChar(terminal, static_cast<uint8_t>(c));
    }
    std::string where() { return std::to_string(cursorColumn(terminal)) + "," + std::to_string(cursorRow(terminal)); }

    Screen* screen = nullptr;
    Window* terminal = nullptr;
};

TEST_F(TeletypeTest, ControlCharactersMoveTheCursor) {
    // Tab goes to the next stop after the current column, with stops at 1, 9, 17 and so on. From 8
    // it goes to 9, from 9 to 17, and from 75 to 81, one past the window's last column. Backspace
    // at column 1 stays put, LF and FF move down without returning to column 1, and 0x01 and 0x0B
    // advance like printable characters.
    struct Case {
        int column;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {75, "\t", "81,5"}, {8, "\t", "9,5"},  {9, "\t", "17,5"}, {1, "\t", "9,5"},
        {1, "\b", "1,5"},   {5, "\r", "1,5"},  {5, "\n", "5,6"},  {5, "\f", "5,6"},
        {5, "ab", "7,5"},   {5, "\x01\x0B", "7,5"},
    };
    for (const Case& c : cases) {
        setCursor(terminal, c.column, 5);
        put(c.bytes);
        EXPECT_EQ(where(), c.expected) << "column " << c.column << " bytes " << int(c.bytes[0]);
    }
}

TEST_F(TeletypeTest, BackspaceBlanksTheCellItMovesOnto) {
    setCursor(terminal, 1, 3);
    // Backspace steps back to column 3 and blanks the z there.
    put("xyz\b");
    EXPECT_EQ(where(), "3,3");
    EXPECT_EQ(text(3, 1, 3), "xy ");
}

TEST_F(TeletypeTest, AutomaticWrapSwallowsOneCrAndOneLf) {
    struct Case {
        std::string after;
        std::string expected;
    } cases[] = {
        {"\r\n", "1,4"},     // not two rows down
        {"\n\r", "1,4"},     // either order
        {"\r", "1,4"},       // only a CR: swallowed
        {"\rA\n", "2,5"},    // a character in between: the LF moves down again
        {"\r\r", "1,4"},     // a second CR is processed (already column 1)
        {"\n\n", "1,5"},     // a second LF moves down
    };
    for (const Case& c : cases) {
        // Each case starts from a reset teletype, so a previous case's wrap cannot affect this
        // one.
        resetTeletype();
        setCursor(terminal, 80, 3);
        // W fills column 80 of row 3 and wraps the cursor to column 1 of row 4; the bytes after it
        // are then checked against that wrap.
        put(std::string("W") + c.after);
        EXPECT_EQ(where(), c.expected) << "after " << int(c.after[0]) << " " << c.after.size();
        EXPECT_EQ(charAt(80, 3), 'W');
    }
}

TEST_F(TeletypeTest, WrapOnTheLastRowScrollsTheWindow) {
    setCursor(terminal, 1, 1);
    put("top");
    setCursor(terminal, 80, 24);
    put("Zb");
    // Z at the last column of the last row wraps, which scrolls the window up a row. b then lands
    // at column 1 of row 24, and Z is on row 23.
    EXPECT_EQ(where(), "2,24");
    EXPECT_EQ(charAt(80, 23), 'Z');
    EXPECT_EQ(charAt(1, 24), 'b');
    EXPECT_EQ(charAt(1, 1), ' ');  // "top" scrolled off
    // This LF follows b, not the wrap itself, so it is not swallowed and scrolls again, taking Z
    // to row 22.
    put("\n");
    EXPECT_EQ(where(), "2,24");
    EXPECT_EQ(charAt(80, 22), 'Z');
}

TEST_F(TeletypeTest, WithoutAutoWrapColumn80IsOverwritten) {
    screen->autoWrap = false;
    setCursor(terminal, 78, 2);
    put("0123456789");
    // With no wrap, 0 and 1 go to columns 78 and 79, each later digit overwrites column 80, and 9
    // is what remains.
    EXPECT_EQ(where(), "80,2");
    EXPECT_EQ(text(2, 78, 80), "019");
    EXPECT_EQ(charAt(1, 3), ' ');
}

TEST_F(TeletypeTest, NulMakesTheNextCharacterLiteral) {
    ToneCount log;
    pc::setToneSink(&log);
    setCursor(terminal, 1, 2);
    // Each NUL makes the next byte a character to draw. So the bell is shown, not rung, and the CR
    // is drawn without moving to column 1.
    put(std::string("\0\a\0\r", 4));
    EXPECT_EQ(text(2, 1, 2), "\a\r");
    EXPECT_EQ(where(), "3,2");
    EXPECT_EQ(log.tones, 0);
    put("\a");
    // A plain bell rings one beep of two tones and leaves the cursor in place.
    EXPECT_EQ(log.tones, 2);
    EXPECT_EQ(where(), "3,2");
    pc::setToneSink(nullptr);
}

// A run of bells rings once: a bell within a quarter second of the last
// one's start merges with it, so that a host's bells cannot hold up the
// program; a bell after that rings again.
TEST_F(TeletypeTest, ARunOfBellsRingsOnce) {
    ToneCount log;
    pc::setToneSink(&log);
    put(std::string(300, '\a'));
    EXPECT_EQ(log.tones, 2) << "one beep of two tones";
    // After the quarter second, the next two bells add one beep (2 tones), not two.
    clock_.advanceMicros(250000);
    put("\a\a");
    EXPECT_EQ(log.tones, 4);
    pc::setToneSink(nullptr);
}

TEST_F(TeletypeTest, PrintableCharactersTakeTheWindowAttribute) {
    terminal->attribute = 0x1E;
    setCursor(terminal, 10, 10);
    put("\xC4");
    EXPECT_EQ(charAt(10, 10), 0xC4);
    EXPECT_EQ(attrAt(10, 10), 0x1E);
}

TEST_F(TeletypeTest, InsertBlankAndDeleteCharShiftTheRestOfTheRow) {
    Window* narrow = openWindow(screen, 11, 12, 6, 1, 0x07);
    writeText(narrow, "abcdef", 1, 1, 0);
    setCursor(narrow, 2, 1);
    // Inserting at column 2 shifts b to e right and drops f from the window's last column.
    insertBlank(narrow);
    EXPECT_EQ(text(12, 11, 16), "a bcde");
    EXPECT_EQ(charAt(17, 12), ' ');  // nothing moves past the window
    setAttributes(narrow, 1, 6, 1, 0x4F);
    // Deleting at column 2 pulls the rest left and blanks the last column.
    deleteChar(narrow);
    EXPECT_EQ(text(12, 11, 16), "abcde ");
    EXPECT_EQ(attrAt(15, 12), 0x4F);
    EXPECT_EQ(attrAt(16, 12), 0x4F);  // the blank takes the attribute to its left
    setCursor(narrow, 6, 1);
    insertBlank(narrow);  // at the last column: nothing
    EXPECT_EQ(text(12, 11, 16), "abcde ");
    destroyWindow(narrow, true);
}

TEST_F(TeletypeTest, ScrollingFeedsOnlyTheTopRowToTheScrollBackBuffer) {
    terminal->scrollBack = createScrollBackBuffer(80, 0);
    for (int row = 1; row <= 24; ++row) writeText(terminal, ("row" + std::to_string(row)).c_str(), 1, row, 0);
    // Scrolling up by 2 stores two lines, the first being "row1". Each row now shows the text from
    // two rows further down, and rows 23 and 24 are blank.
    scrollWindowUp(terminal, 2);
    EXPECT_EQ(storedLineCount(terminal->scrollBack), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(storedLine(terminal->scrollBack, 1)), 4), "row1");
    EXPECT_EQ(text(1, 1, 4), "row3");
    EXPECT_EQ(trimmed(23), "");
    scrollWindowDown(terminal, 1);
    EXPECT_EQ(trimmed(1), "");
    EXPECT_EQ(text(2, 1, 4), "row3");
    EXPECT_EQ(storedLineCount(terminal->scrollBack), 2);
    // insertRow at 3 pushes "row4" down to row 4. deleteRow at 2 then removes "row3" and pulls the
    // blank row up. Neither changes the stored count.
    insertRow(terminal, 3);
    EXPECT_EQ(trimmed(3), "");
    EXPECT_EQ(text(4, 1, 4), "row4");
    deleteRow(terminal, 2);
    EXPECT_EQ(text(2, 1, 3), "   ");
    EXPECT_EQ(text(3, 1, 4), "row4");
    EXPECT_EQ(trimmed(24), "");
    EXPECT_EQ(storedLineCount(terminal->scrollBack), 2);
}

}  // namespace
}  // namespace ui
