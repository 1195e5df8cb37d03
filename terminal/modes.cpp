// Set and reset mode, and the scrolling region.
#include "terminal/sequences.h"

namespace terminal {

namespace {

// The private modes (ESC [ ? n h and l) the emulator knows.
constexpr int16_t CURSOR_KEYS_MODE = 1;   // application cursor keys
constexpr int16_t COLUMN_MODE = 3;        // 80 or 132 columns: only VT100 mode follows
constexpr int16_t SCROLLING_MODE = 4;     // smooth or jump scrolling: likewise
constexpr int16_t SCREEN_MODE = 5;        // reverse or normal screen: likewise
constexpr int16_t ORIGIN_MODE = 6;        // addressing relative to the scrolling region
constexpr int16_t AUTO_WRAP_MODE = 7;
constexpr int16_t AUTO_REPEAT_MODE = 8;   // only its reset is shown as received
constexpr int16_t DOORWAY_MODE = 255;

}  // namespace

void setOrResetMode(bool set) {
    // Only private modes with exactly one value are ours.
    if (emulator.parameterCount != 2 || emulator.parameters[0] != -1) {
        displayControlSequence();
        return;
    }
    switch (emulator.parameters[1]) {
    case CURSOR_KEYS_MODE:
        emulator.applicationCursorKeys = set;
        emulator.vt100Mode = true;
        break;
    case COLUMN_MODE:
    case SCROLLING_MODE:
    case SCREEN_MODE:
        emulator.vt100Mode = true;
        break;
    case ORIGIN_MODE:
        emulator.addressWindow = set ? emulator.regionWindow : terminalWindow();
        break;
    case AUTO_WRAP_MODE:
        terminalWindow()->screen->autoWrap = set;
        break;
    case AUTO_REPEAT_MODE:
        if (!set) displayControlSequence();
        break;
    case DOORWAY_MODE:
        setDoorwayMode(set);
        break;
    default:
        displayControlSequence();
        break;
    }
}

// ESC [ top ; bottom r: a window inside the terminal window for the rows of
// the region (it keeps no scroll-back), or the terminal window itself when
// the region is all of it.
void setScrollingRegion() {
    ui::Window* window = terminalWindow();
    emulator.addressWindow = window;
    if (emulator.regionWindow != window) {
        ui::destroyWindow(emulator.regionWindow, true);
        emulator.regionWindow = window;
    }
    const int rows = window->height;
    int top = 1, bottom = rows;
    if (emulator.parameterCount >= 1 && emulator.parameters[0] > 1) top = emulator.parameters[0];
    if (emulator.parameterCount >= 2) bottom = emulator.parameters[1] > rows ? rows : emulator.parameters[1];
    if (bottom > top && (top >= 2 || bottom <= rows - 1)) {
        if (ui::Window* region = ui::openWindow(window, 1, top, window->width, bottom - top + 1, 0))
            emulator.regionWindow = region;
    }
    ui::setCursor(emulator.regionWindow, 1, 1);
}

}  // namespace terminal
