/*
 * Checks the date and number formatting helpers against fixed values: day numbers counted so that
 * January 1 of year 0 is day 0, weekday and month names, twelve-hour times, and plain and
 * comma-grouped integers. Timestamps are minutes: a day number times 1440 plus the minute of the
 * day. The clock case ties readTicks and nowMinutes to the machine clock that the fixture
 * controls.
 */
#include <climits>

#include "ui/format.h"
#include "ui_test_support.h"

namespace ui {
namespace {

// Turns a formatted StringBase into std::string so EXPECT_EQ can compare and print it.
std::string s(const StringBase& x) { return x.text(); }

TEST(DateTest, DayNumbersAndWeekdays) {
    // Year 0 counts as a leap year, so January 1 of year 1 is day 366. The 1900 and 2000 rows
    // cover a century year that is not leap and one that is.
    struct Case {
        Date date;
        int32_t day;
        const char* weekday;
    } cases[] = {
        {{2000, 1, 1}, 730485, "Saturday"}, {{1, 1, 1}, 366, "Monday"},       {{1900, 3, 1}, 694020, "Thursday"},
        {{1900, 2, 28}, 694019, "Wednesday"}, {{2000, 2, 29}, 730544, "Tuesday"}, {{2000, 3, 1}, 730545, "Wednesday"},
        {{1994, 1, 5}, 728298, "Wednesday"}, {{0, 1, 1}, 0, "Saturday"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dayNumber(c.date), c.day) << c.date.year << "-" << c.date.month << "-" << c.date.day;
        EXPECT_EQ(s(weekdayName(c.date)), c.weekday) << c.date.year;
    }
}

TEST(DateTest, DateOfDayInvertsDayNumber) {
    int32_t first = dayNumber({1980, 1, 1}), last = dayNumber({2099, 12, 31});
    int32_t expected = first;
    // ASSERT stops at the first mismatch over these 43,830 days instead of reporting every one.
    for (int32_t day = first; day <= last; ++day, ++expected) {
        Date date = dateOfDay(day);
        ASSERT_EQ(dayNumber(date), expected) << day;
        ASSERT_GE(date.day, 1);
        ASSERT_LE(date.month, 12);
    }
    // February 28 plus one day is March 1 in 1900 but February 29 in 2000.
    Date after = dateOfDay(dayNumber({1900, 2, 28}) + 1);
    EXPECT_EQ(after.month, 3);
    EXPECT_EQ(after.day, 1);
    Date leap = dateOfDay(dayNumber({2000, 2, 28}) + 1);
    EXPECT_EQ(leap.month, 2);
    EXPECT_EQ(leap.day, 29);
    Date century = dateOfDay(dayNumber({2100, 12, 31}));
    EXPECT_EQ(century.year, 2100);
    EXPECT_EQ(century.day, 31);
}

TEST(DateTest, Texts) {
    EXPECT_EQ(s(dateText({1994, 1, 5})), "Wednesday, January 5, 1994");
    // A date in year 0 formats as an empty string.
    EXPECT_EQ(s(dateText({0, 1, 5})), "");
    EXPECT_EQ(s(monthName({1994, 9, 1})), "September");
    EXPECT_EQ(s(weekdayName(730491)), "Friday");
    // 15 * 60 + 5 = 905 minutes into the day, which formats as 3:05pm after the date.
    int32_t stamp = dayNumber({1994, 1, 5}) * 1440 + 15 * 60 + 5;
    EXPECT_EQ(s(timestampText(stamp)), "Wednesday, January 5, 1994 3:05pm");
}

TEST(TimeTextTest, TwelveHourClock) {
    struct Case {
        int hour, minute;
        const char* text;
    } cases[] = {
        {0, 0, "midnight"}, {12, 0, "noon"}, {0, 30, "12:30am"}, {12, 5, "12:05pm"},
        {23, 59, "11:59pm"}, {15, 5, "3:05pm"}, {9, 0, "9:00am"}, {11, 10, "11:10am"},
    };
    // Hours 0 and 12 with minute 0 read as midnight and noon; other times in those hours show 12.
    for (const Case& c : cases) EXPECT_EQ(s(timeText(c.hour, c.minute)), c.text) << c.hour << ":" << c.minute;
}

TEST(NumberTextTest, PlainAndGrouped) {
    struct Case {
        int32_t value;
        const char* plain;
        const char* grouped;
    } cases[] = {
        {0, "0", "0"},
        {999, "999", "999"},
        {1000, "1000", "1,000"},
        {-1234567, "-1234567", "-1,234,567"},
        {123456, "123456", "123,456"},
        {INT32_MIN, "-2147483648", "-2,147,483,648"},
        {INT32_MAX, "2147483647", "2,147,483,647"},
    };
    // INT32_MIN is included because its magnitude does not fit in int32_t.
    for (const Case& c : cases) {
        EXPECT_EQ(s(numberText(c.value)), c.plain);
        EXPECT_EQ(s(groupedNumberText(c.value)), c.grouped);
    }
}

class ClockTextTest : public test::ToolkitTest {};

TEST_F(ClockTextTest, NowAndTicksComeFromTheMachineClock) {
    clock_.setTicks(1000);
    EXPECT_EQ(readTicks(), 1000u);
    pc::DateTime now = pc::dosDateTime();
    // nowMinutes uses the same minute count as timestampText, built here from the DOS date and
    // time.
    EXPECT_EQ(nowMinutes(), dayNumber({now.year, now.month, now.day}) * 1440 + now.hour * 60 + now.minute);
    EXPECT_EQ(nowMinutes() % 1440, 0);  // 1000 ticks is under a minute after midnight
}

}  // namespace
}  // namespace ui
