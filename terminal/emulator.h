// The ANSI terminal emulator: turns the bytes received from the host into
// output on the terminal window. It keeps no screen of its own: the display
// is the screen, and the terminal window's scroll-back buffer keeps what
// scrolls off its top.
#pragma once
#include <cstdint>

#include "terminal/terminal_hooks.h"
#include "ui/containers.h"
#include "ui/screen.h"

namespace terminal {

constexpr int MAX_PARAMETER_TEXT = 39;  // bytes kept between ESC [ and the final byte
constexpr int MAX_PARAMETERS = 12;
constexpr int SAVED_SCREEN_BYTES = 3840;  // the top 24 rows of the display

enum ParserState : uint16_t { GROUND = 0, ESCAPE = 1, CONTROL_SEQUENCE = 2 };

struct TerminalEmulator {
    uint16_t state = GROUND;
    char parameterText[MAX_PARAMETER_TEXT + 1] = {};
    uint16_t parameterTextLength = 0;
    uint16_t finalByte = 0;
    int16_t parameters[MAX_PARAMETERS] = {};  // a private marker ('?' or '=') is a first value of -1
    uint16_t parameterCount = 0;
    ui::Window* regionWindow = nullptr;   // output, erasing, scrolling: the terminal window or a region in it
    ui::Window* addressWindow = nullptr;  // cursor addressing and reports: the terminal window, or the region in origin mode
    bool vt100Mode = false;
    bool shiftOut = false;  // G1 is the active set
    bool g0Uk = false;
    bool g0Graphics = false;
    bool g1Uk = false;
    bool g1Graphics = false;
    bool applicationCursorKeys = false;  // cursor keys send ESC O x
    bool doorwayMode = false;            // extended keys go to the line as NUL + scan code; NUL shows a glyph
    ui::BitSet tabStops;                 // by column; meaningful while tabStopsDefined
    bool tabStopsDefined = false;
    uint16_t eraseAttribute = 0;  // 7 in VT100 mode, else 0 (the region's own attribute)
    int16_t savedColumn = 0;      // relative to the terminal window
    int16_t savedRow = 0;
    uint8_t* savedScreen = nullptr;  // SAVED_SCREEN_BYTES, or null
};

extern TerminalEmulator emulator;

// Once the terminal window exists: output and addressing go to it, and the
// emulator works through the hooks from then on.
void initialiseTerminal(const TerminalHooks& hooks);
// Handles one byte received from the host (or of an application message).
void terminalFeed(uint8_t c);
// The full reset of ESC c.
void resetTerminal();
// Doorway mode on or off, as the host or the user asks; the hooks hear of it.
void setDoorwayMode(bool on);
// Text capture started (a file) or ended (null).
void setCaptureFile(ui::LineFile* file);

// Back to the state at program start (tests): any region window is closed
// and the saved screen freed. Call it while the screen still exists.
void restartTerminalModule();

}  // namespace terminal
