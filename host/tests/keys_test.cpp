// Terminal key sequences to the PC keyboard's (ASCII, scan code) pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/keys.h"

namespace {

using host::KeyDecoder;
using host::PcKey;

// Everything `bytes` types on a terminal of type `term`; incomplete input
// (a lone Esc) is taken as it stands, as after the wait.
// The keys in the bytes, fed whole or in pieces of `piece` bytes as reads
// from the terminal bring them, the keys decoded so far taken after each.
std::vector<PcKey> decode(const char* term, const std::string& bytes, size_t piece = std::string::npos) {
    KeyDecoder decoder(term, true);
    EXPECT_TRUE(decoder.ok());
    std::vector<PcKey> keys;
    PcKey key;
    auto take = [&](bool force) {
        for (;;) {
            KeyDecoder::Result r = decoder.next(key);
            if (r == KeyDecoder::Result::Pending && force) r = decoder.next(key, true);
            if (r != KeyDecoder::Result::Key) return;
            keys.push_back(key);
        }
    };
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min(piece, bytes.size() - at);
        const size_t taken = decoder.feed(bytes.data() + at, n);
        if (piece == std::string::npos) {
            EXPECT_EQ(taken, bytes.size());
        }
        at += taken;
        take(taken == 0);
    }
    take(true);
    return keys;
}

struct Case {
    const char* term;
    std::string bytes;
    std::vector<PcKey> keys;
};

const Case CASES[] = {
    // Characters, shifted characters and their keys.
    {"xterm", "a", {{0x61, 0x1E}}},
    {"xterm", "A", {{0x41, 0x1E}}},
    {"xterm", "1!", {{0x31, 0x02}, {0x21, 0x02}}},
    {"xterm", " ", {{0x20, 0x39}}},
    {"xterm", "[{;'`\\,./", {{0x5B, 0x1A}, {0x7B, 0x1A}, {0x3B, 0x27}, {0x27, 0x28},
                            {0x60, 0x29}, {0x5C, 0x2B}, {0x2C, 0x33}, {0x2E, 0x34}, {0x2F, 0x35}}},
    // Control keys.
    {"xterm", "\x01", {{0x01, 0x1E}}},
    {"xterm", "\x1a", {{0x1A, 0x2C}}},
    {"xterm", "\x03", {{0x03, 0x2E}}},
    {"xterm", "\x0a", {{0x0A, 0x24}}},
    {"xterm", "\x1c\x1d\x1f", {{0x1C, 0x2B}, {0x1D, 0x1B}, {0x1F, 0x0C}}},
    {"xterm", std::string(1, '\0'), {{0x00, 0x03}}},
    {"xterm", "\r", {{0x0D, 0x1C}}},
    {"xterm", "\x7f", {{0x08, 0x0E}}},
    {"xterm", "\x08", {{0x08, 0x0E}}},
    {"xterm", "\t", {{0x09, 0x0F}}},
    {"xterm", "\x1b[Z", {{0x00, 0x0F}}},
    // Esc alone, twice, and Meta (Esc-prefixed) keys.
    {"xterm", "\x1b", {{0x1B, 0x01}}},
    {"xterm", "\x1b\x1b", {{0x1B, 0x01}, {0x1B, 0x01}}},
    {"xterm", "\x1b" "d", {{0x00, 0x20}}},
    {"xterm", "\x1b" "D", {{0x00, 0x20}}},
    {"xterm", "\x1b" "x", {{0x00, 0x2D}}},
    {"xterm", "\x1b" "1\x1b" "0", {{0x00, 0x78}, {0x00, 0x81}}},
    {"xterm", "\x1b-\x1b=", {{0x00, 0x82}, {0x00, 0x83}}},
    {"xterm", "\x1b\r", {{0x00, 0x1C}}},
    {"xterm", "\x1b\x7f", {{0x00, 0x0E}}},
    // Function keys with Shift, Ctrl and Alt, in both xterm forms.
    {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {{0, 0x3B}, {0, 0x3C}, {0, 0x3D}, {0, 0x3E}}},
    {"xterm", "\x1b[15~\x1b[21~\x1b[23~\x1b[24~", {{0, 0x3F}, {0, 0x44}, {0, 0x85}, {0, 0x86}}},
    {"xterm", "\x1b[1;2P\x1b[15;2~\x1b[24;2~", {{0, 0x54}, {0, 0x58}, {0, 0x88}}},
    {"xterm", "\x1b[1;5R\x1b[21;5~\x1b[23;5~", {{0, 0x60}, {0, 0x67}, {0, 0x89}}},
    {"xterm", "\x1b[1;3S\x1b[17;3~\x1b[24;3~", {{0, 0x6B}, {0, 0x6D}, {0, 0x8C}}},
    // The cursor pad, plain and with modifiers.
    {"xterm", "\x1b[A\x1b[B\x1b[D\x1b[C", {{0, 0x48}, {0, 0x50}, {0, 0x4B}, {0, 0x4D}}},
    {"xterm", "\x1bOA\x1bOH\x1bOF", {{0, 0x48}, {0, 0x47}, {0, 0x4F}}},
    {"xterm", "\x1b[H\x1b[F\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
     {{0, 0x47}, {0, 0x4F}, {0, 0x49}, {0, 0x51}, {0, 0x52}, {0, 0x53}}},
    {"xterm", "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[5;5~\x1b[1;5F\x1b[6;5~",
     {{0, 0x73}, {0, 0x74}, {0, 0x77}, {0, 0x84}, {0, 0x75}, {0, 0x76}}},
    {"xterm", "\x1b[1;3A\x1b[3;3~", {{0, 0x98}, {0, 0xA3}}},
    {"xterm", "\x1b[1;2A", {{0, 0x48}}},
    // Keypad in application mode.
    {"xterm", "\x1bOM\x1bOk\x1bOp", {{0x0D, 0x1C}, {'+', 0x4E}, {'0', 0x52}}},
    // Characters in code page 437 arrive as their byte; others are dropped.
    {"xterm", "\xc3\xa9\xc3\x9c\xe2\x96\x91\xc3\x9f\xce\xb2",
     {{0x82, 0}, {0x9A, 0}, {0xB0, 0}, {0xE1, 0}, {0xE1, 0}}},
    {"xterm", "\xe2\x82\xacx", {{0x78, 0x2D}}},
    // tmux and screen: VT220 Home/End, xterm function keys.
    {"tmux-256color", "\x1b[1~\x1b[4~\x1bOA\x1bOR", {{0, 0x47}, {0, 0x4F}, {0, 0x48}, {0, 0x3D}}},
    {"tmux-256color", "\x1b[1;2R\x1b[1;5D", {{0, 0x56}, {0, 0x73}}},
    {"screen", "\x1b[1~\x1b[4~\x1b[A", {{0, 0x47}, {0, 0x4F}, {0, 0x48}}},
    // The Linux console: its own F1-F5, Shift-F3..F10 as F13-F20.
    {"linux", "\x1b[[A\x1b[[E\x1b[17~", {{0, 0x3B}, {0, 0x3F}, {0, 0x40}}},
    {"linux", "\x1b[25~\x1b[28~\x1b[34~", {{0, 0x56}, {0, 0x58}, {0, 0x5D}}},
    {"linux", "\x1b[1~\x1b[4~\x1b[A\x7f", {{0, 0x47}, {0, 0x4F}, {0, 0x48}, {0x08, 0x0E}}},
    {"vt220", "\x1bOP\x1b[31~\x1b[1~", {{0, 0x3B}, {0, 0x5A}, {0, 0x47}}},
    // A control sequence with a private marker or an intermediate byte is no
    // key, whatever its final byte (here rxvt's Shift-Insert with a typed
    // letter after it).
    {"xterm", "\x1b[2$Ab", {{0x62, 0x30}}},
    {"xterm", "\x9b $H\x1b[?A\x1b[>1;2H\x1b[A", {{0, 0x48}}},
    // ESC [ inside a control sequence may begin a new one: a marked one there
    // is no key either, and a plain one is the key it names.
    {"xterm", "\x1b[<1;1\x1b[!Qb", {{0x62, 0x30}}},
    {"xterm", "\x1b[<1;1\x1b[Ab", {{0, 0x48}, {0x62, 0x30}}},
    {"xterm", "\x1b[\x1b[M\x1b[\"Ab", {{0x4D, 0x32}, {0x62, 0x30}}},
    // A key given by its code without the code is no key.
    {"xterm", "\x1b[;5u\x1b[ux", {{0x78, 0x2D}}},
    // An unknown terminal type still decodes the common forms.
    {"no-such-terminal", "\x1b[A\x1bOP", {{0, 0x48}, {0, 0x3B}}},
};

std::string show(const std::vector<PcKey>& keys) {
    std::string s;
    char buf[16];
    for (const PcKey& k : keys) {
        snprintf(buf, sizeof buf, "%02X/%02X ", k.ascii, k.scan);
        s += buf;
    }
    return s;
}

TEST(Keys, TerminalSequencesBecomePcKeys) {
    for (const Case& c : CASES) {
        std::string escaped;
        for (unsigned char ch : c.bytes) {
            char buf[8];
            snprintf(buf, sizeof buf, ch < 0x20 || ch >= 0x7F ? "\\x%02x" : "%c", ch);
            escaped += buf;
        }
        EXPECT_EQ(show(decode(c.term, c.bytes)), show(c.keys)) << c.term << " " << escaped;
    }
}

// Esc pressed again and again arrives every time; a flood of ESCs in one
// read (which corrupted the key library's buffer before a long control
// sequence) is cut to a run of 32, and what follows still decodes.
TEST(Keys, EscPressedOftenArrivesEachTimeAndAFloodIsCutShort) {
    KeyDecoder decoder("xterm", true);
    PcKey key;
    int escapes = 0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(decoder.feed("\x1b", 1), 1u);
        if (decoder.next(key) == KeyDecoder::Result::Pending && decoder.next(key, true) == KeyDecoder::Result::Key &&
            key.ascii == 0x1B)
            ++escapes;
    }
    EXPECT_EQ(escapes, 100);

    // The library reads a run of ESCs before a sequence as one: the flood
    // decodes as a run of 32 does.
    const std::string tail = "\x1b[1;2;3;4Ab";
    constexpr size_t READ = 7;
    EXPECT_EQ(show(decode("xterm", std::string(200, '\x1b') + tail, READ)),
              show(decode("xterm", std::string(31, '\x1b') + tail, READ)));
    EXPECT_EQ(show(decode("xterm", std::string(200, '\x1b') + tail, READ)), "00/98 62/30 ");
}

TEST(Keys, LoneEscWaitsThenArrives) {
    KeyDecoder decoder("xterm", true);
    PcKey key;
    decoder.feed("\x1b", 1);
    EXPECT_EQ(decoder.next(key), KeyDecoder::Result::Pending);
    // The rest of a sequence arriving in time makes it one key.
    decoder.feed("[A", 2);
    ASSERT_EQ(decoder.next(key), KeyDecoder::Result::Key);
    EXPECT_EQ(key, (PcKey{0x00, 0x48}));
    decoder.feed("\x1b", 1);
    EXPECT_EQ(decoder.next(key), KeyDecoder::Result::Pending);
    ASSERT_EQ(decoder.next(key, true), KeyDecoder::Result::Key);
    EXPECT_EQ(key, (PcKey{0x1B, 0x01}));
    EXPECT_EQ(decoder.next(key), KeyDecoder::Result::None);
}

TEST(Keys, SplitUtf8AndClear) {
    KeyDecoder decoder("xterm", true);
    PcKey key;
    decoder.feed("\xc3", 1);
    EXPECT_NE(decoder.next(key), KeyDecoder::Result::Key);
    decoder.feed("\xa9", 1);
    ASSERT_EQ(decoder.next(key), KeyDecoder::Result::Key);
    EXPECT_EQ(key, (PcKey{0x82, 0x00}));
    decoder.feed("\x1b[", 2);
    decoder.clear();
    decoder.feed("q", 1);
    ASSERT_EQ(decoder.next(key), KeyDecoder::Result::Key);
    EXPECT_EQ(key, (PcKey{'q', 0x10}));
}

}  // namespace
