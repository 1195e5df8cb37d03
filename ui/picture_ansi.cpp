// Pictures of display cells as ANSI text.
#include <string>

#include "ui/picture.h"

namespace ui {

namespace {

constexpr uint8_t BRIGHT = 0x08;
constexpr uint8_t BLINK = 0x80;
constexpr uint8_t NORMAL = 0x07;  // what SGR 0 gives: light grey on black
// PC colours (blue, green, cyan, red, ...) as ANSI colour numbers (red, green, yellow, blue, ...).
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool isBlank(uint8_t c) { return c == ' ' || c == 0; }

// The bytes an ANSI viewer acts on instead of showing their glyphs.
bool actedOn(uint8_t c) {
    switch (c) {
    case 0x00: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x1A: case 0x1B:
        return true;
    default:
        return false;
    }
}

int foregroundOf(uint8_t attribute) { return attribute & 0x07; }
int backgroundOf(uint8_t attribute) { return (attribute >> 4) & 0x07; }

class AnsiWriter {
public:
    // The colour sequence that changes the current attribute into `next`:
    // from the normal one after a reset when intensity or blink must go off
    // (or nothing is known yet), else only what differs.
    void attribute(uint8_t next) {
        if (known_ && next == current_) return;
        const bool reset = !known_ || ((current_ & BRIGHT) && !(next & BRIGHT)) || ((current_ & BLINK) && !(next & BLINK));
        const uint8_t from = reset ? NORMAL : current_;
        parameters_.clear();
        if (reset) add(0);
        if ((next & BRIGHT) && !(from & BRIGHT)) add(1);
        if ((next & BLINK) && !(from & BLINK)) add(5);
        if (foregroundOf(next) != foregroundOf(from)) add(30 + ANSI_OF_PC[foregroundOf(next)]);
        if (backgroundOf(next) != backgroundOf(from)) add(40 + ANSI_OF_PC[backgroundOf(next)]);
        out_ += "\033[" + parameters_ + "m";
        current_ = next;
        known_ = true;
    }
    void cell(const uint8_t* cell) {
        attribute(cell[1]);
        out_ += static_cast<char>(actedOn(cell[0]) ? ' ' : cell[0]);
    }
    void text(const char* text) { out_ += text; }
    std::string take() { return std::move(out_); }

private:
    void add(int value) {
        if (!parameters_.empty()) parameters_ += ';';
        parameters_ += std::to_string(value);
    }

    std::string out_;
    std::string parameters_;
    uint8_t current_ = NORMAL;
    bool known_ = false;
};

// Where the row's last run of blanks of one attribute starts (0-based), or
// `columns` when the row does not end in a blank.
int trailingBlanks(const uint8_t* row, int columns) {
    const uint8_t* last = row + 2 * (columns - 1);
    if (!isBlank(last[0])) return columns;
    int from = columns - 1;
    while (from > 0 && isBlank(row[2 * (from - 1)]) && row[2 * (from - 1) + 1] == last[1]) --from;
    return from;
}

}  // namespace

std::string ansiPicture(const uint8_t* cells, int columns, int rows) {
    AnsiWriter writer;
    writer.text("\033[?7l");
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = cells + 2 * r * columns;
        const int blanks = columns > 0 ? trailingBlanks(row, columns) : 0;
        for (int c = 0; c < blanks; ++c) writer.cell(row + 2 * c);
        if (blanks < columns) {
            writer.attribute(row[2 * blanks + 1]);
            writer.text("\033[K");
        }
        if (r + 1 < rows) writer.text("\r\n");
    }
    writer.text("\033[0m\033[?7h");
    return writer.take();
}

}  // namespace ui
