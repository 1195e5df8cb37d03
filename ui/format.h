// Calendar arithmetic on day numbers, English date and time texts, numbers
// as text with and without thousands separators, and the tick clock.
#pragma once
#include <cstdint>

#include "ui/strings.h"

namespace ui {

struct Date {
    uint16_t year = 0;
    uint16_t month = 1;  // 1..12
    uint16_t day = 1;    // 1..31
};

// Days since 1 January of year 0 (proleptic Gregorian, year 0 a leap year).
int32_t dayNumber(const Date& date);
Date dateOfDay(int32_t day);
// Day number x 1440 + minutes since midnight, now.
int32_t nowMinutes();
ShortString monthName(const Date& date);
ShortString weekdayName(const Date& date);
ShortString weekdayName(int32_t day);
// "Wednesday, January 5, 1994"; empty when the year is 0.
ShortString dateText(const Date& date);
// "midnight", "noon", or like "3:05pm".
ShortString timeText(int hour, int minute);
String timestampText(int32_t minutes);
ShortString numberText(int32_t value);
// With "," between groups of three digits.
ShortString groupedNumberText(int32_t value);
// The BIOS tick count (about 18.2 a second).
uint32_t readTicks();

}  // namespace ui
