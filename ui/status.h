// Row 25's status line with its key hints, the two standard pop-ups (a
// message box closed by any key and an error box that beeps first), and the
// program's sounds and millisecond delays.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "ui/popup.h"
#include "ui/strings.h"

namespace ui {

// A hint text; bit k of the mask shows character k + 1 highlighted.
struct KeyHint {
    KeyHint(const char* hintText, uint16_t highlightMask) : mask(highlightMask), text(hintText) {}
    uint16_t mask;
    String text;
};

// Up to twelve hints: their masks and one block of NUL-ended texts.
class HintLine {
public:
    HintLine(std::initializer_list<const KeyHint*> hints) : HintLine(hints.begin(), static_cast<int>(hints.size())) {}
    HintLine(const KeyHint* const hints[], int count);
    HintLine(const HintLine&) = delete;
    HintLine& operator=(const HintLine&) = delete;
    ~HintLine();  // a line being shown is forgotten (the row keeps its text)

    static constexpr int MAX_HINTS = 12;
    uint16_t count = 0;
    uint16_t masks[MAX_HINTS] = {};
    char* texts = nullptr;

    // The text of hint i.
    const char* hintText(int i) const;
};

// Hint records on the heap (null when memory is exhausted); the caller
// deletes them. The hint line copies the texts: the hints stay the caller's.
KeyHint* newKeyHint(const char* text, uint16_t mask);
HintLine* newHintLine(std::initializer_list<const KeyHint*> hints);

// The hints every dialog shares, created at program start.
struct StandardHints {
    KeyHint help{"F1-Help", 3};
    KeyHint save{"F2-Save", 3};
    KeyHint saveAndExit{"F2-Save and exit", 3};
    KeyHint exit{"ESC-Exit", 7};
    KeyHint exitNoSave{"ESC-Exit (no save)", 7};
    KeyHint change{"+---Change", 5};
    KeyHint selectionMenu{"F3-Selection menu", 3};
    HintLine textFieldLine{&help, &saveAndExit, &exitNoSave};
    HintLine choiceFieldLine{&help, &saveAndExit, &change, &selectionMenu, &exitNoSave};
};
void createStandardHints();
void destroyStandardHints();
// Null before createStandardHints.
const StandardHints* standardHints();

// Opens the status window on row 25 (0: the scheme's statusLine and
// statusHighlight entries) and clears it.
void createStatusLine(uint16_t attribute, uint16_t highlight);
bool statusLineExists();
Window* statusWindow();
// Closes the status window (program exit, tests).
void destroyStatusLine();
void showHintLine(const HintLine* line);
void clearStatusLine();

// The hint line shown when saved (null: the status line was clear).
struct SavedStatusLine {
    const HintLine* line = nullptr;
};
// A dialog holds the status line from its save to its restore and shows its
// own hints meanwhile; saves nest. The line a save keeps stays the caller's:
// while any save holds the status line, the program's own line is not
// replaced (see refreshWhenReleased), so the line put back is still there.
SavedStatusLine saveStatusLine();
void restoreStatusLine(const SavedStatusLine& saved);
bool statusLineHeld();
// For a refresh of the program's own line asked for while a dialog holds the
// status line (the host switched Doorway mode during a text upload): the
// refresh runs when the last hold ends, in place of putting back the line
// saved then, so that the status line shows the state of that moment.
void refreshWhenReleased(void (*refresh)());

// Divides `total` into n parts that differ by at most one.
void spreadEvenly(int total, int n, int16_t parts[]);

// The box for a message: lines split at "|" or word-wrapped, at least
// `minWidth` wide, lines centred from row 2, two rows spare at the bottom.
FramedWindow* openTextBox(const char* text, int minWidth, int x, int y, uint16_t attribute, Window* parent);
// Shows the message until a key is pressed.
void messageBox(const char* text, int x, int y, uint16_t attribute, Window* parent);
// Beeps three times, then a message box in the alert attribute.
void errorBox(const char* text, int x, int y, uint16_t attribute, Window* parent);

void beep(int count);
void tone(double hertz, int milliseconds);
// Waits that long without keeping the processor busy.
void delayMs(int milliseconds);
// delayMs, ended early by a keystroke (left waiting in the buffer); true when
// a key ended it.
bool delayMsUnlessKey(int milliseconds);

}  // namespace ui
