// How often a stream asks its descriptor for input that may not be there:
// after a read found nothing, the next few hundred attempts (one per
// interrupt point) are skipped, so a quiet line costs no system call at
// every point. A wait in poll() ends the pause, so input that arrived while
// the machine idled is read at once.
#pragma once

namespace host {

class ReadBackoff {
public:
    static constexpr unsigned ATTEMPTS = 256;

    // The last read found nothing.
    void foundNothing() { left_ = ATTEMPTS; }
    // The machine has just waited in poll(): read again at once.
    void reset() { left_ = 0; }
    // Whether a read may be tried now; an attempt not made is counted.
    bool mayRead() {
        if (left_ == 0) return true;
        --left_;
        return false;
    }

private:
    unsigned left_ = 0;
};

}  // namespace host
