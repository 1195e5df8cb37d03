// Clear screen (Alt-C): a fresh terminal on an empty terminal window.
#pragma once

namespace app {

// Resets the terminal emulator and clears the terminal window with the
// cursor home; the cleared rows go to the scroll-back buffer.
void clearScreen();
// The command-key binding: clearScreen, then "a command ran".
int clearScreenCommand();

}  // namespace app
