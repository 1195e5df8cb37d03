/*
 * Saves and restores rectangles of display cells and builds framed pop-up windows on top of them.
 * A ScreenSave owns one heap block of cells. A move hands that block over and marks the source
 * released, and the released flag lets restore, discard and the destructor free the block at most
 * once. createFramedWindow lays out the frame and client area and links the window into its
 * parent's children. showFramedWindow saves the cells under the frame before drawing it, and
 * closeFramedWindow puts them back. The calls therefore go create, show, close, then
 * destroyWindow.
 */
#include "ui/popup.h"

#include <cstring>
#include <new>

#include "ui/cells.h"
#include "ui/heap.h"
#include "ui/shell.h"
#include "ui/strings.h"

namespace ui {

namespace {

// Copies the rectangle's cells between the display and a buffer of
// width x height cells, leaving out any part off the display.
void copyRect(Screen* screen, const Rect& rect, uint8_t* buffer, bool toDisplay) {
    // Clips the columns to 1..SCREEN_COLUMNS. For x = -2 and width 6, left is 1 and right is 3,
    // and the buffer offset skips left - rect.x = 3 cells. The buffer keeps its full-width layout
    // either way.
    int left = rect.x < 1 ? 1 : rect.x;
    int right = rect.x + rect.width - 1;
    if (right > SCREEN_COLUMNS) right = SCREEN_COLUMNS;
    if (left > right) return;
    for (int row = rect.y; row < rect.y + rect.height; ++row) {
        // Rows off the display are skipped; their part of the buffer is left untouched.
        if (row < 1 || row > SCREEN_ROWS) continue;
        uint8_t* display = cells::at(screen, left, row);
        uint8_t* saved = buffer + 2 * ((row - rect.y) * rect.width + (left - rect.x));
        size_t bytes = 2 * static_cast<size_t>(right - left + 1);
        if (toDisplay) std::memcpy(display, saved, bytes);
        else std::memcpy(saved, display, bytes);
    }
    // cells::changed is signalled only when the display was written.
    if (toDisplay) cells::changed();
}

}  // namespace

// ------------------------------------------------------------- ScreenSave

ScreenSave::ScreenSave(ScreenSave&& other) noexcept { *this = static_cast<ScreenSave&&>(other); }

ScreenSave& ScreenSave::operator=(ScreenSave&& other) noexcept {
    if (this != &other) {
        // Any block this save still owns is freed first; otherwise taking over the other's block
        // would leak it.
        discardScreenArea(*this);
        screen = other.screen;
        released = other.released;
        cells = other.cells;
        rect = other.rect;
        // The source becomes released with no cells, so its destructor frees nothing.
        other.released = true;
        other.cells = nullptr;
    }
    return *this;
}

ScreenSave::~ScreenSave() { discardScreenArea(*this); }

ScreenSave saveScreenArea(Screen* screen, const Rect& rect) {
    ScreenSave save;
    size_t count = rect.width > 0 && rect.height > 0 ? static_cast<size_t>(rect.width) * rect.height : 0;
    save.cells = static_cast<uint8_t*>(heapAllocate(2 * count));
    if (!save.cells) fatalError("out of screen memory");
    save.screen = screen;
    save.rect = rect;
    save.released = false;
    // Nothing is copied for an empty or negative rectangle.
    if (count) copyRect(screen, rect, save.cells, false);
    return save;
}

void restoreScreenArea(ScreenSave& save) {
    if (save.released) return;
    // The cells are released afterwards in every case, so a second restore does nothing.
    if (save.rect.width > 0 && save.rect.height > 0) copyRect(save.screen, save.rect, save.cells, true);
    discardScreenArea(save);
}

void discardScreenArea(ScreenSave& save) {
    if (save.released) return;
    heapFree(save.cells);
    save.cells = nullptr;
    save.released = true;
}

// ----------------------------------------------------------- FramedWindow

FramedWindow::~FramedWindow() { heapFree(title); }

FramedWindow* createFramedWindow(Window* parent, int x, int y, int width, int height, uint16_t attribute,
                                 const char* title) {
    auto* window = new (std::nothrow) FramedWindow;
    if (!window) return nullptr;
    Screen* screen = parent->screen;
    window->screen = screen;
    window->parent = parent;
    if (title && *title) {
        window->title = duplicateText(title);
        // A title widens the client area to the title length plus 2 and adds two rows: the title
        // row and the separator below it.
        int needed = static_cast<int>(std::strlen(title)) + 2;
        if (width < needed) width = needed;
        height += 2;
    }
    // Leaves two rows for the frame's top and bottom lines.
    if (height >= screen->height) height = screen->height - 2;
    Rect placed = placeWindow(parent, x, y, width, height);
    // The frame is the placed rectangle grown by one cell, kept on the screen. With a title, the
    // client area then starts below the title row and separator.
    window->outer = clampToScreen(screen, placed.grow(1));
    Rect inside = window->outer.shrink(1);
    if (window->title) inside = inside.offset(0, 2, 0, -2);
    window->x = inside.x;
    window->y = inside.y;
    window->width = inside.width;
    window->height = inside.height;
    window->framed = true;
    window->attribute = attribute ? attribute : parent->attribute;
    listAppend(parent->children, window);
    return window;
}

FramedWindow* openFramedWindow(Window* parent, int x, int y, int width, int height, uint16_t attribute,
                               const char* title) {
    FramedWindow* window = createFramedWindow(parent, x, y, width, height, attribute, title);
    if (window) showFramedWindow(window);
    return window;
}

void showFramedWindow(FramedWindow* window) {
    if (window->shown) return;
    Screen* screen = window->screen;
    const Rect& outer = window->outer;
    // The save is taken before any drawing, so closing restores the cells as they were before the
    // window appeared. The shown check prevents a second save from replacing the first one.
    window->savedBeneath = saveScreenArea(screen, outer);
    drawBox(screen, outer, window->attribute);
    fillRect(screen, outer.shrink(1), ' ', window->attribute);
    if (window->title) {
        int inner = outer.width - 2;
        int length = static_cast<int>(std::strlen(window->title));
        // Centres the title within the frame. With an outer width of 22, inner is 20, and "Files"
        // (5 long) starts 1 + 7 cells from the left edge.
        writeText(screen, window->title, outer.x + 1 + (inner - length) / 2, outer.y + 1, window->attribute);
        int right = outer.x + outer.width - 1;
        drawLine(screen, outer.y + 2, outer.x, outer.y + 2, right, window->attribute);
        // The separator's two ends are drawn on the frame edges at the separator row.
        writeText(screen, "\xC3", outer.x, outer.y + 2, window->attribute);
        writeText(screen, "\xB4", right, outer.y + 2, window->attribute);
    }
    window->drawn = window->shown = true;
}

void closeFramedWindow(FramedWindow* window) {
    if (window->closed) return;
    // The covered cells are put back only if the window was actually shown.
    if (window->shown && window->drawn) {
        restoreScreenArea(window->savedBeneath);
        window->shown = window->drawn = false;
    }
    heapFree(window->title);
    // The title is nulled after freeing so the destructor's heapFree does not get the freed
    // pointer.
    window->title = nullptr;
    window->closed = true;
}

}  // namespace ui
