/*
 * Tracks how many escape characters have come in a row and when the last byte was sent. sentData()
 * defers that time to the next tick() or sent(), so plain data restarts the silence without a
 * clock read.
 */
#include "host/modem_escape.h"

#include <cstring>

namespace host {

namespace {

uint64_t guardMicros(const ModemSettings& settings) {
    // S12 counts in 20 ms units: 50 gives one second.
    return settings.s[S_GUARD_TIME] * uint64_t{20000};
}

bool enabled(const ModemSettings& settings) {
    return settings.s[S_ESCAPE_CHAR] <= 127;
}

}  // namespace

void EscapeDetector::restart(uint64_t now) {
    last_ = now;
    count_ = 0;
    dataUntimed_ = false;
}

bool EscapeDetector::mayEscape(const uint8_t* data, size_t count,
                               const ModemSettings& settings) const {
    return count_ > 0 || (enabled(settings) && std::memchr(data, settings.s[S_ESCAPE_CHAR], count));
}

void EscapeDetector::sentData() {
    count_ = 0;
    dataUntimed_ = true;
}

void EscapeDetector::tick(uint64_t now) {
    if (dataUntimed_) last_ = now;
    dataUntimed_ = false;
}

void EscapeDetector::sent(uint8_t byte, uint64_t now, const ModemSettings& settings) {
    tick(now);
    uint64_t guard = guardMicros(settings);
    bool silentBefore = now - last_ >= guard;
    if (!enabled(settings) || byte != settings.s[S_ESCAPE_CHAR]) {
        count_ = 0;
    } else if (count_ > 0 && count_ < 3 && (guard == 0 || !silentBefore)) {
        ++count_;
    } else {
        // With a one-second guard, a 1.2 s pause and then '+' counts 1, and two more within a
        // second reach 3; a fourth '+' that soon after resets the count to 0.
        count_ = silentBefore ? 1 : 0;  // only a pause of the guard time starts one
    }
    last_ = now;
}

bool EscapeDetector::complete(uint64_t now, const ModemSettings& settings) const {
    return enabled(settings) && count_ == 3 && now - last_ >= guardMicros(settings);
}

}  // namespace host
