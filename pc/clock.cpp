#include "pc/clock.h"

namespace pc {

RealClock::RealClock() : anchorMonotonicMicros_(0), anchorEpochMicros_(0) {}
uint64_t RealClock::microsSinceMidnight() { return 0; }
DateTime RealClock::now() { return DateTime{}; }

ManualClock::ManualClock(DateTime start) : date_(start) {}
uint64_t ManualClock::microsSinceMidnight() { return micros_; }
DateTime ManualClock::now() { return date_; }
void ManualClock::idle(uint32_t micros) { micros_ += micros ? autoAdvance_ : 0; }
void ManualClock::setTicks(uint32_t ticks) { micros_ = ticksToMicros(ticks); }
void ManualClock::advanceTicks(uint32_t ticks) { micros_ += ticksToMicros(ticks); }
void ManualClock::advanceMicros(uint64_t micros) { micros_ += micros; }
void ManualClock::setAutoAdvance(uint32_t micros) { autoAdvance_ = micros; }

namespace {
RealClock realClock;
Clock* current = &realClock;
}  // namespace

void setClock(Clock* c) { current = c ? c : &realClock; }
Clock& clock() { return *current; }

uint32_t biosTicks() { return microsToTicks(clock().microsSinceMidnight()); }
uint32_t biosTimeOfDay(bool& midnightPassed) {
    midnightPassed = false;
    return biosTicks();
}
DateTime dosDateTime() { return clock().now(); }

uint32_t microsToTicks(uint64_t micros) {
    return static_cast<uint32_t>(micros * 1193180 / 65536 / 1000000);
}
uint64_t ticksToMicros(uint32_t ticks) { return uint64_t(ticks) * 65536 * 1000000 / 1193180; }

}  // namespace pc
