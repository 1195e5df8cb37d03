// File dates between the DOS packed form (date word high, time word low) and
// the seconds since 00:00 on 1 January 1970 of ZModem file information, and
// the octal number fields of that information.
#pragma once
#include <cstdint>

namespace transfer {

// The day number of 1 January 1970 (set by transferStartup).
extern uint16_t epochDate;

uint32_t packDosTime(uint8_t hour, uint8_t minute, uint8_t second, uint16_t year, uint8_t month,
                     uint8_t day);
void unpackDosTime(uint32_t stamp, uint8_t& hour, uint8_t& minute, uint8_t& second, uint16_t& year,
                   uint8_t& month, uint8_t& day);
uint32_t dosTimeToUnix(uint32_t stamp);
// Moments before 1980 or after 2078, which a DOS stamp cannot hold, give the
// first or last moment it can.
uint32_t unixToDosTime(uint32_t seconds);
// The DOS date and time now (two-second resolution).
uint32_t currentUnixTime();

// Exactly 12 octal digits, zero-padded, and a NUL (13 bytes).
void octalField(uint32_t value, char* destination);
// The value of an octal number field (trimmed as trimNumber does): 0 when it
// holds anything but octal digits or does not fit in 32 bits.
uint32_t parseOctal(const char* text);
// Copies at most 255 characters of `source` without trailing bytes below 21h
// (bytes from 80h count as below), leading bytes below 21h and leading '0'
// digits. `destination` holds 256 bytes.
void trimNumber(const char* source, char* destination);

}  // namespace transfer
