// The display layer: the one `Screen` (the 80 x 25 text display) and the
// rectangular `Window`s carved out of it. Windows are views onto video
// memory, not buffers: writing into a window changes the display at once.
// Coordinates are 1-based and window-relative unless said otherwise; an
// attribute argument of 0 means the window's own attribute; output is not
// clipped to the window (only to the display memory).
#pragma once
#include <cstdint>

#include "pc/video.h"
#include "ui/containers.h"

namespace ui {

struct ScrollBackBuffer;

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;

// Position codes (x or y arguments outside -100..200).
constexpr int POS_LEFT = 32769;
constexpr int POS_CENTRE = 32770;
constexpr int POS_RIGHT = 32771;
constexpr int POS_CURSOR = 32772;
constexpr int POS_NEAR_CURSOR = 32773;
constexpr int POS_BOTTOM = 32774;
constexpr int POS_TOP = 32775;

// initScreen's video mode argument that asks the BIOS.
constexpr uint16_t DEFAULT_VIDEO_MODE = 5114;

struct Rect {
    int16_t x = 0, y = 0, width = 0, height = 0;

    Rect() = default;
    Rect(int x_, int y_, int width_, int height_)
        : x(static_cast<int16_t>(x_)), y(static_cast<int16_t>(y_)),
          width(static_cast<int16_t>(width_)), height(static_cast<int16_t>(height_)) {}
    Rect offset(int dx, int dy, int dwidth, int dheight) const {
        return Rect(x + dx, y + dy, width + dwidth, height + dheight);
    }
    Rect shrink(int n) const { return Rect(x + n, y + n, width - 2 * n, height - 2 * n); }
    Rect grow(int n) const { return shrink(-n); }
    bool operator==(const Rect&) const = default;
};

// Ten attributes, inherited from the nearest ancestor that has a scheme.
struct ColourScheme {
    uint16_t normal = 0;
    uint16_t alert = 0;
    uint16_t menu = 0;
    uint16_t message = 0;
    uint16_t fieldEdit = 0;
    uint16_t field = 0;
    uint16_t fieldLiteral = 0;
    uint16_t unused = 0;
    uint16_t statusLine = 0;
    uint16_t statusHighlight = 0;
};

struct Screen;

struct Window {
    virtual ~Window() = default;

    int16_t x = 1, y = 1;  // top-left cell, absolute
    int16_t width = 0, height = 0;
    uint16_t attribute = 0;
    ColourScheme* scheme = nullptr;  // null: the nearest ancestor's applies
    Screen* screen = nullptr;
    Window* parent = nullptr;
    ChildList children;  // of Window*
    ScrollBackBuffer* scrollBack = nullptr;  // owned
    int16_t indicatorColumn = 0, indicatorRow = 0;  // where spinActivity draws
    bool framed = false;

    Rect rect() const { return Rect(x, y, width, height); }
};

struct Screen : Window {
    ~Screen() override;  // frees the DOS screen image

    int16_t cursorColumn = 1, cursorRow = 1;  // absolute, 1-based
    uint8_t* videoMemory = nullptr;
    bool steadyAttributes = true;
    uint16_t videoMode = 3;
    bool dosScreenSaved = true;
    bool cursorVisible = false;
    uint8_t displayFlags = 1;  // 1 colour, 3 monochrome
    bool autoWrap = true;

    uint8_t spinnerIndex = 0;  // the activity spinner's last text
    // The DOS screen image saved at start-up (4000 bytes, owned; null when
    // none) and the DOS cursor (0-based, as the BIOS gives it); the DOS
    // shell swaps them.
    uint8_t* dosImage = nullptr;
    uint8_t dosColumn = 0, dosRow = 0;
    ColourScheme ownScheme;  // what `scheme` points at
};

// Show and hide requests do nothing once this is cleared (the application's
// option to leave the cursor shape alone).
extern bool cursorShapeEnabled;

// ------------------------------------------------------ screen and windows

// Start-up of the display: saves the DOS screen and cursor, clears the
// display, hides the cursor. A second call returns the existing Screen.
Screen* initScreen(uint16_t videoMode = DEFAULT_VIDEO_MODE, uint16_t attribute = 0);
// The Screen, or null before initScreen.
Screen* theScreen();
void useMonochromeScheme(Screen* screen);
// Puts the DOS screen and cursor back and shows the cursor (once).
void restoreDosScreen(Screen* screen);
// For tests: forgets the Screen and everything kept with it.
void resetScreenModule();

// Where a window of this size lands in the parent (absolute rectangle),
// after position codes, cutting to the screen and clamping into it.
Rect placeWindow(Window* parent, int x, int y, int width, int height);
// The rectangle (absolute) cut to the screen's size and moved into it.
Rect clampToScreen(Screen* screen, const Rect& rect);
Window* openWindow(Window* parent, int x, int y, int width, int height, uint16_t attribute);
void destroyWindow(Window* window, bool freeRecord);

ColourScheme* colourScheme(Window* window);
void ownColourScheme(Window* window);
uint16_t reverseAttribute(uint16_t attribute);
uint16_t steadyAttribute(Window* window, uint16_t attribute);

// ----------------------------------------------------------------- output

void writeText(Window* window, const char* text, int x, int y, uint16_t attribute);
// Column and row 0-based; an attribute of 0 is written as 0.
void putCell(Window* window, uint8_t character, int column, int row, uint16_t attribute);
void setAttributes(Window* window, int count, int x, int y, uint16_t attribute);
void fillRect(Window* window, const Rect& rect, uint8_t character, uint16_t attribute);
void clearRect(Window* window, int x, int y, int width, int height, uint16_t attribute);
// A nonzero attribute becomes the window's; blanks in the window attribute.
void clearArea(Window* window, int x, int y, int width, int height, uint16_t attribute);
// Feeds every row to the window's scroll-back buffer first, then blanks it.
void clearWindow(Window* window, uint16_t attribute);
void drawLine(Window* window, int rowA, int columnB, int rowC, int columnD, uint16_t attribute);
void drawBox(Window* window, const Rect& rect, uint16_t attribute);
void drawBox(Window* window, int x, int y, int width, int height, uint16_t attribute);

// --------------------------------------------------------------- teletype

// Teletype output at the cursor: NUL makes the next character literal, BEL
// beeps, BS, HT, LF, FF and CR move the cursor, the rest are displayed; an
// automatic wrap at column 80 swallows one CR and one LF that follow it.
void putChar(Window* window, uint8_t character);
void lineFeed(Window* window);
void insertBlank(Window* window);
void deleteChar(Window* window);
// For tests: clears the teletype's literal-next and wrap flags.
void resetTeletype();

// ----------------------------------------------------------------- cursor

// The Screen keeps the cursor's place and writes every change through to
// the adapter.
inline int cursorColumn(Window* window) { return window->screen->cursorColumn - window->x + 1; }
inline int cursorRow(Window* window) { return window->screen->cursorRow - window->y + 1; }
inline void cursorPosition(Window* window, int& column, int& row) {
    column = cursorColumn(window);
    row = cursorRow(window);
}
inline void setCursor(Window* window, int column, int row) {
    Screen* screen = window->screen;
    screen->cursorColumn = static_cast<int16_t>(window->x + column - 1);
    screen->cursorRow = static_cast<int16_t>(window->y + row - 1);
    pc::video::writeCursorRegisters(static_cast<uint8_t>(screen->cursorRow - 1),
                                    static_cast<uint8_t>(screen->cursorColumn - 1));
}
inline void setCursorColumn(Window* window, int column) { setCursor(window, column, cursorRow(window)); }
inline void moveCursorX(Window* window, int delta) { setCursor(window, cursorColumn(window) + delta, cursorRow(window)); }
inline void moveCursorY(Window* window, int delta) { setCursor(window, cursorColumn(window), cursorRow(window) + delta); }

void setCursorVisible(Window* window, bool visible, bool underline);
bool cursorVisible(Window* window);
// The cursor's place and visibility, to be put back after a dialog; a
// visible cursor comes back as an underline.
struct SavedCursor {
    int16_t column = 1, row = 1;  // absolute
    bool visible = false;
};
SavedCursor saveCursor(Window* window);
void restoreCursor(Window* window, const SavedCursor& saved);
// Writes the text (or, with null, the next of / - \ |) at the window's
// indicator position.
void spinActivity(Window* window, const char* text);

}  // namespace ui
