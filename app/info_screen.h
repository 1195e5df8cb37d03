// The information screen (Alt-I): the user manual TLYT.DOC in the text
// viewer. A command key pressed while reading closes the viewer and runs
// its command.
#pragma once

namespace app {

// Shows the manual until Esc or a command key, then hands that key to
// dispatchCommandKey; its result is the result (Esc: NOT_A_COMMAND, and
// nothing happens). A manual that has gone since start-up is reported.
int informationScreen();
// The command-key binding: COMMAND_EXIT when the key that closed the viewer
// asked for the program to end (Alt-X, or "Exit program" in the command
// menu opened from there), else COMMAND_RAN.
int informationCommand();

}  // namespace app
