// Numbered results of the communications library and the transfer engine.
// Every operation clears `commStatus` on entry and leaves a code in it when
// it fails; callers test it after the call.
#pragma once
#include <cstdint>

namespace comms {

// class x 10000 + base code; 0 is success. Class 1 marks a failure that went
// through the device layer's error report.
using StatusCode = uint16_t;

extern StatusCode commStatus;

constexpr StatusCode CLASS_STEP = 10000;

// The codes this library produces itself (base codes).
enum : StatusCode {
    STATUS_OK = 0,
    STATUS_NO_MEMORY = 8,
    STATUS_NO_SLOTS = 2900,
    STATUS_OVERRUN = 2901,
    STATUS_PARITY = 2902,
    STATUS_FRAMING = 2903,
    STATUS_NO_ROOM = 2921,
    STATUS_NO_CHARS = 2922,
    STATUS_TIMED_OUT = 2923,
    STATUS_USER_ABORT = 2926,
    STATUS_BAD_PORT_NUMBER = 8900,
    STATUS_OUT_OF_RANGE = 8901,
    STATUS_BAD_BAUD = 8903,
    STATUS_PROGRAMMING = 8904,
    STATUS_NO_LAYER = 8905,
    STATUS_NO_UART = 8906,
    STATUS_BAD_PARITY = 8907,
    STATUS_UNBUFFERED = 8910,
};

// A base code in the class of the device layer's error report.
constexpr StatusCode reported(StatusCode base) { return static_cast<StatusCode>(base + CLASS_STEP); }

// Room a text buffer for `statusText` needs (longest text, its NUL).
constexpr int STATUS_TEXT_SIZE = 43;

// The text of a code (its base code looked up); an unknown base gives
// "Unknown error code " and the whole code. Returns `buffer`.
char* statusText(StatusCode code, char* buffer);

// Keeps device and disk failures from ever asking the user: they come back to
// the failing call as DOS error numbers. Does its work once per program run.
void installCriticalErrorHandler();

// Start afresh (tests).
void resetStatus();

}  // namespace comms
