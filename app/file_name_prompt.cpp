// The file-name prompt.
#include "app/file_name_prompt.h"

#include <memory>

#include "app/app_state.h"
#include "app/dialog_window.h"
#include "ui/fields.h"
#include "ui/file_picker.h"
#include "ui/status.h"

namespace app {

namespace {

// Room for the 66-character field inside the frame.
constexpr int PROMPT_WIDTH = 68;
constexpr int PROMPT_HEIGHT = 5;
constexpr int NAME_LENGTH = 66;
// Where the file picker opens, relative to the prompt window.
constexpr int PICKER_COLUMN = 55;
// The field's edit attribute used in monochrome.
constexpr uint16_t MONOCHROME_FIELD_EDIT = 0x0F;

// Asks until a name without wildcards is given or a file is picked for a
// wildcard pattern; false on Esc.
bool askForName(ui::TemplateField& field, ui::Window* window, ui::String& name) {
    // When the picker returns nothing, the field is edited again with the pattern still in it.
    for (;;) {
        if (field.editField() == ui::KEY_ESC) return false;
        // An empty answer becomes a wildcard pattern, so it always leads to the picker.
        if (name.empty()) name = "*.*";
        // find gives a negative index when the character is absent.
        if (name.find('?') < 0 && name.find('*') < 0) return true;
        // The picker opens at column 55 of the prompt window, centred vertically.
        ui::String picked = ui::pickFile(name.text(), name.text(), PICKER_COLUMN, ui::POS_CENTRE, 0, window);
        if (!picked.empty()) {
            name = picked;
            return true;
        }
    }
}

}  // namespace

bool fileNamePrompt(const char* prompt, ui::String& name) {
    // Restored after the dialog closes, so the prompt's hints do not outlive it.
    const ui::SavedStatusLine status = ui::saveStatusLine();
    const ui::KeyHint escHint("ESC-abort upload", 7);
    const ui::KeyHint enterHint("ENTER-begin upload", 31);
    const ui::HintLine hints{&escHint, &enterHint};
    ui::showHintLine(&hints);

    ui::FramedWindow* window = openDialog(PROMPT_WIDTH, PROMPT_HEIGHT, nullptr);
    // In monochrome the window gets its own colour scheme before its field-edit attribute is
    // changed.
    if (appState.monochrome) {
        ui::ownColourScheme(window);
        ui::colourScheme(window)->fieldEdit = MONOCHROME_FIELD_EDIT;
    }
    ui::writeText(window, prompt, ui::POS_CENTRE, 2, 0);

    bool accepted = false;
    std::unique_ptr<ui::TemplateField> field(
        ui::newTemplateField(window, name, ui::String(NAME_LENGTH, '*'), 4, 2));
    // Without a field the result stays false and nothing is asked.
    if (field != nullptr) {
        field->hintLine = &hints;
        // Only Esc and Enter end an edit.
        field->exitKeys = ui::BitSet{ui::KEY_ESC, ui::KEY_ENTER};
        accepted = askForName(*field, window, name);
    }
    // The field is destroyed before the window it lives in is closed.
    field.reset();
    closeDialog(window);
    ui::restoreStatusLine(status);
    return accepted;
}

}  // namespace app
