// The message box closed by any key, the error box that beeps first, and
// the layout of their text: lines split at "|" or word-wrapped.
#include <cstring>

#include "ui/heap.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/status.h"

namespace ui {

namespace {

constexpr int MOST_LINES = 26;
constexpr int WRAP_LIMIT = 50;
const char* const PRESS_ANY_KEY = "Press any key to continue";

// Holds at most MOST_LINES lines; add silently drops any further line.
struct TextLines {
    FixedString line[MOST_LINES];
    int count = 0;

    void add(const StringBase& text) {
        if (count < MOST_LINES) line[count++] = text;
    }
    int widest() const {
        int width = 0;
        for (int i = 0; i < count; ++i)
            if (line[i].length() > width) width = line[i].length();
        return width;
    }
};

void collapseBlanks(String& text) {
    // Each "  " found loses one blank, and the search resumes at the same index, so "a    b"
    // shrinks step by step to "a b". Trimming then removes the blanks at both ends.
    for (int i = text.find("  "); i >= 0; i = text.find("  ", i)) text.erase(i, 1);
    text.trim();
}

// Word wrap at the position of the first "|" (which becomes a blank), or at
// the text's length up to 50; a word longer than that is cut.
void wrapText(const StringBase& source, TextLines& lines) {
    String text(source);
    // The first bar's position sets the line width, and the bar turns into a blank. For example,
    // "Hello|world again" wraps at 5.
    int width = text.find('|');
    if (width >= 0) *text.pointerAt(width) = ' ';
    else width = text.length() < WRAP_LIMIT ? text.length() : WRAP_LIMIT;
    // A width of at least 1 makes every pass of the loop consume text, so the loop ends.
    if (width < 1) width = 1;
    collapseBlanks(text);
    while (!text.empty() && lines.count < MOST_LINES) {
        if (text.length() <= width) {
            lines.add(text);
            break;
        }
        int cut = width;
        while (cut > 0 && text.at(cut) != ' ') --cut;
        if (cut > 0) {
            lines.add(text.substring(0, cut));
            text.erase(0, cut + 1);
        } else {
            // No blank fits, so the word is cut hard at the width and the remainder's leading
            // blanks are dropped.
            lines.add(text.substring(0, width));
            text.erase(0, width);
            text.trimLeading();
        }
    }
}

void splitAtBars(const String& text, TextLines& lines) {
    // One line per piece. The lines are copied into FixedString before the split block is freed.
    char** pieces = splitItems(text.text());
    for (char** piece = pieces; *piece; ++piece) lines.add(FixedString(*piece));
    heapFree(pieces);
}

}  // namespace

FramedWindow* openTextBox(const char* text, int minWidth, int x, int y, uint16_t attribute, Window* parent) {
    // Leading blanks are counted and skipped. They come back as padding, 2 * blanks added to the
    // box width.
    int blanks = 0;
    while (text[blanks] == ' ') ++blanks;
    String body(text + blanks);
    TextLines lines;
    int widest;
    // A leading bar forces word wrap, any inner bar splits the lines, a body longer than 79 - 2 *
    // blanks wraps, and anything else is one line.
    if (body.at(0) == '|') {
        body.erase(0, 1);
        wrapText(body, lines);
        widest = lines.widest();
    } else if (body.find('|') >= 0) {
        splitAtBars(body, lines);
        widest = lines.widest();
    } else if (body.length() > 79 - 2 * blanks) {
        wrapText(body, lines);
        widest = lines.widest();
    } else {
        lines.add(body);
        widest = static_cast<int>(std::strlen(text));
    }
    int width = (widest > minWidth ? widest : minWidth) + 2 * blanks;
    if (!attribute) attribute = colourScheme(parent)->message;
    // Two rows are added above and two below the text lines. The text starts at row 2, and
    // messageBox puts its prompt on the last row.
    FramedWindow* box = openFramedWindow(parent, x, y, width, lines.count + 4, attribute, nullptr);
    if (!box) return nullptr;
    for (int i = 0; i < lines.count && i + 2 <= box->height; ++i)
        writeText(box, lines.line[i].text(), POS_CENTRE, i + 2, 0);
    return box;
}

void messageBox(const char* text, int x, int y, uint16_t attribute, Window* parent) {
    SavedStatusLine status = saveStatusLine();
    clearStatusLine();
    SavedCursor cursor = saveCursor(parent);
    setCursorVisible(parent, false, false);
    // The prompt's length is the minimum width, so the prompt always fits the box.
    FramedWindow* box = openTextBox(text, static_cast<int>(std::strlen(PRESS_ANY_KEY)), x, y, attribute, parent);
    if (box) writeText(box, PRESS_ANY_KEY, POS_CENTRE, box->height - 1, 0);
    // Waits for one key. The status line and cursor saved before the box was opened are restored
    // only after the box is closed and destroyed.
    getKey();
    if (box) {
        closeFramedWindow(box);
        destroyWindow(box, true);
    }
    restoreCursor(parent, cursor);
    restoreStatusLine(status);
}

void errorBox(const char* text, int x, int y, uint16_t attribute, Window* parent) {
    // Beeps first, and uses the scheme's alert attribute when the caller passes 0.
    beep(3);
    if (!attribute) attribute = colourScheme(parent)->alert;
    messageBox(text, x, y, attribute, parent);
}

}  // namespace ui
