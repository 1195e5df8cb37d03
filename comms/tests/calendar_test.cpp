// Calendar arithmetic on day numbers and seconds of the day.
#include <gtest/gtest.h>

#include "comms/calendar.h"

namespace comms {
namespace {

// Two-digit years are read as 19xx, so 96 follows the same rule as 1996. 1900 and 2100 are
// divisible by 100 but not by 400, so they are not leap years; 2000 is.
TEST(Calendar, LeapYears) {
    const std::pair<uint16_t, bool> cases[] = {
        {1900, false}, {2000, true}, {1996, true}, {2100, false}, {4000, false}, {1997, false},
        {96, true},  // 1996
    };
    for (auto [year, leap] : cases) EXPECT_EQ(isLeapYear(year), leap) << year;
}

// daysInMonth answers 0 for a month outside 1 to 12 rather than failing.
TEST(Calendar, DaysInMonth) {
    EXPECT_EQ(daysInMonth(2, 1900), 28);
    EXPECT_EQ(daysInMonth(2, 2000), 29);
    EXPECT_EQ(daysInMonth(4, 2001), 30);
    EXPECT_EQ(daysInMonth(12, 2001), 31);
    EXPECT_EQ(daysInMonth(0, 2001), 0);
    EXPECT_EQ(daysInMonth(13, 2001), 0);
}

TEST(Calendar, DateToDays) {
    struct Case {
        uint8_t day, month;
        uint16_t year;
        uint16_t days;
    };
    // Day 0 is 1 Jan 1900. 1 Mar 1900 is 59 because 1900 has no 29 February (31 + 28). 1 Jan 1970
    // is 70 × 365 + 17 leap days (1904 to 1968), which gives 25567. 29 Feb 2000 is 36524 + 31 + 28
    // = 36583. 31 Dec 2078 is the last day that fits; 2079, a nonexistent day and a year before
    // 1900 all give NO_DATE.
    const Case cases[] = {
        {1, 1, 1900, 0},      {28, 2, 1900, 58},      {1, 3, 1900, 59},
        {1, 1, 1901, 365},    {1, 1, 1970, 25567},    {31, 12, 2078, 65378},
        {29, 2, 1900, NO_DATE}, {1, 1, 2079, NO_DATE}, {1, 1, 70, 25567},
        {31, 12, 1899, NO_DATE}, {0, 1, 2000, NO_DATE}, {31, 4, 2000, NO_DATE},
        {29, 2, 2000, 36583},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateToDays(c.day, c.month, c.year), c.days)
            << int(c.day) << "." << int(c.month) << "." << c.year;
    }
}

TEST(Calendar, DaysToDateInvertsDateToDaysForEveryValidDate) {
    // The expected count rises by one for each real date in turn, so any gap or repeat in
    // dateToDays shows at the first wrong day.
    uint16_t expected = 0;
    for (uint16_t year = 1900; year <= 2078; ++year) {
        for (uint8_t month = 1; month <= 12; ++month) {
            for (uint8_t day = 1; day <= daysInMonth(month, year); ++day) {
                ASSERT_EQ(dateToDays(day, month, year), expected);
                uint8_t d, m;
                uint16_t y;
                daysToDate(expected, d, m, y);
                ASSERT_EQ(d, day);
                ASSERT_EQ(m, month);
                ASSERT_EQ(y, year);
                ++expected;
            }
        }
    }
    // NO_DATE must clear all three outputs; their sum is 0 only if each unsigned part is 0.
    uint8_t d = 1, m = 1;
    uint16_t y = 1;
    daysToDate(NO_DATE, d, m, y);
    EXPECT_EQ(d + m + y, 0);
}

TEST(Calendar, SecondsOfTheDay) {
    EXPECT_EQ(timeToSeconds(0, 0, 0), 0);
    EXPECT_EQ(timeToSeconds(23, 59, 59), 86399);
    EXPECT_EQ(timeToSeconds(24, 0, 1), 1);  // hours taken modulo 24
    uint8_t h, m, s;
    secondsToTime(86399, h, m, s);
    // This packs the result as HHMMSS. For example, 3725 s is 1 h 2 min 5 s, which packs as 10205.
    EXPECT_EQ(h * 10000 + m * 100 + s, 235959);
    secondsToTime(3725, h, m, s);
    EXPECT_EQ(h * 10000 + m * 100 + s, 10205);
    secondsToTime(-1, h, m, s);
    EXPECT_EQ(h + m + s, 0);
}

TEST(Calendar, AddToDateTime) {
    struct Case {
        DateTime from;
        uint16_t days;
        int32_t seconds;
        DateTime to;
    };
    // Seconds carry into or borrow from days. 10 − 20 borrows: day 99, 86390 s. 86000 + 1000 =
    // 87000 carries: 102, 600. INT32_MAX seconds is 24855 × 86400 + 11647.
    const Case cases[] = {
        {{100, 10}, 0, -20, {99, 86390}},
        {{100, 10}, 0, 20, {100, 30}},
        {{100, 86000}, 1, 1000, {102, 600}},
        {{100, 0}, 0, -86400 * 3, {97, 0}},
        {{100, 50}, 0, -(86400 * 2 + 100), {97, 86350}},
        {{100, 0}, 0, 2147483647, {100 + 24855, 11647}},
    };
    for (const Case& c : cases) {
        DateTime out;
        addToDateTime(c.from, out, c.days, c.seconds);
        EXPECT_EQ(out.day, c.to.day) << c.seconds;
        EXPECT_EQ(out.seconds, c.to.seconds) << c.seconds;
    }
}

TEST(Calendar, DifferenceIsTheSameInEitherOrder) {
    // The gap is 86400 − 3600 = 82800 s whichever comes first. In the second call, 3 days minus 50
    // s is 2 days and 86350 s.
    const DateTime a{25567, 0}, b{25566, 3600};
    for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
        uint16_t days;
        int32_t seconds;
        dateTimeDifference(x, y, days, seconds);
        EXPECT_EQ(days, 0);
        EXPECT_EQ(seconds, 82800);
    }
    uint16_t days;
    int32_t seconds;
    dateTimeDifference({10, 100}, {13, 50}, days, seconds);
    EXPECT_EQ(days, 2);
    EXPECT_EQ(seconds, 86350);
}

}  // namespace
}  // namespace comms
