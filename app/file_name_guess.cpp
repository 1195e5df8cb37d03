// Guessing a file name from the terminal screen.
#include "app/file_name_guess.h"


namespace app {

namespace {

// At most 8 name characters are kept before the dot; a longer run loses characters from its front.
constexpr int MOST_BEFORE_DOT = 8;
// The dot plus up to three extension characters.
constexpr int DOT_AND_EXTENSION = 4;

bool isNameChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The window's cells in video-memory order: row after row.
class WindowCells {
public:
    explicit WindowCells(ui::Window* window) : window_(window), count_(window->width * window->height) {}

    int count() const { return count_; }
    // The character at index i, 0 outside the window.
    uint8_t at(int i) const {
        if (i < 0 || i >= count_) return 0;
        // The window's x and y are counted from 1, so they are shifted to 0-based screen cells;
        // the index wraps at the window's width, not the screen's.
        const int column = window_->x - 1 + i % window_->width;
        const int row = window_->y - 1 + i / window_->width;
        // Video memory holds two bytes per cell, with the character in the even byte.
        return window_->screen->videoMemory[2 * (row * ui::SCREEN_COLUMNS + column)];
    }

private:
    ui::Window* window_;
    int count_;
};

}  // namespace

ui::String guessFileName(ui::Window* window) {
    const WindowCells cells(window);
    int i = cells.count() - 1;
    // Index 0 is never taken as a dot, because a dot needs a name character before it.
    while (i > 0) {
        if (cells.at(i) != '.') {
            --i;
            continue;
        }
        // A dot without a name character on both sides is passed over together with the cell
        // before it.
        if (!isNameChar(cells.at(i + 1)) || !isNameChar(cells.at(i - 1))) {
            i -= 2;
            continue;
        }
        ui::String name(".");
        // The run stops at the third extension character, or at a cell outside the window, which
        // reads as 0.
        for (int j = i + 1; isNameChar(cells.at(j)) && name.length() < DOT_AND_EXTENSION; ++j)
            name.append(static_cast<char>(cells.at(j)));
        // The name is gathered backwards, character by character, and may run on from the row
        // above.
        for (int j = i - 1; j >= 0 && isNameChar(cells.at(j)); --j) name.insert(0, static_cast<char>(cells.at(j)));
        while (name.find('.') > MOST_BEFORE_DOT) name.erase(0, 1);
        return name;
    }
    // No dot between name characters anywhere in the window.
    return ui::String();
}

}  // namespace app
