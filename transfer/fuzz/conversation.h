// The far end of a fuzzed ZModem conversation: the input after its first
// byte is a series of pieces separated by PIECE_BREAK, and each header the
// engine sends is answered with the next piece, so that a hostile peer's
// replies arrive when the engine waits for them. Once the pieces are used
// up the peer cancels, so that an input does not wait out the engine's
// timeouts (the same for every input) before it ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/tests/zmodem_rig.h"

namespace transfer::fuzz {

constexpr std::string_view PIECE_BREAK = "~~~~";
// A sender's cancel: CANs (five end a transfer), then backspaces to erase
// them from a screen that shows them.
constexpr std::string_view CANCEL = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b";
// The clock moves ten seconds whenever the program waits, so that timeouts
// pass in few steps.
constexpr uint32_t IDLE_STEP_MICROS = 10000000;
// Steps a conversation may take, a bound on a peer that keeps the engine busy.
constexpr int STEP_LIMIT = 20000;

class Conversation {
public:
    Conversation(const uint8_t* data, size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // Answers a header with the next piece; once they are used up, the
    // next header is answered by cancelling the transfer.
    void operator()(ZmodemRig& rig, const wire::Frame& frame) {
        if (frame.kind != wire::Frame::Header || cancelled_) return;
        if (done_) {
            rig.send(std::string(CANCEL));
            cancelled_ = true;
            return;
        }
        const size_t end = rest_.find(PIECE_BREAK);
        rig.send(std::string(rest_.substr(0, end)));
        if (end == std::string_view::npos) {
            done_ = true;
        } else {
            rest_.remove_prefix(end + PIECE_BREAK.size());
        }
    }

private:
    std::string_view rest_;
    bool done_ = false;
    bool cancelled_ = false;
};

}  // namespace transfer::fuzz
