// The hardware cursor (the Screen keeps its own copy and writes every change
// through to the BIOS) and the activity spinner.
#include "pc/video.h"
#include "ui/cells.h"
#include "ui/screen.h"

namespace ui {

bool cursorShapeEnabled = true;

namespace {
int spinnerIndex = 0;
const char* const SPINNER[4] = {"/", "-", "\\", "|"};
}  // namespace

void cursorPosition(Window* window, int& column, int& row) {
    column = cursorColumn(window);
    row = cursorRow(window);
}

int cursorColumn(Window* window) { return window->screen->cursorColumn - window->x + 1; }

int cursorRow(Window* window) { return window->screen->cursorRow - window->y + 1; }

void setCursor(Window* window, int column, int row) {
    Screen* screen = window->screen;
    screen->cursorColumn = static_cast<int16_t>(window->x + column - 1);
    screen->cursorRow = static_cast<int16_t>(window->y + row - 1);
    pc::video::setCursorPosition(static_cast<uint8_t>(screen->cursorRow - 1),
                                 static_cast<uint8_t>(screen->cursorColumn - 1));
}

void setCursorColumn(Window* window, int column) { setCursor(window, column, cursorRow(window)); }

void moveCursorX(Window* window, int delta) { setCursor(window, cursorColumn(window) + delta, cursorRow(window)); }

void moveCursorY(Window* window, int delta) { setCursor(window, cursorColumn(window), cursorRow(window) + delta); }

void setCursorVisible(Window* window, bool visible, bool underline) {
    if (!cursorShapeEnabled) return;
    if (visible) pc::video::setCursorType(underline ? 12 : 2, 13);
    else pc::video::setCursorType(0x20, 13);
    window->screen->cursorVisible = visible;
}

bool cursorVisible(Window* window) { return window->screen->cursorVisible; }

SavedCursor saveCursor(Window* window) {
    Screen* screen = window->screen;
    return SavedCursor{screen->cursorColumn, screen->cursorRow, screen->cursorVisible};
}

void restoreCursor(Window* window, const SavedCursor& saved) {
    setCursor(window->screen, saved.column, saved.row);
    setCursorVisible(window, saved.visible, true);
}

void spinActivity(Window* window, const char* text) {
    if (!text) {
        spinnerIndex = (spinnerIndex + 1) % 4;
        text = SPINNER[spinnerIndex];
    }
    writeText(window, text, window->indicatorColumn, window->indicatorRow, 0);
}

namespace cells {
void resetSpinner() { spinnerIndex = 0; }
}  // namespace cells

}  // namespace ui
