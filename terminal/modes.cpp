// Set and reset mode, and the scrolling region.
#include "app/app_state.h"
#include "terminal/sequences.h"

namespace terminal {

namespace {

constexpr int16_t DOORWAY = 255;

void setDoorwayMode(bool on) {
    app::appState.doorwayMode = on;
    app::refreshStatusLine();
}

}  // namespace

void setOrResetMode(bool set) {
    // Only private modes with exactly one value are ours.
    if (emulator.parameterCount != 2 || emulator.parameters[0] != -1) {
        displayControlSequence();
        return;
    }
    switch (emulator.parameters[1]) {
    case 1:
        emulator.applicationCursorKeys = set;
        emulator.vt100Mode = true;
        break;
    case 3:
    case 4:
    case 5:
        emulator.vt100Mode = true;
        break;
    case 6:
        emulator.addressWindow = set ? emulator.regionWindow : app::appState.terminalWindow;
        break;
    case 7:
        app::appState.terminalWindow->screen->autoWrap = set;
        break;
    case 8:
        if (!set) displayControlSequence();
        break;
    case DOORWAY:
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
    ui::Window* terminalWindow = app::appState.terminalWindow;
    emulator.addressWindow = terminalWindow;
    if (emulator.regionWindow != terminalWindow) {
        ui::destroyWindow(emulator.regionWindow, true);
        emulator.regionWindow = terminalWindow;
    }
    const int rows = terminalWindow->height;
    int top = 1, bottom = rows;
    if (emulator.parameterCount >= 1 && emulator.parameters[0] > 1) top = emulator.parameters[0];
    if (emulator.parameterCount >= 2) bottom = emulator.parameters[1] > rows ? rows : emulator.parameters[1];
    if (bottom > top && (top >= 2 || bottom <= rows - 1)) {
        if (ui::Window* region = ui::openWindow(terminalWindow, 1, top, terminalWindow->width, bottom - top + 1, 0))
            emulator.regionWindow = region;
    }
    ui::setCursor(emulator.regionWindow, 1, 1);
}

}  // namespace terminal
