// The far end of a fuzzed ZModem conversation: the input after its first
// byte is a series of pieces separated by PIECE_BREAK, and each header the
// engine sends is answered with the next piece, so that a hostile peer's
// replies arrive when the engine waits for them. Once the pieces are used
// up the peer cancels, so that an input does not wait out the engine's
// timeouts (the same for every input) before it ends.
//
// A piece that starts with HEADER_MARK starts with a header made with a good
// CRC from the six bytes after the mark, so that headers with any position
// in them come easily: the form, the type and P0..P3. Form bits 0-1: hex
// (0 and 3), binary with CRC-16 (1) or with CRC-32 (2); bit 2: the position
// is counted from the end of the engine's current file (P0..P3 a signed
// offset from its size). The rest of the piece follows as it is.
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
constexpr char HEADER_MARK = '\xfe';
constexpr size_t HEADER_BYTES = 6;
constexpr uint8_t FORM_FROM_END = 4;

// The header a piece starting with HEADER_MARK stands for, and the bytes
// after it; other pieces come as they are.
inline std::string expandPiece(ZmodemRig& rig, std::string_view piece) {
    if (piece.size() < 1 + HEADER_BYTES || piece[0] != HEADER_MARK) return std::string(piece);
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(piece[1 + i]); };
    const uint8_t form = byte(0);
    const uint8_t type = byte(1);
    uint32_t position = byte(2) | byte(3) << 8 | byte(4) << 16 | static_cast<uint32_t>(byte(5)) << 24;
    if (form & FORM_FROM_END) position += rig.record().fileSize;
    std::string header;
    switch (form & 3) {
    case 1:
        header = wire::binaryHeader(type, position, false);
        break;
    case 2:
        header = wire::binaryHeader(type, position, true);
        break;
    default:
        header = wire::hexHeader(type, position);
        break;
    }
    return header + std::string(piece.substr(1 + HEADER_BYTES));
}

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
        rig.send(expandPiece(rig, rest_.substr(0, end)));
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
