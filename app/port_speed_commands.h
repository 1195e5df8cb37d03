// Changing the serial port and the line speed from the keyboard (Alt-P,
// Alt-R and the command menu): each key moves on to the next port or speed
// that opens, and the choice is saved in the settings.
#pragma once
#include <cstdint>

namespace app {

// The speeds Alt-R steps through, in order.
constexpr uint32_t LINE_SPEEDS[] = {300, 1200, 2400, 9600, 19200, 38400, 57600, 115200};

// The speed after `speed` in LINE_SPEEDS (after the last, the first); a
// speed that is not in the list stays as it is.
uint32_t followingSpeed(uint32_t speed);

// COM1 to COM4 in turn, from COM4 back to COM1, until a port opens. When
// none does after a full round, the port stays where it was, closed, and a
// warning says so.
void nextPort();
// The next speed in LINE_SPEEDS at which the port opens; when it opens at
// none, the speed stays where it was, the port closed, and a warning says so.
void nextSpeed();

// The command-key bindings: the operation, then "a command ran".
int nextPortCommand();
int nextSpeedCommand();

}  // namespace app
