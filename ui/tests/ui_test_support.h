// Shared fixture for the toolkit's tests: the headless machine, its manual
// clock advancing 1 ms whenever the program waits, a fresh Screen, and
// readers of video memory.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "pc/video.h"
#include "testsupport/headless_machine.h"
#include "testsupport/video_reader.h"
#include "ui/heap.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace ui::test {

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetScreenModule();
        destroyStatusLine();
        failAllocationsFrom(0);
    }
    void TearDown() override {
        failAllocationsFrom(0);
        destroyStatusLine();
        resetScreenModule();
    }

    // The Screen, started on a DOS display with a D in its top-left corner
    // and the cursor at column 8, row 6.
    Screen* startScreen() {
        pc::video::memory()[0] = 'D';
        pc::video::setCursorPosition(5, 7);
        return initScreen(DEFAULT_VIDEO_MODE, 0);
    }

    static uint8_t charAt(int column, int row) { return testsupport::charAt(column, row); }
    static uint8_t attrAt(int column, int row) { return testsupport::attrAt(column, row); }
    // Characters of an absolute row, columns from..to.
    static std::string text(int row, int from = 1, int to = 80) { return testsupport::rowText(row, from, to); }
    static std::string trimmed(int row) { return testsupport::trimmedRow(row); }
    static void pushKey(uint16_t biosKey) {
        pc::keyboard::pushKey(static_cast<uint8_t>(biosKey & 0xFF), static_cast<uint8_t>(biosKey >> 8));
    }
    static void fillScreen(char c, uint8_t attribute) {
        for (int i = 0; i < 2000; ++i) {
            pc::video::memory()[2 * i] = static_cast<uint8_t>(c);
            pc::video::memory()[2 * i + 1] = attribute;
        }
    }
    static std::string cursor() { return testsupport::hardwareCursor(); }

    testsupport::HeadlessMachine machine_;
    pc::ManualClock& clock_ = machine_.clock;
};

// A scripted keyboard: whenever the program waits for a key with none in
// the buffer, the display and the cursor are recorded and the next key of the script typed.
// (A wait while the speaker sounds is a tone, not a wait for a key.) Past
// the end of the script it types Esc and counts the overrun.
class ScriptedKeys : public pc::Peripheral {
public:
    explicit ScriptedKeys(std::vector<uint16_t> keys) : keys_(std::move(keys)) { pc::addPeripheral(this); }
    ~ScriptedKeys() override { pc::removePeripheral(this); }

    bool service(bool idle) override {
        if (!idle || pc::keyboard::bufferedKeys() > 0 || pc::speaker::isOn()) return false;
        screens.emplace_back(reinterpret_cast<const char*>(pc::video::memory()), pc::video::BYTES);
        cursors.push_back(testsupport::hardwareCursor());
        uint16_t key = 0x011B;
        if (next_ < keys_.size()) key = keys_[next_++];
        else ++overrun;
        pc::keyboard::pushKey(static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key >> 8));
        return true;
    }
    // The characters of an absolute row in the display recorded before key i.
    std::string row(size_t i, int row, int from = 1, int to = 80) const {
        std::string s;
        for (int c = from; c <= to; ++c) s += screens.at(i)[2 * ((row - 1) * 80 + c - 1)];
        return s;
    }
    uint8_t attr(size_t i, int column, int row) const {
        return static_cast<uint8_t>(screens.at(i)[2 * ((row - 1) * 80 + column - 1) + 1]);
    }

    std::vector<std::string> screens;
    std::vector<std::string> cursors;  // "column,row" before each key
    int overrun = 0;

private:
    std::vector<uint16_t> keys_;
    size_t next_ = 0;
};

// BIOS keys (scan code high, ASCII low).
constexpr uint16_t BIOS_ESC = 0x011B;
constexpr uint16_t BIOS_ENTER = 0x1C0D;
constexpr uint16_t BIOS_UP = 0x4800;
constexpr uint16_t BIOS_DOWN = 0x5000;
constexpr uint16_t BIOS_PGUP = 0x4900;
constexpr uint16_t BIOS_PGDN = 0x5100;
constexpr uint16_t BIOS_HOME = 0x4700;
constexpr uint16_t BIOS_END = 0x4F00;
constexpr uint16_t BIOS_LEFT = 0x4B00;
constexpr uint16_t BIOS_RIGHT = 0x4D00;
constexpr uint16_t BIOS_CTRL_LEFT = 0x7300;
constexpr uint16_t BIOS_CTRL_RIGHT = 0x7400;
constexpr uint16_t BIOS_TAB = 0x0F09;
constexpr uint16_t BIOS_SHIFT_TAB = 0x0F00;
constexpr uint16_t BIOS_BACKSPACE = 0x0E08;
constexpr uint16_t BIOS_INS = 0x5200;
constexpr uint16_t BIOS_DEL = 0x5300;
constexpr uint16_t BIOS_F2 = 0x3C00;
constexpr uint16_t BIOS_F3 = 0x3D00;
constexpr uint16_t BIOS_ALT_R = 0x1300;
// A typed character (the scan code does not matter).
constexpr uint16_t typed(char c) { return static_cast<uint8_t>(c); }

}  // namespace ui::test
