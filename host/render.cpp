/*
 * Turns a captured text screen into terminal output. captureFrame copies video memory, the BIOS
 * cursor and the monochrome flag into a Frame. Renderer::render compares that frame with the last
 * one it drew and sends cursor moves, SGR styles and UTF-8 glyphs only where they differ from what
 * termRow_, termColumn_, termStyle_ and cursorShape_ say the terminal already has. Whenever output
 * leaves the terminal's state uncertain, those fields are set back to unknown, so the next step
 * sends it in full.
 */
#include "host/render.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "host/render_cp437.h"
#include "pc/vga.h"

namespace host {

namespace {

// PC colour order (blue, green, cyan, red, ...) to ANSI order (red, green, yellow, blue, ...).
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t BOLD = 1;
constexpr uint8_t UNDERLINE = 2;
constexpr uint8_t BLINK = 4;

// Two bytes a cell, the character then its attribute, as render reads them.
constexpr int ROW_BYTES = pc::video::COLUMNS * 2;

void appendNumber(std::string& out, unsigned value) {
    char digits[12];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool rowsEqual(const uint8_t* a, int rowA, const uint8_t* b, int rowB) {
    return std::memcmp(a + rowA * ROW_BYTES, b + rowB * ROW_BYTES, ROW_BYTES) == 0;
}

}  // namespace

// COLORTERM wins: truecolor or 24bit gives TrueColour whatever TERM says. TERM=linux or screen
// gives Eight, but screen-256color gives Sixteen because it names more colours; xterm, or any
// other non-empty name, gives Sixteen.
ColourDepth colourDepthFor(const char* term, const char* colorterm) {
    std::string_view ct = colorterm ? colorterm : "";
    if (ct == "truecolor" || ct == "24bit") return ColourDepth::TrueColour;
    std::string_view t = term ? term : "";
    // Terminals known to show only 8 colours (and bright as bold).
    for (std::string_view eight : {"linux", "vt", "ansi", "cons", "screen", "dumb"}) {
        if (startsWith(t, eight) && t.find("256color") == std::string_view::npos &&
            t.find("16color") == std::string_view::npos) {
            return ColourDepth::Eight;
        }
    }
    if (t.empty()) return ColourDepth::Eight;
    return ColourDepth::Sixteen;
}

CursorStyle cursorStyleFor(const char* term) {
    std::string_view t = term ? term : "";
    return startsWith(t, "linux") ? CursorStyle::LinuxConsole : CursorStyle::Decscusr;
}

// Only the low five bits of start and end count as scan lines. Start 6, end 7 is two lines and an
// underline; start 0, end 7 is eight lines and a block; start 7, end 6 is hidden.
Cursor cursorFromBios(uint8_t row, uint8_t column, uint8_t start, uint8_t end) {
    Cursor c;
    c.row = row;
    c.column = column;
    uint8_t first = start & 0x1F;
    uint8_t last = end & 0x1F;
    c.visible = !(start & 0x20) && first <= last && row < pc::video::ROWS &&
                column < pc::video::COLUMNS;
    c.block = last - first + 1 > 3;
    return c;
}

void captureFrame(Frame& frame) {
    std::memcpy(frame.cells, pc::video::memory(), sizeof frame.cells);
    frame.monochrome = pc::video::monochrome();
    uint8_t row, column, start, end;
    pc::video::getCursorPosition(row, column);
    pc::video::getCursorType(start, end);
    frame.cursor = cursorFromBios(row, column, start, end);
}

Renderer::Renderer(ColourDepth depth, CursorStyle cursorStyle)
    : depth_(depth), cursorStyle_(cursorStyle) {}

void Renderer::invalidate() {
    valid_ = false;
    styleKnown_ = false;
    termRow_ = termColumn_ = -1;
    cursorShape_ = -1;
}

Renderer::Style Renderer::styleFor(uint8_t attribute, bool monochrome) const {
    Style s;
    if (monochrome) {
        // The monochrome adapter: black on black hides, 70h is reverse
        // video, foreground 1 underlines, bit 3 is intense.
        if ((attribute & 0x77) == 0x00) {
            s.foreground = 0;
            s.background = 0;
        } else if ((attribute & 0x77) == 0x70) {
            s.foreground = 0;
            s.background = 7;
        } else {
            s.foreground = (attribute & 0x08) ? 15 : 7;
            s.background = 0;
            if ((attribute & 0x07) == 0x01) s.flags |= UNDERLINE;
        }
    } else {
        // Colour attribute: the low nibble is the foreground 0-15, bits 4-6 the background 0-7 and
        // bit 7 blink, so 1Eh is yellow 14 on blue 1.
        s.foreground = attribute & 0x0F;
        s.background = (attribute >> 4) & 0x07;
    }
    if (attribute & 0x80) s.flags |= BLINK;
    // With eight colours a bright foreground is shown as bold, and appendColour sends its dim
    // colour.
    if (depth_ == ColourDepth::Eight && s.foreground >= 8) s.flags |= BOLD;
    return s;
}

void Renderer::appendColour(bool foreground, uint8_t index, std::string& out) const {
    if (depth_ == ColourDepth::TrueColour) {
        uint32_t rgb = pc::vga::colour(index);
        out += foreground ? "38;2;" : "48;2;";
        appendNumber(out, rgb >> 16);
        out += ';';
        appendNumber(out, (rgb >> 8) & 0xFF);
        out += ';';
        appendNumber(out, rgb & 0xFF);
        return;
    }
    // PC 12, light red, is ANSI 1: plus 90 gives 91 on a sixteen-colour terminal, and plus 30
    // gives 31 on eight colours, where styleFor has added bold. Backgrounds here use 40-47.
    unsigned code = ANSI_OF_PC[index & 7];
    if (!foreground) {
        code += 40;
    } else if (index >= 8 && depth_ == ColourDepth::Sixteen) {
        code += 90;
    } else {
        code += 30;
    }
    appendNumber(out, code);
}

void Renderer::setStyle(const Style& style, std::string& out) {
    if (styleKnown_ && style == termStyle_) return;
    out += "\x1b[";
    // A change of flags starts from reset 0 and sends every attribute again, which also clears
    // flags no longer wanted. When only colours differ, just those are sent, joined by ';' when
    // both changed.
    if (!styleKnown_ || style.flags != termStyle_.flags) {
        out += '0';
        if (style.flags & BOLD) out += ";1";
        if (style.flags & UNDERLINE) out += ";4";
        if (style.flags & BLINK) out += ";5";
        out += ';';
        appendColour(true, style.foreground, out);
        out += ';';
        appendColour(false, style.background, out);
    } else {
        bool both = style.foreground != termStyle_.foreground &&
                    style.background != termStyle_.background;
        if (style.foreground != termStyle_.foreground) appendColour(true, style.foreground, out);
        if (both) out += ';';
        if (style.background != termStyle_.background) appendColour(false, style.background, out);
    }
    out += 'm';
    termStyle_ = style;
    styleKnown_ = true;
}

void Renderer::moveTo(int row, int column, std::string& out) {
    if (row == termRow_ && column == termColumn_) return;
    // Cheapest move first. Moving right on the same row from column 10 to 13 sends ESC[3C, and to
    // 11 only ESC[C. Column 0 of the next known row is CR LF. Anything else is an absolute 1-based
    // position with the column left out when it is the first, so row 2, column 0 gives ESC[3H.
    if (row == termRow_ && termColumn_ >= 0 && column > termColumn_) {
        int gap = column - termColumn_;
        out += "\x1b[";
        if (gap > 1) appendNumber(out, gap);
        out += 'C';
    } else if (column == 0 && termRow_ >= 0 && row == termRow_ + 1) {
        out += "\r\n";
    } else {
        out += "\x1b[";
        appendNumber(out, row + 1);
        if (column > 0) {
            out += ';';
            appendNumber(out, column + 1);
        }
        out += 'H';
    }
    termRow_ = row;
    termColumn_ = column;
}

void Renderer::drawCursor(const Cursor& cursor, std::string& out) {
    if (!cursor.visible) {
        if (cursorShown_) out += "\x1b[?25l";
        cursorShown_ = false;
        return;
    }
    moveTo(cursor.row, cursor.column, out);
    int shape = cursor.block ? 1 : 0;
    if (shape != cursorShape_) {
        // The PC's cursor blinks: blinking block or blinking underline.
        if (cursorStyle_ == CursorStyle::LinuxConsole) {
            out += cursor.block ? "\x1b[?6c" : "\x1b[?2c";
        } else {
            out += cursor.block ? "\x1b[1 q" : "\x1b[3 q";
        }
        cursorShape_ = shape;
    }
    if (!cursorShown_) out += "\x1b[?25h";
    cursorShown_ = true;
}

void Renderer::render(const Frame& frame, std::string& out) {
    constexpr int ROWS = pc::video::ROWS;
    constexpr int COLUMNS = pc::video::COLUMNS;
    bool redrawRow[ROWS];
    // A change between monochrome and colour maps every attribute differently, so it is drawn in
    // full like a first frame.
    bool full = !valid_ || frame.monochrome != last_.monochrome;
    if (full) {
        // Hides the cursor, resets attributes, homes and clears. Home is 0,0, which termRow_ and
        // termColumn_ record; the style stays unknown, so the first cell sends it in full.
        out += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
        cursorShown_ = false;
        cursorShape_ = -1;
        styleKnown_ = false;
        termStyle_ = Style{};
        termRow_ = termColumn_ = 0;
        for (bool& r : redrawRow) r = true;
    } else {
        int top = ROWS, bottom = -1;
        for (int r = 0; r < ROWS; ++r) {
            redrawRow[r] = false;
            if (!rowsEqual(frame.cells, r, last_.cells, r)) {
                if (top == ROWS) top = r;
                bottom = r;
            }
        }
        // Text that moved up within rows top..bottom is scrolled by the
        // terminal instead of drawn again; only the rows that came in are new.
        for (int k = 1; bottom - top >= 1 && k <= bottom - top; ++k) {
            bool moved = true;
            for (int r = top; moved && r <= bottom - k; ++r) {
                moved = rowsEqual(frame.cells, r, last_.cells, r + k);
            }
            if (!moved) continue;
            if (cursorShown_) out += "\x1b[?25l";
            cursorShown_ = false;
            // Attributes are reset so that the lines coming in are blank on the default
            // background. ESC[top;bottomr limits scrolling to the block. Setting the region moves
            // the terminal's cursor, so its position is forgotten and moveTo sends an absolute
            // one.
            out += "\x1b[0m\x1b[";
            styleKnown_ = false;
            appendNumber(out, top + 1);
            out += ';';
            appendNumber(out, bottom + 1);
            out += 'r';
            termRow_ = termColumn_ = -1;
            moveTo(bottom, 0, out);
            // At the region's bottom line, each line feed scrolls the block up one row; ESC[r then
            // gives the whole screen back.
            out.append(k, '\n');
            out += "\x1b[r";
            termRow_ = termColumn_ = -1;
            // last_ is shifted the same way, so the cell comparison below sees what the terminal
            // now shows; the k rows that came in at the bottom are marked for a full redraw.
            std::memmove(last_.cells + top * ROW_BYTES, last_.cells + (top + k) * ROW_BYTES,
                         (bottom - top + 1 - k) * ROW_BYTES);
            for (int r = bottom - k + 1; r <= bottom; ++r) redrawRow[r] = true;
            break;
        }
    }
    for (int r = 0; r < ROWS; ++r) {
        const uint8_t* now = frame.cells + r * ROW_BYTES;
        const uint8_t* was = last_.cells + r * ROW_BYTES;
        // Unmarked rows that equal the last frame are skipped whole; within a changed row only the
        // differing cells are sent.
        if (!redrawRow[r] && std::memcmp(now, was, ROW_BYTES) == 0) continue;
        for (int c = 0; c < COLUMNS; ++c) {
            uint8_t ch = now[2 * c], attribute = now[2 * c + 1];
            if (!redrawRow[r] && ch == was[2 * c] && attribute == was[2 * c + 1]) continue;
            if (cursorShown_) out += "\x1b[?25l";
            cursorShown_ = false;
            moveTo(r, c, out);
            setStyle(styleFor(attribute, frame.monochrome), out);
            out += cp437ToUtf8(ch);
            // After the last column the terminal's cursor position is uncertain.
            termColumn_ = c + 1 < COLUMNS ? c + 1 : -1;
            if (termColumn_ < 0) termRow_ = -1;
        }
    }
    // The cursor is placed and shown after all cells, and this frame becomes the base for the next
    // diff.
    drawCursor(frame.cursor, out);
    last_ = frame;
    valid_ = true;
}

}  // namespace host
