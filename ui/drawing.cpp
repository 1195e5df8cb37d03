// Text, attributes, rectangles, lines and frames written into windows.
#include <cstdlib>
#include <cstring>

#include "ui/cells.h"
#include "ui/scrolling.h"
#include "ui/screen.h"

namespace ui {

namespace {

uint8_t attributeFor(Window* window, uint16_t attribute) {
    // A zero attribute means the window's attribute; only the low byte is kept.
    return static_cast<uint8_t>(attribute ? attribute : window->attribute);
}

// Position codes for a run of n cells.
int resolveX(Window* window, int x, int n) {
    // Positions count from 1 inside the window. In a window 80 wide, a 10-cell run centres at (80
    // - 10) / 2 + 1 = 36 and right-aligns at 71, ending on column 80. Any other value is taken as
    // a column.
    switch (x) {
    case POS_LEFT: return 1;
    case POS_CENTRE: return (window->width - n) / 2 + 1;
    case POS_RIGHT: return window->width - n + 1;
    case POS_CURSOR: return cursorColumn(window);
    default: return x;
    }
}

int resolveY(Window* window, int y) {
    switch (y) {
    // A window 25 rows high centres on row 13.
    case POS_CENTRE: return window->height / 2 + 1;
    case POS_CURSOR: return cursorRow(window);
    case POS_BOTTOM: return window->height;
    case POS_TOP: return 1;
    default: return y;
    }
}

void putGlyph(Window* window, uint8_t glyph, int x, int y, uint8_t attribute) {
    // Window positions are 1-based, hence the - 1 when adding the window's origin.
    cells::fillRun(window->screen, window->x + x - 1, window->y + y - 1, glyph, 1, attribute);
}

}  // namespace

void writeText(Window* window, const char* text, int x, int y, uint16_t attribute) {
    int n = static_cast<int>(std::strlen(text));
    // The text length is resolved first so that centred and right-aligned text is placed by its
    // width.
    x = resolveX(window, x, n);
    y = resolveY(window, y);
    cells::writeRun(window->screen, window->x + x - 1, window->y + y - 1, reinterpret_cast<const uint8_t*>(text),
                    n, attributeFor(window, attribute));
}

void putCell(Window* window, uint8_t character, int column, int row, uint16_t attribute) {
    // Unlike the other writers, putCell adds column and row to the origin without the - 1, so they
    // count from 0. It also passes the attribute as given, without replacing 0.
    cells::fillRun(window->screen, window->x + column, window->y + row, character, 1,
                   static_cast<uint8_t>(attribute));
}

void setAttributes(Window* window, int count, int x, int y, uint16_t attribute) {
    // Only the attribute bytes of count cells change; the characters stay.
    x = resolveX(window, x, count);
    y = resolveY(window, y);
    cells::writeAttributes(window->screen, window->x + x - 1, window->y + y - 1, count,
                           attributeFor(window, attribute));
}

void fillRect(Window* window, const Rect& rect, uint8_t character, uint16_t attribute) {
    uint8_t a = attributeFor(window, attribute);
    // Each row of the window-relative, 1-based rectangle is written as one run.
    for (int row = rect.y; row < rect.y + rect.height; ++row)
        cells::fillRun(window->screen, window->x + rect.x - 1, window->y + row - 1, character, rect.width, a);
}

void clearRect(Window* window, int x, int y, int width, int height, uint16_t attribute) {
    fillRect(window, Rect(x, y, width, height), ' ', attribute);
}

void clearArea(Window* window, int x, int y, int width, int height, uint16_t attribute) {
    // Unlike clearRect, a nonzero attribute here becomes the window's default.
    if (attribute) window->attribute = attribute;
    fillRect(window, Rect(x, y, width, height), ' ', window->attribute);
}

void clearWindow(Window* window, uint16_t attribute) {
    // With a scroll-back, each row from the top is handed to appendLine before the clear, so the
    // contents are kept. Rows that lie off the display make at() return null and are skipped.
    if (window->scrollBack) {
        for (int row = 0; row < window->height; ++row) {
            const uint8_t* cells = cells::at(window->screen, window->x, window->y + row);
            if (cells) appendLine(cells, window->scrollBack);
        }
    }
    clearArea(window, 1, 1, window->width, window->height, attribute);
}

void drawLine(Window* window, int rowA, int columnB, int rowC, int columnD, uint16_t attribute) {
    uint8_t a = attributeFor(window, attribute);
    // Equal columns draw a vertical line top to bottom whatever the order given. Otherwise a
    // horizontal run is drawn on rowA of |columnD - columnB| + 1 cells, for example 5 cells for
    // columns 3 and 7, and rowC is ignored.
    if (columnB == columnD) {
        int top = rowA < rowC ? rowA : rowC;
        int bottom = rowA < rowC ? rowC : rowA;
        for (int row = top; row <= bottom; ++row) putGlyph(window, 0xB3, columnB, row, a);
    } else {
        int left = columnB < columnD ? columnB : columnD;
        cells::fillRun(window->screen, window->x + left - 1, window->y + rowA - 1, 0xC4,
                       std::abs(columnD - columnB) + 1, a);
    }
}

void drawBox(Window* window, const Rect& rect, uint16_t attribute) {
    uint8_t a = attributeFor(window, attribute);
    int left = rect.x, top = rect.y;
    int right = rect.x + rect.width - 1, bottom = rect.y + rect.height - 1;
    drawLine(window, top, left, top, right, a);
    drawLine(window, top, right, bottom, right, a);
    drawLine(window, top, left, bottom, left, a);
    drawLine(window, bottom, left, bottom, right, a);
    // The corners come after the edges so they overwrite the ends of the lines.
    putGlyph(window, 0xDA, left, top, a);
    putGlyph(window, 0xC0, left, bottom, a);
    putGlyph(window, 0xBF, right, top, a);
    putGlyph(window, 0xD9, right, bottom, a);
}

void drawBox(Window* window, int x, int y, int width, int height, uint16_t attribute) {
    drawBox(window, Rect(x, y, width, height), attribute);
}

}  // namespace ui
