// The form for adding a service to the dialing directory or revising one:
// its name, its number and the speed to call it at.
#pragma once
#include <cstdint>

#include "ui/strings.h"

namespace app {

// Runs the form over the entry text (empty when adding) until F2 or Esc.
// On F2 the entry becomes the new 59-character text and the result is true;
// on Esc it is left as it was.
bool entryForm(bool add, ui::String& entry);

// An entry text from the form's values: the number without its spaces ends
// in column 49, the name (without leading blanks) before it, and the speed
// from column 51 unless it is the current speed.
ui::String composeEntry(const ui::StringBase& name, const ui::StringBase& number, uint32_t speed);

}  // namespace app
