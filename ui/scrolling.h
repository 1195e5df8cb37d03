// Moving window contents (scrolling, inserting and deleting rows), the
// scroll-back buffer of rows that scrolled off a window with its back-scroll
// view, scroll bars, and the text viewer that pages through a file.
#pragma once
#include <cstdint>

#include "ui/containers.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace ui {

// ------------------------------------------------------------- scrolling

// Rows n+1.. move up n rows and the bottom n rows are blanked; the top row
// goes to the window's scroll-back buffer first.
void scrollWindowUp(Window* window, int n);
// Rows move down n rows and the top n rows are blanked.
void scrollWindowDown(Window* window, int n);
// Row r becomes blank, the rows below move down, the bottom row is lost.
void insertRow(Window* window, int row);
// Row r goes (not into any scroll-back buffer), the bottom row becomes blank.
void deleteRow(Window* window, int row);

// ------------------------------------------------------ scroll-back buffer

// A ring of fixed-width lines (characters only).
struct ScrollBackBuffer {
    uint8_t* data = nullptr;  // width x capacity bytes
    uint16_t width = 0;
    uint16_t capacity = 0;
    uint16_t newest = 0;
    uint16_t oldest = 0;
};

// Lines a buffer of `width` gets for a request of `lines` (0: as many as free
// memory allows) with `freeBytes` of memory free; 0 when not even 4 fit.
uint16_t scrollBackCapacity(uint16_t width, uint16_t lines, uint32_t freeBytes);
// Sized from the machine's free memory; too little memory is fatal.
ScrollBackBuffer* createScrollBackBuffer(uint16_t width, uint16_t lines);
void destroyScrollBackBuffer(ScrollBackBuffer* buffer);
// Stores the characters of `width` cells (character, attribute pairs).
void appendLine(const uint8_t* cells, ScrollBackBuffer* buffer);
uint16_t storedLineCount(const ScrollBackBuffer* buffer);
// The i-th oldest line (width characters, not terminated).
const uint8_t* storedLine(const ScrollBackBuffer* buffer, uint16_t i);

// The interactive view of the window's scroll-back buffer above its rows.
void backScrollView(Window* window);

// ------------------------------------------------------------ scroll bars

struct ScrollBar {
    Window* bar = nullptr;     // the column or row that shows the bar
    uint16_t position = 0;     // 0 .. steps - 1
    uint16_t trackLength = 0;  // bar length - 2, or 0 below 4 cells
    uint16_t steps = 0;        // at least 2
    bool vertical = true;
};

// Opens the bar window next to (vertical) or below (horizontal) the window.
ScrollBar* createScrollBar(Window* window, uint16_t steps, uint16_t position, bool vertical);
void destroyScrollBar(ScrollBar* bar);
void drawScrollBar(ScrollBar* bar);
void setScrollBarPosition(ScrollBar* bar, uint16_t position);
// The bar-relative cell of the thumb (row or column).
int scrollBarThumb(const ScrollBar* bar);

// ------------------------------------------------------------ text viewer

// Pages through a text file in the window until Esc or one of the exit keys;
// returns the key that ended it (Esc when the file is missing).
KeyCode viewTextFile(const char* path, const BitSet& exitKeys, Window* window);
KeyCode showTextFile(const char* path, Window* window);

}  // namespace ui
