// The far end's side of a ZModem line in tests: building the bytes a peer
// sends, and taking apart the bytes the engine sent into headers, data
// subpackets and plain text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace transfer::wire {

// Headers and subpackets as a peer puts them on the line.
std::string hexHeader(uint8_t type, uint32_t position = 0);
std::string hexFlags(uint8_t type, uint8_t zf0, uint8_t zf1 = 0, uint8_t zf2 = 0, uint8_t zf3 = 0);
std::string binaryHeader(uint8_t type, uint32_t position = 0, bool crc32 = true);
std::string binaryFlags(uint8_t type, uint8_t zf0, uint8_t zf1 = 0, bool crc32 = true);
std::string subpacket(const std::string& data, uint8_t frameEnd, bool crc32 = true);
// ZRINIT with a receiver buffer size and capabilities.
std::string zrinit(uint16_t bufferSize = 0, uint8_t capabilities = 0x23);
// ZFILE with its information subpacket.
std::string zfile(const std::string& info, uint8_t zf0 = 0, uint8_t zf1 = 0);
// A file's data as a ZDATA frame of subpackets of `block` bytes, the last
// ending with ZCRCE (an empty file: one empty ZCRCE).
std::string dataFrame(uint32_t position, const std::string& data, size_t block = 1024);

struct Frame {
    enum Kind { Header, Data, Text } kind = Text;
    char format = 0;  // 'A', 'B' or 'C' for headers
    uint8_t type = 0;
    uint8_t p[4] = {};
    std::string data;  // subpacket data, or the text
    uint8_t frameEnd = 0;
    bool crcOk = true;

    uint32_t position() const { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
    uint8_t zf0() const { return p[3]; }
    uint8_t zf1() const { return p[2]; }
};

// Takes the engine's output apart, a piece at a time: frames are complete
// when returned; an incomplete tail waits for more bytes.
class Parser {
public:
    void feed(const std::string& bytes) { buffer_ += bytes; }
    // The next complete frame; false when the bytes so far end first.
    bool next(Frame& frame);
    // All complete frames.
    std::vector<Frame> take();
    // Skips to the next header, as a receiver does after asking for data
    // again: subpackets still on their way are not taken apart.
    void hunt() { inSubpackets_ = false; }

private:
    bool parseOne();
    bool parseSubpacket();
    // Text from at_ up to `hexStart`, the lead-in of the next header.
    bool parseText(size_t hexStart);
    // The header whose ZPAD ZDLE stands at `header`.
    bool parseHeader(size_t header);
    std::string buffer_;
    size_t at_ = 0;
    bool inSubpackets_ = false;
    bool crc32_ = false;
    std::vector<Frame> frames_;
};

// The names of frame types, for messages.
const char* typeName(uint8_t type);

}  // namespace transfer::wire
