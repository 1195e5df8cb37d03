/*
 * Keeps the program's one Screen and handles placing, destroying and colouring windows under it.
 * initScreen creates the Screen only once. It keeps a copy of the display and cursor found at
 * start for restoreDosScreen, clears the display and loads a colour or monochrome scheme. Later
 * calls return the same record until resetScreenModule destroys it. placeWindow turns a
 * parent-relative position, which may be POS_CENTRE or POS_NEAR_CURSOR, into an absolute rectangle
 * that clampToScreen keeps on the display. openWindow links each window into its parent's
 * children, and destroyWindow unlinks it. colourScheme walks up the parents to the nearest scheme
 * a window owns.
 */
#include "ui/screen.h"

#include <cstring>
#include <new>

#include "pc/video.h"
#include "ui/cells.h"
#include "ui/heap.h"
#include "ui/scrolling.h"

namespace ui {

namespace {

// The one Screen of the program; everything kept with it is in the record.
Screen* screenRecord = nullptr;

constexpr ColourScheme COLOUR_SCHEME = {0, 0x4F, 0x30, 0x3F, 0x3F, 0x1B, 0x30, 0, 0x30, 0x70};
constexpr ColourScheme MONOCHROME_SCHEME = {0, 0x70, 0x70, 0x70, 0x70, 0x01, 0x07, 0, 0x70, 0x7F};

void loadScheme(Screen* screen, const ColourScheme& scheme) {
    // Every field is replaced except normal, which initScreen has already set from the screen
    // attribute. screen->scheme points at the screen's own copy, so a later load reaches every
    // window that has no scheme of its own.
    uint16_t normal = screen->ownScheme.normal;
    screen->ownScheme = scheme;
    screen->ownScheme.normal = normal;
    screen->scheme = &screen->ownScheme;
}

// The window the cursor is measured from for near-cursor placement.
Window* grandparent(Window* parent) { return parent->parent ? parent->parent : parent->screen; }

int nearCursorColumn(Window* parent, int width) {
    Screen* screen = parent->screen;
    // The cursor column is taken relative to the grandparent, 1-based, and the window starts a
    // quarter of its width to the left. For example, cursor column 40 with a grandparent at x 1
    // and width 20 gives x 35.
    int c = screen->cursorColumn - grandparent(parent)->x + 1;
    int x = c - width / 4;
    if (x < 1) x = 2;
    if (x + width >= screen->width) x = screen->width - width;
    return x;
}

int nearCursorRow(Window* parent, int height) {
    Screen* screen = parent->screen;
    int r = screen->cursorRow - grandparent(parent)->y + 1;
    int y;
    // In the upper half the window goes two rows below the cursor, otherwise above it. For
    // example, screen height 25, cursor row 20 and height 6 give y = 20 - 6 - 2 = 12.
    if (r < screen->height / 2) {
        y = r + 2;
        if (y + height > screen->height) y = screen->height - height;
    } else {
        y = r - height - 2;
        if (y < 3) y = 3;
    }
    return y;
}

// Keeps a span of `size` cells starting at `start` inside the screen's span.
int clampStart(int start, int size, int screenStart, int screenSize) {
    // First the start is pulled up to the screen's edge, then back by any overhang. For example,
    // start 75, size 10 and screen 1..80 give excess 4, so the span starts at 71 and ends at 80.
    if (start < screenStart) start = screenStart;
    int excess = start + size - (screenStart + screenSize);
    if (excess > 0) start -= excess;
    return start;
}

void removeChild(Window* parent, Window* child) {
    ChildList& list = parent->children;
    for (uint32_t i = 0; i < list.count; ++i) {
        // listRemove takes no index, so it removes the item that this listSeek has just reached.
        if (listSeek(list, i) == child) {
            listRemove(list);
            return;
        }
    }
}

}  // namespace

Screen* initScreen(uint16_t videoMode, uint16_t attribute) {
    // A repeated call returns the existing record and ignores its arguments.
    if (screenRecord) return screenRecord;
    auto* screen = new (std::nothrow) Screen;
    if (!screen) return nullptr;
    // The Screen is its own screen and parent. colourScheme's loop stops on that self-parent, and
    // destroyWindow recognises the Screen by it.
    screen->screen = screen;
    screen->parent = screen;
    screenRecord = screen;
    screen->attribute = attribute;
    screen->videoMemory = pc::video::memory();
    setCursorVisible(screen, false, false);
    screen->x = 1;
    screen->y = 1;
    screen->width = SCREEN_COLUMNS;
    screen->height = SCREEN_ROWS;

    if (videoMode == DEFAULT_VIDEO_MODE) videoMode = pc::video::getMode();
    // Mode 7 sets flag bit 2, which selects the monochrome scheme below. Any other mode is forced
    // to 3. A zero attribute gets the mode's default.
    if (videoMode == 7) {
        screen->videoMode = 7;
        screen->displayFlags = 3;
        if (!screen->attribute) screen->attribute = 7;
    } else {
        screen->videoMode = 3;
        screen->displayFlags = 1;
        if (!screen->attribute) screen->attribute = 14;
    }

    // Keeps the display contents and cursor found at start for restoreDosScreen. If the allocation
    // fails, the flag is cleared so that restore does nothing.
    screen->dosImage = static_cast<uint8_t*>(heapAllocate(pc::video::BYTES));
    if (screen->dosImage) {
        std::memcpy(screen->dosImage, screen->videoMemory, pc::video::BYTES);
        pc::video::getCursorPosition(screen->dosRow, screen->dosColumn);
    } else {
        screen->dosScreenSaved = false;
    }

    // Blanks the whole display in the screen attribute.
    cells::fillRun(screen, 1, 1, ' ', SCREEN_COLUMNS * SCREEN_ROWS, static_cast<uint8_t>(screen->attribute));
    setCursor(screen, 1, 1);

    // normal is set before loadScheme because loadScheme keeps it.
    screen->ownScheme.normal = screen->attribute;
    loadScheme(screen, screen->displayFlags & 2 ? MONOCHROME_SCHEME : COLOUR_SCHEME);
    return screen;
}

Screen::~Screen() { heapFree(dosImage); }

Screen* theScreen() { return screenRecord; }

void useMonochromeScheme(Screen* screen) { loadScheme(screen, MONOCHROME_SCHEME); }

void restoreDosScreen(Screen* screen) {
    if (!screen || !screen->dosScreenSaved) return;
    // The flag is cleared first so the display is restored only once. The stored cursor position
    // is 0-based, while the screen's own cursor fields are 1-based, hence the +1.
    screen->dosScreenSaved = false;
    std::memcpy(screen->videoMemory, screen->dosImage, pc::video::BYTES);
    cells::changed();
    screen->cursorColumn = static_cast<int16_t>(screen->dosColumn + 1);
    screen->cursorRow = static_cast<int16_t>(screen->dosRow + 1);
    pc::video::setCursorPosition(screen->dosRow, screen->dosColumn);
    setCursorVisible(screen, true, true);
}

void resetScreenModule() {
    // After the Screen record is destroyed, the module globals are reset so that a later
    // initScreen builds a new Screen.
    if (screenRecord) destroyWindow(screenRecord, true);
    screenRecord = nullptr;
    cursorShapeEnabled = true;
    resetTeletype();
}

Rect placeWindow(Window* parent, int x, int y, int width, int height) {
    Screen* screen = parent->screen;
    // Near-cursor positions are worked out before the size is capped. Centring is done after it: a
    // parent width of 80 and a width of 20 give x = 31.
    if (x == POS_NEAR_CURSOR) x = nearCursorColumn(parent, width);
    if (y == POS_NEAR_CURSOR) y = nearCursorRow(parent, height);
    if (width > screen->width) width = screen->width;
    if (height > screen->height) height = screen->height;
    if (x == POS_CENTRE) x = (parent->width - width) / 2 + 1;
    if (y == POS_CENTRE) y = (parent->height - height) / 2 + 1;
    // Turns the parent-relative 1-based position into absolute coordinates before keeping it on
    // the screen.
    return clampToScreen(screen, Rect(parent->x + x - 1, parent->y + y - 1, width, height));
}

Rect clampToScreen(Screen* screen, const Rect& rect) {
    // The size is capped at the screen's size first, so clampStart can always fit the span on the
    // screen.
    int width = rect.width < screen->width ? rect.width : screen->width;
    int height = rect.height < screen->height ? rect.height : screen->height;
    return Rect(clampStart(rect.x, width, screen->x, screen->width),
                clampStart(rect.y, height, screen->y, screen->height), width, height);
}

Window* openWindow(Window* parent, int x, int y, int width, int height, uint16_t attribute) {
    auto* window = new (std::nothrow) Window;
    if (!window) return nullptr;
    window->screen = parent->screen;
    window->parent = parent;
    Rect r = placeWindow(parent, x, y, width, height);
    window->x = r.x;
    window->y = r.y;
    window->width = r.width;
    window->height = r.height;
    // A nonzero attribute clears the window in that attribute. Zero inherits the parent's
    // attribute and leaves the cells as they are.
    if (attribute) {
        window->attribute = attribute;
        clearWindow(window, attribute);
    } else {
        window->attribute = parent->attribute;
    }
    listAppend(parent->children, window);
    return window;
}

void destroyWindow(Window* window, bool freeRecord) {
    if (!window) return;
    destroyScrollBackBuffer(window->scrollBack);
    window->scrollBack = nullptr;
    // The Screen skips this branch: its scheme points at its own member, and it has no other
    // parent to unlink from.
    if (window != window->screen) {
        delete window->scheme;
        window->scheme = nullptr;
        if (window->parent) removeChild(window->parent, window);
        // Children are left with a null parent so they no longer point at this window.
        for (uint32_t i = 0; i < window->children.count; ++i)
            static_cast<Window*>(listSeek(window->children, i))->parent = nullptr;
    }
    window->children.clear();
    if (freeRecord) {
        // The record is forgotten so that theScreen and initScreen do not return the deleted
        // Screen.
        if (window == screenRecord) screenRecord = nullptr;
        delete window;
    }
}

ColourScheme* colourScheme(Window* window) {
    // The nearest scheme up the parent chain wins. The loop stops at the Screen, which is its own
    // parent.
    for (Window* w = window; w; w = w->parent) {
        if (w->scheme) return w->scheme;
        if (w->parent == w) break;
    }
    return window->screen ? window->screen->scheme : nullptr;
}

void ownColourScheme(Window* window) {
    if (window->scheme) return;
    ColourScheme* inherited = colourScheme(window);
    // The window starts from a copy of the inherited scheme, or a default one when none is found.
    // If the allocation fails, scheme stays null and the window keeps inheriting.
    window->scheme = new (std::nothrow) ColourScheme(inherited ? *inherited : ColourScheme{});
}

uint16_t reverseAttribute(uint16_t attribute) {
    // Swaps the low and high nibbles: 0x1E becomes 0xE1. Bit 7 moves down to bit 3.
    return static_cast<uint16_t>(((attribute & 0x0F) << 4) | ((attribute >> 4) & 0x0F));
}

uint16_t steadyAttribute(Window* window, uint16_t attribute) {
    // When steadyAttributes is set, bit 7 is cleared: 0x9F becomes 0x1F.
    return window->screen->steadyAttributes ? static_cast<uint16_t>(attribute & ~0x80) : attribute;
}

}  // namespace ui
