// Tick timers over the BIOS tick count.
#include "comms/timer.h"

#include "pc/clock.h"

namespace comms {

uint32_t tickCount() { return pc::biosTicks(); }

void timerSet(Timer& timer, int32_t ticks) {
    // A negative duration becomes 0 and a longer one is cut to a day, so `end` never lies more
    // than TICKS_PER_DAY beyond `start`.
    uint32_t duration = ticks < 0 ? 0 : static_cast<uint32_t>(ticks);
    if (duration > TICKS_PER_DAY) duration = TICKS_PER_DAY;
    timer.start = tickCount();
    timer.end = timer.start + duration;
}

bool timerExpired(Timer timer) {
    const uint32_t now = tickCount();
    if (now > timer.end) return true;
    // Adding a day puts a post-midnight count on the timer's scale: start 1573000 plus 100 gives
    // end 1573100; at tick 50, 1573090 is not past it, but at tick 61 it is.
    if (now < timer.start) return now + TICKS_PER_DAY > timer.end;  // the count restarted
    return false;
}

uint32_t timerElapsed(Timer timer) {
    const uint32_t now = tickCount();
    if (now >= timer.start) return now - timer.start;
    // Counts the ticks left before midnight plus those since: start 1573000 and now 50 give 40 +
    // 50 = 90.
    return (TICKS_PER_DAY - timer.start) + now;
}

}  // namespace comms
