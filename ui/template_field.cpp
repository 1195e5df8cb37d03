// Template fields: drawing a value under its template and editing it
// character by character.
#include <cstring>

#include "ui/fields.h"

namespace ui {

namespace {

// The template walked in runs: literals as they stand, input positions
// showing the value's characters (blanks past its end).
void drawTemplate(const TemplateField& field, const char* text, bool editing) {
    const StringBase& templ = field.templ;
    const int textLength = static_cast<int>(std::strlen(text));
    int position = 0;
    for (int start = 0; start < templ.length();) {
        const bool input = isPlaceholder(templ.at(start));
        FixedString run;
        int end = start;
        for (; end < templ.length() && isPlaceholder(templ.at(end)) == input; ++end) {
            if (!input) {
                run.append(templ.at(end));
            } else {
                run.append(position < textLength ? text[position] : ' ');
                ++position;
            }
        }
        uint16_t attribute = !editing ? field.idleAttribute : input ? field.editAttribute : field.literalAttribute;
        writeText(field.window, run.text(), field.column + start, field.row, attribute);
        start = end;
    }
}

class TemplateEditor {
public:
    explicit TemplateEditor(TemplateField& field) : field_(field), n_(field.inputCount) {}

    KeyCode run();

private:
    void draw() { drawTemplate(field_, edit_.text(), true); }
    void placeCursor();
    void showCursor() { setCursorVisible(field_.window, true, (field_.flags & FIELD_INSERT) != 0); }
    // The template character of the cursor's input position (0 past the last).
    char templateCharacter() const {
        int index = positionIndex(field_.cursorIndex);
        return index < 0 ? 0 : field_.templ.at(index);
    }
    // The template index of an input position, -1 past the last one.
    int positionIndex(int position) const;
    void type(char c);
    void deleted();
    void leftMove();
    void handle(KeyCode key);

    TemplateField& field_;
    const int n_;
    FixedString edit_;
    // The characters pushed past the last input position while inserting,
    // which come back when deletions make room.
    FixedString overflow_;
    bool typed_ = false;
};

int TemplateEditor::positionIndex(int position) const {
    for (int i = 0; i < field_.templ.length(); ++i)
        if (isPlaceholder(field_.templ.at(i)) && position-- == 0) return i;
    return -1;
}

// The cursor skips the literals: it stands on the placeholder of its input
// position (past the last one, as many cells after it).
void TemplateEditor::placeCursor() {
    int index = positionIndex(field_.cursorIndex);
    if (index < 0) index = n_ > 0 ? positionIndex(n_ - 1) + 1 + (field_.cursorIndex - n_) : 0;
    setCursor(field_.window, field_.column + index, field_.row);
}

void TemplateEditor::type(char c) {
    uint16_t& cursor = field_.cursorIndex;
    if ((field_.flags & FIELD_CLEAR_ON_FIRST_KEY) && cursor == 0 && !typed_ && !edit_.empty()) {
        // The whole old value goes, including what did not fit.
        drawTemplate(field_, "", true);
        edit_ = "";
        overflow_ = "";
    }
    typed_ = true;
    if (field_.flags & FIELD_INSERT) {
        edit_.insert(cursor, c);
        if (edit_.length() > n_) {
            overflow_.insert(0, edit_.last());
            edit_.dropLast();
        }
    } else if (cursor == edit_.length()) {
        edit_.append(c);
    } else {
        *edit_.pointerAt(cursor) = c;
    }
    draw();
    if (cursor < n_ - 1) ++cursor;
    placeCursor();
}

// After a deletion the first character that did not fit comes back.
void TemplateEditor::deleted() {
    if (edit_.length() < n_ && !overflow_.empty()) {
        edit_.append(overflow_.at(0));
        overflow_.erase(0, 1);
    }
    draw();
    placeCursor();
}

// After a move to the left the value loses its trailing blanks, but still
// reaches the cursor.
void TemplateEditor::leftMove() {
    edit_.trimTrailing();
    if (edit_.length() < field_.cursorIndex) edit_.setLength(field_.cursorIndex);
    placeCursor();
}

void TemplateEditor::handle(KeyCode key) {
    uint16_t& cursor = field_.cursorIndex;
    const int length = edit_.length();
    switch (key) {
    case KEY_BACKSPACE:
        if (cursor >= 1) {
            --cursor;
            edit_.erase(cursor, 1);
            deleted();
        }
        break;
    case KEY_DEL:
        if (cursor < length) {
            edit_.erase(cursor, 1);
            deleted();
        }
        break;
    case KEY_LEFT:
        if (cursor > 0) --cursor;
        leftMove();
        break;
    case KEY_HOME:
        cursor = 0;
        leftMove();
        break;
    case KEY_CTRL_LEFT:
        if (cursor >= 1) {
            int i = cursor - 1;
            while (i > 0 && edit_.at(i) == ' ') --i;
            while (i > 0 && edit_.at(i - 1) != ' ') --i;
            cursor = static_cast<uint16_t>(i);
        }
        leftMove();
        break;
    case KEY_RIGHT:
        if (cursor == length && length < n_ - 1) edit_.append(' ');
        if (cursor < edit_.length() && cursor < n_ - 1) ++cursor;
        placeCursor();
        break;
    case KEY_END: {
        bool removed = false;
        if (edit_.last() == ' ' && overflow_.empty()) {
            edit_.trimTrailing();
            removed = true;
        }
        if (removed || cursor < edit_.length()) {
            int end = edit_.length() < n_ - 1 ? edit_.length() : n_ - 1;
            cursor = static_cast<uint16_t>(end > 0 ? end : 0);
        }
        placeCursor();
        break;
    }
    case KEY_CTRL_RIGHT:
        if (cursor < length) {
            int i = cursor;
            while (i < length && edit_.at(i) != ' ') ++i;
            while (i < length && edit_.at(i) == ' ') ++i;
            if (i >= n_) i = n_ - 1;
            cursor = static_cast<uint16_t>(i);
        }
        placeCursor();
        break;
    case KEY_INS:
        field_.flags ^= FIELD_INSERT;
        showCursor();
        break;
    default:
        if (key < 256) type(static_cast<char>(key));
        break;
    }
}

KeyCode TemplateEditor::run() {
    Window* window = field_.window;
    SavedCursor saved = saveCursor(window);
    if (field_.cursorIndex > n_) field_.cursorIndex = static_cast<uint16_t>(n_);
    edit_ = field_.boundText();
    if (edit_.length() > n_) {
        overflow_ = edit_.substring(n_, edit_.length() - n_);
        edit_.truncate(n_);
    }
    if (edit_.length() < field_.cursorIndex) edit_.setLength(field_.cursorIndex);
    showCursor();
    draw();
    placeCursor();

    BitSet keys(field_.exitKeys);
    for (KeyCode key : {KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_END, KEY_BACKSPACE, KEY_DEL, KEY_INS, KEY_CTRL_LEFT,
                        KEY_CTRL_RIGHT})
        bitsetElement(keys, key) = true;
    KeyCode key;
    while (!bitsetContains(field_.exitKeys, key = readClassKey(keys, templateCharacter()))) handle(key);

    edit_.trim();
    if (key != KEY_ESC) {
        if (field_.flags & FIELD_BUFFER) std::memcpy(field_.buffer, edit_.text(), edit_.length() + 1u);
        else *field_.value = edit_.text();
    }
    setCursorVisible(window, false, false);
    field_.drawField();
    restoreCursor(window, saved);
    return key;
}

}  // namespace

const char* TemplateField::boundText() const { return (flags & FIELD_BUFFER) ? buffer : value->text(); }

void TemplateField::loadField() {
    remembered = boundText();
    cursorIndex = 0;
}

void TemplateField::restoreField() {
    if (flags & FIELD_BUFFER) std::memcpy(buffer, remembered.text(), remembered.length() + 1u);
    else *value = remembered;
}

void TemplateField::drawField() { drawTemplate(*this, boundText(), false); }

KeyCode TemplateField::editField() { return TemplateEditor(*this).run(); }

}  // namespace ui
