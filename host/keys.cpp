#include "host/keys.h"

#include <termkey.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/render_cp437.h"

namespace host {

namespace {

constexpr uint8_t SCAN_ESC = 0x01, SCAN_BACKSPACE = 0x0E, SCAN_TAB = 0x0F, SCAN_ENTER = 0x1C;

// The scan code of the key that types each printable ASCII character
// (shifted or not), 20h-7Eh.
constexpr uint8_t SCAN_OF_ASCII[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

// Function keys F1..F12: scan codes alone, with Shift, Ctrl and Alt.
constexpr uint8_t FUNCTION_SCAN[4][12] = {
    {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86},
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},
};

// The cursor-pad keys: scan code alone, with Ctrl and with Alt.
struct PadKey {
    TermKeySym sym;
    uint8_t plain, ctrl, alt;
};
constexpr PadKey PAD_KEYS[] = {
    {TERMKEY_SYM_UP, 0x48, 0x8D, 0x98},       {TERMKEY_SYM_DOWN, 0x50, 0x91, 0xA0},
    {TERMKEY_SYM_LEFT, 0x4B, 0x73, 0x9B},     {TERMKEY_SYM_RIGHT, 0x4D, 0x74, 0x9D},
    {TERMKEY_SYM_HOME, 0x47, 0x77, 0x97},     {TERMKEY_SYM_FIND, 0x47, 0x77, 0x97},
    {TERMKEY_SYM_END, 0x4F, 0x75, 0x9F},      {TERMKEY_SYM_SELECT, 0x4F, 0x75, 0x9F},
    {TERMKEY_SYM_PAGEUP, 0x49, 0x84, 0x99},   {TERMKEY_SYM_PAGEDOWN, 0x51, 0x76, 0xA1},
    {TERMKEY_SYM_INSERT, 0x52, 0x92, 0xA2},   {TERMKEY_SYM_DELETE, 0x53, 0x93, 0xA3},
};

// The numeric keypad in application mode: the character and its key.
struct KeypadKey {
    TermKeySym sym;
    uint8_t ascii, scan;
};
constexpr KeypadKey KEYPAD_KEYS[] = {
    {TERMKEY_SYM_KP0, '0', 0x52},      {TERMKEY_SYM_KP1, '1', 0x4F},
    {TERMKEY_SYM_KP2, '2', 0x50},      {TERMKEY_SYM_KP3, '3', 0x51},
    {TERMKEY_SYM_KP4, '4', 0x4B},      {TERMKEY_SYM_KP5, '5', 0x4C},
    {TERMKEY_SYM_KP6, '6', 0x4D},      {TERMKEY_SYM_KP7, '7', 0x47},
    {TERMKEY_SYM_KP8, '8', 0x48},      {TERMKEY_SYM_KP9, '9', 0x49},
    {TERMKEY_SYM_KPENTER, 0x0D, 0x1C}, {TERMKEY_SYM_KPPLUS, '+', 0x4E},
    {TERMKEY_SYM_KPMINUS, '-', 0x4A},  {TERMKEY_SYM_KPMULT, '*', 0x37},
    {TERMKEY_SYM_KPDIV, '/', 0x35},    {TERMKEY_SYM_KPPERIOD, '.', 0x53},
    {TERMKEY_SYM_KPCOMMA, ',', 0x53},  {TERMKEY_SYM_KPEQUALS, '=', 0x0D},
};

bool has(int modifiers, int which) { return (modifiers & which) != 0; }

// Ctrl with a character key: the control code, if the PC keyboard makes one.
bool controlKey(long c, PcKey& out) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c >= '@' && c <= '_') {
        if (c == '@') {
            out = {0x00, 0x03};  // Ctrl-@ (Ctrl-2) is the only NUL key
        } else if (c == '[') {
            out = {0x1B, SCAN_ESC};
        } else if (c == 'H') {
            out = {0x08, SCAN_BACKSPACE};  // terminals send ^H for Backspace too
        } else {
            out = {static_cast<uint8_t>(c & 0x1F), SCAN_OF_ASCII[c - 0x20]};
        }
        return true;
    }
    switch (c) {
        case ' ': case '2': out = {0x00, 0x03}; return true;
        case '6': out = {0x1E, 0x07}; return true;
        case '-': out = {0x1F, 0x0C}; return true;
        default: return false;
    }
}

// A typed character, with its modifiers.
bool characterKey(long c, int mods, PcKey& out) {
    if (c >= 0x20 && c < 0x7F) {
        uint8_t scan = SCAN_OF_ASCII[c - 0x20];
        if (has(mods, TERMKEY_KEYMOD_ALT)) {
            if (c == ' ') {
                out = {' ', scan};
            } else {
                // Alt with the top row's keys (1..0, -, =) has codes of its own.
                out = {0x00, static_cast<uint8_t>(scan >= 0x02 && scan <= 0x0D ? scan + 0x76 : scan)};
            }
            return true;
        }
        if (has(mods, TERMKEY_KEYMOD_CTRL)) return controlKey(c, out);
        out = {static_cast<uint8_t>(c), scan};
        return true;
    }
    int byte = unicodeToCp437(static_cast<char32_t>(c));
    if (byte < 0) return false;
    out = {static_cast<uint8_t>(byte), 0x00};  // as typed with Alt and the keypad
    return true;
}

// A function key by the terminal's number, as PC F1..F12 with modifiers.
bool functionKey(int number, int mods, FunctionKeyLayout layout, PcKey& out) {
    if (number > 12) {
        if (layout == FunctionKeyLayout::Vt220) {
            if (number > 20) return false;
            number -= 10;
            mods |= TERMKEY_KEYMOD_SHIFT;
        } else {
            static constexpr int GROUP_MODS[] = {
                TERMKEY_KEYMOD_SHIFT, TERMKEY_KEYMOD_CTRL,
                TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_SHIFT, TERMKEY_KEYMOD_ALT,
                TERMKEY_KEYMOD_ALT | TERMKEY_KEYMOD_SHIFT};
            int group = (number - 13) / 12;
            if (group >= 5) return false;
            mods |= GROUP_MODS[group];
            number = (number - 13) % 12 + 1;
        }
    }
    if (number < 1) return false;
    int row = has(mods, TERMKEY_KEYMOD_ALT)    ? 3
              : has(mods, TERMKEY_KEYMOD_CTRL)  ? 2
              : has(mods, TERMKEY_KEYMOD_SHIFT) ? 1
                                                : 0;
    out = {0x00, FUNCTION_SCAN[row][number - 1]};
    return true;
}

// A named key; `second` is set when the key stands for two PC keys.
bool symbolKey(TermKeySym sym, int mods, PcKey& out, bool& second) {
    bool alt = has(mods, TERMKEY_KEYMOD_ALT), ctrl = has(mods, TERMKEY_KEYMOD_CTRL);
    switch (sym) {
        case TERMKEY_SYM_BACKSPACE:
        case TERMKEY_SYM_DEL:
            out = alt ? PcKey{0x00, SCAN_BACKSPACE}
                      : ctrl ? PcKey{0x7F, SCAN_BACKSPACE} : PcKey{0x08, SCAN_BACKSPACE};
            return true;
        case TERMKEY_SYM_TAB:
            out = alt ? PcKey{0x00, 0xA5}
                  : ctrl ? PcKey{0x00, 0x94}
                  : has(mods, TERMKEY_KEYMOD_SHIFT) ? PcKey{0x00, SCAN_TAB} : PcKey{0x09, SCAN_TAB};
            return true;
        case TERMKEY_SYM_ENTER:
            out = alt ? PcKey{0x00, SCAN_ENTER} : ctrl ? PcKey{0x0A, SCAN_ENTER} : PcKey{0x0D, SCAN_ENTER};
            return true;
        case TERMKEY_SYM_ESCAPE:
            // Esc pressed twice quickly reads as Alt-Esc; give both presses.
            out = {0x1B, SCAN_ESC};
            second = alt;
            return true;
        case TERMKEY_SYM_SPACE:
            return characterKey(' ', mods, out);
        default:
            break;
    }
    for (const PadKey& k : PAD_KEYS) {
        if (k.sym == sym) {
            out = {0x00, alt ? k.alt : ctrl ? k.ctrl : k.plain};
            return true;
        }
    }
    for (const KeypadKey& k : KEYPAD_KEYS) {
        if (k.sym == sym) {
            out = {k.ascii, k.scan};
            return true;
        }
    }
    return false;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

constexpr char ESC = 0x1B;
// The most ESCs in a row handed to the key library.
constexpr uint16_t MAX_ESC_RUN = 32;
constexpr unsigned char CSI_8BIT = 0x9B;
// The final bytes of the cursor, Begin, Home, End, F1-F4 and Back-tab
// sequences. The key library looks these up by the whole sequence's command
// code, so one that also holds a private marker (0x3C-0x3F right after the
// introducer) or an intermediate byte (0x20-0x2F) reads far past the end of
// its table; no key is sent that way.
constexpr std::string_view TABLE_FINALS = "ABCDEFHPQRSZ";
// The final byte of a key given by its code (ESC [ code ; modifiers u). The
// library takes a missing code as -1 (or, with no parameters at all, as
// whatever the last sequence left) and looks that up in front of its table
// of control characters; no key is sent that way.
constexpr char CODE_FINAL = 'u';
// ESC [ M with fewer than three parameters (separators, and one more when
// the last has a digit) is an X10 mouse report: the library takes the
// three bytes after it as they are.
constexpr char MOUSE_FINAL = 'M';
constexpr uint8_t MOUSE_BYTES = 3;
// The digits a parameter of a key's sequence can have. The library adds up
// longer numbers past the range of its integers and then looks the result
// up; no key is sent that way.
constexpr uint8_t MAX_PARAMETER_DIGITS = 7;  // 1114111, the last Unicode code point
// A final byte the library has no meaning for: the sequence is read as an
// unknown one, which is no key.
constexpr char UNKNOWN_FINAL = 'X';

// The continuation bytes (80h-BFh) a UTF-8 lead byte announces. The library
// reads them as part of the character, so such a byte is never an 8-bit
// CSI; the first byte that is not one ends the character.
uint8_t continuationsAfter(unsigned char lead) {
    if (lead >= 0xC0 && lead < 0xE0) return 1;
    if (lead >= 0xE0 && lead < 0xF0) return 2;
    if (lead >= 0xF0 && lead < 0xF8) return 3;
    if (lead >= 0xF8 && lead < 0xFC) return 4;
    if (lead >= 0xFC && lead < 0xFE) return 5;
    return 0;
}

TermKey* newTermKey(const std::string& term, bool utf8) {
    int flags = TERMKEY_FLAG_NOTERMIOS | (utf8 ? TERMKEY_FLAG_UTF8 : TERMKEY_FLAG_RAW);
    TermKey* tk = termkey_new_abstract(term.c_str(), flags);
    if (tk) termkey_set_waittime(tk, KeyDecoder::ESC_WAIT_MS);
    return tk;
}

}  // namespace

FunctionKeyLayout functionKeyLayoutFor(const char* term) {
    std::string_view t = term ? term : "";
    for (std::string_view vt : {"linux", "vt", "rxvt", "screen", "cons"}) {
        if (startsWith(t, vt)) return FunctionKeyLayout::Vt220;
    }
    return FunctionKeyLayout::Xterm;
}

KeyDecoder::KeyDecoder(const char* term, bool utf8)
    : term_(term && *term ? term : "xterm"), utf8_(utf8), layout_(functionKeyLayoutFor(term)) {
    tk_ = newTermKey(term_, utf8_);
    // A terminal type without a terminfo entry still sends the common forms.
    if (!tk_) tk_ = newTermKey(term_ = "xterm", utf8_);
}

KeyDecoder::~KeyDecoder() {
    if (tk_) termkey_destroy(tk_);
}

size_t KeyDecoder::room() const { return tk_ ? termkey_get_buffer_remaining(tk_) : 0; }

size_t KeyDecoder::feed(const char* bytes, size_t length) {
    const size_t taken = std::min(length, room());
    // The library answers a push into a full buffer with (size_t)-1.
    if (taken == 0) return 0;
    // ESCs the library has already given out as keys are no longer a run.
    if (room() == termkey_get_buffer_size(tk_)) escRun_ = 0;
    std::string screened;
    screened.reserve(taken);
    for (size_t i = 0; i < taken; ++i) {
        // A long run of ESCs before a control sequence corrupts the
        // library's buffer: a run keeps its first MAX_ESC_RUN (a key pressed
        // that often in one read is pressed often enough).
        escRun_ = bytes[i] == ESC ? std::min<uint16_t>(escRun_ + 1, MAX_ESC_RUN + 1) : 0;
        if (escRun_ > MAX_ESC_RUN) continue;
        screened += screenCsiByte(bytes[i]);
    }
    if (screened.empty()) return taken;
    const size_t pushed = termkey_push_bytes(tk_, screened.data(), screened.size());
    return pushed == screened.size() ? taken : pushed;
}

// Follows control sequences as the library reads them (from ESC [ or the
// 8-bit CSI that starts a key, up to the first byte in 0x40-0x7F) and hands
// over as UNKNOWN_FINAL the final byte of a marked one that the library
// would look up in its table, of one with an overlong parameter, and the
// final CODE_FINAL of one without a code.
char KeyDecoder::screenCsiByte(char c) {
    using Where = CsiScan::Where;
    const auto byte = static_cast<unsigned char>(c);
    if (csi_.raw > 0) {
        --csi_.raw;
        return c;
    }
    if (csi_.where != Where::Inside) {
        if (csi_.continuations > 0 && byte >= 0x80 && byte < 0xC0) {
            --csi_.continuations;
            return c;
        }
        csi_.continuations = 0;
        if (byte == CSI_8BIT || (csi_.where == Where::Escape && c == '[')) {
            csi_ = CsiScan{Where::Inside, true};
        } else {
            csi_.where = c == ESC ? Where::Escape : Where::Outside;
            if (utf8_) csi_.continuations = continuationsAfter(byte);
        }
        return c;
    }
    if (byte >= 0x40 && byte < 0x80) {
        const bool afterEscape = csi_.afterEscape;
        const bool intoTable = csi_.marked && TABLE_FINALS.find(c) != std::string_view::npos;
        const bool noCode = !csi_.marked && !csi_.code && c == CODE_FINAL;
        const int parameters = csi_.separators + (csi_.digitSinceSeparator ? 1 : 0);
        // A sequence begun by ESC [ inside another may be plain text to the
        // library: its M starts no mouse report, and what follows is screened.
        const bool mouse = !csi_.marked && !csi_.reopened && parameters < 3 && c == MOUSE_FINAL;
        const bool overlong = csi_.overlong;
        csi_ = CsiScan{};
        if (mouse) csi_.raw = MOUSE_BYTES;
        // ESC [ inside a sequence: the library may end the sequence with the
        // [ or begin a new one at the ESC; what follows is screened as a new
        // one, which is safe both ways.
        if (afterEscape && c == '[') {
            csi_ = CsiScan{Where::Inside, true};
            csi_.reopened = true;
        }
        return intoTable || noCode || overlong ? UNKNOWN_FINAL : c;
    }
    csi_.afterEscape = c == ESC;
    const bool marker = csi_.start && byte >= 0x3C && byte <= 0x3F;
    const bool intermediate = byte >= 0x20 && byte < 0x30;
    csi_.marked = csi_.marked || marker || intermediate;
    csi_.code = csi_.code || (!csi_.separated && c >= '0' && c <= '9');
    csi_.separated = csi_.separated || c == ';';
    if (c == ';' && csi_.separators < 3) ++csi_.separators;
    if (c == ';' || (c >= '0' && c <= '9')) csi_.digitSinceSeparator = c != ';';
    if (c >= '0' && c <= '9') {
        csi_.overlong = csi_.overlong || ++csi_.digits > MAX_PARAMETER_DIGITS;
    } else if (c == ';') {
        csi_.digits = 0;
    }
    csi_.start = false;
    return c;
}

void KeyDecoder::clear() {
    if (tk_) termkey_destroy(tk_);
    tk_ = newTermKey(term_, utf8_);
    hasQueued_ = false;
    csi_ = CsiScan{};
    escRun_ = 0;
}

KeyDecoder::Result KeyDecoder::next(PcKey& key, bool force) {
    if (hasQueued_) {
        hasQueued_ = false;
        key = queued_;
        return Result::Key;
    }
    if (!tk_) return Result::None;
    for (;;) {
        TermKeyKey k{};
        TermKeyResult r = force ? termkey_getkey_force(tk_, &k) : termkey_getkey(tk_, &k);
        // A sequence taken as it stands has ended.
        if (force) csi_ = CsiScan{};
        if (r == TERMKEY_RES_AGAIN) return Result::Pending;
        if (r != TERMKEY_RES_KEY) return Result::None;
        bool found = false, twice = false;
        switch (k.type) {
            case TERMKEY_TYPE_UNICODE:
                found = characterKey(k.code.codepoint, k.modifiers, key);
                break;
            case TERMKEY_TYPE_FUNCTION:
                found = functionKey(k.code.number, k.modifiers, layout_, key);
                break;
            case TERMKEY_TYPE_KEYSYM: {
                // For some malformed sequences the library hands back a
                // symbol it never set: one outside its list is no key.
                int sym = 0;
                std::memcpy(&sym, &k.code.sym, sizeof sym);
                found = sym > TERMKEY_SYM_NONE && sym < TERMKEY_N_SYMS &&
                        symbolKey(k.code.sym, k.modifiers, key, twice);
                break;
            }
            default:
                break;  // mouse, reports and unknown sequences are not keys
        }
        if (!found) continue;
        if (twice) {
            queued_ = key;
            hasQueued_ = true;
        }
        return Result::Key;
    }
}

}  // namespace host
