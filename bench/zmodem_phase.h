// The data phase of a ZModem transfer, seen in the bytes on the line: from
// the sender's first ZDATA header to its last ZEOF header. What comes before
// (invitations, file offers, the receiver's pauses before ZRINIT) and after
// (ZFIN, "OO") is left out. The receiver's answers mark the same phase: its
// first ZRPOS, which the sender answers at once with the first ZDATA, and
// the ZRINIT that answers the last ZEOF.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "pc/serial_link.h"

namespace bench {

// Finds the headers in a byte stream handed to it in pieces of any size and
// notes the time of the first `start` header and of the last `end` header
// after it: ZDATA and ZEOF in what a sender sends, ZRPOS and ZRINIT in what a
// receiver answers.
class PhaseWatch {
public:
    PhaseWatch(uint8_t start, uint8_t end) : start_(start), end_(end) {}
    void see(const uint8_t* data, size_t count);
    // True once both have been seen.
    bool complete() const;
    // Seconds from the first `start` to the last `end` (0 until complete).
    double dataSeconds() const;

private:
    uint8_t start_, end_;
    // Where the scan stands in a header's lead-in: after ZPAD, after ZDLE,
    // in the type of a binary header (escaped or not) or of a hex one.
    enum class State { Plain, Pad, PadDle, BinaryType, EscapedType, HexHigh, HexLow } state_ = State::Plain;
    uint8_t hexHigh_ = 0;
    bool sawStart_ = false;
    bool sawEnd_ = false;
    std::chrono::steady_clock::time_point firstStart_, lastEnd_;

    void header(uint8_t type);
};

// A line link that shows a watch every byte it passes one way: what the
// program sends (`outgoing`) or what it receives.
class WatchedLink : public pc::ForwardingLink {
public:
    WatchedLink(std::unique_ptr<pc::SerialLink> inner, PhaseWatch& watch, bool outgoing);

    size_t receive(uint8_t* buffer, size_t max) override;
    void transmit(const uint8_t* data, size_t count) override;

private:
    PhaseWatch& watch_;
    bool outgoing_;
};

}  // namespace bench
