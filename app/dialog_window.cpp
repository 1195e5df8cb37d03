// Dialog windows and their forms.
#include "app/dialog_window.h"

#include "app/app_state.h"
#include "ui/shell.h"

namespace app {

ui::FramedWindow* openDialog(int width, int height, const char* title) {
    // Centred on the terminal window, in DIALOG_ATTRIBUTE; callers may recolour it afterwards.
    ui::FramedWindow* dialog =
        ui::openFramedWindow(appState.terminalWindow, ui::POS_CENTRE, ui::POS_CENTRE, width, height, DIALOG_ATTRIBUTE, title);
    // Returns only when the window was made, so callers do not check for null.
    if (dialog == nullptr) ui::fatalError("no mem for dialog");
    return dialog;
}

void closeDialog(ui::FramedWindow* dialog) {
    // The window is closed first, putting back what lay under it, and only then destroyed.
    ui::closeFramedWindow(dialog);
    ui::destroyWindow(dialog, true);
}

void addFormField(ui::Form& form, ui::Field* field, const ui::HintLine* hints) {
    if (field == nullptr) ui::fatalError("no mem for form");
    // The hint line is set before the field is appended, so it is in place whenever the form edits
    // it.
    field->hintLine = hints;
    if (!ui::listAppend(form.fields, field)) {
        // When the append fails, the field is not in the list, so it is deleted here before the
        // fatal error.
        delete field;
        ui::fatalError("no mem for form");
    }
}

}  // namespace app
