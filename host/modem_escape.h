// Recognises the escape from a call back to command mode: three escape
// characters (S2, '+') with at least the guard time (S12) of silence before
// and after, each following the last within the guard time.
#pragma once
#include <cstdint>

#include "host/modem_settings.h"

namespace host {

class EscapeDetector {
public:
    // Going online at `now`: the silence before counts from here.
    void restart(uint64_t now);
    // A byte the terminal sent at `now` (microseconds).
    void sent(uint8_t byte, uint64_t now, const ModemSettings& settings);
    // True when the escape is complete at `now`.
    bool complete(uint64_t now, const ModemSettings& settings) const;

private:
    uint64_t last_ = 0;
    unsigned count_ = 0;
};

}  // namespace host
