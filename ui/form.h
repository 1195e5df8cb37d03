// Forms: entry fields grouped in tab order. Tab, Enter and the arrow keys
// move between the fields; F2 ends the form keeping the values, Esc ends it
// putting every field's value back to what it was before.
#pragma once
#include <cstdint>

#include "ui/containers.h"
#include "ui/fields.h"
#include "ui/keyboard.h"

namespace ui {

struct Form {
    explicit Form(Window* formWindow = nullptr) : window(formWindow) {}
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    ChildList fields;          // of Field*, in tab order; owned
    Window* window;            // for the caller's use
    uint16_t current = 0;      // the field where editing resumes
    KeyCode lastKey = 0;
    BitSet exitKeys;           // further keys that end the form
};

// Draws every field, first to last.
void drawForm(Form* form);
// Edits the fields from the current one until Esc, F2 or one of the form's
// exit keys; returns that key. After Esc every bound value is back to the
// value its field remembered.
KeyCode runForm(Form* form);
// Destroys every field, then empties the exit keys and the list.
void destroyForm(Form* form);

}  // namespace ui
