// Moving the rows of a window: scrolling, inserting and deleting rows.
#include <cstring>

#include "ui/cells.h"
#include "ui/scrolling.h"

namespace ui {

namespace {

// Copies `count` rows of `width` cells from absolute column x, rows from..
// to the rows to.., as row-by-row copies in an order that reads every row
// before it is overwritten would; rows off the display are left out. Rows of
// the full display width lie back to back and move as one block.
void copyRows(Screen* screen, int x, int from, int to, int count, int width) {
    if (count <= 0) return;
    const size_t rowBytes = 2 * static_cast<size_t>(width);
    uint8_t* source = cells::at(screen, x, from);
    uint8_t* target = cells::at(screen, x, to);
    if (width == SCREEN_COLUMNS && source && target && cells::at(screen, x, from + count - 1) &&
        cells::at(screen, x, to + count - 1)) {
        std::memmove(target, source, rowBytes * count);
        return;
    }
    const int step = from > to ? 1 : -1;
    const int first = step > 0 ? 0 : count - 1;
    for (int k = first; k >= 0 && k < count; k += step) {
        source = cells::at(screen, x, from + k);
        target = cells::at(screen, x, to + k);
        if (source && target) std::memmove(target, source, rowBytes);
    }
}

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
    if (width > 0) {
        const int from = n > 0 ? top + shift : top;
        const int to = n > 0 ? top : top + shift;
        copyRows(window->screen, window->x, window->y + from - 1, window->y + to - 1, rows - shift, width);
    }
    if (n > 0) clearArea(window, 1, bottom - shift + 1, window->width, shift, 0);
    else clearArea(window, 1, top, window->width, shift, 0);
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
