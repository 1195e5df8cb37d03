// Calling a dialing-directory entry through the modem, and hanging up.
#pragma once
#include <cstdint>

namespace app {

// Sets the line to the entry's own speed, if it has one, and sends the
// dialing prefix (at typing pace), the number (in upper case, but for an
// ssh: address) and the dialing suffix with CR. The modem's answers show up in the terminal. An index past the last
// entry dials nothing.
void dialEntry(uint32_t index);

// Leaves the call: "+++" after a second of silence, DTR dropped for 400 ms,
// the modem's answers shown, then "ATH0".
void hangUp();

}  // namespace app
