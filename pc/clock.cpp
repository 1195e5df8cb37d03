// The machine's clock: the BIOS tick count and the DOS date and time, both
// taken from one Clock so that they always agree.
#include "pc/clock.h"

#include <ctime>

#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint64_t MICROS_PER_DAY = 86400ull * 1000000;
constexpr uint64_t PIT_HZ = 1193180;
constexpr uint64_t TICK_DIVISOR = 65536;

// Days since 1 January 1970 of a Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

int64_t microsOf(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Fills the time-of-day fields of `date` from microseconds since midnight.
void setTimeOfDay(DateTime& date, uint64_t micros) {
    const uint64_t seconds = micros / 1000000;
    date.hour = static_cast<uint8_t>(seconds / 3600);
    date.minute = static_cast<uint8_t>(seconds / 60 % 60);
    date.second = static_cast<uint8_t>(seconds % 60);
    date.hundredths = static_cast<uint8_t>(micros / 10000 % 100);
}

}  // namespace

uint8_t dayOfWeek(int year, int month, int day) {
    const int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // 1 January 1970 was a Thursday.
    return static_cast<uint8_t>(((days % 7) + 7 + 4) % 7);
}

uint32_t microsToTicks(uint64_t micros) {
    const uint64_t ticks = micros * PIT_HZ / (TICK_DIVISOR * 1000000);
    // A day is a little more than TICKS_PER_DAY ticks long; the BIOS restarts
    // the count at TICKS_PER_DAY, so the last fraction of a tick stays on the last tick.
    return ticks >= TICKS_PER_DAY ? TICKS_PER_DAY - 1 : static_cast<uint32_t>(ticks);
}

uint64_t ticksToMicros(uint32_t ticks) {
    const uint64_t scaled = uint64_t(ticks) * TICK_DIVISOR * 1000000;
    return (scaled + PIT_HZ - 1) / PIT_HZ;
}

int32_t utcOffsetAt(int64_t unixSeconds) {
    const time_t moment = static_cast<time_t>(unixSeconds);
    tm local{};
    localtime_r(&moment, &local);
    return static_cast<int32_t>(local.tm_gmtoff);
}

int32_t utcOffsetAtLocal(int64_t localSeconds) {
    const time_t asIfUtc = static_cast<time_t>(localSeconds);
    tm fields{};
    gmtime_r(&asIfUtc, &fields);
    fields.tm_isdst = -1;  // the zone decides whether daylight saving applies
    const time_t moment = mktime(&fields);
    return static_cast<int32_t>(localSeconds - static_cast<int64_t>(moment));
}

// --- RealClock ---

namespace {

int64_t localAnchor() {
    const int64_t utc = microsOf(CLOCK_REALTIME);
    const time_t seconds = static_cast<time_t>(utc / 1000000);
    tm local{};
    localtime_r(&seconds, &local);
    return utc + static_cast<int64_t>(local.tm_gmtoff) * 1000000;
}

}  // namespace

RealClock::RealClock() : anchorMonotonicMicros_(microsOf(CLOCK_MONOTONIC)), anchorEpochMicros_(localAnchor()) {}

int64_t RealClock::localMicros() const {
    return anchorEpochMicros_ + (microsOf(CLOCK_MONOTONIC) - anchorMonotonicMicros_);
}

uint64_t RealClock::microsSinceMidnight() {
    return static_cast<uint64_t>(localMicros() % static_cast<int64_t>(MICROS_PER_DAY));
}

DateTime RealClock::now() {
    const int64_t micros = localMicros();
    const int64_t days = micros / static_cast<int64_t>(MICROS_PER_DAY);
    DateTime date;
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    date.year = static_cast<uint16_t>(year);
    date.month = static_cast<uint8_t>(month);
    date.day = static_cast<uint8_t>(day);
    date.dayOfWeek = dayOfWeek(year, month, day);
    setTimeOfDay(date, static_cast<uint64_t>(micros % static_cast<int64_t>(MICROS_PER_DAY)));
    return date;
}

// --- ManualClock ---

ManualClock::ManualClock(DateTime start) : date_(start) {
    micros_ = ((uint64_t(start.hour) * 60 + start.minute) * 60 + start.second) * 1000000 +
              uint64_t(start.hundredths) * 10000;
    addDays(micros_ / MICROS_PER_DAY);
    micros_ %= MICROS_PER_DAY;
}

uint64_t ManualClock::microsSinceMidnight() { return micros_; }

DateTime ManualClock::now() {
    DateTime date = date_;
    setTimeOfDay(date, micros_);
    return date;
}

void ManualClock::idle(uint32_t micros) {
    (void)micros;
    if (autoAdvance_) advanceMicros(autoAdvance_);
}

void ManualClock::addDays(uint64_t days) {
    int year = date_.year, month = date_.month, day = date_.day;
    civilFromDays(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                      static_cast<int64_t>(days),
                  year, month, day);
    date_.year = static_cast<uint16_t>(year);
    date_.month = static_cast<uint8_t>(month);
    date_.day = static_cast<uint8_t>(day);
    date_.dayOfWeek = dayOfWeek(year, month, day);
}

void ManualClock::setTicks(uint32_t ticks) { micros_ = ticksToMicros(ticks % TICKS_PER_DAY); }

void ManualClock::advanceTicks(uint32_t ticks) {
    const uint64_t total = uint64_t(microsToTicks(micros_)) + ticks;
    addDays(total / TICKS_PER_DAY);
    micros_ = ticksToMicros(static_cast<uint32_t>(total % TICKS_PER_DAY));
}

void ManualClock::advanceMicros(uint64_t micros) {
    const uint64_t total = micros_ + micros;
    addDays(total / MICROS_PER_DAY);
    micros_ = total % MICROS_PER_DAY;
}

void ManualClock::setAutoAdvance(uint32_t micros) { autoAdvance_ = micros; }

// --- The machine's clock and the BIOS and DOS services on it ---

namespace {

RealClock& defaultClock() {
    static RealClock real;
    return real;
}

// The machine's clock (null: the real one) and the tick count the program
// last read, which tells a tick that moved from an empty poll.
Clock* current = nullptr;
uint32_t lastTicks = 0;
// The date when INT 1Ah last answered (or the clock was set): a later date
// means midnight has passed since.
bool haveMidnightBase = false;
DateTime midnightBase;

// Machine time as last read, and the time of day it was read at.
uint64_t carriedMicros = 0;
uint64_t lastTimeOfDay = 0;

bool sameDate(const DateTime& a, const DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

}  // namespace

void setClock(Clock* c) {
    current = c;
    midnightBase = clock().now();
    haveMidnightBase = true;
    lastTicks = microsToTicks(clock().microsSinceMidnight());
    // Machine time runs on from where it was, at the new clock's pace.
    lastTimeOfDay = clock().microsSinceMidnight();
}

Clock& clock() { return current ? *current : defaultClock(); }

uint64_t machineMicros() {
    const uint64_t now = clock().microsSinceMidnight();
    carriedMicros += (now + MICROS_PER_DAY - lastTimeOfDay) % MICROS_PER_DAY;
    lastTimeOfDay = now;
    return carriedMicros;
}

uint32_t biosTicks() {
    // A tick count that moved since the last read is news; one that did not is an empty poll.
    const uint32_t before = microsToTicks(clock().microsSinceMidnight());
    machinePoint(before != lastTicks ? Activity::Work : Activity::Poll);
    lastTicks = microsToTicks(clock().microsSinceMidnight());
    return lastTicks;
}

uint32_t biosTimeOfDay(bool& midnightPassed) {
    machinePoint(Activity::Work);
    Clock& c = clock();
    const DateTime today = c.now();
    const uint32_t ticks = microsToTicks(c.microsSinceMidnight());
    midnightPassed = haveMidnightBase && !sameDate(today, midnightBase);
    midnightBase = today;
    haveMidnightBase = true;
    return ticks;
}

DateTime dosDateTime() {
    machinePoint(Activity::Work);
    return clock().now();
}

}  // namespace pc
