/*
 * Checks how the keyboard layer turns BIOS keystrokes, each an ASCII byte and a scan code, into
 * KeyCode values. It also checks how polling and filtered waiting treat the key buffer that the
 * fixture controls.
 */
#include "ui/keyboard.h"
#include "ui_test_support.h"

namespace ui {
namespace {

class KeyboardTest : public test::ToolkitTest {};

TEST_F(KeyboardTest, MakeKeyCodeTranslatesEveryKind) {
    struct Case {
        const char* key;
        uint8_t ascii, scan;
        KeyCode code;
    } cases[] = {
        {"Esc", 0x1B, 0x01, KEY_ESC},
        {"Ctrl-[", 0x1B, 0x1A, 282},
        {"Backspace", 0x08, 0x0E, KEY_BACKSPACE},
        {"Ctrl-Backspace", 0x7F, 0x0E, KEY_BACKSPACE},
        {"Ctrl-H", 0x08, 0x23, 8},
        {"Tab", 0x09, 0x0F, KEY_TAB},
        {"Shift-Tab", 0x00, 0x0F, KEY_SHIFT_TAB},
        {"Ctrl-I", 0x09, 0x17, 9},
        {"Enter", 0x0D, 0x1C, KEY_ENTER},
        {"Ctrl-Enter", 0x0A, 0x1C, KEY_ENTER},
        {"keypad Enter", 0x0D, 0xE0, KEY_ENTER},
        {"keypad Ctrl-Enter", 0x0A, 0xE0, KEY_ENTER},
        {"Ctrl-M", 0x0D, 0x32, 13},
        {"Ctrl-J", 0x0A, 0x24, 10},
        {"F1", 0x00, 0x3B, KEY_F1},
        {"F10", 0x00, 0x44, KEY_F10},
        {"Alt-X", 0x00, 0x2D, 301},
        {"Alt-=", 0x00, 0x83, 387},
        {"Up", 0x00, 0x48, KEY_UP},
        {"grey Up", 0xE0, 0x48, KEY_UP},
        {"grey Del", 0xE0, 0x53, KEY_DEL},
        {"Ctrl-Left", 0x00, 0x73, KEY_CTRL_LEFT},
        {"Ctrl-Right", 0x00, 0x74, KEY_CTRL_RIGHT},
        {"PgDn", 0x00, 0x51, KEY_PGDN},
        {"a", 'a', 0x1E, 'a'},
        {"Ctrl-A", 0x01, 0x1E, 1},
        {"Alt-keypad 130", 0x82, 0x00, 0x82},
        {"nothing", 0x00, 0x00, 256},
    };
    // By the table, ASCII 0 or 0xE0 gives 256 plus the scan code, so Alt-X with scan 0x2D is 301
    // and no key at all is 256. Other bytes stay themselves (Ctrl-H is 8) unless the scan code
    // marks Esc, Tab, Enter or Backspace. The Esc byte under another scan code also goes to 256 +
    // scan: Ctrl-[ is 256 + 0x1A = 282.
    for (const Case& c : cases) EXPECT_EQ(makeKeyCode(c.ascii, c.scan), c.code) << c.key;
}

TEST_F(KeyboardTest, PollKeyReturnsAtOnceAndLeavesAnEmptyBufferAlone) {
    EXPECT_FALSE(keyPressed());
    // pollKey returns 0 at once on an empty buffer instead of waiting.
    EXPECT_EQ(pollKey(), 0);
    EXPECT_EQ(pc::keyboard::bufferedKeys(), 0);
    pushKey(test::BIOS_ESC);
    EXPECT_TRUE(keyPressed());
    EXPECT_EQ(pc::keyboard::bufferedKeys(), 1);
    EXPECT_EQ(pollKey(), KEY_ESC);
    EXPECT_EQ(pc::keyboard::bufferedKeys(), 0);
}

TEST_F(KeyboardTest, WaitForKeyInIgnoresKeysOutsideTheSet) {
    pushKey(0x1E61);  // a
    pushKey(test::BIOS_UP);
    pushKey(test::BIOS_ENTER);
    pushKey(test::BIOS_ESC);
    // Keys outside the set are read and dropped: a and Up are consumed, Enter is returned, and Esc
    // stays in the buffer.
    EXPECT_EQ(waitForKeyIn(BitSet{KEY_ESC, KEY_ENTER}), KEY_ENTER);
    EXPECT_EQ(pc::keyboard::bufferedKeys(), 1);
    EXPECT_EQ(waitForKeyIn(BitSet{0, KEY_ESC}), 0);  // a set with 0 reads nothing
    EXPECT_EQ(getKey(), KEY_ESC);
}

}  // namespace
}  // namespace ui
