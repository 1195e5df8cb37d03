// Moving the rows of a window: scrolling, inserting and deleting rows.
#include <cstring>

#include "ui/cells.h"
#include "ui/scrolling.h"

namespace ui {

namespace {

// Moves rows top..bottom of the window n rows up (n > 0) or down (n < 0);
// the rows left behind become blank in the window attribute. Rows are
// copied top-down going up and bottom-up going down.
void moveRows(Window* window, int top, int bottom, int n) {
    if (top < 1) top = 1;
    if (bottom > window->height) bottom = window->height;
    int rows = bottom - top + 1;
    if (rows <= 0 || n == 0) return;
    int shift = n > 0 ? n : -n;
    if (shift > rows) shift = rows;
    int width = window->width;
    if (window->x + width - 1 > SCREEN_COLUMNS) width = SCREEN_COLUMNS - window->x + 1;
    Screen* screen = window->screen;
    size_t bytes = width > 0 ? 2 * static_cast<size_t>(width) : 0;
    auto copyRow = [&](int from, int to) {
        uint8_t* source = cells::at(screen, window->x, window->y + from - 1);
        uint8_t* target = cells::at(screen, window->x, window->y + to - 1);
        if (source && target && bytes) std::memmove(target, source, bytes);
    };
    if (n > 0) {
        for (int row = top; row + shift <= bottom; ++row) copyRow(row + shift, row);
        clearArea(window, 1, bottom - shift + 1, window->width, shift, 0);
    } else {
        for (int row = bottom; row - shift >= top; --row) copyRow(row - shift, row);
        clearArea(window, 1, top, window->width, shift, 0);
    }
}

}  // namespace

void scrollWindowUp(Window* window, int n) {
    if (n <= 0) return;
    if (window->scrollBack) {
        const uint8_t* top = cells::at(window->screen, window->x, window->y);
        if (top) appendLine(top, window->scrollBack);
    }
    moveRows(window, 1, window->height, n);
}

void scrollWindowDown(Window* window, int n) {
    if (n > 0) moveRows(window, 1, window->height, -n);
}

void insertRow(Window* window, int row) {
    if (row >= 1) moveRows(window, row, window->height, -1);
}

void deleteRow(Window* window, int row) {
    if (row >= 1) moveRows(window, row, window->height, 1);
}

}  // namespace ui
