// Moving and showing the hardware cursor, and the activity spinner.
#include "pc/video.h"
#include "ui/screen.h"

namespace ui {

// When false, setCursorVisible changes neither the shape nor the screen's visibility flag.
bool cursorShapeEnabled = true;  // the program's option, for every window

namespace {
const char* const SPINNER[4] = {"/", "-", "\\", "|"};
}  // namespace

void setCursorVisible(Window* window, bool visible, bool underline) {
    if (!cursorShapeEnabled) return;
    if (visible) pc::video::setCursorType(underline ? 12 : 2, 13);
    else pc::video::setCursorType(0x20, 13);
    // The flag is kept per screen, so all windows on that screen share it, and saveCursor reads it
    // back.
    window->screen->cursorVisible = visible;
}

bool cursorVisible(Window* window) { return window->screen->cursorVisible; }

SavedCursor saveCursor(Window* window) {
    Screen* screen = window->screen;
    return SavedCursor{screen->cursorColumn, screen->cursorRow, screen->cursorVisible};
}

void restoreCursor(Window* window, const SavedCursor& saved) {
    setCursor(window->screen, saved.column, saved.row);
    // SavedCursor holds no shape, so a visible cursor always comes back as the underline shape.
    setCursorVisible(window, saved.visible, true);
}

void spinActivity(Window* window, const char* text) {
    if (!text) {
        uint8_t& index = window->screen->spinnerIndex;
        // The index lives on the screen, so every window's spinner shares one rotation and wraps
        // after four glyphs.
        index = static_cast<uint8_t>((index + 1) % 4);
        text = SPINNER[index];
    }
    // Attribute 0 makes writeText use the window's own attribute.
    writeText(window, text, window->indicatorColumn, window->indicatorRow, 0);
}

}  // namespace ui
