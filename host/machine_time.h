// Machine time for the links' timers (guard times, dial timeouts): the
// machine clock's microseconds since midnight, carried on across midnight
// so that it never runs backwards.
#pragma once
#include <cstdint>

#include "pc/clock.h"

namespace host {

class MachineTime {
public:
    uint64_t now() {
        uint64_t micros = pc::clock().microsSinceMidnight();
        if (micros < last_) days_ += MICROS_PER_DAY;
        last_ = micros;
        return days_ + micros;
    }

private:
    static constexpr uint64_t MICROS_PER_DAY = 86400ull * 1000000ull;
    uint64_t last_ = 0;
    uint64_t days_ = 0;
};

}  // namespace host
