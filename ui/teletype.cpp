// Teletype output at the cursor, as the terminal and the application's
// messages write: control characters move the cursor, the rest is shown.
#include <cstring>

#include "pc/clock.h"
#include "ui/cells.h"
#include "ui/screen.h"
#include "ui/scrolling.h"
#include "ui/status.h"

namespace ui {

namespace {

// Shared by all windows.
bool literalNext = false;
bool wrapPending = false;
bool swallowCR = false;
bool swallowLF = false;
// When the last bell started to sound, by the machine's clock.
bool bellRang = false;
uint64_t lastBellMicros = 0;

constexpr int WRAP_COLUMN = 80;
// A bell within this time of the last one's start merges with it: a run of
// bells rings once a quarter second at most and cannot hold up the program.
constexpr uint64_t BELL_MERGE_MICROS = 250000;

// Out of line: the way to a printable character stays free of its frame.
[[gnu::noinline, gnu::cold]] void bell() {
    const uint64_t now = pc::clock().microsSinceMidnight();
    // Past midnight the clock starts again from 0.
    if (bellRang && now >= lastBellMicros && now - lastBellMicros < BELL_MERGE_MICROS) return;
    bellRang = true;
    lastBellMicros = now;
    beep(1);
}

// One CR and one LF directly after an automatic wrap are dropped; returns
// true when this character is one of them.
bool swallowedAfterWrap(uint8_t c) {
    bool dropped = false;
    if (c == '\r') {
        if (swallowCR) {
            swallowCR = false;
            dropped = true;
        } else {
            swallowLF = false;
        }
    } else if (c == '\n') {
        if (swallowLF) {
            swallowLF = false;
            dropped = true;
        } else {
            swallowCR = false;
        }
    } else {
        swallowCR = swallowLF = false;
    }
    wrapPending = swallowCR || swallowLF;
    return dropped;
}

void display(Window* window, uint8_t c) {
    Screen* screen = window->screen;
    const int column = cursorColumn(window) + 1;
    const uint8_t attribute = static_cast<uint8_t>(window->attribute);
    uint8_t* cell = cells::at(screen, screen->cursorColumn, screen->cursorRow);
    // Everything is read before the cell is written, which may change any
    // byte as far as the compiler knows.
    if (column <= WRAP_COLUMN) setCursor(window, column, cursorRow(window));
    if (cell) {
        cell[0] = c;
        cell[1] = attribute;
    }
    cells::changed();
    if (column > WRAP_COLUMN && screen->autoWrap) {
        setCursorColumn(window, 1);
        lineFeed(window);
        wrapPending = swallowCR = swallowLF = true;
    }
}

// The cell of the cursor's row at a window column.
uint8_t* rowCells(Window* window, int column) {
    return cells::at(window->screen, window->x + column - 1, window->screen->cursorRow);
}

}  // namespace

void putChar(Window* window, uint8_t c) {
    if (wrapPending && swallowedAfterWrap(c)) return;
    if (literalNext) {
        literalNext = false;
        display(window, c);
        return;
    }
    if (c >= 14) {
        display(window, c);
        return;
    }
    switch (c) {
    case 0:
        literalNext = true;
        break;
    case 7:
        bell();
        break;
    case 8: {
        int column = cursorColumn(window);
        if (column > 1) {
            setCursorColumn(window, column - 1);
            Screen* screen = window->screen;
            cells::fillRun(screen, screen->cursorColumn, screen->cursorRow, ' ', 1,
                           static_cast<uint8_t>(window->attribute));
        }
        break;
    }
    case 9: {
        int column = cursorColumn(window);
        setCursorColumn(window, ((column - 1) / 8 + 1) * 8 + 1);
        break;
    }
    case 10:
    case 12:
        lineFeed(window);
        break;
    case 13:
        setCursorColumn(window, 1);
        break;
    default:
        display(window, c);
        break;
    }
}

void lineFeed(Window* window) {
    if (cursorRow(window) >= window->height) scrollWindowUp(window, 1);
    else moveCursorY(window, 1);
}

void insertBlank(Window* window) {
    int column = cursorColumn(window);
    if (column < 1 || column >= window->width) return;
    uint8_t* from = rowCells(window, column);
    uint8_t* last = rowCells(window, window->width);
    if (!from || !last) return;
    std::memmove(from + 2, from, last - from);
    from[0] = ' ';
    from[1] = static_cast<uint8_t>(window->attribute);
    cells::changed();
}

void deleteChar(Window* window) {
    int column = cursorColumn(window);
    if (column < 1 || column > window->width) return;
    uint8_t* from = rowCells(window, column);
    uint8_t* last = rowCells(window, window->width);
    if (!from || !last) return;
    std::memmove(from, from + 2, last - from);
    last[0] = ' ';
    if (window->width > 1) last[1] = last[-1];
    cells::changed();
}

void resetTeletype() {
    literalNext = wrapPending = swallowCR = swallowLF = false;
    bellRang = false;
}

}  // namespace ui
