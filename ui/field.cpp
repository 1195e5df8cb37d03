// Creating entry fields: the common part of every field and the
// constructors of text, buffer, template and choice fields.
#include <cctype>
#include <new>

#include "ui/fields.h"

namespace ui {

namespace {

// The standard hint line fields show while edited, when there is a status
// line to show it on.
const HintLine* standardLine(bool choice) {
    // Without a status line there is no hint. The standard hints are created before they are read.
    if (!statusLineExists()) return nullptr;
    createStandardHints();
    const StandardHints* hints = standardHints();
    if (!hints) return nullptr;
    return choice ? &hints->choiceFieldLine : &hints->textFieldLine;
}

// A zero or negative n gives an empty template.
String placeholders(int n) { return String(static_cast<uint16_t>(n > 0 ? n : 0), '#'); }

}  // namespace

Field::Field(Window* fieldWindow, int fieldRow, int fieldColumn)
    : window(fieldWindow),
      exitKeys{KEY_ESC, KEY_ENTER, KEY_F2, KEY_UP, KEY_DOWN, KEY_TAB, KEY_SHIFT_TAB},
      column(static_cast<int16_t>(fieldColumn)),
      row(static_cast<int16_t>(fieldRow)) {
    // The three attributes come from the window's colour scheme.
    const ColourScheme* scheme = colourScheme(fieldWindow);
    editAttribute = scheme->fieldEdit;
    idleAttribute = scheme->field;
    literalAttribute = scheme->fieldLiteral;
}

TemplateField::TemplateField(Window* fieldWindow, String* boundValue, char* boundBuffer,
                             const StringBase& fieldTemplate, int fieldRow, int fieldColumn)
    : Field(fieldWindow, fieldRow, fieldColumn), value(boundValue), buffer(boundBuffer), templ(fieldTemplate) {
    // The binding is chosen by whether buffer is non-null; the flag records which one it is.
    if (buffer) flags |= FIELD_BUFFER;
    inputCount = 0;
    // Only placeholders count as inputs. For example, the template "(###)" gives 3.
    for (int i = 0; i < templ.length(); ++i)
        if (isPlaceholder(templ.at(i))) ++inputCount;
    hintLine = standardLine(false);
    // Loading last makes the remembered value the bound value at creation, which restoreField can
    // put back.
    loadField();
}

ChoiceField::ChoiceField(Window* fieldWindow, uint16_t* boundIndex, const char* const* choiceTexts, int displayWidth,
                         int fieldRow, int fieldColumn, const char* listTitle)
    : Field(fieldWindow, fieldRow, fieldColumn),
      index(boundIndex),
      choices(choiceTexts),
      width(static_cast<uint16_t>(displayWidth > 0 ? displayWidth : 0)),
      title(listTitle ? listTitle : "") {
    // editField waits only for exit keys, so these keys must be in the set to reach its loop.
    // There they change the choice without ending editing.
    for (KeyCode key : {KeyCode(' '), KeyCode('+'), KeyCode('-'), KEY_F3}) bitsetElement(exitKeys, key) = true;
    for (const char* const* choice = choices; choice && *choice; ++choice) {
        auto first = static_cast<unsigned char>(**choice);
        if (!first) continue;
        // Both cases of each choice's first character are added so a letter jumps whether or not
        // it is shifted; empty texts are skipped.
        bitsetElement(exitKeys, static_cast<uint32_t>(std::tolower(first))) = true;
        bitsetElement(exitKeys, static_cast<uint32_t>(std::toupper(first))) = true;
    }
    hintLine = standardLine(true);
    loadField();
}

TemplateField* newTextField(Window* window, String& value, int n, int row, int column) {
    // The nothrow form returns null when allocation fails instead of throwing.
    return new (std::nothrow) TemplateField(window, &value, nullptr, placeholders(n), row, column);
}

TemplateField* newBufferField(Window* window, char* buffer, int n, int row, int column) {
    return new (std::nothrow) TemplateField(window, nullptr, buffer, placeholders(n), row, column);
}

TemplateField* newTemplateField(Window* window, String& value, const StringBase& templ, int row, int column) {
    return new (std::nothrow) TemplateField(window, &value, nullptr, templ, row, column);
}

ChoiceField* newChoiceField(Window* window, uint16_t& index, const char* const* choices, int width, int row,
                            int column, const char* title) {
    return new (std::nothrow) ChoiceField(window, &index, choices, width, row, column, title);
}

}  // namespace ui
