// Finding the modem: each serial port in turn gets the attention command
// until one answers "OK"; on that port the speed is raised step by step while
// the modem keeps answering, and the port and speed become the settings.
// Every wait of the search ends in bounded time, and a key pressed meanwhile
// stops the search.
#pragma once
#include <cstdint>

namespace app {

// How a step of the search ended: the modem answered, it did not, or a key
// was pressed (the search stops).
enum class SearchAnswer { Ok, None, KeyPressed };

// The search over COM3, COM2, COM4 and COM1 (start-up, Alt-F). Stopped by a
// key, it puts back the port and speed in use before and saves nothing; a
// command key (Alt-X, ...) stays waiting for the terminal loop, any other key
// only stops the search.
void findModem();
// One port of the search.
SearchAnswer tryPort(int16_t portIndex);
// One speed step on the open line.
SearchAnswer trySpeed(uint32_t speed);
// Collects the modem's reply until it pauses (or, from a line that never
// falls quiet, for a few seconds at most); Ok when it holds "OK".
SearchAnswer awaitOk();
// Sends the attention command; the modem's echo and answer show in the
// terminal (Alt-V).
void verifyConfiguration();

}  // namespace app
