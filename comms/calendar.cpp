// Calendar arithmetic for converting file dates.
#include "comms/calendar.h"

namespace comms {

namespace {

// Two-digit years count from 1900, so 85 becomes 1985; years of 100 or more are taken as they
// stand.
uint16_t fullYear(uint16_t year) { return year < 100 ? static_cast<uint16_t>(1900 + year) : year; }

}  // namespace

bool isLeapYear(uint16_t year) {
    year = fullYear(year);
    if (year % 4 != 0) return false;
    if (year % 4000 == 0) return false;
    // Centuries are leap years only when divisible by 400, so 1900 is not a leap year and 2000 is.
    if (year % 100 == 0 && year % 400 != 0) return false;
    return true;
}

uint8_t daysInMonth(uint8_t month, uint16_t year) {
    switch (month) {
        case 2: return isLeapYear(year) ? 29 : 28;
        case 4: case 6: case 9: case 11: return 30;
        case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
        default: return 0;
    }
}

bool isValidDate(uint8_t day, uint8_t month, uint16_t year) {
    year = fullYear(year);
    // The range check runs on the full year, so a two-digit year is always accepted as a 1900s
    // year.
    return year >= 1900 && year <= 2078 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(month, year);
}

uint16_t dateToDays(uint8_t day, uint8_t month, uint16_t year) {
    if (!isValidDate(day, month, year)) return NO_DATE;
    year = fullYear(year);
    // January and February 1900 are counted directly because the March-based formula below would
    // use year 1899, making the product negative, and integer division truncates toward zero.
    if (year == 1900 && month == 1) return static_cast<uint16_t>(day - 1);
    if (year == 1900 && month == 2) return static_cast<uint16_t>(day + 30);
    // Count from March, so that the leap day ends a year.
    const int32_t m = month > 2 ? month - 3 : month + 9;
    const int32_t y = month > 2 ? year : year - 1;
    // Example: 1 March 1900 gives m 0 and y 1900, so 0 + 2/5 + 1 + 58 = 59, one past 28 February
    // (58).
    return static_cast<uint16_t>(((y - 1900) * 1461) / 4 + (m * 153 + 2) / 5 + day + 58);
}

void daysToDate(uint16_t days, uint8_t& day, uint8_t& month, uint16_t& year) {
    if (days == NO_DATE) {
        day = month = 0;
        year = 0;
        return;
    }
    // Day numbers 0 to 58 are January and February 1900, the same range `dateToDays` handles
    // directly.
    if (days <= 58) {
        year = 1900;
        if (days <= 30) {
            month = 1;
            day = static_cast<uint8_t>(days + 1);
        } else {
            month = 2;
            day = static_cast<uint8_t>(days - 30);
        }
        return;
    }
    // Example: 365 gives t 1227, years 0, r 1532 and month index 10, so 1 January 1901, with the
    // year carried.
    const int32_t t = (static_cast<int32_t>(days) - 58) * 4 - 1;
    int32_t years = t / 1461;
    const int32_t r = ((t % 1461) / 4) * 5 + 2;
    const int32_t monthIndex = r / 153;
    day = static_cast<uint8_t>((r % 153 + 5) / 5);
    if (monthIndex >= 10) {
        month = static_cast<uint8_t>(monthIndex - 9);
        years += 1;
    } else {
        month = static_cast<uint8_t>(monthIndex + 3);
    }
    year = static_cast<uint16_t>(1900 + years);
}

int32_t timeToSeconds(uint8_t hour, uint8_t minute, uint8_t second) {
    // Only the hour is reduced modulo 24; minutes and seconds beyond their range carry into the
    // total before the final wrap.
    return ((hour % 24) * 3600 + minute * 60 + second) % SECONDS_PER_DAY;
}

void secondsToTime(int32_t seconds, uint8_t& hour, uint8_t& minute, uint8_t& second) {
    if (seconds < 0) {
        hour = minute = second = 0;
        return;
    }
    const int32_t h = seconds / 3600;
    const int32_t m = (seconds - h * 3600) / 60;
    hour = static_cast<uint8_t>(h);
    minute = static_cast<uint8_t>(m);
    second = static_cast<uint8_t>(seconds - h * 3600 - m * 60);
}

void addToDateTime(const DateTime& source, DateTime& destination, uint16_t days, int32_t seconds) {
    DateTime result = source;
    // Adding days wraps around at 65536 as uint16.
    result.day = static_cast<uint16_t>(result.day + days);
    // The result is built in a copy and written last, so `destination` may be the same object as
    // `source`. Example: 86000 s plus 1000 s gives day + 1 and 600 s.
    if (seconds >= 0) {
        const int64_t total = static_cast<int64_t>(result.seconds) + seconds;
        result.day = static_cast<uint16_t>(result.day + total / SECONDS_PER_DAY);
        result.seconds = static_cast<int32_t>(total % SECONDS_PER_DAY);
    } else {
        int64_t k = -static_cast<int64_t>(seconds);
        result.day = static_cast<uint16_t>(result.day - k / SECONDS_PER_DAY);
        k %= SECONDS_PER_DAY;
        // Example: 100 s minus 200 s borrows a day, giving day − 1 and 86300 s.
        if (result.seconds < k) {
            result.day = static_cast<uint16_t>(result.day - 1);
            result.seconds += SECONDS_PER_DAY;
        }
        result.seconds -= static_cast<int32_t>(k);
    }
    destination = result;
}

void dateTimeDifference(const DateTime& a, const DateTime& b, uint16_t& days, int32_t& seconds) {
    const bool aLater = a.day > b.day || (a.day == b.day && a.seconds > b.seconds);
    const DateTime& early = aLater ? b : a;
    const DateTime& late = aLater ? a : b;
    days = static_cast<uint16_t>(late.day - early.day);
    seconds = late.seconds - early.seconds;
    // Example: day 10 at 100 s against day 9 at 200 s gives 1 day and −100 s, which becomes 0 days
    // and 86300 s.
    if (seconds < 0) {
        seconds += SECONDS_PER_DAY;
        days = static_cast<uint16_t>(days - 1);
    }
}

}  // namespace comms
