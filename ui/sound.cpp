// Beeps, tones on the PC speaker and millisecond delays.
#include <algorithm>
#include <cmath>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "ui/keyboard.h"
#include "ui/status.h"

namespace ui {

namespace {

// A wait that gives way to a key looks at the keyboard this often.
constexpr uint64_t KEY_LOOK_MICROS = 10000;

}  // namespace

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

bool delayMsUnlessKey(int milliseconds) {
    const uint64_t end = pc::machineMicros() + static_cast<uint64_t>(std::max(milliseconds, 0)) * 1000;
    for (;;) {
        if (keyPressed()) return true;
        const uint64_t now = pc::machineMicros();
        if (now >= end) return false;
        pc::delayMicros(std::min(end - now, KEY_LOOK_MICROS));
        // A manual clock that stands still ends the wait, as it ends delayMs.
        if (pc::machineMicros() == now) return false;
    }
}

}  // namespace ui
