// The dialog that asks for the name of a file to send: a one-line field
// under a prompt, where a wildcard name opens the file picker.
#pragma once

#include "ui/strings.h"

namespace app {

// Edits `name` under the prompt text; an empty answer becomes "*.*", and
// a wildcard name is replaced by the file picked for it. False when the user
// pressed Esc.
bool fileNamePrompt(const char* prompt, ui::String& name);

}  // namespace app
