// Headless running: a scripted keyboard types at the program's pace, and the
// screen reads back as text.
#include <gtest/gtest.h>

#include <cstring>

#include "host/console_headless.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace {

// Each test starts from a reset machine driven by a manual clock, with the scripted keyboard added
// as a peripheral; TearDown resets again before the fixture's members are destroyed, since SetUp
// gave the machine their addresses.
class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        pc::resetMachine();
        pc::setClock(&clock_);
        pc::addPeripheral(&keyboard_);
    }
    void TearDown() override { pc::resetMachine(); }

    pc::ManualClock clock_;
    host::ScriptedKeyboard keyboard_;
};

TEST_F(Headless, ScriptedKeysArriveOneAtATimeWhenTheProgramWaits) {
    keyboard_.type("a\x1b[A\x1b" "d\xc3\xa9\x1b");
    keyboard_.press(0x00, 0x3B);
    // Typed keys stay with the script and are not pushed into the BIOS buffer up front.
    EXPECT_EQ(pc::keyboard::bufferedKeys(), 0);
    const pc::keyboard::BiosKey expected[] = {0x1E61, 0x4800, 0x2000, 0x0082, 0x011B, 0x3B00};
    for (pc::keyboard::BiosKey key : expected) {
        EXPECT_EQ(pc::keyboard::readKey(), key);  // waits at interrupt points until the key comes
        // Each key is handed over alone, so none is ever queued behind the one just read.
        EXPECT_EQ(pc::keyboard::bufferedKeys(), 0);
    }
    EXPECT_TRUE(keyboard_.empty());
}

TEST_F(Headless, ScreenReadsBackAsText) {
    pc::video::resetVideo();
    uint8_t* cells = pc::video::memory();
    const char text[] = "\xC9\xCD\xBB Caf\x82 \x01";
    // Each screen cell is two bytes, character then attribute; row 2, column 3 is cell 2*80+3 =
    // 163, so the first character goes at byte 326.
    for (size_t i = 0; i < std::strlen(text); ++i) cells[(2 * 80 + 3 + i) * 2] = static_cast<uint8_t>(text[i]);
    EXPECT_EQ(host::screenRow(2), "   ╔═╗ Café ☺");
    // A blank row reads back as the empty string.
    EXPECT_EQ(host::screenRow(0), "");
    std::string all = host::screenText();
    // Each of the 25 rows ends in a newline: two blank rows, row 2, then 22 blank rows.
    EXPECT_EQ(all, "\n\n   ╔═╗ Café ☺\n" + std::string(22, '\n'));
}

}  // namespace
