// Fuzz target: the ZModem transmitter against a hostile receiver. It sends
// the files of a fresh temporary directory (an empty one, a short text and
// 5000 bytes of data); the input after its first byte is the receiver's side
// of the conversation (see conversation.h): ZRINIT with any buffer size and
// capabilities, positions past the end of a file, ZSKIP, ZRPOS and ZCRC
// storms, and garbage. The first byte picks the files: bit 0 sends only the
// large one.
#include <cstdlib>
#include <fstream>
#include <string>

#include "transfer/fuzz/conversation.h"
#include "transfer/zmodem_transmitter.h"

namespace {

void makeFiles() {
    std::ofstream("EMPTY.BIN", std::ios::binary);
    std::ofstream("SMALL.TXT", std::ios::binary) << "Hello from the fuzzer\r\n\x18\x10\x11\x13\xff";
    std::string large(5000, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 251);
    std::ofstream("LARGE.BIN", std::ios::binary) << large;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    transfer::ZmodemRig rig(transfer::fuzz::IDLE_STEP_MICROS);
    if (!rig.ready()) std::abort();
    makeFiles();
    transfer::setSendSpec(rig.handle, (data[0] & 1) ? "LARGE.BIN" : "*.*");

    transfer::fuzz::Conversation receiver(data + 1, size - 1);
    transfer::transmitterStart(rig.handle);
    if (comms::commStatus != 0) std::abort();
    rig.runTransmitter([&](const transfer::wire::Frame& f) { receiver(rig, f); }, transfer::fuzz::STEP_LIMIT);
    return 0;
}
