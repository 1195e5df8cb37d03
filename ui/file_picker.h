// The file picker: the files matching a wildcard pattern listed in a menu,
// the choice turned into a full path name.
#pragma once
#include <cstdint>

#include "ui/screen.h"
#include "ui/strings.h"

namespace ui {

// The chosen file's drive, directory and name, or an empty String when no
// file matched (an error box says so) or the user pressed Esc.
String pickFile(const char* pattern, const char* title, int x, int y, uint16_t attribute, Window* parent);

}  // namespace ui
