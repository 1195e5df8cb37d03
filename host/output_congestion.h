// Whether the far end of a link is slow to take our output, with
// hysteresis: congested from the time the output waiting for it passes
// three quarters of the buffer's limit until it has drained to a quarter.
// Links drop CTS meanwhile, as the far end's RTS would on a real cable, so
// that a sender obeying flow control loses nothing.
#pragma once
#include <cstddef>

namespace host {

class OutputCongestion {
public:
    explicit constexpr OutputCongestion(size_t limit) : limit_(limit) {}

    // Takes the number of bytes waiting now; returns whether congested.
    bool update(size_t pending) {
        if (pending >= limit_ / 4 * 3) {
            congested_ = true;
        } else if (pending <= limit_ / 4) {
            congested_ = false;
        }
        return congested_;
    }

private:
    size_t limit_;
    bool congested_ = false;
};

}  // namespace host
