// Shell to DOS (Alt-S): the user's command interpreter runs on the DOS
// screen while the serial port is silenced; the call, if any, stays up.
#pragma once

namespace app {

// Saves the port's UART state and silences it (its interrupt vector given
// back), runs the command interpreter with the reminder to type EXIT, then
// puts the UART state back and starts its interrupts again. Bytes that
// arrive meanwhile may be lost.
void shellToDos();
// The command-key binding: shellToDos, then "a command ran".
int shellCommand();

}  // namespace app
