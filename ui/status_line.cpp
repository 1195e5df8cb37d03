// The status line on row 25 with its key hints.
#include <cstring>
#include <new>

#include "ui/heap.h"
#include "ui/status.h"

namespace ui {

namespace {

// The one status line of the program: its window (null before
// createStatusLine), the attribute of highlighted key letters, the hint
// line shown (null when cleared), which outlives the window, how many saves
// hold the line, and the refresh to run when the last of them ends.
struct StatusLine {
    Window* window = nullptr;
    uint16_t highlight = 0;
    const HintLine* shown = nullptr;
    int holds = 0;
    void (*refreshOnRelease)() = nullptr;
} statusLine;

// The hints every dialog shares, for the whole program.
StandardHints* standard = nullptr;

// Writes the text on row 1 of the window, then highlights each character whose bit is set in the
// mask (bit 0 is the first character), so only the first 16 characters can be highlighted. For
// example, mask 0x0005 highlights characters 0 and 2.
void drawHint(const char* text, uint16_t mask, int column) {
    writeText(statusLine.window, text, column, 1, 0);
    int length = static_cast<int>(std::strlen(text));
    for (int k = 0; k < 16 && k < length; ++k)
        if (mask & (1u << k)) setAttributes(statusLine.window, 1, column + k, 1, statusLine.highlight);
}

}  // namespace

// ------------------------------------------------------------- key hints

HintLine::HintLine(const KeyHint* const hints[], int n) {
    // Hints beyond MAX_HINTS are dropped without notice.
    if (n > MAX_HINTS) n = MAX_HINTS;
    size_t bytes = 0;
    // All texts are packed into one heap block, each followed by its zero byte, which is what lets
    // hintText walk from one text to the next with strlen.
    for (int i = 0; i < n; ++i) bytes += hints[i]->text.length() + 1u;
    texts = static_cast<char*>(heapAllocate(bytes));
    // On allocation failure it returns before any mask or the count is set.
    if (!texts) return;
    char* out = texts;
    for (int i = 0; i < n; ++i) {
        masks[i] = hints[i]->mask;
        std::memcpy(out, hints[i]->text.text(), hints[i]->text.length() + 1u);
        out += hints[i]->text.length() + 1u;
    }
    count = static_cast<uint16_t>(n);
}

HintLine::~HintLine() {
    heapFree(texts);
    // Showing no line, instead of a destroyed one, keeps a later save or restore from handing out
    // a freed pointer.
    if (statusLine.shown == this) statusLine.shown = nullptr;
}

// Walks past i zero-terminated texts, so i must be below count.
const char* HintLine::hintText(int i) const {
    const char* text = texts;
    while (i-- > 0) text += std::strlen(text) + 1;
    return text;
}

KeyHint* newKeyHint(const char* text, uint16_t mask) { return new (std::nothrow) KeyHint(text, mask); }

HintLine* newHintLine(std::initializer_list<const KeyHint*> hints) { return new (std::nothrow) HintLine(hints); }

void createStandardHints() {
    // Only the first call creates the hints; if allocation fails, standard stays null and
    // standardHints returns null.
    if (!standard) standard = new (std::nothrow) StandardHints;
}

void destroyStandardHints() {
    delete standard;
    standard = nullptr;
}

// Returns null until createStandardHints has run, and after destroyStandardHints.
const StandardHints* standardHints() { return standard; }

// ----------------------------------------------------------- status line

void createStatusLine(uint16_t attribute, uint16_t highlight) {
    Screen* screen = theScreen();
    if (!screen) return;
    // Destroying first means a second create replaces the window and also resets the shown line,
    // the holds and any pending refresh.
    destroyStatusLine();
    const ColourScheme* scheme = colourScheme(screen);
    // A zero attribute or highlight takes the colour scheme's value.
    statusLine.highlight = highlight ? highlight : scheme->statusHighlight;
    statusLine.window =
        openWindow(screen, 1, SCREEN_ROWS, SCREEN_COLUMNS, 1, attribute ? attribute : scheme->statusLine);
    clearStatusLine();
}

bool statusLineExists() { return statusLine.window != nullptr; }

Window* statusWindow() { return statusLine.window; }

void destroyStatusLine() {
    if (statusLine.window) destroyWindow(statusLine.window, true);
    statusLine.window = nullptr;
    statusLine.shown = nullptr;
    statusLine.holds = 0;
    statusLine.refreshOnRelease = nullptr;
}

// The line is recorded even without a window, so saveStatusLine still reports it. One hint is
// centred, two sit at the two ends, and three or more are spaced with gaps from spreadEvenly.
void showHintLine(const HintLine* line) {
    statusLine.shown = line;
    Window* window = statusLine.window;
    if (!window) return;
    clearArea(window, 1, 1, window->width, 1, 0);
    if (!line || line->count == 0) return;
    const int width = window->width;
    if (line->count == 1) {
        // With width 80 and a 10-character text, the column is (80 - 10) / 2 + 1 = 36.
        drawHint(line->hintText(0), line->masks[0], (width - static_cast<int>(std::strlen(line->hintText(0)))) / 2 + 1);
        return;
    }
    if (line->count == 2) {
        const char* second = line->hintText(1);
        drawHint(line->hintText(0), line->masks[0], 1);
        // The second text ends on the last column: with width 80 and 12 characters it starts at 69
        // and fills 69..80.
        drawHint(second, line->masks[1], width - static_cast<int>(std::strlen(second)) + 1);
        return;
    }
    int used = 0;
    for (int i = 0; i < line->count; ++i) used += static_cast<int>(std::strlen(line->hintText(i)));
    int16_t gaps[HintLine::MAX_HINTS];
    // The blank cells are split between count - 1 gaps. For example, width 80 with 50 characters
    // in 4 hints gives gaps 10, 10 and 10.
    spreadEvenly(width - used, line->count - 1, gaps);
    int column = 1;
    for (int i = 0; i < line->count; ++i) {
        const char* text = line->hintText(i);
        drawHint(text, line->masks[i], column);
        // The last hint has no gap after it.
        column += static_cast<int>(std::strlen(text)) + (i + 1 < line->count ? gaps[i] : 0);
    }
}

void clearStatusLine() {
    statusLine.shown = nullptr;
    if (Window* window = statusLine.window) clearArea(window, 1, 1, window->width, 1, 0);
}

// Each save raises holds, and a matching restoreStatusLine lowers it again.
SavedStatusLine saveStatusLine() {
    ++statusLine.holds;
    return SavedStatusLine{statusLine.shown};
}

void restoreStatusLine(const SavedStatusLine& saved) {
    if (statusLine.holds > 0) --statusLine.holds;
    // When the last hold ends with a refresh pending, the refresh runs in place of showing the
    // saved line, and it is cleared first so it runs once.
    if (statusLine.holds == 0 && statusLine.refreshOnRelease) {
        void (*refresh)() = statusLine.refreshOnRelease;
        statusLine.refreshOnRelease = nullptr;
        refresh();
        return;
    }
    if (saved.line) showHintLine(saved.line);
    else clearStatusLine();
}

bool statusLineHeld() { return statusLine.holds > 0; }

// Only one refresh is remembered; a later call replaces the earlier one.
void refreshWhenReleased(void (*refresh)()) { statusLine.refreshOnRelease = refresh; }

// The parts differ by at most one and always sum to total, because the last part takes whatever
// the others left. The accumulator, starting at -0.5, spreads the remainder through the earlier
// parts. For total 10 and n 4: share 2, remainder 2, so part 0 is 3, part 1 is 2, part 2 is 3, and
// part 3 is 2 + 2 - 2 = 2.
void spreadEvenly(int total, int n, int16_t parts[]) {
    if (n <= 0) return;
    int share = total / n, remainder = total % n, given = 0;
    double accumulator = -0.5;
    for (int i = 0; i < n - 1; ++i) {
        parts[i] = static_cast<int16_t>(share);
        accumulator += static_cast<double>(remainder) / n;
        if (accumulator >= 0) {
            ++parts[i];
            ++given;
            accumulator -= 1;
        }
    }
    parts[n - 1] = static_cast<int16_t>(share + remainder - given);
}

}  // namespace ui
