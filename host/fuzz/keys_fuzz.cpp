// Fuzz target: the key decoder, on what a user's terminal sends. The first
// byte picks the terminal type and whether typed characters come in UTF-8;
// the rest arrives in pieces as reads from the terminal do, each followed by
// taking every key decoded so far, and a sequence still incomplete at the
// end is taken as it stands, as after the Esc wait.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "host/keys.h"

namespace {

constexpr const char* TERMS[] = {"xterm", "vt220", "linux", "screen"};
constexpr size_t TERM_COUNT = sizeof TERMS / sizeof TERMS[0];
// Bytes per read from the terminal.
constexpr size_t READ_SIZE = 7;

// One decoder per terminal type and encoding for the whole run, cleared
// for each input: making one reads the terminal's description.
host::KeyDecoder& decoderFor(uint8_t choice) {
    static std::unique_ptr<host::KeyDecoder> decoders[TERM_COUNT * 2];
    const size_t index = choice % (TERM_COUNT * 2);
    std::unique_ptr<host::KeyDecoder>& decoder = decoders[index];
    if (!decoder) decoder = std::make_unique<host::KeyDecoder>(TERMS[index / 2], index % 2 == 0);
    return *decoder;
}

void takeKeys(host::KeyDecoder& decoder, bool force) {
    host::PcKey key;
    for (;;) {
        host::KeyDecoder::Result result = decoder.next(key);
        if (result == host::KeyDecoder::Result::Pending && force) result = decoder.next(key, true);
        if (result != host::KeyDecoder::Result::Key) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    host::KeyDecoder& decoder = decoderFor(data[0]);
    decoder.clear();
    if (!decoder.ok()) std::abort();
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    while (left > 0) {
        size_t piece = left < READ_SIZE ? left : READ_SIZE;
        if (piece > decoder.room()) piece = decoder.room();
        const size_t taken = decoder.feed(bytes, piece);
        bytes += taken;
        left -= taken;
        takeKeys(decoder, taken == 0);
    }
    takeKeys(decoder, true);
    return 0;
}
