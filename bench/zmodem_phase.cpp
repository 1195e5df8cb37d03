#include "bench/zmodem_phase.h"

#include <cstring>

#include "transfer/zmodem_protocol.h"

namespace bench {

namespace {

using namespace transfer;

constexpr uint8_t ESCAPED = 0x40;  // an escaped byte is sent XOR 40h after ZDLE

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// Data subpackets never hold ZPAD ZDLE followed by 'A', 'B' or 'C' unless
// control characters are escaped, which the benchmarks do not ask for; a
// look-alike inside the data could not move the first ZDATA earlier nor the
// last ZEOF later anyway, and the receiver's answers hold no data.
void PhaseWatch::see(const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = data[i];
        switch (state_) {
        case State::Plain: {
            // Most bytes are data: skip to the next ZPAD.
            const void* pad = std::memchr(data + i, ZPAD, count - i);
            if (pad == nullptr) return;
            i = size_t(static_cast<const uint8_t*>(pad) - data);
            state_ = State::Pad;
            break;
        }
        case State::Pad:
            if (c == ZDLE) {
                state_ = State::PadDle;
            } else if (c != ZPAD) {
                state_ = State::Plain;
            }
            break;
        case State::PadDle:
            state_ = c == ZBIN || c == ZBIN32 ? State::BinaryType : c == ZHEX ? State::HexHigh : State::Plain;
            break;
        case State::BinaryType:
            if (c == ZDLE) {
                state_ = State::EscapedType;
            } else {
                header(c);
            }
            break;
        case State::EscapedType: header(c ^ ESCAPED); break;
        case State::HexHigh: {
            const int v = hexValue(c);
            hexHigh_ = uint8_t(v);
            state_ = v < 0 ? State::Plain : State::HexLow;
            break;
        }
        case State::HexLow: {
            const int v = hexValue(c);
            if (v >= 0) {
                header(uint8_t(hexHigh_ << 4 | v));
            } else {
                state_ = State::Plain;
            }
            break;
        }
        }
    }
}

void PhaseWatch::header(uint8_t type) {
    state_ = State::Plain;
    if (type == start_ && !sawStart_) {
        sawStart_ = true;
        firstStart_ = std::chrono::steady_clock::now();
    } else if (type == end_ && sawStart_) {
        sawEnd_ = true;
        lastEnd_ = std::chrono::steady_clock::now();
    }
}

bool PhaseWatch::complete() const { return sawStart_ && sawEnd_; }

double PhaseWatch::dataSeconds() const {
    return complete() ? std::chrono::duration<double>(lastEnd_ - firstStart_).count() : 0;
}

WatchedLink::WatchedLink(std::unique_ptr<pc::SerialLink> inner, PhaseWatch& watch, bool outgoing)
    : ForwardingLink(std::move(inner)), watch_(watch), outgoing_(outgoing) {}

size_t WatchedLink::receive(uint8_t* buffer, size_t max) {
    const size_t n = inner_->receive(buffer, max);
    if (!outgoing_) watch_.see(buffer, n);
    return n;
}

void WatchedLink::transmit(const uint8_t* data, size_t count) {
    if (outgoing_) watch_.see(data, count);
    inner_->transmit(data, count);
}

}  // namespace bench
