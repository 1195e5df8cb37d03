// Tick timers: waits and timeouts measured in BIOS clock ticks (about 18.2 a
// second). The tick count restarts at 0 at midnight; every operation copes
// with one such restart.
#pragma once
#include <cstdint>

#include "pc/clock.h"

namespace comms {

constexpr uint32_t TICKS_PER_DAY = pc::TICKS_PER_DAY;  // 1573040

// A plain value: the tick count when set and the count at which it runs out
// (which may lie beyond TICKS_PER_DAY when the timer runs past midnight).
struct Timer {
    uint32_t start = 0;
    uint32_t end = 0;
};

// The BIOS tick count now.
uint32_t tickCount();

// Sets `timer` to run for `ticks` from now (at most a day; a negative
// duration counts as 0).
void timerSet(Timer& timer, int32_t ticks);
// True once the tick count has passed the timer's end.
bool timerExpired(Timer timer);
// Ticks since the timer was set.
uint32_t timerElapsed(Timer timer);

}  // namespace comms
