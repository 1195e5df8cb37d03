// The built-in modem's settings: the command flags and the S registers,
// with the values a reset (ATZ, AT&F) restores.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "host/net_connection.h"

namespace host {

// S registers the modem keeps (S0 to S12).
enum SRegister : size_t {
    S_ANSWER_RINGS = 0,
    S_RING_COUNT = 1,
    S_ESCAPE_CHAR = 2,
    S_CARRIAGE_RETURN = 3,
    S_LINE_FEED = 4,
    S_BACKSPACE = 5,
    S_CARRIER_WAIT = 7,  // seconds a dial waits for the host
    S_GUARD_TIME = 12,   // fiftieths of a second of silence around +++
    S_REGISTER_COUNT = 13,
};

struct ModemSettings {
    bool echo = true;                // E
    bool quiet = false;              // Q
    bool verbal = true;              // V
    bool dcdFollowsCarrier = true;   // &C1 (&C0: DCD always on)
    uint8_t dtrMode = 2;             // &D: 0 ignored, 1 command mode, 2 hang up, 3 reset
    NetProtocol protocol = NetProtocol::Automatic;  // +NET: 0 raw, 1 telnet, 2 automatic
    std::array<uint8_t, S_REGISTER_COUNT> s = {0, 0, 43, 13, 10, 8, 2, 50, 2, 6, 14, 95, 50};
};

}  // namespace host
