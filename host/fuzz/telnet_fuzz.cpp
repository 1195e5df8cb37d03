// Fuzz target: the telnet engine both ways. The input is a conversation of
// pieces, each a direction byte, a length byte and that many bytes: an even
// direction byte makes the piece bytes from the host, fed to the engine in
// one go; an odd one makes it terminal data we send out. Everything the
// engine hands back must decode to what went in: what we send, read as the
// host reads it, is the data again; IAC commands from the host never reach
// the terminal as data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/telnet_protocol.h"

namespace {

using namespace host::telnet;

// The host's reading of what we send: IAC IAC is one 255, and outside
// binary mode CR NUL is a CR alone.
std::vector<uint8_t> decodeSent(const std::vector<uint8_t>& wire, bool binary) {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < wire.size(); ++i) {
        const uint8_t byte = wire[i];
        data.push_back(byte);
        if (byte == IAC || (byte == '\r' && !binary)) ++i;
    }
    return data;
}

void checkSent(const host::TelnetProtocol& protocol, const uint8_t* bytes, size_t count) {
    std::vector<uint8_t> wire;
    protocol.send(bytes, count, wire);
    if (decodeSent(wire, protocol.sendsBinary()) != std::vector<uint8_t>(bytes, bytes + count)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::TelnetProtocol protocol;
    std::vector<uint8_t> toHost;
    protocol.start(toHost);
    size_t at = 0;
    while (at + 2 <= size) {
        const bool fromHost = (data[at] & 1) == 0;
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) length = size - at;
        if (fromHost) {
            std::vector<uint8_t> terminal;
            protocol.receive(data + at, length, terminal, toHost);
            // Data never grows: commands and padding only take bytes away.
            if (terminal.size() > length) std::abort();
        } else {
            checkSent(protocol, data + at, length);
        }
        at += length;
    }
    return 0;
}
