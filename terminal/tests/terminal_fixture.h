// A headless machine for the emulator: the display with the terminal window
// (rows 1-24, with its scroll-back buffer) and the status line, COM1 open on
// an in-memory cable whose far end plays the host, a speaker that logs its
// tones, and a manual clock that moves on whenever the program waits.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "comms/serial_line.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/memory_link.h"
#include "pc/speaker.h"
#include "pc/video.h"
#include "terminal/emulator.h"
#include "ui/screen.h"
#include "ui/scrolling.h"
#include "ui/status.h"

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
    static constexpr uint16_t COM1_BASE = 0x3F8;

    void SetUp() override {
        pc::resetMachine();
        comms::resetCommunications();
        clock.setAutoAdvance(1000);
        pc::setClock(&clock);
        pc::setToneSink(&toneLog);
        far = std::make_shared<pc::MemoryFarEnd>();
        pc::ModemLines lines;
        lines.cts = lines.dsr = lines.dcd = true;
        far->setLines(lines);
        pc::installUart(COM1_BASE, 4, pc::UartModel::U16550A, std::make_unique<pc::MemoryLink>(far));
        ASSERT_TRUE(comms::startCommunications());
        startDisplay();
        app::resetAppState();
        app::appState.screen = screen;
        app::appState.terminalWindow = terminalWindow;
        app::appState.portIndex = 0;
        app::appState.currentSpeed = 57600;
        app::appState.port = comms::openLine(0, 57600);
        ASSERT_NE(app::appState.port->port, nullptr);
        restartTerminalModule();
        initialiseTerminal();
        app::refreshStatusLine();
    }

    void TearDown() override {
        restartTerminalModule();
        ui::destroyWindow(terminalWindow, true);
        comms::closeLine(app::appState.port);
        delete app::appState.port;
        app::resetAppState();
        ui::destroyStatusLine();
        ui::resetScreenModule();
        comms::resetCommunications();
        pc::resetMachine();
    }

    // A colour display (or a monochrome one) with the terminal window in the
    // program's yellow on black.
    void startDisplay(bool monochrome = false) {
        ui::destroyWindow(terminalWindow, true);
        ui::destroyStatusLine();
        ui::resetScreenModule();
        pc::video::setMonochrome(monochrome);
        screen = ui::initScreen(ui::DEFAULT_VIDEO_MODE, 0);
        ui::createStatusLine(0, 0);
        terminalWindow = ui::openWindow(screen, 1, 1, 80, 24, 0);
        terminalWindow->scrollBack = ui::createScrollBackBuffer(80, 100);
    }

    // The host sends the bytes; the terminal loop hands each received byte to
    // the emulator until the line is quiet.
    void receive(std::string_view bytes) {
        far->send(bytes);
        for (int quiet = 0; quiet < 200;) {
            const int16_t c = comms::lineGetChar(app::appState.port);
            if (c >= 0) {
                terminalFeed(static_cast<uint8_t>(c));
                quiet = 0;
            } else if (far->unsent() == 0) {
                ++quiet;
            }
        }
    }
    // What the emulator sent back to the host since last asked.
    std::string replies() {
        for (int i = 0; i < 1000; ++i) pc::machinePoint(pc::Activity::Work);
        return far->take();
    }

    static const uint8_t* cell(int column, int row) { return pc::video::memory() + 2 * ((row - 1) * 80 + column - 1); }
    static uint8_t charAt(int column, int row) { return cell(column, row)[0]; }
    static uint8_t attrAt(int column, int row) { return cell(column, row)[1]; }
    // The characters of an absolute row, columns from..to.
    static std::string text(int row, int from = 1, int to = 80) {
        std::string s;
        for (int c = from; c <= to; ++c) s += static_cast<char>(charAt(c, row));
        return s;
    }
    static std::string trimmed(int row) {
        std::string s = text(row);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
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

    pc::ManualClock clock;
    ToneLog toneLog;
    std::shared_ptr<pc::MemoryFarEnd> far;
    ui::Screen* screen = nullptr;
    ui::Window* terminalWindow = nullptr;
};

}  // namespace terminal::test
