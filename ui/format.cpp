/*
 * Converts calendar dates to and from day numbers counted from 1 January of year 0, and builds
 * English texts for dates, times and numbers. For valid dates dayNumber and dateOfDay undo each
 * other. nowMinutes and timestampText pack a day number times 1440 plus the minutes since midnight
 * into one int32_t, with the current date and time read through pc/clock.
 */
#include "ui/format.h"

#include "pc/clock.h"

namespace ui {

namespace {

constexpr int MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const char* const MONTHS[13] = {"",     "January", "February",  "March",   "April",    "May",     "June",
                                "July", "August",  "September", "October", "November", "December"};
const char* const WEEKDAYS[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

bool leapYear(int32_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int32_t daysBefore(int month) {
    int32_t days = 0;
    for (int m = 1; m < month && m <= 12; ++m) days += MONTH_DAYS[m - 1];
    return days;
}

// Digits from the least significant end, a comma every three when grouped.
ShortString digitsText(int32_t value, bool grouped) {
    // Sixteen bytes hold the worst case: ten digits, three commas, a sign and the terminator. The
    // magnitude is widened so that INT32_MIN can be negated. 1234567 grouped gives "1,234,567",
    // and 0 gives "0".
    char buffer[16];
    int at = sizeof buffer - 1;
    buffer[at] = 0;
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    int digits = 0;
    do {
        if (grouped && digits && digits % 3 == 0) buffer[--at] = ',';
        buffer[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude);
    if (value < 0) buffer[--at] = '-';
    return ShortString(buffer + at);
}

}  // namespace

int32_t dayNumber(const Date& date) {
    int32_t y = date.year;
    // Whole 400-year cycles of 146097 days come first, then centuries. The cycle's first century
    // has 36525 days and each later one has 36524, hence c * 36524 + 1.
    int32_t n = (y / 400) * 146097;
    int32_t r = y % 400;
    int32_t c = r / 100;
    if (c > 0) {
        n += c * 36524 + 1;
        r %= 100;
    }
    int32_t q = r / 4;
    // In a later century the first four-year block has 1460 days, because its first year is not a
    // leap year.
    if (c > 0 && q > 0) {
        q -= 1;
        n += 1460;
    }
    int32_t k = r % 4;
    n += q * 1461;
    // y - k is the first year of the current four-year block. When that year is leap, its 366 days
    // are added if the date is past that year, or only its leap day if the date is past February.
    // Year 5 gives 1461 + 366 = 1827.
    if (leapYear(y - k)) {
        if (k > 0) {
            n += 366;
            k -= 1;
        } else if (date.month > 2) {
            n += 1;
        }
    }
    return n + 365 * k + daysBefore(date.month) + date.day - 1;
}

Date dateOfDay(int32_t day) {
    if (day < 0) day = 0;
    // Whole cycles are taken off first, then single years, then months. A negative day number
    // counts as day 0, and December takes whatever remains.
    int32_t year = (day / 146097) * 400;
    day %= 146097;
    for (int32_t length = leapYear(year) ? 366 : 365; day >= length; length = leapYear(year) ? 366 : 365) {
        day -= length;
        ++year;
    }
    Date date;
    date.year = static_cast<uint16_t>(year);
    int month = 1;
    for (; month < 12; ++month) {
        int32_t length = MONTH_DAYS[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
        if (day < length) break;
        day -= length;
    }
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day + 1);
    return date;
}

int32_t nowMinutes() {
    pc::DateTime now = pc::dosDateTime();
    return dayNumber(Date{now.year, now.month, now.day}) * 1440 + now.hour * 60 + now.minute;
}

ShortString monthName(const Date& date) { return ShortString(date.month <= 12 ? MONTHS[date.month] : ""); }

// (day - 2) % 7 can be negative, so 7 is added before the second modulo. Day 0 is a Saturday.
ShortString weekdayName(int32_t day) { return ShortString(WEEKDAYS[((day - 2) % 7 + 7) % 7]); }

ShortString weekdayName(const Date& date) { return weekdayName(dayNumber(date)); }

ShortString dateText(const Date& date) {
    if (date.year == 0) return ShortString();
    return weekdayName(date) + ", " + monthName(date) + " " + numberText(date.day) + ", " + numberText(date.year);
}

ShortString timeText(int hour, int minute) {
    if (hour == 0 && minute == 0) return ShortString("midnight");
    if (hour == 12 && minute == 0) return ShortString("noon");
    // Hour 13 shows as 1 and hour 0 as 12, so 0:30 gives "12:30am". Minute 5 shows as "05".
    int clockHour = hour % 12 == 0 ? 12 : hour % 12;
    char minutes[3] = {static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10), 0};
    return numberText(clockHour) + ":" + minutes + (hour < 12 ? "am" : "pm");
}

String timestampText(int32_t minutes) {
    int32_t inDay = minutes % 1440;
    return String(dateText(dateOfDay(minutes / 1440))) + " " + timeText(inDay / 60, inDay % 60);
}

ShortString numberText(int32_t value) { return digitsText(value, false); }

ShortString groupedNumberText(int32_t value) { return digitsText(value, true); }

uint32_t readTicks() { return pc::biosTicks(); }

}  // namespace ui
