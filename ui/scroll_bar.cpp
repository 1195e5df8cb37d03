// Scroll bars: end arrows, a track and a thumb that shows the position.
#include <new>

#include "ui/cells.h"
#include "ui/scrolling.h"
#include "ui/shell.h"

namespace ui {

namespace {

constexpr uint8_t TRACK = 0xB1;
constexpr uint8_t THUMB = 0x04;

// The height of a vertical bar's window, or the width of a horizontal one.
int barLength(const ScrollBar* bar) { return bar->vertical ? bar->bar->height : bar->bar->width; }

// Puts a glyph at the bar-relative cell (row of a vertical bar, column of a
// horizontal one).
void putAt(ScrollBar* bar, int cell, uint8_t glyph, uint8_t attribute) {
    Window* window = bar->bar;
    // A vertical bar draws only in the first column of its window.
    int column = bar->vertical ? window->x : window->x + cell - 1;
    int row = bar->vertical ? window->y + cell - 1 : window->y;
    cells::fillRun(window->screen, column, row, glyph, 1, attribute);
}

// Below 4 cells there is no track, and only the two arrows show.
void drawTrack(ScrollBar* bar) {
    if (bar->trackLength == 0) return;
    auto attribute = static_cast<uint8_t>(bar->bar->attribute);
    // Cells 2 to length - 1 lie between the arrows; the thumb is then drawn over one of them in
    // the reversed attribute.
    for (int cell = 2; cell < barLength(bar); ++cell) putAt(bar, cell, TRACK, attribute);
    putAt(bar, scrollBarThumb(bar), THUMB, static_cast<uint8_t>(reverseAttribute(attribute)));
}

}  // namespace

ScrollBar* createScrollBar(Window* window, uint16_t steps, uint16_t position, bool vertical) {
    // Two steps are needed because scrollBarThumb divides by steps - 1.
    if (steps < 2) fatalError("cannot create a scroll bar with less than two steps");
    if (vertical && window->height == 0) fatalError("cannot create scroll bar of height less than 2");
    if (!vertical && window->width < 2) fatalError("cannot create scroll bar of width less than 2");
    auto* bar = new (std::nothrow) ScrollBar;
    if (!bar) return nullptr;
    // A vertical bar is opened at column width + 2 of the parent window, leaving one column
    // between them; a horizontal bar goes on the row just below.
    bar->bar = vertical ? openWindow(window, window->width + 2, 1, 2, window->height, 0)
                        : openWindow(window, 1, window->height + 1, window->width, 1, 0);
    bar->vertical = vertical;
    bar->steps = steps;
    bar->position = position < steps ? position : static_cast<uint16_t>(steps - 1);
    int length = barLength(bar);
    // A height of 10 gives a track of 8 cells (2 to 9); a height of 3 gives 0.
    bar->trackLength = static_cast<uint16_t>(length >= 4 ? length - 2 : 0);
    return bar;
}

void destroyScrollBar(ScrollBar* bar) {
    if (!bar) return;
    destroyWindow(bar->bar, true);
    delete bar;
}

// The arrows go at cells 1 and barLength, and then the track.
void drawScrollBar(ScrollBar* bar) {
    auto attribute = static_cast<uint8_t>(bar->bar->attribute);
    putAt(bar, 1, bar->vertical ? 0x1E : 0x11, attribute);
    putAt(bar, barLength(bar), bar->vertical ? 0x1F : 0x10, attribute);
    drawTrack(bar);
}

void setScrollBarPosition(ScrollBar* bar, uint16_t position) {
    // An out-of-range position is ignored and nothing is redrawn.
    if (position >= bar->steps) return;
    bar->position = position;
    drawTrack(bar);
}

int scrollBarThumb(const ScrollBar* bar) {
    if (bar->trackLength == 0) return 0;
    // (track - 1) x position / (steps - 1), rounded half away from zero.
    uint32_t numerator = static_cast<uint32_t>(bar->trackLength - 1) * bar->position;
    uint32_t denominator = bar->steps - 1u;
    // The + 2 skips the arrow at cell 1. With track 8, steps 5 and position 2, the numerator is 14
    // and the denominator 4, so (28 + 4) / 8 = 4 and the thumb lands on cell 6. Position 0 gives
    // cell 2 and position 4 gives cell 9, the last track cell.
    return static_cast<int>((2 * numerator + denominator) / (2 * denominator)) + 2;
}

}  // namespace ui
