// The application's state, shared by every part of the program, and the
// small operations through which the program sends to the line and shows
// where it stands on the status line.
#pragma once
#include <cstdint>

#include "comms/serial_line.h"
#include "ui/containers.h"
#include "ui/files.h"
#include "ui/screen.h"

namespace app {

// Longest dialing prefix or suffix (the buffers hold one more byte, the NUL).
constexpr int DIAL_TEXT_LENGTH = 43;

struct AppState {
    ui::Screen* screen = nullptr;
    ui::Window* terminalWindow = nullptr;  // rows 1-24, with its scroll-back buffer
    comms::SerialLine* port = nullptr;     // the open line; null while none is open
    int16_t portIndex = -1;                // 0..3 for COM1..COM4; -1 while none is known
    uint32_t currentSpeed = 0;             // bps
    uint32_t configuredSpeed = 0;          // bps to return to when a call ends
    char dialPrefix[DIAL_TEXT_LENGTH + 1] = {};
    char dialSuffix[DIAL_TEXT_LENGTH + 1] = {};
    ui::Vector* directory = nullptr;       // entry texts, then the add line and a null
    int16_t directorySelection = 0;        // the entry chosen last
    ui::LineFile* captureFile = nullptr;   // open while text capture is on
    bool flowCheckPending = false;         // RTS/CTS flow control failed to switch on; keep testing
    bool monochrome = false;               // monochrome attributes are in use
    bool commandMenuOpen = false;          // raised while the command menu is showing
    ui::BitSet commandKeys;                // every Alt+letter key
    char* settingsPath = nullptr;          // TLYT.TXT in the start directory
    char* documentationPath = nullptr;     // TLYT.DOC in the start directory
    int16_t fallbackPortIndex = -1;        // first port a modem search could open
    bool monochromeSwitch = false;         // switch M
    bool dialFirstEntry = false;           // switch 1
    bool openDirectoryAtStart = false;     // switch D
    bool exitWhenCallEnds = false;         // switch X
};

extern AppState appState;

// The terminal's own attribute: yellow on black, or normal on monochrome.
uint16_t terminalAttribute();

// Queues one byte, or a text, for sending on the open line.
void sendChar(uint8_t c);
void sendString(const char* text);

// The next byte from the open line within `ticks` BIOS ticks, or -1 (also
// when no line is open).
int16_t readLineByte(int16_t ticks);

// Starts the terminal emulator on the terminal window, wired to the program:
// replies to the host go to the line, what it shows is captured while
// capture is on, and a change of Doorway mode refreshes the status line.
void initialiseEmulator();

// Rebuilds the status line: port and speed, the capture note while capture
// is on, and the hint for the menu or for leaving Doorway mode.
void refreshStatusLine();

// Back to the state at program start (tests); nothing is closed or freed
// but the status line's hints.
void resetAppState();

}  // namespace app
