// Pop-up framed windows and screen saves. A FramedWindow is a Window inside
// a single-line frame, optionally titled, that saves the cells it covers when
// shown and puts them back when closed; pop-ups close in reverse order.
#pragma once
#include <cstdint>

#include "ui/screen.h"

namespace ui {

// The cells of a rectangle of the display (absolute coordinates).
struct ScreenSave {
    ScreenSave() = default;
    ScreenSave(ScreenSave&& other) noexcept;
    ScreenSave& operator=(ScreenSave&& other) noexcept;
    ~ScreenSave();

    Screen* screen = nullptr;
    bool released = true;
    uint8_t* cells = nullptr;  // width x height cells, row after row
    Rect rect;
};

// Copies the rectangle's cells; out of memory is fatal.
ScreenSave saveScreenArea(Screen* screen, const Rect& rect);
// Unless released: copies the cells back, then releases them.
void restoreScreenArea(ScreenSave& save);
// Unless released: releases the cells without copying.
void discardScreenArea(ScreenSave& save);

struct FramedWindow : Window {
    ~FramedWindow() override;

    ScreenSave savedBeneath;  // the cells under the outer rectangle
    char* title = nullptr;    // owned, may be null
    Rect outer;               // the frame's cells
    bool shown = false;
    bool drawn = false;
    bool closed = false;
};

// Width and height are those of the client area; nothing is drawn yet.
FramedWindow* createFramedWindow(Window* parent, int x, int y, int width, int height,
                                 uint16_t attribute, const char* title);
FramedWindow* openFramedWindow(Window* parent, int x, int y, int width, int height,
                               uint16_t attribute, const char* title);
void showFramedWindow(FramedWindow* window);
// Puts back what was beneath; the caller then destroys the window.
void closeFramedWindow(FramedWindow* window);

}  // namespace ui
