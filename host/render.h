// The diffing renderer: turns the PC's 80x25 text screen into the escape
// sequences that make the user's terminal show it, sending only the cells
// that changed since the last frame.
#pragma once
#include <cstdint>
#include <string>

#include "pc/video.h"

namespace host {

// How the user's terminal shows colours: 8 colours with bold for the bright
// foregrounds, the 16 ANSI colours, or the exact VGA palette in 24-bit colour.
enum class ColourDepth { Eight, Sixteen, TrueColour };
// Chooses from TERM and COLORTERM (either may be null).
ColourDepth colourDepthFor(const char* term, const char* colorterm);

// How the terminal sets the cursor shape.
enum class CursorStyle { Decscusr, LinuxConsole };
CursorStyle cursorStyleFor(const char* term);

// The hardware cursor as the screen shows it.
struct Cursor {
    int row = 0;
    int column = 0;
    bool visible = true;
    bool block = false;  // else an underline
};
// The cursor the BIOS state describes: hidden when start bit 5 is set, when
// start is below end or when it is off the screen; at most three scan lines
// tall it is an underline, else a block.
Cursor cursorFromBios(uint8_t row, uint8_t column, uint8_t start, uint8_t end);

struct Frame {
    uint8_t cells[pc::video::BYTES];
    bool monochrome = false;
    Cursor cursor;
};
// The PC's screen as it is now.
void captureFrame(Frame& frame);

class Renderer {
public:
    Renderer(ColourDepth depth, CursorStyle cursorStyle);

    // Appends to `out` what changes the terminal from the last frame drawn to
    // `frame`. Nothing when nothing changed.
    void render(const Frame& frame, std::string& out);
    // The terminal's screen is unknown (new, resized, given back by a shell):
    // the next frame is drawn in full.
    void invalidate();

private:
    struct Style {
        uint8_t foreground = 7;
        uint8_t background = 0;
        uint8_t flags = 0;
        bool operator==(const Style&) const = default;
    };
    Style styleFor(uint8_t attribute, bool monochrome) const;
    void setStyle(const Style& style, std::string& out);
    void appendColour(bool foreground, uint8_t index, std::string& out) const;
    void moveTo(int row, int column, std::string& out);
    void drawCursor(const Cursor& cursor, std::string& out);

    ColourDepth depth_;
    CursorStyle cursorStyle_;
    Frame last_{};
    bool valid_ = false;
    int termRow_ = -1;  // where the terminal's cursor is; -1 unknown
    int termColumn_ = -1;
    Style termStyle_;
    bool styleKnown_ = false;
    bool cursorShown_ = false;
    int cursorShape_ = -1;  // 0 underline, 1 block, -1 unknown
};

}  // namespace host
