// The BIOS tick clock (0040:006C): 1193180/65536 ticks a second, 0 at local
// midnight, restarting at 1573040. The machine's time of day and date come
// from the same clock, so DOS date and time agree with the tick count.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t TICKS_PER_DAY = 1573040;

struct DateTime {
    uint16_t year = 1980;
    uint8_t month = 1, day = 1, dayOfWeek = 2;  // 0 = Sunday
    uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since local midnight of today's date.
    virtual uint64_t microsSinceMidnight() = 0;
    virtual DateTime now() = 0;
    // The machine is idle for about `micros`; a real clock has the machine
    // sleep, a manual clock may advance instead.
    virtual void idle(uint32_t micros) { (void)micros; }
    // True when this clock lets the machine sleep in poll() while idle.
    virtual bool sleepsWhenIdle() const { return true; }
};

// The local time of day from the monotonic clock, anchored at start: it
// runs on steadily from the local time it read then, whatever happens to the
// host's clock or daylight-saving time meanwhile.
class RealClock : public Clock {
public:
    RealClock();
    uint64_t microsSinceMidnight() override;
    DateTime now() override;

private:
    // Microseconds since 1 January 1970 on the local clock, now.
    int64_t localMicros() const;

    int64_t anchorMonotonicMicros_;
    int64_t anchorEpochMicros_;  // local time (UTC shifted by the zone offset) at the anchor
};

// A clock the tests set by hand; optionally it advances by itself whenever
// the program idles, so long protocol timeouts pass at once.
class ManualClock : public Clock {
public:
    explicit ManualClock(DateTime start = DateTime{2026, 1, 1, 4, 12, 0, 0, 0});
    uint64_t microsSinceMidnight() override;
    DateTime now() override;
    void idle(uint32_t micros) override;
    bool sleepsWhenIdle() const override { return false; }

    void setTicks(uint32_t ticks);           // keeps the date
    void advanceTicks(uint32_t ticks);       // rolls the date at midnight
    void advanceMicros(uint64_t micros);
    // Each idle wait advances the clock by `micros` (0: the clock stands still).
    void setAutoAdvance(uint32_t micros);

private:
    void addDays(uint64_t days);

    DateTime date_;
    uint64_t micros_ = 0;
    uint32_t autoAdvance_ = 0;
};

// The machine's clock (not owned; a RealClock by default, and again after
// setClock(nullptr)).
void setClock(Clock* clock);
Clock& clock();

// Machine time in microseconds: the clock's time of day carried on across
// midnight (and across setClock), so that it never runs backwards. Devices
// that keep time of their own, such as a paced UART's line, run on it.
uint64_t machineMicros();

// The tick count at 0040:006C (an interrupt point).
uint32_t biosTicks();
// BIOS INT 1Ah function 0: ticks, and whether midnight passed since last asked.
uint32_t biosTimeOfDay(bool& midnightPassed);
// DOS get date / get time.
DateTime dosDateTime();

// The machine's local time is the host's: its time zone (TZ, else the
// system's zone). Seconds east of UTC at a moment given in seconds since
// 1970 UTC, and at one given in local seconds since 1970; daylight saving is
// that of the moment.
int32_t utcOffsetAt(int64_t unixSeconds);
int32_t utcOffsetAtLocal(int64_t localSeconds);

// Conversion helpers. microsToTicks of any time of day stays below
// TICKS_PER_DAY; ticksToMicros gives the first microsecond of the tick, so
// microsToTicks(ticksToMicros(t)) == t.
uint32_t microsToTicks(uint64_t micros);
uint64_t ticksToMicros(uint32_t ticks);
// The day of the week (0 = Sunday) of a date of the Gregorian calendar.
uint8_t dayOfWeek(int year, int month, int day);

}  // namespace pc
