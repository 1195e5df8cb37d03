/*
 * Tests the text file viewer. Numbered files are written into a temporary directory, and
 * showTextFile and viewTextFile are driven by ScriptedKeys, which records the display and cursor
 * each time the viewer waits for a key and then types the next one. Screen i is the view before
 * key i is applied, so expectations list the view before each key. The checks cover the bars that
 * long or wide files get, the scroll positions and thumb places the keys lead to, the exit key's
 * return with the cursor put back, and the error box for a missing file.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "testsupport/headless_machine.h"
#include "ui/scrolling.h"
#include "ui_test_support.h"

namespace ui {
namespace {

namespace fs = std::filesystem;
using test::ScriptedKeys;

class ViewerTest : public test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // A fatal failure here stops SetUp, so no test body runs without its directory.
        ASSERT_TRUE(directory_.made());
        screen = startScreen();
    }
    // "line 1 ...", "line 2 ...", each padded with digits to `width`.
    static std::string lineText(int i, int width) {
        std::string text = "line " + std::to_string(i) + " ";
        while (static_cast<int>(text.size()) < width) text += static_cast<char>('0' + text.size() % 10);
        return text;
    }
    static void writeFile(const char* name, int lines, int width) {
        // Binary mode writes "\r\n" unchanged.
        std::ofstream out(name, std::ios::binary);
        for (int i = 1; i <= lines; ++i) out << lineText(i, width) << "\r\n";
    }
    static std::string word(const ScriptedKeys& keys, size_t i, int row, int column = 1) {
        std::string s = keys.row(i, row, column);
        return s.substr(0, s.find(' ', s.find(' ') + 1));
    }

    Screen* screen = nullptr;
    testsupport::TemporaryDirectory directory_{"ui-viewer"};
};

TEST_F(ViewerTest, AShortFileHasNoBarsAndDoesNotMove) {
    writeFile("short.txt", 10, 30);
    Window* v = openWindow(screen, 1, 1, 72, 20, 0x07);
    ScriptedKeys keys({test::BIOS_DOWN, test::BIOS_PGDN, test::BIOS_END, test::BIOS_RIGHT, test::BIOS_ESC});
    EXPECT_EQ(showTextFile("SHORT.TXT", v), KEY_ESC);
    // Every recorded screen equals the first, so none of the five keys moved the view, and the
    // window has no children.
    for (size_t i = 0; i < keys.screens.size(); ++i) {
        EXPECT_EQ(word(keys, i, 1), "line 1") << i;
        EXPECT_EQ(word(keys, i, 10), "line 10") << i;
        EXPECT_EQ(keys.row(i, 11), std::string(80, ' ')) << i;
        EXPECT_EQ(keys.screens[i], keys.screens[0]) << i;
    }
    EXPECT_EQ(v->children.count, 0u);
    destroyWindow(v, true);
}

TEST_F(ViewerTest, WideLinesGetAHorizontalBarAndScrollSideways) {
    writeFile("wide.txt", 10, 100);
    Window* v = openWindow(screen, 1, 1, 72, 20, 0x07);
    ScriptedKeys keys({test::BIOS_CTRL_RIGHT, test::BIOS_RIGHT, test::BIOS_CTRL_RIGHT, test::BIOS_CTRL_RIGHT,
                       test::BIOS_LEFT, test::BIOS_CTRL_LEFT, test::BIOS_HOME, test::BIOS_ESC});
    showTextFile("wide.txt", v);
    // 29 steps: the thumb column is (track 70 - 1) x position / 28 + 2.
    const int lefts[] = {0, 11, 12, 23, 28, 27, 16, 16};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(keys.row(i, 1, 1, 72), lineText(1, 100).substr(lefts[i], 72)) << i;
        // Adding half the divisor rounds 69 × left / 28 to the nearest whole number: left 11 gives
        // 1546 / 56 = 27, so the thumb is at column 29.
        int thumb = (2 * 69 * lefts[i] + 28) / 56 + 2;
        EXPECT_EQ(keys.row(i, 20, thumb, thumb), "\x04") << i;
    }
    // Arrows sit at both ends of row 20. The ten lines fill rows 1 to 10, and row 11 stays blank.
    EXPECT_EQ(keys.row(0, 20, 1, 1), "\x11");
    EXPECT_EQ(keys.row(0, 20, 72, 72), "\x10");
    EXPECT_EQ(keys.row(0, 10, 1, 7), "line 10");
    EXPECT_EQ(keys.row(0, 11), std::string(80, ' '));
    destroyWindow(v, true);
}

TEST_F(ViewerTest, LongFilesScrollARowAtATimeAndByPages) {
    writeFile("long.txt", 30, 20);
    Window* v = openWindow(screen, 1, 1, 60, 20, 0x07);
    ScriptedKeys keys({test::BIOS_UP, test::BIOS_DOWN, test::BIOS_PGDN, test::BIOS_PGDN, test::BIOS_UP,
                       test::BIOS_PGUP, test::BIOS_END, test::BIOS_HOME, test::BIOS_ESC});
    showTextFile("long.txt", v);
    struct Expected {
        const char* top;
        int thumb;
    } expected[] = {
        {"line 1", 2},  {"line 1", 2},  {"line 2", 4}, {"line 11", 19}, {"line 11", 19},
        {"line 10", 17}, {"line 1", 2}, {"line 11", 19}, {"line 1", 2},
    };
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(word(keys, i, 1), expected[i].top) << i;
        // The thumb rows fit 2 + 17 × (top - 1) / 10 rounded: top 2 gives 4, top 10 gives 17 and
        // top 11 gives 19.
        EXPECT_EQ(keys.row(i, expected[i].thumb, 60, 60), "\x04") << i;
    }
    EXPECT_EQ(word(keys, 2, 20), "line 21");
    EXPECT_EQ(keys.row(0, 1, 60, 60), "\x1E");
    EXPECT_EQ(keys.row(0, 20, 60, 60), "\x1F");
    EXPECT_EQ(keys.row(0, 1, 1, 20), lineText(1, 20));
    destroyWindow(v, true);
}

TEST_F(ViewerTest, ExitKeysEndTheViewerAndTheCursorComesBack) {
    writeFile("doc.txt", 3, 10);
    Window* v = openWindow(screen, 5, 5, 40, 10, 0x07);
    setCursor(screen, 3, 4);
    setCursorVisible(screen, true, true);
    ScriptedKeys keys({0x1E61, 0x3D00});
    // The first key does not end the viewer. The second, BIOS_F3, is in the exit set, so KEY_F3 is
    // returned after two recorded waits.
    EXPECT_EQ(viewTextFile("doc.txt", BitSet{KEY_F3}, v), KEY_F3);
    EXPECT_EQ(keys.screens.size(), 2u);
    EXPECT_TRUE(cursorVisible(screen));
    EXPECT_EQ(cursor(), "3,4");
    destroyWindow(v, true);
}

TEST_F(ViewerTest, AMissingFileShowsAnErrorBox) {
    Window* v = openWindow(screen, 1, 1, 80, 24, 0x07);
    ScriptedKeys keys({test::BIOS_ENTER});
    // A missing file still returns KEY_ESC. The error box waits once, for the Enter, and row 12 is
    // blank afterwards.
    EXPECT_EQ(showTextFile("TLYT.DOC", v), KEY_ESC);
    ASSERT_EQ(keys.screens.size(), 1u);
    bool found = false;
    for (int row = 1; row <= 24; ++row) found |= keys.row(0, row).find("Cannot find file TLYT.DOC") != std::string::npos;
    EXPECT_TRUE(found);
    EXPECT_EQ(trimmed(12), "");
    destroyWindow(v, true);
}

}  // namespace
}  // namespace ui
