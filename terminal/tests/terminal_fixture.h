// The emulator's tests: the terminal rig on COM1 at 57600 bps, a speaker that
// logs its tones, and a manual clock that moves on a millisecond whenever the
// program waits.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/speaker.h"
#include "terminal/emulator.h"
#include "terminal/tests/terminal_rig.h"
#include "testsupport/video_reader.h"
#include "ui/screen.h"
#include "ui/scrolling.h"

namespace terminal::test {

// Every tone with its frequency and how long it sounded, by the machine's clock.
class ToneLog : public pc::ToneSink {
public:
    struct Tone {
        uint32_t hertz;
        uint64_t startMicros;
        uint64_t lengthMicros;
    };
    void toneOn(uint32_t hertz) override {
        if (on_) toneOff();
        tones.push_back({hertz, pc::clock().microsSinceMidnight(), 0});
        on_ = true;
    }
    void toneOff() override {
        if (!on_) return;
        tones.back().lengthMicros = pc::clock().microsSinceMidnight() - tones.back().startMicros;
        on_ = false;
    }
    std::vector<Tone> tones;

private:
    bool on_ = false;
};

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(rig.line->port, nullptr);
        pc::setToneSink(&toneLog);
    }

    // A colour display (or a monochrome one) with a fresh terminal window.
    void startDisplay(bool monochrome = false) {
        rig.startDisplay(monochrome);
        screen = rig.screen;
        terminalWindow = rig.terminalWindow;
    }
    // The host sends the bytes; the terminal loop hands each received byte to
    // the emulator until the line is quiet.
    void receive(std::string_view bytes) { rig.receive(bytes); }
    // What the emulator sent back to the host since last asked.
    std::string replies() { return rig.replies(); }

    static uint8_t charAt(int column, int row) { return testsupport::charAt(column, row); }
    static uint8_t attrAt(int column, int row) { return testsupport::attrAt(column, row); }
    // The characters of an absolute row, columns from..to.
    static std::string text(int row, int from = 1, int to = 80) { return testsupport::rowText(row, from, to); }
    static std::string trimmed(int row) { return testsupport::trimmedRow(row); }
    // The cursor, absolute: "column,row".
    std::string cursor() const {
        return std::to_string(screen->cursorColumn) + "," + std::to_string(screen->cursorRow);
    }
    uint16_t scrolledLines() const { return ui::storedLineCount(terminalWindow->scrollBack); }
    // The k-th newest line in the scroll-back buffer (0: the newest).
    std::string scrolledLine(uint16_t k) const {
        const uint8_t* line = ui::storedLine(terminalWindow->scrollBack, static_cast<uint16_t>(scrolledLines() - 1 - k));
        std::string s(reinterpret_cast<const char*>(line), 80);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // Rows 1..24 hold "row 1" .. "row 24".
    void fillRows() {
        std::string lines = "\033[H";
        for (int row = 1; row <= 24; ++row) lines += "row " + std::to_string(row) + (row < 24 ? "\r\n" : "");
        receive(lines);
    }

    TerminalRig rig{1000, 57600};
    pc::ManualClock& clock = rig.machine.clock;
    ToneLog toneLog;
    std::shared_ptr<pc::MemoryFarEnd>& far = rig.far;
    ui::Screen* screen = rig.screen;
    ui::Window* terminalWindow = rig.terminalWindow;
};

}  // namespace terminal::test
