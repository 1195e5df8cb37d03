// The program's dialog windows: framed pop-ups centred on the terminal
// window in the dialog colours, and the forms they hold.
#pragma once
#include <cstdint>

#include "ui/fields.h"
#include "ui/form.h"
#include "ui/popup.h"

namespace app {

// Black on light grey.
constexpr uint16_t DIALOG_ATTRIBUTE = 0x70;

// A framed window of that client size, centred on the terminal window and
// shown at once; title may be null. Out of memory is fatal.
ui::FramedWindow* openDialog(int width, int height, const char* title);
// Puts back what was beneath the dialog and frees it.
void closeDialog(ui::FramedWindow* dialog);

// Appends the field to the form, with the hint line it shows while edited.
// A field that could not be made (out of memory) is fatal.
void addFormField(ui::Form& form, ui::Field* field, const ui::HintLine* hints);

}  // namespace app
