// Recognises the escape from a call back to command mode: three escape
// characters (S2, '+') with at least the guard time (S12) of silence before
// and after, each following the last within the guard time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/modem_settings.h"

namespace host {

class EscapeDetector {
public:
    // Going online at `now`: the silence before counts from here.
    void restart(uint64_t now);
    // A byte the terminal sent at `now` (microseconds).
    void sent(uint8_t byte, uint64_t now, const ModemSettings& settings);
    // True when bytes the terminal sends now may belong to an escape, so
    // that their time matters; other bytes go to sentData().
    bool mayEscape(const uint8_t* data, size_t count, const ModemSettings& settings) const;
    // Bytes without an escape character, sent at a moment not read from the
    // clock: taken as the time of the next tick() or sent().
    void sentData();
    // The machine's time, read now and then while online.
    void tick(uint64_t now);
    // True when the escape is complete at `now`.
    bool complete(uint64_t now, const ModemSettings& settings) const;

private:
    uint64_t last_ = 0;
    unsigned count_ = 0;
    bool dataUntimed_ = false;
};

}  // namespace host
