// Calendar arithmetic on day numbers (0 = 1 January 1900 .. 65378 =
// 31 December 2078) and seconds of the day. Years below 100 mean 1900 + year.
#pragma once
#include <cstdint>

namespace comms {

constexpr uint16_t NO_DATE = 65535;  // a missing or invalid date
constexpr int32_t SECONDS_PER_DAY = 86400;

struct DateTime {
    uint16_t day = 0;      // day number, NO_DATE when missing
    int32_t seconds = 0;   // since midnight, 0..86399 once normalised
};

bool isLeapYear(uint16_t year);
// 28..31, or 0 for a month outside 1..12.
uint8_t daysInMonth(uint8_t month, uint16_t year);
bool isValidDate(uint8_t day, uint8_t month, uint16_t year);
// The day number of a date, NO_DATE for an invalid one.
uint16_t dateToDays(uint8_t day, uint8_t month, uint16_t year);
// The date of a day number; NO_DATE gives 0, 0, 0.
void daysToDate(uint16_t days, uint8_t& day, uint8_t& month, uint16_t& year);

int32_t timeToSeconds(uint8_t hour, uint8_t minute, uint8_t second);
// A negative count (-1 marks a missing time) gives 0, 0, 0.
void secondsToTime(int32_t seconds, uint8_t& hour, uint8_t& minute, uint8_t& second);

// destination = source moved by `days` and `seconds` (either sign of seconds).
void addToDateTime(const DateTime& source, DateTime& destination, uint16_t days, int32_t seconds);
// The distance between two moments, whichever is the later.
void dateTimeDifference(const DateTime& a, const DateTime& b, uint16_t& days, int32_t& seconds);

}  // namespace comms
