// Sending to the line at typing pace, draining it into the terminal, and
// opening the configured port.
#include <cstring>

#include "app/operations.h"
#include "comms/port_ops.h"
#include "pc/clock.h"
#include "terminal/emulator.h"
#include "ui/status.h"

namespace app {

namespace {

// Modems take commands typed one byte at a time.
constexpr int TYPING_PAUSE_MS = 120;
// Ends every command line.
constexpr char CARRIAGE_RETURN = 13;

}  // namespace

// Null both when no line is open and before one has been set up.
comms::Port* openPort() { return appState.port != nullptr ? appState.port->port : nullptr; }

void sendCommand(const char* text) {
    // Sent at once, without the typing pauses.
    sendString(text);
    sendChar(CARRIAGE_RETURN);
}

void typeString(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        // The pause comes before each byte, the first one included.
        ui::delayMs(TYPING_PAUSE_MS);
        sendChar(static_cast<uint8_t>(*p));
    }
}

void typeCommand(const char* text) {
    typeString(text);
    // The CR also waits its turn.
    ui::delayMs(TYPING_PAUSE_MS);
    sendChar(CARRIAGE_RETURN);
}

void drainReceived() {
    if (openPort() == nullptr) return;
    // Reads until lineGetChar gives a negative value.
    for (int16_t c = comms::lineGetChar(appState.port); c >= 0; c = comms::lineGetChar(appState.port))
        terminal::terminalFeed(static_cast<uint8_t>(c));
}

// The pointer is cleared, so a second call does nothing.
void closeOpenLine() {
    if (appState.port == nullptr) return;
    comms::closeLine(appState.port);
    delete appState.port;
    appState.port = nullptr;
}

bool openConfiguredPort() {
    // The line in use is closed first, so a failed open leaves no line open.
    closeOpenLine();
    // Only indices 0 to 3 (COM1 to COM4) are opened; any other, such as -1, fails with the line
    // closed.
    if (appState.portIndex < 0 || appState.portIndex > 3) return false;
    comms::SerialLine* line = comms::openLine(static_cast<uint16_t>(appState.portIndex), appState.currentSpeed);
    if (line == nullptr) return false;
    // A line without a port is closed and freed rather than kept.
    if (line->port == nullptr) {
        comms::closeLine(line);
        delete line;
        return false;
    }
    appState.port = line;
    return true;
}

bool openPortTestFlow() {
    if (!openConfiguredPort()) return false;
    // A flowControl of 0 means RTS/CTS did not switch on.
    if (appState.port->flowControl == 0) warnFlowControl();
    return true;
}

void warnFlowControl() {
    // A writable array, because nameComPort rewrites its digit in place.
    char text[] = "COM1 hardware flow control problem!  Modem cable?  Power?";
    nameComPort(text, appState.portIndex);
    displayWarning(text);
    appState.flowCheckPending = true;
}

void nameComPort(char* text, int16_t portIndex) {
    // Example: portIndex 2 gives '3', so "COM3"; text without "COM" stays unchanged.
    if (char* com = std::strstr(text, "COM")) com[3] = static_cast<char>('1' + portIndex);
}

uint32_t readTicks() { return pc::biosTicks(); }

}  // namespace app
