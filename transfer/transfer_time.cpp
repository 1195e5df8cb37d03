// DOS file stamps, seconds since 1970 and octal number fields.
#include "transfer/transfer_time.h"

#include <cstring>

#include "comms/calendar.h"
#include "pc/clock.h"
#include "transfer/transfer_record.h"

namespace transfer {

// transferStartup replaces this with the calendar's day number of 1 January 1970; dosTimeToUnix
// measures from it and unixToDosTime starts from it.
uint16_t epochDate = 25567;

namespace {

constexpr int MAX_OCTAL_DIGITS = 11;  // 37777777777 is the largest 32-bit value

// The range a DOS stamp can hold with the library's calendar.
constexpr uint16_t FIRST_DOS_YEAR = 1980;
constexpr uint16_t LAST_CALENDAR_YEAR = 2078;

}  // namespace

// The date goes in the high 16 bits (year since 1980 from bit 9, month from bit 5, day in bits
// 0-4) and the time in the low (hour from bit 11, minute from bit 5, seconds halved), so an odd
// second is rounded down: 12:30:45 gives 12*2048+30*32+22 = 25558.
uint32_t packDosTime(uint8_t hour, uint8_t minute, uint8_t second, uint16_t year, uint8_t month,
                     uint8_t day) {
    const uint32_t date = static_cast<uint32_t>((year - 1980) * 512 + month * 32 + day) & 0xFFFF;
    const uint32_t time = static_cast<uint32_t>(hour * 2048 + minute * 32 + second / 2) & 0xFFFF;
    return date << 16 | time;
}

void unpackDosTime(uint32_t stamp, uint8_t& hour, uint8_t& minute, uint8_t& second, uint16_t& year,
                   uint8_t& month, uint8_t& day) {
    const uint16_t date = static_cast<uint16_t>(stamp >> 16);
    const uint16_t time = static_cast<uint16_t>(stamp);
    year = static_cast<uint16_t>(1980 + (date >> 9));
    month = static_cast<uint8_t>((date >> 5) & 0x0F);
    day = static_cast<uint8_t>(date & 0x1F);
    hour = static_cast<uint8_t>(time >> 11);
    minute = static_cast<uint8_t>((time >> 5) & 0x3F);
    second = static_cast<uint8_t>((time & 0x1F) * 2);
}

// The stamp is read as local time: days since epochDate times 86400 plus the seconds of the day,
// less the UTC offset in force at that local moment.
uint32_t dosTimeToUnix(uint32_t stamp) {
    uint8_t hour, minute, second, month, day;
    uint16_t year;
    unpackDosTime(stamp, hour, minute, second, year, month, day);
    comms::DateTime local{comms::dateToDays(day, month, year), comms::timeToSeconds(hour, minute, second)};
    const int64_t localSeconds = int64_t(local.day - epochDate) * 86400 + int64_t(local.seconds);
    return static_cast<uint32_t>(localSeconds - pc::utcOffsetAtLocal(localSeconds));
}

// The UTC offset is added to reach local time, then the result is clamped to the DOS range:
// anything past 31 December 2078 becomes its last second, and anything before 1 January 1980
// becomes its first.
uint32_t unixToDosTime(uint32_t seconds) {
    comms::DateTime epoch{epochDate, 0};
    comms::DateTime moment;
    comms::addToDateTime(epoch, moment, static_cast<uint16_t>(seconds / 86400),
                         static_cast<int32_t>(seconds % 86400) + pc::utcOffsetAt(seconds));
    const uint16_t first = comms::dateToDays(1, 1, FIRST_DOS_YEAR);
    const uint16_t last = comms::dateToDays(31, 12, LAST_CALENDAR_YEAR);
    if (seconds / 86400 > static_cast<uint32_t>(last - epochDate) || moment.day > last) {
        moment = {last, 86399};
    } else if (moment.day < first) {
        moment = {first, 0};
    }
    uint8_t day, month, hour, minute, second;
    uint16_t year;
    comms::daysToDate(moment.day, day, month, year);
    comms::secondsToTime(moment.seconds, hour, minute, second);
    return packDosTime(hour, minute, second, year, month, day);
}

uint32_t currentUnixTime() {
    const pc::DateTime now = pc::dosDateTime();
    return dosTimeToUnix(packDosTime(now.hour, now.minute, now.second, now.year, now.month, now.day));
}

// Always writes twelve digits with leading zeros and a NUL, so destination needs 13 bytes; 8 gives
// 000000000010.
void octalField(uint32_t value, char* destination) {
    for (int i = 11; i >= 0; --i) {
        destination[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    destination[12] = 0;
}

// Bytes below 0x21, including those with the top bit set, count as blanks; trailing blanks go,
// then leading blanks and zeros, so ' 0017 ' gives '17' and '000' gives an empty string.
void trimNumber(const char* source, char* destination) {
    auto blank = [](char c) { return static_cast<signed char>(c) < 0x21; };
    size_t length = strnlen(source, 255);
    while (length > 0 && blank(source[length - 1])) --length;
    size_t start = 0;
    while (start < length && (blank(source[start]) || source[start] == '0')) ++start;
    std::memcpy(destination, source + start, length - start);
    destination[length - start] = 0;
}

// Any digit outside 0-7, more than eleven digits or a value above 32 bits yields 0, as does an
// empty or all-zero field.
uint32_t parseOctal(const char* text) {
    char digits[256];
    trimNumber(text, digits);
    const size_t length = std::strlen(digits);
    if (length > MAX_OCTAL_DIGITS) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (digits[i] < '0' || digits[i] > '7') return 0;
        value = value * 8 + static_cast<uint64_t>(digits[i] - '0');
    }
    return value > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(value);
}

}  // namespace transfer
