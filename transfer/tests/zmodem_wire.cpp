// Test peer encoding and decoding of ZModem frames, written independently of
// the engine's framing code (only the CRC tables are shared).
#include "transfer/tests/zmodem_wire.h"

#include "transfer/crc.h"
#include "transfer/zmodem_protocol.h"

namespace transfer::wire {

namespace {

// Each byte in this list goes out as ZDLE followed by the byte XOR 0x40; every other byte is sent
// unchanged.
void escapeInto(std::string& out, uint8_t b) {
    switch (b) {
    case 0x10: case 0x11: case 0x13: case 0x18: case 0x90: case 0x91: case 0x93:
        out += char(ZDLE);
        out += char(b ^ 0x40);
        break;
    default:
        out += char(b);
    }
}

// The frame's CRC, escaped: CRC-32 (inverted, low byte first) or CRC-16
// (high byte first), from the running values of both.
void appendCrc(std::string& s, bool crc32, uint32_t c32, uint16_t c16) {
    // The CRC-32 register starts at 0xFFFFFFFF and is inverted here, then sent low byte first;
    // each CRC byte is escaped like data.
    if (crc32) {
        c32 = ~c32;
        for (int i = 0; i < 4; ++i) escapeInto(s, uint8_t(c32 >> (8 * i)));
    } else {
        // Running two zero bytes through the CRC-16 register gives the value sent, high byte
        // first. The parser runs the received pair and the same two zeros through and expects 0.
        c16 = crc16Update(0, crc16Update(0, c16));
        escapeInto(s, uint8_t(c16 >> 8));
        escapeInto(s, uint8_t(c16));
    }
}

std::string hexOf(uint8_t b) {
    static const char digits[] = "0123456789abcdef";
    return {digits[b >> 4], digits[b & 15]};
}

std::string hexWithBytes(uint8_t type, const uint8_t p[4]) {
    // The literal is split so that the B is not read as part of the \x18 hex escape.
    std::string s = "**\x18" "B";
    uint16_t crc = 0;
    const uint8_t bytes[5] = {type, p[0], p[1], p[2], p[3]};
    for (uint8_t b : bytes) {
        s += hexOf(b);
        crc = crc16Update(b, crc);
    }
    // The same two-zero step as in appendCrc; the CRC then follows as four hex digits.
    crc = crc16Update(0, crc16Update(0, crc));
    s += hexOf(uint8_t(crc >> 8));
    s += hexOf(uint8_t(crc));
    s += "\r\x8a";
    // The parser takes the XON only when it is present, so both forms parse.
    if (type != ZACK && type != ZFIN) s += "\x11";
    return s;
}

// A binary header is the lead-in, 'C' for CRC-32 or 'A' for CRC-16, then the five bytes and the
// CRC, all escaped.
std::string binaryWithBytes(uint8_t type, const uint8_t p[4], bool crc32) {
    std::string s = "*\x18";
    s += crc32 ? 'C' : 'A';
    const uint8_t bytes[5] = {type, p[0], p[1], p[2], p[3]};
    uint32_t c32 = 0xFFFFFFFF;
    uint16_t c16 = 0;
    for (uint8_t b : bytes) {
        escapeInto(s, b);
        // Both CRCs run; appendCrc sends the one asked for.
        c32 = crc32Update(b, c32);
        c16 = crc16Update(b, c16);
    }
    appendCrc(s, crc32, c32, c16);
    return s;
}

void positionBytes(uint32_t position, uint8_t p[4]) {
    // The position goes least significant byte first: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(position >> (8 * i));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Only lower-case digits count, as hexOf writes them; anything else gives -1 and marks the
    // header damaged.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string hexHeader(uint8_t type, uint32_t position) {
    uint8_t p[4];
    positionBytes(position, p);
    return hexWithBytes(type, p);
}

std::string hexFlags(uint8_t type, uint8_t zf0, uint8_t zf1, uint8_t zf2, uint8_t zf3) {
    // The flags go in reverse order, ZF0 in the last byte and ZF3 in the first.
    const uint8_t p[4] = {zf3, zf2, zf1, zf0};
    return hexWithBytes(type, p);
}

std::string binaryHeader(uint8_t type, uint32_t position, bool crc32) {
    uint8_t p[4];
    positionBytes(position, p);
    return binaryWithBytes(type, p, crc32);
}

std::string binaryFlags(uint8_t type, uint8_t zf0, uint8_t zf1, bool crc32) {
    // Only ZF0 and ZF1 are given; the first two bytes are zero.
    const uint8_t p[4] = {0, 0, zf1, zf0};
    return binaryWithBytes(type, p, crc32);
}

std::string subpacket(const std::string& data, uint8_t frameEnd, bool crc32) {
    std::string s;
    uint32_t c32 = 0xFFFFFFFF;
    uint16_t c16 = 0;
    for (char ch : data) {
        const uint8_t b = uint8_t(ch);
        escapeInto(s, b);
        c32 = crc32Update(b, c32);
        c16 = crc16Update(b, c16);
    }
    s += char(ZDLE);
    s += char(frameEnd);
    // The frame-end byte is part of the CRC but is sent unescaped after ZDLE.
    c32 = crc32Update(frameEnd, c32);
    c16 = crc16Update(frameEnd, c16);
    appendCrc(s, crc32, c32, c16);
    if (frameEnd == ZCRCW) s += char(XON);
    return s;
}

std::string zrinit(uint16_t bufferSize, uint8_t capabilities) {
    // The buffer size goes low byte first in the first two bytes, and the capability byte goes in
    // the last.
    const uint8_t p[4] = {uint8_t(bufferSize), uint8_t(bufferSize >> 8), 0, capabilities};
    return hexWithBytes(ZRINIT, p);
}

std::string zfile(const std::string& info, uint8_t zf0, uint8_t zf1) {
    return binaryFlags(ZFILE, zf0, zf1) + subpacket(info, ZCRCW);
}

std::string dataFrame(uint32_t position, const std::string& data, size_t block) {
    std::string s = binaryHeader(ZDATA, position);
    size_t at = 0;
    // The do-while gives empty data one empty ZCRCE subpacket. For example, 2500 bytes with
    // 1024-byte blocks give two 1024-byte ZCRCG subpackets and one 452-byte ZCRCE.
    do {
        const size_t n = std::min(block, data.size() - at);
        s += subpacket(data.substr(at, n), at + n >= data.size() ? ZCRCE : ZCRCG);
        at += n;
    } while (at < data.size());
    return s;
}

bool Parser::next(Frame& frame) {
    // Text is handed out only once the frame after it has started, so that
    // it comes whole.
    while (frames_.empty() || (frames_.size() == 1 && frames_.front().kind == Frame::Text)) {
        if (!parseOne()) break;
    }
    // Once more than 65536 bytes have been consumed, the parsed part is dropped and at_ restarts
    // at 0.
    if (at_ > 65536) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    if (frames_.empty()) return false;
    // A lone text frame waits while bytes remain unparsed after it, since those may still turn out
    // to be more text or a header.
    if (frames_.size() == 1 && frames_.front().kind == Frame::Text && at_ < buffer_.size()) return false;
    frame = frames_.front();
    frames_.erase(frames_.begin());
    return true;
}

std::vector<Frame> Parser::take() {
    std::vector<Frame> out;
    Frame f;
    while (next(f)) out.push_back(f);
    return out;
}

// Reads one escaped byte at `i`; false when the buffer ends first. `end` is
// set for a frame-end escape.
static bool unescape(const std::string& b, size_t& i, uint8_t& out, uint8_t& end) {
    end = 0;
    if (i >= b.size()) return false;
    uint8_t c = uint8_t(b[i]);
    if (c != ZDLE) {
        out = c;
        ++i;
        return true;
    }
    if (i + 1 >= b.size()) return false;
    c = uint8_t(b[i + 1]);
    i += 2;
    // Frame-end codes come back both as the byte, so that callers include it in the CRC, and in
    // end; ZRUB0 and ZRUB1 stand for 0x7F and 0xFF.
    if (c >= ZCRCE && c <= ZCRCW) {
        end = c;
        out = c;
    } else if (c == ZRUB0) {
        out = 0x7F;
    } else if (c == ZRUB1) {
        out = 0xFF;
    } else {
        out = c ^ 0x40;
    }
    return true;
}

// The seven bytes of a hex header at `i` (the caller made sure all 14
// digits are there) and the trailer the engine puts after them.
static void hexHeaderBytes(const std::string& b, size_t& i, uint8_t bytes[9], Frame& f) {
    uint16_t crc = 0;
    bool ok = true;
    // The seven bytes are the type, four position or flag bytes and two CRC bytes. Running all
    // seven and then two zeros through CRC-16 leaves 0 when the CRC matches.
    for (int k = 0; k < 7; ++k) {
        const int hi = hexValue(b[i + 2 * k]), lo = hexValue(b[i + 2 * k + 1]);
        ok = ok && hi >= 0 && lo >= 0;
        // A bad digit is read as 0 and only marks the header damaged, so all 14 digits are always
        // consumed.
        bytes[k] = uint8_t((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
        crc = crc16Update(bytes[k], crc);
    }
    i += 14;
    crc = crc16Update(0, crc16Update(0, crc));
    f.crcOk = ok && crc == 0;
    // CR, LF | 80h and an XON follow; they are taken when there.
    for (uint8_t trailer : {uint8_t(0x0D), uint8_t(0x8A), uint8_t(XON)}) {
        if (i < b.size() && uint8_t(b[i]) == trailer) ++i;
    }
}

// The escaped bytes of a binary header at `i` with their CRC; false when
// the buffer ends first.
static bool binaryHeaderBytes(const std::string& b, size_t& i, bool c32, uint8_t bytes[9], Frame& f) {
    // Five header bytes plus four CRC-32 bytes, or plus two CRC-16 bytes.
    const int count = c32 ? 9 : 7;
    uint32_t crc32 = 0xFFFFFFFF;
    uint16_t crc16 = 0;
    for (int k = 0; k < count; ++k) {
        uint8_t end = 0;
        if (!unescape(b, i, bytes[k], end)) return false;
        crc32 = crc32Update(bytes[k], crc32);
        crc16 = crc16Update(bytes[k], crc16);
    }
    if (!c32) crc16 = crc16Update(0, crc16Update(0, crc16));
    // Run over the data and its inverted CRC-32, the register ends at a fixed residue.
    f.crcOk = c32 ? crc32 == CRC32_RESIDUE : crc16 == 0;
    return true;
}

bool Parser::parseOne() {
    const std::string& b = buffer_;
    if (at_ >= b.size()) return false;
    if (inSubpackets_) return parseSubpacket();
    // Text up to the next header.
    const size_t header = b.find("*\x18", at_);
    // A hex header has a second '*' before "*\x18", so it starts one byte earlier.
    const size_t hexStart = header != std::string::npos && header > at_ && b[header - 1] == '*' ? header - 1 : header;
    // Text comes out first; the header is parsed on a later call, once at_ reaches it.
    if (hexStart != at_) return parseText(hexStart);
    return parseHeader(header);
}

bool Parser::parseSubpacket() {
    const std::string& b = buffer_;
    Frame f;
    f.kind = Frame::Data;
    size_t i = at_;
    uint32_t c32 = 0xFFFFFFFF;
    uint16_t c16 = 0;
    uint8_t byte = 0, end = 0;
    while (true) {
        if (!unescape(b, i, byte, end)) return false;
        c32 = crc32Update(byte, c32);
        c16 = crc16Update(byte, c16);
        if (end) break;
        f.data += char(byte);
    }
    f.frameEnd = end;
    // The CRC width comes from the last binary header, which crc32_ recorded.
    for (int k = 0; k < (crc32_ ? 4 : 2); ++k) {
        uint8_t ignored = 0;
        if (!unescape(b, i, byte, ignored)) return false;
        c32 = crc32Update(byte, c32);
        c16 = crc16Update(byte, c16);
    }
    if (!crc32_) c16 = crc16Update(0, crc16Update(0, c16));
    // A damaged subpacket is still handed out, with crcOk false.
    f.crcOk = crc32_ ? c32 == CRC32_RESIDUE : c16 == 0;
    if (end == ZCRCW && i < b.size() && uint8_t(b[i]) == XON) ++i;
    // ZCRCG and ZCRCQ mean more subpackets follow; after ZCRCE or ZCRCW the next bytes are read as
    // text or a header.
    inSubpackets_ = end == ZCRCG || end == ZCRCQ;
    at_ = i;
    frames_.push_back(f);
    return true;
}

bool Parser::parseText(size_t hexStart) {
    const std::string& b = buffer_;
    const size_t stop = hexStart == std::string::npos ? b.size() : hexStart;
    // Keep a trailing '*' back: it may start a header.
    const size_t textEnd = stop == b.size() && stop > at_ && b[stop - 1] == '*' ? stop - 1 : stop;
    if (textEnd == at_) return false;
    Frame f;
    f.kind = Frame::Text;
    f.data = b.substr(at_, textEnd - at_);
    // Adjacent text pieces, such as those split by a held-back '*', are joined into one frame.
    if (!frames_.empty() && frames_.back().kind == Frame::Text) {
        frames_.back().data += f.data;
    } else {
        frames_.push_back(f);
    }
    at_ = textEnd;
    return true;
}

bool Parser::parseHeader(size_t header) {
    const std::string& b = buffer_;
    size_t i = header + 2;
    if (i >= b.size()) return false;
    Frame f;
    f.kind = Frame::Header;
    f.format = b[i++];
    uint8_t bytes[9] = {};
    if (f.format == 'B') {
        // Waits until all 14 digits are in before reading a hex header.
        if (i + 14 > b.size()) return false;
        hexHeaderBytes(b, i, bytes, f);
    } else if (f.format == 'A' || f.format == 'C') {
        const bool c32 = f.format == 'C';
        if (!binaryHeaderBytes(b, i, c32, bytes, f)) return false;
        crc32_ = c32;
        // Only these header types are followed by subpackets.
        inSubpackets_ = bytes[0] == ZFILE || bytes[0] == ZDATA || bytes[0] == ZSINIT;
    } else {
        // Not a header after all: the lead-in counts as text.
        Frame t;
        t.kind = Frame::Text;
        t.data = b.substr(at_, i - at_);
        frames_.push_back(t);
        at_ = i;
        return true;
    }
    f.type = bytes[0];
    for (int k = 0; k < 4; ++k) f.p[k] = bytes[1 + k];
    if (f.crcOk) {
        at_ = i;
    } else {
        // A damaged header (or a piece of one): the hunt goes on after its
        // lead-in.
        at_ = header + 2;
        inSubpackets_ = false;
    }
    frames_.push_back(f);
    return true;
}

// Names are indexed by type value; any value past the table gives "?".
const char* typeName(uint8_t type) {
    static const char* const names[] = {"ZRQINIT", "ZRINIT", "ZSINIT", "ZACK", "ZFILE", "ZSKIP", "ZNAK",
                                        "ZABORT", "ZFIN", "ZRPOS", "ZDATA", "ZEOF", "ZFERR", "ZCRC",
                                        "ZCHALLENGE", "ZCOMPL", "ZCAN", "ZFREECNT", "ZCOMMAND"};
    return type < sizeof names / sizeof names[0] ? names[type] : "?";
}

}  // namespace transfer::wire
