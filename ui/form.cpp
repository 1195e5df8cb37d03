// Forms: moving between the fields, and putting values back on Esc.
#include "ui/form.h"

#include "ui/status.h"

namespace ui {

namespace {

Field* fieldAt(Form* form, uint32_t index) { return static_cast<Field*>(listSeek(form->fields, index)); }

}  // namespace

void drawForm(Form* form) {
    for (uint32_t i = 0; i < form->fields.count; ++i) fieldAt(form, i)->drawField();
}

KeyCode runForm(Form* form) {
    const uint32_t count = form->fields.count;
    // With no fields nothing is edited and the status line is left alone; the form reports Esc.
    if (count == 0) return form->lastKey = KEY_ESC;
    // Saved so that the hint lines shown for each field are undone when the form ends.
    SavedStatusLine status = saveStatusLine();
    uint32_t current = form->current < count ? form->current : 0;
    KeyCode key;
    for (;;) {
        Field* field = fieldAt(form, current);
        if (field->hintLine) showHintLine(field->hintLine);
        key = form->lastKey = field->editField();
        if (key == KEY_ESC || key == KEY_F2) break;
        // Movement wraps: with three fields, Tab on the last goes to the first and Up on the first
        // goes to the last. A movement key listed in exitKeys still only moves, because exitKeys
        // is checked after these keys.
        if (key == KEY_TAB || key == KEY_ENTER || key == KEY_RIGHT || key == KEY_DOWN)
            current = (current + 1) % count;
        else if (key == KEY_SHIFT_TAB || key == KEY_UP || key == KEY_LEFT)
            current = (current + count - 1) % count;
        else if (bitsetContains(form->exitKeys, key))
            break;
    }
    // Only Esc puts the values back; F2 and the exit keys keep the edits.
    if (key == KEY_ESC)
        for (uint32_t i = 0; i < count; ++i) fieldAt(form, i)->restoreField();
    form->current = static_cast<uint16_t>(current);
    restoreStatusLine(status);
    return key;
}

void destroyForm(Form* form) {
    while (form->fields.count) {
        delete static_cast<Field*>(listFirst(form->fields));
        listRemove(form->fields);
    }
    form->exitKeys = BitSet();
    form->fields.clear();
}

}  // namespace ui
