// Fuzz target: the ZModem transmitter against a hostile receiver. It sends
// the files of a fresh temporary directory, of several sizes around the
// read-ahead window of 8 KiB, through the file hooks an upload uses; the
// input after its first byte is the receiver's side of the conversation
// (see conversation.h): ZRINIT with any buffer size and capabilities,
// positions anywhere (past the end of a file, near 2^32), ZSKIP, ZRPOS and
// ZCRC storms, and garbage. The first byte picks the files: with bit 0 set,
// one file, the other bits choosing which (0 the 5000-byte one); else the
// batch of the first three.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "transfer/fuzz/conversation.h"
#include "transfer/zmodem_transmitter.h"

namespace {

// A file to send: its text, or (no text) `size` bytes of a pattern.
struct SourceFile {
    const char* name;
    size_t size;
    const char* text;
};

constexpr size_t BATCH_FILES = 3;
constexpr SourceFile FILES[] = {
    {"LARGE.BIN", 5000, nullptr},
    {"EMPTY.BIN", 0, nullptr},
    {"SMALL.TXT", 0, "Hello from the fuzzer\r\n\x18\x10\x11\x13\xff"},
    {"WINDOW.BIN", 8192, nullptr},
    {"LONG.BIN", 20000, nullptr},
};

void makeFile(const SourceFile& file) {
    std::string data(file.size, '\0');
    for (size_t i = 0; i < file.size; ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    std::ofstream(file.name, std::ios::binary) << (file.text != nullptr ? std::string(file.text) : data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    transfer::ZmodemRig rig(transfer::fuzz::IDLE_STEP_MICROS);
    if (!rig.ready()) std::abort();
    if (data[0] & 1) {
        const SourceFile& file = FILES[(data[0] >> 1) % std::size(FILES)];
        makeFile(file);
        transfer::setSendSpec(rig.handle, file.name);
    } else {
        for (size_t i = 0; i < BATCH_FILES; ++i) makeFile(FILES[i]);
        transfer::setSendSpec(rig.handle, "*.*");
    }

    transfer::fuzz::Conversation receiver(data + 1, size - 1);
    transfer::transmitterStart(rig.handle);
    if (comms::commStatus != 0) std::abort();
    rig.runTransmitter([&](const transfer::wire::Frame& f) { receiver(rig, f); }, transfer::fuzz::STEP_LIMIT);
    return 0;
}
