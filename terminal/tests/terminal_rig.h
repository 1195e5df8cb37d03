// The terminal emulator on the headless machine, as the terminal loop runs
// it: the display with the terminal window (rows 1-24, with its scroll-back
// buffer) and the status line the program shows between commands, COM1 open on an in-memory
// cable whose far end plays the host, and the emulator's hooks wired to that
// line. The tests and the fuzz target start from it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "comms/serial_line.h"
#include "testsupport/headless_machine.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace terminal::test {

class TerminalRig {
public:
    static constexpr uint16_t YELLOW_ON_BLACK = 0x0E;  // the terminal's own attribute

    // Every idle wait moves the clock on by `idleStepMicros`; COM1 runs at `speed`.
    TerminalRig(uint32_t idleStepMicros, uint32_t speed);
    ~TerminalRig();
    TerminalRig(const TerminalRig&) = delete;
    TerminalRig& operator=(const TerminalRig&) = delete;

    // A colour (or monochrome) display with a fresh terminal window, and the
    // emulator started afresh on it.
    void startDisplay(bool monochrome = false);
    // The emulator started afresh on the same display: the window cleared
    // and homed in the terminal's own attribute, auto-wrap on, nothing
    // waiting on the line.
    void startAfresh();

    // The host sends the bytes; each received byte goes to the emulator, as
    // the terminal loop hands it over, until the line has been quiet for
    // `quietPolls` polls.
    void receive(std::string_view bytes, int quietPolls = 200);
    // What the emulator sent back to the host since last asked.
    std::string replies();

    testsupport::HeadlessMachine machine;
    std::shared_ptr<pc::MemoryFarEnd> far;
    comms::SerialLine* line = nullptr;
    ui::Screen* screen = nullptr;
    ui::Window* terminalWindow = nullptr;
    int doorwayNotices = 0;               // times the emulator said Doorway mode changed

private:
    void startEmulator();

    std::unique_ptr<ui::KeyHint> portHint_;
    std::unique_ptr<ui::KeyHint> menuHint_;
    std::unique_ptr<ui::HintLine> statusHints_;
};

}  // namespace terminal::test
