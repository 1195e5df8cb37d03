// Choice fields: one of a fixed list of texts, changed with the space bar,
// "+" and "-", a first letter, or through a pick list (F3).
#include <cctype>

#include "ui/fields.h"
#include "ui/menu.h"

namespace ui {

namespace {

int countChoices(const char* const* choices) {
    int count = 0;
    while (choices && choices[count]) ++count;
    return count;
}

// The next choice after `current`, wrapping around, whose first character
// is the key (case ignored); `current` when there is none.
int firstLetterChoice(const char* const* choices, int count, int current, KeyCode key) {
    for (int step = 1; step < count; ++step) {
        int i = (current + step) % count;
        if (std::toupper(static_cast<unsigned char>(choices[i][0])) == std::toupper(key)) return i;
    }
    return current;
}

void drawChoice(const ChoiceField& field, uint16_t attribute) {
    const int count = countChoices(field.choices);
    FixedString shown(*field.index < count ? field.choices[*field.index] : "");
    shown.setLength(field.width);
    writeText(field.window, shown.text(), field.column, field.row, attribute);
}

}  // namespace

void ChoiceField::loadField() { remembered = *index; }

void ChoiceField::restoreField() { *index = remembered; }

void ChoiceField::drawField() { drawChoice(*this, idleAttribute); }

KeyCode ChoiceField::editField() {
    SavedCursor saved = saveCursor(window);
    setCursorVisible(window, false, false);
    // A pick list placed next to the cursor shows up beside the field.
    setCursor(window, column + width / 2, row);
    const int count = countChoices(choices);
    for (;;) {
        drawChoice(*this, editAttribute);
        KeyCode key = waitForKeyIn(exitKeys);
        int current = *index;
        if (key == KEY_F3) {
            int selection = current + 1;
            if (menuFromItems(selection, choices, title.text(), POS_NEAR_CURSOR, POS_NEAR_CURSOR, 0, 0, 0, window) > 0)
                current = selection - 1;
        } else if (key < 256 && count > 0) {
            if (key == ' ') current = (current + 1) % count;
            else if (key == '+') current = current + 1 < count ? current + 1 : count - 1;
            else if (key == '-') current = current > 0 ? current - 1 : 0;
            else current = firstLetterChoice(choices, count, current, key);
        } else if (key >= 256) {
            drawField();
            restoreCursor(window, saved);
            return key;
        }
        *index = static_cast<uint16_t>(current);
    }
}

}  // namespace ui
