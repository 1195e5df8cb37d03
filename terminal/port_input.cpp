// Bytes the emulator takes straight from the line: character-set
// designators, VT52 addresses and music strings.
#include "app/app_state.h"
#include "comms/serial_line.h"
#include "terminal/sequences.h"

namespace terminal {

int16_t readPortByte(int16_t ticks) {
    comms::SerialLine* line = app::appState.port;
    if (line == nullptr || line->port == nullptr) return -1;
    return comms::lineGetCharWait(line, ticks);
}

}  // namespace terminal
