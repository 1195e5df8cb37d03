// Key decoding: what the user's terminal sends when a key is pressed, turned
// into the (ASCII, scan code) pair an IBM PC/AT keyboard and its BIOS give
// for the same key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct TermKey;

namespace host {

struct PcKey {
    uint8_t ascii = 0;
    uint8_t scan = 0;
    bool operator==(const PcKey&) const = default;
};

// How the terminal numbers shifted function keys beyond F12: xterm's
// F13-F24 are Shift-F1..F12 (then Ctrl, Ctrl-Shift, Alt), a VT220's
// F13-F20 are Shift-F3..F10.
enum class FunctionKeyLayout { Xterm, Vt220 };
FunctionKeyLayout functionKeyLayoutFor(const char* term);

class KeyDecoder {
public:
    // How long a lone Esc waits for the rest of a sequence, in milliseconds.
    static constexpr int ESC_WAIT_MS = 50;

    // Decodes the sequences a terminal of type `term` sends (its terminfo
    // entry plus the xterm/VT220 CSI and SS3 forms); `utf8` when typed
    // characters arrive in UTF-8.
    KeyDecoder(const char* term, bool utf8);
    ~KeyDecoder();
    KeyDecoder(const KeyDecoder&) = delete;
    KeyDecoder& operator=(const KeyDecoder&) = delete;

    bool ok() const { return tk_ != nullptr; }
    // Room for more input bytes.
    size_t room() const;
    // Takes up to `length` bytes; returns how many it took (all when there is room()).
    size_t feed(const char* bytes, size_t length);

    enum class Result { Key, None, Pending };
    // The next PC key from the input. Pending: an incomplete sequence (or a
    // lone Esc) waits for more bytes; call again with `force` after
    // ESC_WAIT_MS to take it as it stands.
    Result next(PcKey& key, bool force = false);
    // Drops whatever input is buffered.
    void clear();

private:
    // What the bytes fed so far hold of a control sequence (CSI).
    struct CsiScan {
        enum class Where : uint8_t { Outside, Escape, Inside };
        Where where = Where::Outside;
        bool start = false;      // the next byte is the first after the introducer
        bool marked = false;     // a private marker first, or an intermediate byte
        bool code = false;       // a digit before the first separator
        bool separated = false;  // a separator seen
        uint8_t separators = 0;  // counted up to three
        bool digitSinceSeparator = false;
        uint8_t raw = 0;  // bytes of a mouse report still to come, not scanned
        uint8_t continuations = 0;  // UTF-8 bytes still to come of a character
        uint8_t digits = 0;         // digits of the current parameter, up to a limit
        bool overlong = false;      // a parameter with more digits than any key has
        bool afterEscape = false;   // the byte before was an ESC
        bool reopened = false;      // begun by ESC [ inside another sequence
    };
    char screenCsiByte(char c);

    std::string term_;
    bool utf8_;
    TermKey* tk_ = nullptr;
    FunctionKeyLayout layout_;
    PcKey queued_;  // the second key of a pair (Alt-Esc is Esc twice)
    bool hasQueued_ = false;
    CsiScan csi_;
    uint16_t escRun_ = 0;  // ESCs in a row just taken
};

}  // namespace host
