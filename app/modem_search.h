// Finding the modem: each serial port in turn gets the attention command
// until one answers "OK"; on that port the speed is raised step by step while
// the modem keeps answering, and the port and speed become the settings.
#pragma once
#include <cstdint>

namespace app {

// The search over COM3, COM2, COM4 and COM1 (start-up, Alt-F).
void findModem();
// One port of the search; true when a modem answered there.
bool tryPort(int16_t portIndex);
// One speed step on the open line; true when the modem answered at it.
bool trySpeed(uint32_t speed);
// Collects the modem's reply until it pauses; true when it holds "OK".
bool awaitOk();
// Sends the attention command; the modem's echo and answer show in the
// terminal (Alt-V).
void verifyConfiguration();

}  // namespace app
