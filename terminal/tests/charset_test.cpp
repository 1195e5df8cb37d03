// VT100 character sets and tab stops, and the capture of displayed bytes.
#include <fstream>
#include <iterator>
#include <string>

#include "terminal/tests/terminal_fixture.h"
#include "testsupport/headless_machine.h"
#include "ui/files.h"

namespace terminal::test {
namespace {

using CharsetTest = TerminalTest;

TEST_F(CharsetTest, LineDrawingSetDrawsABox) {
    receive("\033(0lqqk");
    EXPECT_TRUE(emulator.vt100Mode);
    EXPECT_EQ(text(1, 1, 5), "\xDA\xC4\xC4\xBF ");
}

TEST_F(CharsetTest, LineDrawingTable) {
    receive("\033(0`abcdefghijklmnopqrstuvwxyz{|}~_");
    const uint8_t expected[] = {0x04, 0xB1, 0xAF, 0x9F, 0x11, 0x10, 0xF8, 0xF1, 0xFC, 0x12, 0xD9, 0xBF,
                                0xDA, 0xC0, 0xC5, 0xC4, 0xC4, 0xC4, 0xC4, 0x5F, 0xC3, 0xB4, 0xC1, 0xC2,
                                0xB3, 0xF3, 0xF2, 0xE3, 0xED, 0x9C, '~', '_'};
    for (int i = 0; i < static_cast<int>(sizeof expected); ++i) EXPECT_EQ(charAt(i + 1, 1), expected[i]) << i;
}

TEST_F(CharsetTest, DesignatorsAndShifts) {
    struct Case {
        const char* sent;
        const char* shown;
    } cases[] = {
        {"\033(A#a", "\x9C" "a"},
        {"\033(B#q", "#q"},
        {"\033(Xq", "q"},                       // an unknown set is the standard one
        {"\033)0q\x0eq\x0fq", "q\xC4q"},        // G1 while shifted out
        {"\033)A\033(0\x0e#q\x0f#q", "\x9Cq#\xC4"},
    };
    for (const Case& c : cases) {
        receive("\033c\033[2J");
        receive(c.sent);
        EXPECT_EQ(trimmed(1), c.shown) << c.sent + 1;
    }
    // Outside VT100 mode SO and SI are glyphs.
    receive("\033c\033[2J\x0e\x0f");
    EXPECT_EQ(text(1, 1, 2), "\x0e\x0f");
}

TEST_F(CharsetTest, DesignatorThatNeverComesLeavesTheStandardSet) {
    receive("\033(");
    EXPECT_TRUE(emulator.vt100Mode);
    EXPECT_EQ(emulator.state, GROUND);
    receive("0q");
    EXPECT_EQ(text(1, 1, 2), "0q");
}

TEST_F(CharsetTest, TabStops) {
    struct Case {
        const char* sent;  // after a reset into VT100 mode on a clear screen
        int column;        // where X lands
    } cases[] = {
        {"\tX", 9},
        {"\t\t\tX", 25},
        {"\033[1;5H\033H\r\tX", 5},             // ESC H defines the standard stops and one at 5
        {"\033[1;5H\033H\r\t\tX", 9},
        {"\033H\033[3g\r\tX", 80},              // every stop cleared
        {"\033H\033[1;9H\033[g\r\tX", 17},      // the stop at the cursor cleared
        {"\033H\033[1;9H\033[0g\r\tX", 17},
        {"\033H\033[1;75H\tX", 80},
    };
    for (const Case& c : cases) {
        receive("\033c\033=\033[2J");
        receive(c.sent);
        EXPECT_EQ(charAt(c.column, 1), 'X') << c.sent;
    }
}

TEST_F(CharsetTest, BackTab) {
    struct Case {
        const char* setup;
        int from, to;
    } cases[] = {
        {"", 1, 1},  {"", 2, 1},  {"", 9, 1},  {"", 10, 9}, {"", 17, 9}, {"", 80, 73},
        {"\033[1;5H\033H", 9, 5}, {"\033[1;5H\033H", 5, 1}, {"\033[1;5H\033H", 6, 5},
        {"\033H\033[3g", 40, 1},
    };
    for (const Case& c : cases) {
        receive("\033c\033[2J");
        receive(c.setup);
        receive("\033[1;" + std::to_string(c.from) + "H\033[Z");
        EXPECT_EQ(cursor(), std::to_string(c.to) + ",1") << c.setup << " from " << c.from;
    }
}

TEST_F(CharsetTest, CaptureGetsEveryDisplayedByte) {
    const testsupport::TemporaryDirectory directory("terminal-capture");
    ASSERT_TRUE(directory.made());

    ui::LineFile* capture = ui::lfOpen("CAPTURE.TXT", ui::BF_OPEN_APPEND, 0);
    ASSERT_NE(capture->file, nullptr);
    setCaptureFile(capture);
    receive("Hi\r\n\033[1;31mthere\033(0q\033[q\033E.");
    setCaptureFile(nullptr);
    ui::lfRelease(capture);
    delete capture;

    std::ifstream in("CAPTURE.TXT", std::ios::binary);
    const std::string captured((std::istreambuf_iterator<char>(in)), {});
    // CR is left out, LF is written as CR LF, designators are not displayed,
    // graphics are captured as shown, and unknown sequences as received.
    EXPECT_EQ(captured, "Hi\r\nthere\xC4\x1b[q\r\n.");
}

}  // namespace
}  // namespace terminal::test
