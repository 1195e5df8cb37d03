// The back-scroll view: the rows that scrolled off a window, followed by
// its current rows, paged through in the window itself.
#include "ui/cells.h"
#include "ui/heap.h"
#include "ui/keyboard.h"
#include "ui/popup.h"
#include "ui/scrolling.h"
#include "ui/status.h"

namespace ui {

namespace {

// The one attribute every viewed row is drawn with, and the one the window is cleared to while the
// view is open.
constexpr uint8_t VIEW_ATTRIBUTE = 0x07;

// Draws the window's height of rows starting at entry first of lines; each entry points to width
// bytes of characters, so first + height must not pass the entry count.
void showLines(Window* window, Vector& lines, uint32_t first) {
    for (int row = 0; row < window->height; ++row) {
        auto* line = static_cast<const uint8_t**>(vectorElement(lines, first + row));
        cells::writeRun(window->screen, window->x, window->y + row, *line, window->width, VIEW_ATTRIBUTE);
    }
}

}  // namespace

void backScrollView(Window* window) {
    ScrollBackBuffer* buffer = window->scrollBack;
    if (!buffer) return;
    Screen* screen = window->screen;
    SavedCursor cursor = saveCursor(window);
    SavedStatusLine status = saveStatusLine();
    KeyHint exitHint("ESC-Exit", 7);
    KeyHint scrollHint("use arrow keys to scroll text", 0);
    HintLine hints{&exitHint, &scrollHint};
    showHintLine(&hints);
    setCursorVisible(window, false, false);

    int width = window->width, height = window->height;
    Vector lines(sizeof(const uint8_t*));
    uint16_t stored = storedLineCount(buffer);
    for (uint16_t i = 0; i < stored; ++i) {
        const uint8_t* line = storedLine(buffer, i);
        vectorPush(lines, &line);
    }
    // The current rows are copied as characters only, taking every second byte of the cells, and a
    // row without cells comes out blank; if this allocation fails no current rows are added and
    // the key loop is skipped.
    auto* current = static_cast<uint8_t*>(heapAllocate(static_cast<size_t>(width) * height));
    for (int row = 0; current && row < height; ++row) {
        const uint8_t* cellsOfRow = cells::at(screen, window->x, window->y + row);
        uint8_t* line = current + static_cast<size_t>(row) * width;
        for (int i = 0; i < width; ++i) line[i] = cellsOfRow ? cellsOfRow[2 * i] : ' ';
        vectorPush(lines, &line);
    }

    ScreenSave beneath = saveScreenArea(screen, window->rect());
    // The buffer is detached while the view draws into the window, then attached again before
    // returning, as is the attribute saved below.
    window->scrollBack = nullptr;
    uint16_t attribute = window->attribute;
    clearWindow(window, VIEW_ATTRIBUTE);

    if (current) {
        // The first row of the last full page: with 50 stored rows and a height of 25 there are 75
        // lines, so last is 50 and the view opens on the current screen.
        const int32_t last = static_cast<int32_t>(vectorCount(lines)) - height;
        const BitSet keys{KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END, KEY_ESC};
        int32_t first = last;
        for (;;) {
            showLines(window, lines, static_cast<uint32_t>(first));
            KeyCode key = waitForKeyIn(keys);
            if (key == KEY_ESC) break;
            switch (key) {
            case KEY_HOME: first = 0; break;
            case KEY_UP: first -= 1; break;
            // A page moves height - 1 rows, so one row of the old page stays in view; the clamps
            // below keep first between 0 and last.
            case KEY_PGUP: first += 1 - height; break;
            case KEY_END: first = last; break;
            case KEY_DOWN: first += 1; break;
            case KEY_PGDN: first += height - 1; break;
            }
            if (first < 0) first = 0;
            if (first > last) first = last;
        }
    }

    window->attribute = attribute;
    window->scrollBack = buffer;
    heapFree(current);
    restoreScreenArea(beneath);
    restoreStatusLine(status);
    restoreCursor(window, cursor);
}

}  // namespace ui
