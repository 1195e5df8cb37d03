// The upload's first offer: the last file name the host has shown on the
// terminal screen.
#pragma once

#include "ui/screen.h"
#include "ui/strings.h"

namespace app {

// Scans the window's cells backwards from its last cell for a name and
// extension joined by a dot: at most 8 characters before the dot and 3
// after it. Empty when there is none.
ui::String guessFileName(ui::Window* window);

}  // namespace app
