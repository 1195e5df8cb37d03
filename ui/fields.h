// Entry fields: values the user edits in place in a window. A
// TemplateField is edited character by character under a template that
// says, position by position, which characters may be typed; a ChoiceField
// shows one of a fixed list of texts, changed with a few keys or through a
// pick list. Fields are bound to storage owned by the caller and remember
// its value when created, so that it can be put back.
#pragma once
#include <cstdint>

#include "ui/containers.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/strings.h"

namespace ui {

// ------------------------------------------------------ character classes

// Each of these marks an input position in a template; every other
// character of a template is shown as it stands. A placeholder's class
// number is its position here plus 1; character FFh has class 19.
constexpr const char* PLACEHOLDERS = "!#&*+/<=>?@[]^{|}~";
constexpr int CHARACTER_CLASSES = 20;

// The characters of a set of ranges: "a.z" is a range, any other
// character stands for itself, and a dot next to another dot for the dot.
BitSet defineClass(const char* ranges);
bool isPlaceholder(char c);
// A copy of the characters admitted at a template character's position.
BitSet characterClass(char templateCharacter);
// Polls the keyboard until a key of the class or of `keys` arrives; a
// letter admitted only in its other case is returned in that case.
KeyCode readClassKey(const BitSet& keys, char templateCharacter);

// ------------------------------------------------------------------ fields

// Field flags.
constexpr uint16_t FIELD_CLEAR_ON_FIRST_KEY = 0x0001;  // the first key typed replaces the value
constexpr uint16_t FIELD_INSERT = 0x0010;              // insert mode (Ins toggles it)
constexpr uint16_t FIELD_BUFFER = 0x0400;              // bound to a NUL-ended character buffer

class Field {
public:
    Field(Window* window, int row, int column);
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    // Remembers the bound value.
    virtual void loadField() = 0;
    // Writes the remembered value back into the bound storage.
    virtual void restoreField() = 0;
    // Draws the field idle, showing the bound value.
    virtual void drawField() = 0;
    // Lets the user edit the value; returns the key that ended editing.
    virtual KeyCode editField() = 0;
    virtual ~Field() = default;

    Window* window;
    const HintLine* hintLine = nullptr;  // shown on the status line while editing
    BitSet exitKeys;                     // keys that end editing
    int16_t column, row;                 // the field's first cell in the window
    uint16_t flags = FIELD_CLEAR_ON_FIRST_KEY | FIELD_INSERT;
    uint16_t editAttribute, idleAttribute, literalAttribute;
    uint16_t cursorIndex = 0;  // input position of the cursor, kept between edits
};

class TemplateField : public Field {
public:
    // Bound to a String, or (buffer != null) to a NUL-ended buffer.
    TemplateField(Window* window, String* value, char* buffer, const StringBase& templ, int row, int column);

    void loadField() override;
    void restoreField() override;
    void drawField() override;
    KeyCode editField() override;

    String* value;  // the bound String (without FIELD_BUFFER)
    char* buffer;   // the bound buffer (with FIELD_BUFFER)
    String remembered;
    String templ;
    uint16_t inputCount;  // placeholders in the template

    // The bound value as text.
    const char* boundText() const;
};

class ChoiceField : public Field {
public:
    ChoiceField(Window* window, uint16_t* index, const char* const* choices, int width, int row, int column,
                const char* title);

    void loadField() override;
    void restoreField() override;
    void drawField() override;
    KeyCode editField() override;

    uint16_t* index;  // the bound choice
    uint16_t remembered;
    const char* const* choices;  // ends with a null pointer
    uint16_t width;              // display width
    String title;                // of the pick list
};

// A field of n "#" positions (any printable character) over a String.
TemplateField* newTextField(Window* window, String& value, int n, int row, int column);
// The same over a NUL-ended buffer of at least n + 1 bytes.
TemplateField* newBufferField(Window* window, char* buffer, int n, int row, int column);
TemplateField* newTemplateField(Window* window, String& value, const StringBase& templ, int row, int column);
ChoiceField* newChoiceField(Window* window, uint16_t& index, const char* const* choices, int width, int row,
                            int column, const char* title);

}  // namespace ui
