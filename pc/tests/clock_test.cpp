// The BIOS tick clock and the machine's date: tick conversion, the restart
// at midnight, the date rolling over, and the real clock's agreement with
// the host's local time.
#include <ctime>

#include <gtest/gtest.h>

#include "pc/clock.h"

namespace {

using pc::DateTime;
using pc::ManualClock;
using pc::TICKS_PER_DAY;

class ClockTest : public ::testing::Test {
protected:
    // Passing nullptr gives the machine back its default real clock, as
    // MachineClockIsRealByDefaultAndAfterReset checks.
    void TearDown() override { pc::setClock(nullptr); }
};

TEST(TickConversion, TicksAndMicrosecondsAgree) {
    for (uint32_t ticks : {0u, 1u, 18u, 19u, 1092u, 786520u, TICKS_PER_DAY - 1}) {
        const uint64_t start = pc::ticksToMicros(ticks);
        // ticksToMicros gives a tick's first microsecond: it converts back to the same tick, and
        // one microsecond earlier falls in the tick before.
        EXPECT_EQ(pc::microsToTicks(start), ticks);
        if (start > 0) {
            EXPECT_EQ(pc::microsToTicks(start - 1), ticks - 1);
        }
    }
    // About 18.2 ticks a second.
    EXPECT_EQ(pc::microsToTicks(1000000), 18u);
    // At about 18.2065 ticks a second, an hour comes to 65543 whole ticks.
    EXPECT_EQ(pc::microsToTicks(3600ull * 1000000), 65543u);
    // The day is a fraction of a tick longer than 1573040 ticks; the count
    // never reaches 1573040.
    EXPECT_EQ(pc::microsToTicks(86400ull * 1000000 - 1), TICKS_PER_DAY - 1);
}

TEST(DayOfWeek, KnownDates) {
    struct Case {
        int year, month, day;
        uint8_t weekday;  // 0 = Sunday
    };
    // The dates include the leap day of 2000, which is divisible by 400, and a date in 2100, which
    // is not a leap year.
    const Case cases[] = {
        {1970, 1, 1, 4}, {1980, 1, 1, 2}, {1994, 1, 5, 3}, {2000, 1, 1, 6},
        {2000, 2, 29, 2}, {2026, 1, 1, 4}, {2027, 1, 1, 5}, {2100, 3, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::dayOfWeek(c.year, c.month, c.day), c.weekday) << c.year << "-" << c.month << "-" << c.day;
}

TEST_F(ClockTest, TickCountRestartsAtMidnightAndTheDateRolls) {
    // The fourth field is the weekday; it is given as 0 here, and the clock works out the real
    // weekday itself.
    ManualClock manual(DateTime{2026, 12, 31, 0, 23, 59, 0, 0});
    pc::setClock(&manual);
    // setTicks changes only the time of day, so the date stays 2026-12-31; five ticks before the
    // end of the day is still 23:59.
    manual.setTicks(TICKS_PER_DAY - 5);
    EXPECT_EQ(pc::biosTicks(), TICKS_PER_DAY - 5);
    DateTime before = pc::dosDateTime();
    EXPECT_EQ(before.year, 2026);
    EXPECT_EQ(before.day, 31);
    EXPECT_EQ(before.hour, 23);
    EXPECT_EQ(before.minute, 59);

    // Five ticks reach midnight and five more run into the next day, so the count restarts at 5
    // and the date moves to 2027-01-01.
    manual.advanceTicks(10);
    EXPECT_EQ(pc::biosTicks(), 5u);
    const DateTime after = pc::dosDateTime();
    EXPECT_EQ(after.year, 2027);
    EXPECT_EQ(after.month, 1);
    EXPECT_EQ(after.day, 1);
    EXPECT_EQ(after.dayOfWeek, 5);  // a Friday
    EXPECT_EQ(after.hour, 0);
    EXPECT_EQ(after.minute, 0);
}

TEST_F(ClockTest, TimeOfDayReportsMidnightOnceAfterItPassed) {
    ManualClock manual(DateTime{2026, 3, 1, 0, 23, 0, 0, 0});
    pc::setClock(&manual);
    // The flag starts true to show that biosTimeOfDay overwrites it rather than only ever setting
    // it.
    bool midnight = true;
    manual.advanceTicks(100);
    // The clock starts at 23:00, so the count is 23 hours in ticks plus the 100 ticks advanced.
    EXPECT_EQ(pc::biosTimeOfDay(midnight), pc::microsToTicks(23ull * 3600 * 1000000) + 100);
    EXPECT_FALSE(midnight);

    manual.setTicks(TICKS_PER_DAY - 1);
    // One tick before midnight plus three ticks gives a count of 2; the midnight flag is reported
    // by the first read only, and the second read clears it.
    manual.advanceTicks(3);
    EXPECT_EQ(pc::biosTimeOfDay(midnight), 2u);
    EXPECT_TRUE(midnight);
    EXPECT_EQ(pc::biosTimeOfDay(midnight), 2u);
    EXPECT_FALSE(midnight);

    // Setting the clock back within a day is not a midnight.
    manual.setTicks(1000);
    manual.setTicks(10);
    pc::biosTimeOfDay(midnight);
    EXPECT_FALSE(midnight);
}

TEST_F(ClockTest, DateRollsOverMonthsYearsAndLeapDays) {
    struct Case {
        uint16_t year;
        uint8_t month, day;
        uint16_t nextYear;
        uint8_t nextMonth, nextDay;
    };
    // 2024 and 2000 are leap years and 2100 is not; the remaining cases end a 30-day month, a
    // 31-day month and a year.
    const Case cases[] = {
        {2024, 2, 28, 2024, 2, 29}, {2024, 2, 29, 2024, 3, 1},   {2026, 2, 28, 2026, 3, 1},
        {2000, 2, 28, 2000, 2, 29}, {2100, 2, 28, 2100, 3, 1},   {2026, 4, 30, 2026, 5, 1},
        {2026, 1, 31, 2026, 2, 1},  {2026, 12, 31, 2027, 1, 1},
    };
    for (const Case& c : cases) {
        // 23:59:59.99 plus 10000 µs, one hundredth of a second, lands exactly on midnight, so the
        // time of day must be 0.
        ManualClock manual(DateTime{c.year, c.month, c.day, 0, 23, 59, 59, 99});
        manual.advanceMicros(10000);
        const DateTime next = manual.now();
        EXPECT_EQ(next.year, c.nextYear) << c.year << "-" << int(c.month) << "-" << int(c.day);
        EXPECT_EQ(next.month, c.nextMonth) << c.year << "-" << int(c.month) << "-" << int(c.day);
        EXPECT_EQ(next.day, c.nextDay) << c.year << "-" << int(c.month) << "-" << int(c.day);
        EXPECT_EQ(next.dayOfWeek, pc::dayOfWeek(c.nextYear, c.nextMonth, c.nextDay));
        EXPECT_EQ(manual.microsSinceMidnight(), 0u);
    }
}

TEST_F(ClockTest, ManualClockKeepsTimeFieldsAndAdvancesByDaysAtOnce) {
    ManualClock manual(DateTime{2026, 1, 1, 0, 4, 5, 6, 70});
    DateTime now = manual.now();
    EXPECT_EQ(now.dayOfWeek, 4);
    EXPECT_EQ(now.hour, 4);
    EXPECT_EQ(now.minute, 5);
    EXPECT_EQ(now.second, 6);
    EXPECT_EQ(now.hundredths, 70);

    // Three whole days move the date from the 1st to the 4th and keep the time of day at 04:05.
    manual.advanceMicros(3ull * 86400 * 1000000);
    now = manual.now();
    EXPECT_EQ(now.day, 4);
    EXPECT_EQ(now.hour, 4);

    // setTicks keeps the date.
    manual.setTicks(0);
    now = manual.now();
    EXPECT_EQ(now.day, 4);
    EXPECT_EQ(now.hour, 0);

    // advanceTicks by more than a day.
    manual.advanceTicks(2 * TICKS_PER_DAY + 18);
    now = manual.now();
    EXPECT_EQ(now.day, 6);
    // Two whole days carry the date from the 4th to the 6th, and the 18 ticks left over stay in
    // the time of day.
    EXPECT_EQ(pc::microsToTicks(manual.microsSinceMidnight()), 18u);
}

TEST_F(ClockTest, ManualClockAdvancesOnIdleOnlyWhenAsked) {
    ManualClock manual;
    EXPECT_FALSE(manual.sleepsWhenIdle());
    const uint64_t start = manual.microsSinceMidnight();
    // Idling does not move a manual clock by default. With auto-advance set, each idle call adds
    // the set 250 ms whatever wait it was asked for, so two calls add 500 ms.
    manual.idle(1000);
    EXPECT_EQ(manual.microsSinceMidnight(), start);
    manual.setAutoAdvance(250000);
    manual.idle(1000);
    manual.idle(1000);
    EXPECT_EQ(manual.microsSinceMidnight(), start + 500000);
    manual.setAutoAdvance(0);
    manual.idle(1000);
    EXPECT_EQ(manual.microsSinceMidnight(), start + 500000);
}

TEST_F(ClockTest, RealClockFollowsLocalTime) {
    pc::RealClock real;
    EXPECT_TRUE(real.sleepsWhenIdle());
    const time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    const int64_t secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // Near midnight the host's date could change between reading local time and reading the clock.
    if (secondOfDay < 2 || secondOfDay > 86397) GTEST_SKIP() << "too close to midnight";

    const uint64_t micros = real.microsSinceMidnight();
    // The 1.5 second margin covers the host seconds being whole while the clock counts
    // microseconds.
    EXPECT_NEAR(static_cast<double>(micros) / 1e6, static_cast<double>(secondOfDay), 1.5);
    const DateTime now = real.now();
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.month, local.tm_mon + 1);
    EXPECT_EQ(now.day, local.tm_mday);
    EXPECT_EQ(now.dayOfWeek, local.tm_wday);

    // It never runs backwards.
    uint64_t last = real.microsSinceMidnight();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t next = real.microsSinceMidnight();
        EXPECT_GE(next, last);
        last = next;
    }
}

// Machine time, which paced lines run on, goes on across midnight and when
// the machine is given another clock; it never runs backwards.
TEST_F(ClockTest, MachineTimeRunsOnAcrossMidnightAndClockChanges) {
    // 23:59:59 on the last day of the year plus 2.5 seconds runs into the next year.
    ManualClock late(DateTime{2026, 12, 31, 4, 23, 59, 59, 0});
    pc::setClock(&late);
    const uint64_t start = pc::machineMicros();
    late.advanceMicros(2500000);  // into the new year
    EXPECT_EQ(pc::machineMicros() - start, 2500000u);
    // The new clock reads an earlier time of day, yet machine time must not jump back with it.
    ManualClock early(DateTime{2026, 1, 1, 4, 0, 0, 1, 0});
    pc::setClock(&early);
    EXPECT_EQ(pc::machineMicros() - start, 2500000u) << "another clock: machine time goes on from where it was";
    early.advanceMicros(700);
    EXPECT_EQ(pc::machineMicros() - start, 2500700u);
}

TEST_F(ClockTest, MachineClockIsRealByDefaultAndAfterReset) {
    ManualClock manual;
    pc::setClock(&manual);
    EXPECT_EQ(&pc::clock(), &manual);
    pc::setClock(nullptr);
    EXPECT_NE(&pc::clock(), &manual);
    // The default clock sleeps when idle, which a manual clock does not do by default.
    EXPECT_TRUE(pc::clock().sleepsWhenIdle());
}

}  // namespace
