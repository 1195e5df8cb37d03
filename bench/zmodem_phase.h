// The data phase of a ZModem transfer, seen in the bytes the sender puts on
// the line: from the first ZDATA header to the last ZEOF header. What comes
// before (invitations, file offers, the receiver's pauses before ZRINIT) and
// after (ZFIN, "OO") is left out.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "pc/serial_link.h"

namespace bench {

// Finds the headers in a byte stream handed to it in pieces of any size and
// notes the time of the first ZDATA and of the last ZEOF.
class PhaseWatch {
public:
    void see(const uint8_t* data, size_t count);
    // True once a ZDATA and a ZEOF after it have been seen.
    bool complete() const;
    // Seconds from the first ZDATA to the last ZEOF (0 until complete).
    double dataSeconds() const;

private:
    // Where the scan stands in a header's lead-in: after ZPAD, after ZDLE,
    // in the type of a binary header (escaped or not) or of a hex one.
    enum class State { Plain, Pad, PadDle, BinaryType, EscapedType, HexHigh, HexLow } state_ = State::Plain;
    uint8_t hexHigh_ = 0;
    bool sawData_ = false;
    bool sawEof_ = false;
    std::chrono::steady_clock::time_point firstData_, lastEof_;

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
