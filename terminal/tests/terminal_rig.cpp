/*
 * Builds the emulator on the headless machine for the tests. It resets communications, joins COM1
 * to an in-memory cable whose far end plays the host, opens the line and prepares the status-line
 * hints before showing the display. The emulator's hooks are plain functions that reach the rig
 * through `current`, which points at the most recently built rig and is cleared by the destructor.
 * `receive` pulls the host's bytes off the line into the emulator, and `replies` collects what the
 * emulator sent back.
 */
#include "terminal/tests/terminal_rig.h"

#include "comms/port_ops.h"
#include "pc/video.h"
#include "terminal/emulator.h"
#include "ui/scrolling.h"

namespace terminal::test {

namespace {

constexpr int SCROLL_BACK_LINES = 100;
constexpr int REPLY_POINTS = 1000;

// The emulator's hooks are plain functions: they reach the rig in use.
TerminalRig* current = nullptr;

uint16_t ownAttribute() { return TerminalRig::YELLOW_ON_BLACK; }

void sendReply(const char* text) { comms::portPutString(current->line->port, text); }

int16_t readLineByte(int16_t ticks) { return comms::lineGetCharWait(current->line, ticks); }

void noteDoorwayChange() { ++current->doorwayNotices; }

}  // namespace

TerminalRig::TerminalRig(uint32_t idleStepMicros, uint32_t speed) : machine(idleStepMicros) {
    current = this;
    comms::resetCommunications();
    far = testsupport::comCable(0);
    comms::startCommunications();
    line = comms::openLine(0, speed);
    const std::string port = "COM1:" + std::to_string(speed);
    portHint_ = std::make_unique<ui::KeyHint>(port.c_str(), 0);
    menuHint_ = std::make_unique<ui::KeyHint>("Alt-M-Tallyterm Menu", 31);
    statusHints_ = std::make_unique<ui::HintLine>(
        std::initializer_list<const ui::KeyHint*>{portHint_.get(), menuHint_.get()});
    startDisplay();
}

// Tears down roughly in the reverse order of building, with the emulator restarted before its
// window is destroyed.
TerminalRig::~TerminalRig() {
    restartTerminalModule();
    ui::destroyWindow(terminalWindow, true);
    statusHints_.reset();
    ui::destroyStatusLine();
    ui::resetScreenModule();
    comms::closeLine(line);
    delete line;
    comms::resetCommunications();
    current = nullptr;
}

// The emulator, window, status line and screen module are all reset before the display is rebuilt,
// so each display starts from nothing.
void TerminalRig::startDisplay(bool monochrome) {
    restartTerminalModule();
    ui::destroyWindow(terminalWindow, true);
    ui::destroyStatusLine();
    ui::resetScreenModule();
    pc::video::setMonochrome(monochrome);
    screen = ui::initScreen(ui::DEFAULT_VIDEO_MODE, 0);
    ui::createStatusLine(0, 0);
    ui::showHintLine(statusHints_.get());
    terminalWindow = ui::openWindow(screen, 1, 1, 80, 24, 0);
    terminalWindow->scrollBack = ui::createScrollBackBuffer(80, SCROLL_BACK_LINES);
    startEmulator();
}

// Both port directions are flushed and the far end's output is taken, so the next `replies()`
// holds only new bytes.
void TerminalRig::startAfresh() {
    restartTerminalModule();
    screen->autoWrap = true;
    ui::resetTeletype();
    terminalWindow->attribute = YELLOW_ON_BLACK;
    ui::clearWindow(terminalWindow, 0);
    ui::setCursor(terminalWindow, 1, 1);
    startEmulator();
    comms::portFlushRx(line->port);
    comms::portFlushTx(line->port);
    far->take();
}

void TerminalRig::startEmulator() {
    TerminalHooks hooks;
    hooks.window = terminalWindow;
    hooks.ownAttribute = ownAttribute;
    hooks.reply = sendReply;
    hooks.readLineByte = readLineByte;
    hooks.doorwayChanged = noteDoorwayChange;
    initialiseTerminal(hooks);
}

void TerminalRig::receive(std::string_view bytes, int quietPolls) {
    far->send(bytes);
    // A poll counts as quiet only once the far end has nothing left unsent, and any byte received
    // resets the count to zero.
    for (int quiet = 0; quiet < quietPolls;) {
        const int16_t c = comms::lineGetChar(line);
        if (c >= 0) {
            terminalFeed(static_cast<uint8_t>(c));
            quiet = 0;
        } else if (far->unsent() == 0) {
            ++quiet;
        }
    }
}

std::string TerminalRig::replies() {
    // Runs the machine first so that replies can cross the line before they are taken.
    testsupport::runMachine(REPLY_POINTS);
    return far->take();
}

}  // namespace terminal::test
