// The text viewer: pages through a text file of any length in a window,
// keeping one file offset per line and reading only the lines it shows.
#include <cstring>

#include "ui/files.h"
#include "ui/scrolling.h"
#include "ui/status.h"
#include "ui/strings.h"

namespace ui {

namespace {

constexpr int LINE_BUFFER = 2000;
// The bars' positions are 16-bit: longer files show their first lines.
constexpr uint32_t MOST_LINES = 32767;

// Viewer state shared by every function below; lineStarts, lineCount and longest are filled once
// by indexLines, and top and left change only in browse.
struct TextViewer {
    Window* text = nullptr;
    ScrollBar* vertical = nullptr;
    ScrollBar* horizontal = nullptr;
    uint32_t lineCount = 0;
    uint16_t longest = 0;
    LineFile file;
    // Entry i holds the byte offset where line i begins, so drawRows can seek straight to any
    // line.
    Vector lineStarts{sizeof(uint32_t)};
    char line[LINE_BUFFER] = {};
    uint32_t top = 0;       // line on the first row
    uint32_t lastTop = 0;   // 0 without a vertical bar
    uint16_t left = 0;      // columns scrolled off to the left
    uint16_t lastLeft = 0;  // 0 without a horizontal bar
};

// Reads every line once, recording where each starts.
void indexLines(TextViewer& viewer) {
    uint32_t size = lfSize(&viewer.file);
    // The reservation guesses about 100 bytes per line; growth is size/200 entries but at least
    // 50, so a 20000-byte file grows 100 entries at a time.
    byteReserve(viewer.lineStarts, (size / 100 + 1) * sizeof(uint32_t));
    vectorSetGrowth(viewer.lineStarts, size / 200 > 50 ? size / 200 : 50);
    while (viewer.lineCount < MOST_LINES) {
        // The offset is taken before the read so it points at the line's first byte.
        auto start = static_cast<uint32_t>(bfTell(viewer.file.file));
        if (!lfReadLine(viewer.line, LINE_BUFFER, &viewer.file)) break;
        vectorPush(viewer.lineStarts, &start);
        ++viewer.lineCount;
        auto length = static_cast<uint16_t>(std::strlen(viewer.line));
        if (length > viewer.longest) viewer.longest = length;
    }
}

// Shows `count` rows from window row `row` on, reading their lines in turn.
void drawRows(TextViewer& viewer, int row, int count) {
    Window* text = viewer.text;
    // Rows are 1-based, so row 1 shows line top; one seek suffices because the following lines are
    // read in order.
    uint32_t index = viewer.top + row - 1;
    if (index < viewer.lineCount)
        bfSeek(viewer.file.file, *static_cast<int32_t*>(vectorElement(viewer.lineStarts, index)), 0);
    char shown[SCREEN_COLUMNS + 1];
    // Width is capped at SCREEN_COLUMNS so shown, with its terminator, never overflows.
    int width = text->width < SCREEN_COLUMNS ? text->width : SCREEN_COLUMNS;
    for (int i = 0; i < count; ++i, ++index) {
        // Cleared first so rows past the last line come out blank.
        viewer.line[0] = 0;
        if (index < viewer.lineCount) lfReadLine(viewer.line, LINE_BUFFER, &viewer.file);
        size_t length = std::strlen(viewer.line);
        // When left passes the line's end the row is empty; with left 10, a 6-character line shows
        // only spaces.
        const char* from = viewer.left < length ? viewer.line + viewer.left : "";
        size_t n = std::strlen(from);
        // Padding with spaces overwrites whatever the row showed before.
        for (int k = 0; k < width; ++k) shown[k] = k < static_cast<int>(n) ? from[k] : ' ';
        shown[width] = 0;
        writeText(text, shown, 1, row + i, 0);
    }
}

// Moves any bars to the current position and repaints every row; used after jumps that change top
// or left by more than one row.
void redraw(TextViewer& viewer) {
    if (viewer.vertical) setScrollBarPosition(viewer.vertical, static_cast<uint16_t>(viewer.top));
    if (viewer.horizontal) setScrollBarPosition(viewer.horizontal, viewer.left);
    drawRows(viewer, 1, viewer.text->height);
}

// A vertical bar costs 2 columns and a horizontal bar 1 row, and the lost row can force a vertical
// bar. In an 80x25 window with 25 lines and a 100-character longest line, the horizontal bar
// leaves 24 rows, so a vertical bar is added and width becomes 78.
void layOut(TextViewer& viewer, Window* window) {
    int width = window->width, height = window->height;
    bool needVertical = viewer.lineCount > static_cast<uint32_t>(height);
    if (needVertical) width -= 2;
    bool needHorizontal = viewer.longest > width;
    if (needHorizontal) {
        height -= 1;
        if (!needVertical && viewer.lineCount > static_cast<uint32_t>(height)) {
            needVertical = true;
            width -= 2;
        }
    }
    viewer.text = openWindow(window, 1, 1, width, height, 0);
    if (needVertical) {
        // 100 lines in 24 rows gives lastTop 76, and the bar gets 77 positions.
        viewer.lastTop = viewer.lineCount - height;
        viewer.vertical = createScrollBar(viewer.text, static_cast<uint16_t>(viewer.lastTop + 1), 0, true);
        drawScrollBar(viewer.vertical);
    }
    if (needHorizontal) {
        // A 100-character longest line in 78 columns gives lastLeft 22.
        viewer.lastLeft = static_cast<uint16_t>(viewer.longest - width);
        viewer.horizontal = createScrollBar(viewer.text, static_cast<uint16_t>(viewer.lastLeft + 1), 0, false);
        drawScrollBar(viewer.horizontal);
    }
}

// Clamps value to 0..last; the 64-bit argument keeps subtractions below zero from wrapping.
template <class T>
T limited(int64_t value, T last) {
    return static_cast<T>(value < 0 ? 0 : (value > last ? last : value));
}

// Runs the keys; the key that ended the viewer.
KeyCode browse(TextViewer& viewer, const BitSet& exitKeys) {
    Window* text = viewer.text;
    const int height = text->height;
    // Fifteen percent of the width, rounded: 78 columns gives a step of 12.
    const int sideStep = (15 * text->width + 50) / 100;
    for (;;) {
        KeyCode key = getKey();
        // Esc always ends the viewer, whatever exitKeys holds.
        if (key == KEY_ESC || bitsetContains(exitKeys, key)) return key;
        uint32_t top = viewer.top;
        uint16_t left = viewer.left;
        switch (key) {
        case KEY_HOME: top = 0; break;
        // A page moves height-1 lines, so one line stays in view as overlap.
        case KEY_PGUP: top = limited<uint32_t>(int64_t(top) - (height - 1), viewer.lastTop); break;
        case KEY_PGDN: top = limited<uint32_t>(int64_t(top) + (height - 1), viewer.lastTop); break;
        case KEY_END: top = viewer.lastTop; break;
        case KEY_LEFT: left = limited<uint16_t>(int64_t(left) - 1, viewer.lastLeft); break;
        case KEY_RIGHT: left = limited<uint16_t>(int64_t(left) + 1, viewer.lastLeft); break;
        case KEY_CTRL_LEFT: left = limited<uint16_t>(int64_t(left) - sideStep, viewer.lastLeft); break;
        case KEY_CTRL_RIGHT: left = limited<uint16_t>(int64_t(left) + sideStep, viewer.lastLeft); break;
        // Single-line moves scroll the window and draw only the newly exposed row; continue skips
        // the full redraw below.
        case KEY_UP:
            if (top > 0) {
                viewer.top = top - 1;
                scrollWindowDown(text, 1);
                drawRows(viewer, 1, 1);
                setScrollBarPosition(viewer.vertical, static_cast<uint16_t>(viewer.top));
            }
            continue;
        case KEY_DOWN:
            if (top < viewer.lastTop) {
                viewer.top = top + 1;
                scrollWindowUp(text, 1);
                drawRows(viewer, height, 1);
                setScrollBarPosition(viewer.vertical, static_cast<uint16_t>(viewer.top));
            }
            continue;
        default: continue;
        }
        // Skips the redraw when the key changed nothing, such as Home at the top.
        if (top == viewer.top && left == viewer.left) continue;
        viewer.top = top;
        viewer.left = left;
        redraw(viewer);
    }
}

}  // namespace

KeyCode viewTextFile(const char* path, const BitSet& exitKeys, Window* window) {
    TextViewer viewer;
    if (fileExists(path)) lfOpen(path, BF_OPEN_READ, 512, &viewer.file);
    // Testing the handle catches both a missing file and a failed open.
    if (!viewer.file.file) {
        errorBox((String("Cannot find file ") + path).text(), POS_CENTRE, POS_CENTRE, 0, window);
        return KEY_ESC;
    }
    SavedCursor cursor = saveCursor(window);
    writeText(window, "loading data...", POS_CENTRE, POS_CENTRE, 0);
    // Set before indexing so every read, including those in drawRows, stops within the buffer.
    viewer.file.maxLength = LINE_BUFFER - 1;
    indexLines(viewer);
    layOut(viewer, window);
    drawRows(viewer, 1, viewer.text->height);
    setCursorVisible(window, false, false);

    KeyCode key = browse(viewer, exitKeys);

    // Teardown runs in reverse of setup, after browse returns the ending key.
    restoreCursor(window, cursor);
    destroyScrollBar(viewer.horizontal);
    destroyScrollBar(viewer.vertical);
    destroyWindow(viewer.text, true);
    lfRelease(&viewer.file);
    return key;
}

// An empty BitSet leaves Esc as the only key that ends the viewer.
KeyCode showTextFile(const char* path, Window* window) { return viewTextFile(path, BitSet(), window); }

}  // namespace ui
