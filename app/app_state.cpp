/*
 * Holds the program's single AppState and the glue between it, the serial line, the terminal
 * emulator and the status line. Sending does nothing, and reading gives -1, when no port is open.
 * initialiseEmulator hands the emulator pointers back into this file, so its replies, line reads
 * and Doorway changes all come through here. refreshStatusLine rebuilds the hint line from
 * appState and keeps it in a file-local pointer until the next rebuild or resetAppState.
 */
#include "app/app_state.h"

#include <cstdio>
#include <memory>

#include "app/operations.h"
#include "comms/port_ops.h"
#include "terminal/emulator.h"
#include "ui/status.h"

namespace app {

AppState appState;

namespace {

constexpr uint16_t COLOUR_ATTRIBUTE = 0x0E;
constexpr uint16_t MONOCHROME_ATTRIBUTE = 0x07;

// The hints being shown; kept until the next refresh replaces them.
std::unique_ptr<ui::HintLine> statusHints;

}  // namespace

uint16_t terminalAttribute() { return appState.monochrome ? MONOCHROME_ATTRIBUTE : COLOUR_ATTRIBUTE; }

void sendChar(uint8_t c) {
    if (comms::Port* port = openPort()) comms::deviceLayer.queueChar(port, c);
}

void sendString(const char* text) {
    if (comms::Port* port = openPort()) comms::portPutString(port, text);
}

int16_t readLineByte(int16_t ticks) {
    comms::SerialLine* line = appState.port;
    // Both the line and its port must exist; either being null counts as no open line.
    if (line == nullptr || line->port == nullptr) return -1;
    return comms::lineGetCharWait(line, ticks);
}

void initialiseEmulator() {
    terminal::TerminalHooks hooks;
    hooks.window = appState.terminalWindow;
    hooks.ownAttribute = terminalAttribute;
    hooks.captureFile = appState.captureFile;
    hooks.reply = sendString;
    hooks.readLineByte = readLineByte;
    hooks.doorwayChanged = refreshStatusLine;
    terminal::initialiseTerminal(hooks);
}

void refreshStatusLine() {
    // A dialog's hints stay while it holds the line; its restore refreshes.
    if (ui::statusLineHeld()) {
        // The rebuild is deferred rather than dropped, so a change made while a dialog holds the
        // line still shows once it is released.
        ui::refreshWhenReleased(refreshStatusLine);
        return;
    }
    char portText[24];
    std::snprintf(portText, sizeof portText, "COM1:%lu", static_cast<unsigned long>(appState.currentSpeed));
    // Overwrites the '1' of "COM1" with the port's digit: portIndex 2 with a speed of 9600 gives
    // "COM3:9600".
    portText[3] = static_cast<char>('1' + appState.portIndex);
    const ui::KeyHint portHint(portText, 0);

    std::unique_ptr<ui::HintLine> line;
    if (appState.commandMenuOpen) {
        const ui::KeyHint escExit("ESC-Exit", 7);
        // Without standard hints the local "ESC-Exit" hint stands in for their exit hint.
        const ui::StandardHints* standard = ui::standardHints();
        line = std::make_unique<ui::HintLine>(
            std::initializer_list<const ui::KeyHint*>{&portHint, standard ? &standard->exit : &escExit});
    } else {
        const ui::KeyHint keyHint(terminal::emulator.doorwayMode ? "Alt-=-Toggle Doorway Mode" : "Alt-M-Tallyterm Menu", 31);
        const ui::KeyHint captureHint("capturing text to file CAPTURE.TXT", 0);
        if (appState.captureFile != nullptr)
            line = std::make_unique<ui::HintLine>(
                std::initializer_list<const ui::KeyHint*>{&portHint, &captureHint, &keyHint});
        else
            line = std::make_unique<ui::HintLine>(std::initializer_list<const ui::KeyHint*>{&portHint, &keyHint});
    }
    ui::showHintLine(line.get());
    // The new line is kept alive after it is shown, and the previous one is freed only once it has
    // been replaced.
    statusHints = std::move(line);
}

void resetAppState() {
    statusHints.reset();
    appState = AppState{};
}

}  // namespace app
