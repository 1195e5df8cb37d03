// Beeps, tones on the PC speaker and millisecond delays.
#include <cmath>

#include "pc/machine.h"
#include "pc/speaker.h"
#include "ui/status.h"

namespace ui {

void beep(int count) {
    for (int i = 0; i < count; ++i) {
        tone(783.99, 35);
        tone(1174.66, 35);
    }
}

void tone(double hertz, int milliseconds) {
    pc::speaker::toneOn(static_cast<uint32_t>(std::lround(hertz)));
    delayMs(milliseconds);
    pc::speaker::toneOff();
}

// The machine sleeps for the time, servicing its devices meanwhile, so a
// delay keeps its length in milliseconds without keeping a core busy.
void delayMs(int milliseconds) {
    if (milliseconds > 0) pc::delayMicros(static_cast<uint64_t>(milliseconds) * 1000);
}

}  // namespace ui
