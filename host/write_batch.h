// When output that the program hands over a few bytes at a time goes on to
// the host descriptor. It is sent at once when a batch's worth waits; at a
// service call, once the program has stopped adding to it (so that a short
// reply, such as a request to send again, never waits behind input that
// keeps arriving meanwhile); and while more keeps coming, after a number of
// service calls. A far end that was full at the last write is asked again
// only after that number of calls.
#pragma once
#include <cstddef>

namespace host {

class WriteBatch {
public:
    static constexpr size_t BYTES = 4096;
    static constexpr unsigned SERVICES = 64;

    // At a service call, with the bytes waiting: true when they go now.
    bool dueAtService(size_t pending, bool idle) {
        const bool paused = pending == pendingAtService_ && !farEndFull_;
        pendingAtService_ = pending;
        return pending > 0 && (idle || paused || ++servicesWaited_ >= SERVICES);
    }
    // After a write: what still waits, and whether the far end was full.
    void wrote(size_t pending, bool farEndFull) {
        servicesWaited_ = 0;
        pendingAtService_ = pending;
        farEndFull_ = farEndFull;
    }

private:
    unsigned servicesWaited_ = 0;
    size_t pendingAtService_ = 0;
    bool farEndFull_ = false;
};

}  // namespace host
