// The diffing renderer: glyphs, colours per terminal kind, cursor, and that
// what it sends leaves the terminal showing the PC's screen while sending
// little when little changed.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/render.h"
#include "host/render_cp437.h"
#include "pc/vga.h"

namespace {

using host::ColourDepth;
using host::CursorStyle;
using host::Frame;
using host::Renderer;

// Builds a screen of spaces in attribute 0x07 (light grey on black) with the cursor hidden;
// `cells` holds character and attribute bytes in pairs, so the loop steps by two.
Frame blankFrame() {
    Frame f;
    for (int i = 0; i < pc::video::BYTES; i += 2) {
        f.cells[i] = ' ';
        f.cells[i + 1] = 0x07;
    }
    f.cursor.visible = false;
    return f;
}

// Writes `text` from (row, column) with no bounds check, so text past column 79 runs on into the
// next row; for example row 5, column 10 starts at byte (5 * 80 + 10) * 2 = 820.
void put(Frame& f, int row, int column, const char* text, uint8_t attribute) {
    for (int i = 0; text[i]; ++i) {
        f.cells[(row * 80 + column + i) * 2] = static_cast<uint8_t>(text[i]);
        f.cells[(row * 80 + column + i) * 2 + 1] = attribute;
    }
}

// A fresh Renderer has nothing to diff against, so the output is a full first drawing of `f`.
std::string renderOnce(const Frame& f, ColourDepth depth, CursorStyle style = CursorStyle::Decscusr) {
    Renderer r(depth, style);
    std::string out;
    r.render(f, out);
    return out;
}

// Covers the high half, the control range 0x00–0x1F and 0x7F, which get pictures rather than
// controls, and checks that plain ASCII passes through and that every high byte survives the
// Unicode round trip.
TEST(Render, Cp437Glyphs) {
    const char* high =
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
        "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
    std::string all;
    for (int b = 0x80; b < 0x100; ++b) all += host::cp437ToUtf8(static_cast<uint8_t>(b));
    EXPECT_EQ(all, high);
    const char* low = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
    all.clear();
    for (int b = 0; b < 0x20; ++b) all += host::cp437ToUtf8(static_cast<uint8_t>(b));
    EXPECT_EQ(all, low);
    EXPECT_EQ(host::cp437ToUtf8(0x7F), "⌂");
    EXPECT_EQ(host::cp437ToUtf8('A'), "A");
    for (int b = 0x80; b < 0x100; ++b) {
        EXPECT_EQ(host::unicodeToCp437(host::cp437ToUnicode(static_cast<uint8_t>(b))), b);
    }
    // A code point with no CP437 byte maps to -1.
    EXPECT_EQ(host::unicodeToCp437(U'€'), -1);
}

TEST(Render, ColourDepthAndCursorStyleFromEnvironment) {
    struct Case {
        const char* term;
        const char* colorterm;
        ColourDepth depth;
    };
    // TrueColour appears only where COLORTERM is "truecolor" or "24bit"; an empty COLORTERM counts
    // as absent, a 256-colour TERM alone gives Sixteen, and a null TERM gives Eight.
    const Case cases[] = {
        {"xterm-256color", "truecolor", ColourDepth::TrueColour},
        {"tmux-256color", "24bit", ColourDepth::TrueColour},
        {"xterm", nullptr, ColourDepth::Sixteen},
        {"tmux-256color", "", ColourDepth::Sixteen},
        {"screen-256color", nullptr, ColourDepth::Sixteen},
        {"rxvt-unicode", nullptr, ColourDepth::Sixteen},
        {"screen", nullptr, ColourDepth::Eight},
        {"linux", nullptr, ColourDepth::Eight},
        {"vt220", nullptr, ColourDepth::Eight},
        {nullptr, nullptr, ColourDepth::Eight},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::colourDepthFor(c.term, c.colorterm), c.depth) << (c.term ? c.term : "(none)");
    }
    EXPECT_EQ(host::cursorStyleFor("linux"), CursorStyle::LinuxConsole);
    EXPECT_EQ(host::cursorStyleFor("xterm"), CursorStyle::Decscusr);
}

TEST(Render, CursorFromBiosState) {
    struct Case {
        uint8_t row, column, start, end;
        bool visible, block;
    };
    // Fields are row, column, start and end scanline, then the expected visibility and shape.
    // Start 0x20, start above end, row 25 and column 80 each hide the cursor; starts 0 and 4 with
    // end 7 give a block, while 6–7 and 0x0B–0x0C give an underline.
    const Case cases[] = {
        {0, 0, 6, 7, true, false},    {3, 4, 0x0B, 0x0C, true, false}, {0, 0, 0, 7, true, true},
        {0, 0, 4, 7, true, true},     {0, 0, 0x20, 7, false, false},   {0, 0, 7, 6, false, false},
        {25, 0, 6, 7, false, false},  {0, 80, 6, 7, false, false},
    };
    for (const Case& c : cases) {
        host::Cursor cursor = host::cursorFromBios(c.row, c.column, c.start, c.end);
        EXPECT_EQ(cursor.visible, c.visible) << int(c.start) << "-" << int(c.end);
        // Shape is only checked for a visible cursor, since a hidden one has none.
        if (c.visible) {
            EXPECT_EQ(cursor.block, c.block) << int(c.start) << "-" << int(c.end);
        }
    }
}

// An attribute's low nibble is the foreground, bits 4–6 the background and bit 7 blink; 0x1E is
// foreground 14 on background 1.
TEST(Render, ColoursPerTerminalKind) {
    Frame f = blankFrame();
    put(f, 0, 0, "Y", 0x1E);   // yellow on blue
    put(f, 0, 1, "r", 0x04);   // red on black
    put(f, 0, 2, "B", 0xCF);   // blinking bright white on red
    struct Case {
        ColourDepth depth;
        const char* yellowOnBlue;
        const char* redOnBlack;
        const char* blinkWhiteOnRed;
    };
    // Eight colours express bright foregrounds as bold (1) plus the dim colour, so "r" must reset
    // with 0 after the bold "Y"; the other depths send only the colour change. Sixteen colours use
    // 90–97 for bright foregrounds.
    const Case cases[] = {
        {ColourDepth::TrueColour, "\x1b[0;38;2;255;255;85;48;2;0;0;170mY", "\x1b[38;2;170;0;0;48;2;0;0;0mr",
         "\x1b[0;5;38;2;255;255;255;48;2;170;0;0mB"},
        {ColourDepth::Sixteen, "\x1b[0;93;44mY", "\x1b[31;40mr", "\x1b[0;5;97;41mB"},
        {ColourDepth::Eight, "\x1b[0;1;33;44mY", "\x1b[0;31;40mr", "\x1b[0;1;5;37;41mB"},
    };
    for (const Case& c : cases) {
        std::string out = renderOnce(f, c.depth);
        EXPECT_NE(out.find(c.yellowOnBlue), std::string::npos) << out;
        EXPECT_NE(out.find(c.redOnBlack), std::string::npos) << out;
        EXPECT_NE(out.find(c.blinkWhiteOnRed), std::string::npos) << out;
    }
}

TEST(Render, MonochromeAttributes) {
    Frame f = blankFrame();
    f.monochrome = true;
    put(f, 0, 0, "u", 0x01);  // underline
    put(f, 0, 1, "i", 0x0F);  // intense
    put(f, 0, 2, "v", 0x70);  // reverse
    put(f, 0, 3, "h", 0x00);  // hidden
    std::string out = renderOnce(f, ColourDepth::Sixteen);
    // 0x01 underlines light grey, 0x0F is intense white, 0x70 reverses and 0x00 hides. The hidden
    // cell sends only 40 because the reverse cell before it already left foreground 30, giving
    // black on black.
    EXPECT_NE(out.find("\x1b[0;4;37;40mu"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[0;97;40mi"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[30;47mv"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[40mh"), std::string::npos) << out;
}

// Checks the diff: an unchanged frame costs nothing, and one changed cell costs one move, one
// colour and the glyph.
TEST(Render, UnchangedFrameSendsNothingAndOneCellLittle) {
    Frame f = blankFrame();
    put(f, 5, 10, "Hello", 0x1F);
    f.cursor = {5, 15, true, false};
    Renderer r(ColourDepth::TrueColour, CursorStyle::Decscusr);
    std::string out;
    r.render(f, out);
    EXPECT_NE(out.find("\x1b[3 q"), std::string::npos);  // blinking underline
    out.clear();
    r.render(f, out);
    EXPECT_EQ(out, "");

    put(f, 5, 11, "a", 0x1F);
    r.render(f, out);
    // The cursor is hidden while drawing, "a" goes to row 6, column 12 (1-based), and after the
    // glyph the position is column 12 (0-based), so three steps forward reach the cursor's column
    // 15 before it is shown again.
    EXPECT_EQ(out, "\x1b[?25l\x1b[6;12H\x1b[38;2;255;255;255;48;2;0;0;170ma\x1b[3C\x1b[?25h");
    out.clear();

    f.cursor.block = true;
    f.cursor.column = 0;
    r.render(f, out);
    // Only the column changed, so the move omits it ("\x1b[6H" is row 6, column 1), and the new
    // shape is sent as a blinking block.
    EXPECT_EQ(out, "\x1b[6H\x1b[1 q");
    out.clear();

    f.cursor.visible = false;
    r.render(f, out);
    // Hiding the cursor sends nothing else, since no cell changed.
    EXPECT_EQ(out, "\x1b[?25l");
}

TEST(Render, LinuxConsoleCursorShape) {
    Frame f = blankFrame();
    // On the Linux console the block shape comes from the "\x1b[?6c" sequence instead of DECSCUSR.
    f.cursor = {0, 0, true, true};
    EXPECT_NE(renderOnce(f, ColourDepth::Eight, CursorStyle::LinuxConsole).find("\x1b[?6c"),
              std::string::npos);
}

TEST(Render, ScrolledTextIsScrolledNotRedrawn) {
    Frame f = blankFrame();
    for (int r = 0; r < 24; ++r) put(f, r, 0, ("line " + std::to_string(r)).c_str(), 0x07);
    put(f, 24, 0, "status line", 0x70);
    Renderer r(ColourDepth::Sixteen, CursorStyle::Decscusr);
    std::string out;
    r.render(f, out);
    // Rows 0..23 move up by one; a new line comes in at row 23.
    std::memmove(f.cells, f.cells + 160, 23 * 160);
    put(f, 23, 0, "line 24", 0x07);
    // Keeps columns 7..79 of the new row blank.
    for (int c = 7; c < 80; ++c) put(f, 23, c, " ", 0x07);
    out.clear();
    r.render(f, out);
    EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos) << out;
    EXPECT_NE(out.find("line 24"), std::string::npos);
    EXPECT_EQ(out.find("line 2 "), std::string::npos);
    EXPECT_LT(out.size(), 120u) << out;
}

// A terminal that understands what the renderer sends: enough of a VT100
// to check that the screen it ends with is the PC's.
class TerminalModel {
public:
    // Foreground and background -1 mean the terminal's default, as after SGR 0 or a clear.
    struct Cell {
        char32_t glyph = ' ';
        int foreground = -1, background = -1;
        bool bold = false, underline = false, blink = false;
    };
    Cell screen[25][80];

    // Understands only CSI sequences, CR, LF and UTF-8 glyphs; any other escape fails the test. LF
    // at the bottom of the scroll region scrolls just that region and fills the new row with the
    // pen's background.
    void feed(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) {
            unsigned char c = bytes[i];
            if (c == 0x1B) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[');
                size_t j = i + 2;
                while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
                ASSERT_LT(j, bytes.size());
                control(bytes.substr(i + 2, j - i - 2), bytes[j]);
                i = j + 1;
            } else if (c == '\r') {
                column_ = 0;
                ++i;
            } else if (c == '\n') {
                if (row_ == bottom_) {
                    for (int r = top_; r < bottom_; ++r) std::memcpy(screen[r], screen[r + 1], sizeof screen[r]);
                    for (Cell& cell : screen[bottom_]) cell = Cell{' ', -1, pen_.background};
                } else {
                    ++row_;
                }
                ++i;
            } else {
                char32_t g;
                // The UTF-8 lead byte gives the length, and 0x3F >> (n - 1) keeps its payload
                // bits: 0x1F, 0x0F or 0x07. For example, 0xC3 0x87 gives (0x03 << 6) | 0x07 =
                // 0xC7.
                int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                g = n == 1 ? c : c & (0x3F >> (n - 1));
                for (int k = 1; k < n; ++k) g = g << 6 | (bytes[i + k] & 0x3F);
                i += n;
                ASSERT_LT(row_, 25);
                ASSERT_LT(column_, 80);
                Cell cell = pen_;
                cell.glyph = g;
                screen[row_][column_] = cell;
                // The column stops at 79 rather than wrapping, so the next glyph overwrites the
                // last cell.
                if (column_ < 79) ++column_;
            }
        }
    }

private:
    // A leading '?' (private modes) and a trailing space (as in " q") are stripped before the
    // parameters are split on ';'. Empty fields become 0, and an empty string still yields one 0
    // because the loop runs while start <= size.
    void control(const std::string& params, char final) {
        std::vector<int> p;
        bool privateMode = !params.empty() && params[0] == '?';
        std::string s = privateMode ? params.substr(1) : params;
        if (!s.empty() && s.back() == ' ') s.pop_back();
        size_t start = 0;
        while (start <= s.size()) {
            size_t end = s.find(';', start);
            if (end == std::string::npos) end = s.size();
            p.push_back(end > start ? std::stoi(s.substr(start, end - start)) : 0);
            start = end + 1;
        }
        // A 0 counts as absent and takes the VT100 default, so "\x1b[6H" becomes row 5, column 0
        // after the 1-based positions are converted.
        auto arg = [&](size_t k, int fallback) { return k < p.size() && p[k] ? p[k] : fallback; };
        switch (final) {
            case 'H': row_ = arg(0, 1) - 1; column_ = arg(1, 1) - 1; break;
            case 'C': column_ = std::min(79, column_ + arg(0, 1)); break;
            case 'J':
                // Any J clears the whole screen, whatever its parameter.
                for (auto& line : screen) for (Cell& cell : line) cell = Cell{};
                break;
            case 'r':
                // Setting a scroll region homes the cursor, so the renderer must reposition after
                // it.
                top_ = arg(0, 1) - 1;
                bottom_ = arg(1, 25) - 1;
                row_ = column_ = 0;
                break;
            case 'm': sgr(p); break;
            default: break;  // cursor visibility and shape do not change cells
        }
    }
    void sgr(const std::vector<int>& p) {
        // Maps ANSI colour order to the PC's: ANSI 1 (red) is PC 4 and ANSI 4 (blue) is PC 1.
        static const int PC_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        for (size_t k = 0; k < p.size(); ++k) {
            int v = p[k];
            if (v == 0) pen_ = Cell{};
            else if (v == 1) pen_.bold = true;
            else if (v == 4) pen_.underline = true;
            else if (v == 5) pen_.blink = true;
            else if (v >= 30 && v <= 37) pen_.foreground = PC_OF_ANSI[v - 30];
            else if (v >= 90 && v <= 97) pen_.foreground = PC_OF_ANSI[v - 90] + 8;
            else if (v >= 40 && v <= 47) pen_.background = PC_OF_ANSI[v - 40];
            else if (v == 38 || v == 48) {
                // Assumes the ";2;r;g;b" form, skipping the 2, and maps the colour back to
                // whichever of the 16 VGA colours matches it, or -1; 255;255;85 is what the colour
                // test expects for foreground 14.
                uint32_t rgb = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
                k += 4;
                int index = -1;
                for (int i = 0; i < 16; ++i) if (pc::vga::colour(i) == rgb) index = i;
                (v == 38 ? pen_.foreground : pen_.background) = index;
            }
        }
    }
    Cell pen_;
    // The scroll region starts as the whole screen, rows 0..24.
    int row_ = 0, column_ = 0, top_ = 0, bottom_ = 24;
};

// What a cell of `frame` should look like in the model.
TerminalModel::Cell expected(const Frame& f, int row, int column, ColourDepth depth) {
    // Monochrome follows the rules MonochromeAttributes shows: hidden when bits 0x77 are zero,
    // reverse when they are 0x70, underline when the foreground bits are 1, and intense white (15)
    // with bit 0x08. In eight-colour mode a bright foreground becomes bold plus its low three
    // bits, so 0x1E gives bold foreground 6.
    uint8_t ch = f.cells[(row * 80 + column) * 2], a = f.cells[(row * 80 + column) * 2 + 1];
    TerminalModel::Cell cell;
    cell.glyph = host::cp437ToUnicode(ch);
    cell.blink = a & 0x80;
    if (f.monochrome) {
        bool reverse = (a & 0x77) == 0x70, hidden = (a & 0x77) == 0;
        cell.foreground = hidden || reverse ? 0 : (a & 0x08) ? 15 : 7;
        cell.background = reverse ? 7 : 0;
        cell.underline = !hidden && !reverse && (a & 0x07) == 1;
    } else {
        cell.foreground = a & 0x0F;
        cell.background = (a >> 4) & 7;
    }
    if (depth == ColourDepth::Eight) {
        cell.bold = cell.foreground >= 8;
        cell.foreground &= 7;
    }
    return cell;
}

// A fixed seed makes the 120 random steps repeat exactly; after every render, every cell the model
// shows must match the frame.
TEST(Render, TerminalEndsShowingEveryFrame) {
    std::mt19937 rng(437);
    for (ColourDepth depth : {ColourDepth::TrueColour, ColourDepth::Sixteen, ColourDepth::Eight}) {
        Renderer r(depth, CursorStyle::Decscusr);
        TerminalModel term;
        Frame f = blankFrame();
        for (int step = 0; step < 120; ++step) {
            switch (rng() % 5) {
                case 0:  // a few cells change
                    // Counts down from rng() % 6 to 0, so one to six cells change.
                    for (int n = rng() % 6; n >= 0; --n) {
                        int i = rng() % 2000;
                        f.cells[2 * i] = rng() % 256;
                        f.cells[2 * i + 1] = rng() % 256;
                    }
                    break;
                case 1: {  // a region scrolls up by k and new text comes in
                    // Row limits: top is 0..19, bottom is top+1..24, and k is 1..bottom-top. For
                    // top 3, bottom 10 and k 2, rows 5..10 move to 3..8 and rows 9..10 get new
                    // letters in attributes 0x07, 0x17 or 0x27.
                    int top = rng() % 20, bottom = top + 1 + rng() % (24 - top), k = 1 + rng() % (bottom - top);
                    std::memmove(f.cells + top * 160, f.cells + (top + k) * 160, (bottom - top + 1 - k) * 160);
                    for (int i = (bottom - k + 1) * 80; i < (bottom + 1) * 80; ++i) {
                        f.cells[2 * i] = 'a' + rng() % 26;
                        f.cells[2 * i + 1] = 0x07 + (rng() % 3) * 0x10;
                    }
                    break;
                }
                case 2:  // the whole screen is new
                    for (int i = 0; i < 4000; ++i) f.cells[i] = rng() % 256;
                    break;
                case 3:
                    // Toggling monochrome redraws unchanged cells under the other attribute rules.
                    f.monochrome = !f.monochrome;
                    break;
                default:
                    f.cursor = {static_cast<int>(rng() % 25), static_cast<int>(rng() % 80), rng() % 2 == 0,
                                rng() % 2 == 0};
                    break;
            }
            std::string out;
            r.render(f, out);
            term.feed(out);
            for (int row = 0; row < 25; ++row) {
                for (int column = 0; column < 80; ++column) {
                    TerminalModel::Cell want = expected(f, row, column, depth), got = term.screen[row][column];
                    // Stops at the first mismatched cell, naming the step and position.
                    ASSERT_TRUE(want.glyph == got.glyph && want.foreground == got.foreground &&
                                want.background == got.background && want.bold == got.bold &&
                                want.underline == got.underline && want.blink == got.blink)
                        << "step " << step << " at " << row << "," << column;
                }
            }
        }
    }
}

}  // namespace
