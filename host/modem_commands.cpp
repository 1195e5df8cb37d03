/*
 * Runs the commands that follow "AT" one at a time, through a Reader that skips spaces and reads
 * every letter upper-cased, so "e 1" and "E1" read alike. Each command changes the settings as it
 * is read, and ATI and ATSn? append framed lines to the outcome's text. A, D and O end the line at
 * once and set what the modem does next. A command that is unknown, or whose number is out of
 * range, sets the Error result and stops the line, and earlier commands keep their effect.
 */
#include "host/modem_commands.h"

#include <cctype>
#include <cstdio>

namespace host {

namespace {

constexpr const char* IDENTIFICATION = "Tallyterm built-in modem";

// Reads a command line character by character, skipping spaces.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool atEnd() { return peek() == 0; }
    char peek() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        // Zero past the end, which atEnd() tests for.
        return pos_ < text_.size() ? static_cast<char>(std::toupper(text_[pos_])) : 0;
    }
    char next() {
        char c = peek();
        if (c) ++pos_;
        return c;
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    // A decimal parameter, 0 when absent; false when above `max`.
    bool number(unsigned max, unsigned& value) {
        value = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + static_cast<unsigned>(next() - '0');
            if (value > max) return false;
        }
        return true;
    }
    // Unlike peek(), this keeps the original case and any spaces, so the dial string reaches the
    // dialer as typed.
    std::string rest() {
        std::string r = text_.substr(pos_);
        pos_ = text_.size();
        return r;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
};

// 0 is raw TCP, 1 telnet and 2 automatic; valueOf() maps back, so AT+NET? reports what AT+NET set.
NetProtocol protocolFor(unsigned value) {
    return value == 0 ? NetProtocol::Raw : value == 1 ? NetProtocol::Telnet : NetProtocol::Automatic;
}
unsigned valueOf(NetProtocol protocol) {
    return protocol == NetProtocol::Raw ? 0 : protocol == NetProtocol::Telnet ? 1 : 2;
}

// Register values are below 256, so "%03u" gives exactly three digits: 7 becomes "007".
std::string threeDigits(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%03u", value);
    return text;
}

// One command after '&'. False on an error.
bool ampersandCommand(Reader& in, ModemSettings& settings) {
    unsigned value = 0;
    switch (in.next()) {
    case 'C':
        if (!in.number(1, value)) return false;
        settings.dcdFollowsCarrier = value == 1;
        return true;
    case 'D':
        if (!in.number(3, value)) return false;
        settings.dtrMode = static_cast<uint8_t>(value);
        return true;
    case 'F':
        // &F takes only no digit or 0, and restores every setting to its default.
        if (!in.number(0, value)) return false;
        settings = ModemSettings{};
        return true;
    case 'K':  // flow control: the link has none to choose
        return in.number(6, value);
    default:
        return false;
    }
}

// AT+NETn and AT+NET?. False on an error.
bool extendedCommand(Reader& in, ModemSettings& settings, CommandOutcome& outcome) {
    if (!(in.take('N') && in.take('E') && in.take('T'))) return false;
    if (in.take('?')) {
        outcome.text += infoText("+NET: " + std::to_string(valueOf(settings.protocol)), settings);
        return true;
    }
    // The '=' is optional, and a missing value reads as 0: "+NET" alone selects raw TCP.
    in.take('=');
    unsigned value = 0;
    if (!in.number(2, value)) return false;
    settings.protocol = protocolFor(value);
    return true;
}

// ATSn? and ATSn=v. False on an error.
bool registerCommand(Reader& in, ModemSettings& settings, CommandOutcome& outcome) {
    unsigned index = 0;
    unsigned value = 0;
    // A digit must follow S, so "S?" is an error rather than a read of S0.
    if (!std::isdigit(static_cast<unsigned char>(in.peek())) ||
        !in.number(S_REGISTER_COUNT - 1, index)) {
        return false;
    }
    if (in.take('?')) {
        outcome.text += infoText(threeDigits(settings.s[index]), settings);
        return true;
    }
    // A bare "Sn" is an error; "S7=" with no digits sets S7 to 0.
    if (!in.take('=') || !in.number(255, value)) return false;
    settings.s[index] = static_cast<uint8_t>(value);
    return true;
}

}  // namespace

CommandOutcome runCommands(const std::string& commands, ModemSettings& settings,
                           const CallState& call) {
    CommandOutcome outcome;
    Reader in(commands);
    unsigned value = 0;
    while (!in.atEnd()) {
        bool ok = true;
        switch (in.next()) {
        case 'A':
            // A and D return at once: D takes all that follows as its dial string, and whatever
            // comes after A is ignored.
            if (call.up) {
                outcome.result = ModemResult::Error;
            } else {
                outcome.next = CommandOutcome::Next::Answer;
            }
            return outcome;
        case 'D':
            if (call.up) {
                outcome.result = ModemResult::Error;
            } else {
                outcome.next = CommandOutcome::Next::Dial;
                outcome.dialString = in.rest();
            }
            return outcome;
        case 'E':
            ok = in.number(1, value);
            if (ok) settings.echo = value == 1;
            break;
        case 'Q':
            ok = in.number(1, value);
            if (ok) settings.quiet = value == 1;
            break;
        case 'V':
            ok = in.number(1, value);
            if (ok) settings.verbal = value == 1;
            break;
        case 'H':
            ok = in.number(1, value);
            // H1 is accepted but does nothing; only H or H0 asks for a hang-up.
            if (ok && value == 0) outcome.hangUp = true;
            break;
        case 'I':
            ok = in.number(1, value);
            if (ok) {
                outcome.text += infoText(value == 0 ? IDENTIFICATION
                                         : call.up  ? call.description
                                                    : "ON HOOK",
                                         settings);
            }
            break;
        case 'L':  // speaker volume and mode, dialing features: nothing to change
        case 'M':
            ok = in.number(3, value);
            break;
        case 'X':
            ok = in.number(4, value);
            break;
        // Like A and D, O ends the line, so later commands are not run.
        case 'O':
            ok = in.number(1, value);
            if (!ok) break;
            if (call.up) {
                outcome.next = CommandOutcome::Next::Online;
            } else {
                outcome.result = ModemResult::NoCarrier;
            }
            return outcome;
        case 'S':
            ok = registerCommand(in, settings, outcome);
            break;
        case 'Z':
            // Z and Z1 both restore the defaults and hang up.
            ok = in.number(1, value);
            if (ok) {
                settings = ModemSettings{};
                outcome.hangUp = true;
            }
            break;
        case '&':
            ok = ampersandCommand(in, settings);
            break;
        case '+':
            ok = extendedCommand(in, settings, outcome);
            break;
        default:
            ok = false;
            break;
        }
        if (!ok) {
            outcome.result = ModemResult::Error;
            return outcome;
        }
    }
    return outcome;
}

}  // namespace host
