/*
 * Turns the host's byte stream into terminal data plus negotiation replies, and encodes terminal
 * data for the host. receive() is a byte-at-a-time state machine whose state_ persists between
 * calls, so a command split across two reads is still parsed. It passes verbs to negotiate() and
 * finished subnegotiations to subnegotiation(). The us_ and him_ tables hold each option's state
 * for our side and the host's, and decide both the replies and the CR NUL rule. start() marks its
 * offers WantYes, so the host's answers settle them without a further reply.
 */
#include "host/telnet_protocol.h"

namespace host {

using namespace telnet;

namespace {

constexpr uint8_t CR = '\r';

// Options we take from the host (WILL) and options we perform (DO).
bool hostMayPerform(uint8_t option) {
    // Only these WILLs get a DO; any other option the host offers is refused with DONT.
    return option == BINARY || option == ECHO || option == SUPPRESS_GO_AHEAD;
}
bool wePerform(uint8_t option) {
    // A DO for any other option is answered WONT and leaves us_ at No.
    return option == BINARY || option == SUPPRESS_GO_AHEAD || option == TERMINAL_TYPE ||
           option == WINDOW_SIZE;
}

void put(std::vector<uint8_t>& out, uint8_t verb, uint8_t option) {
    out.insert(out.end(), {IAC, verb, option});
}

}  // namespace

void TelnetProtocol::start(std::vector<uint8_t>& toHost) {
    // Only options still at No are offered, so a second call sends nothing more.
    for (uint8_t option : {BINARY, SUPPRESS_GO_AHEAD}) {
        if (us_[option] == Option::No) {
            us_[option] = Option::WantYes;
            put(toHost, WILL, option);
        }
        if (him_[option] == Option::No) {
            him_[option] = Option::WantYes;
            put(toHost, DO, option);
        }
    }
}

void TelnetProtocol::receive(const uint8_t* bytes, size_t count, std::vector<uint8_t>& data,
                             std::vector<uint8_t>& toHost) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = bytes[i];
        switch (state_) {
        case State::Data:
            if (byte == IAC) {
                state_ = State::Iac;
                continue;
            }
            break;
        case State::Iac:
            state_ = State::Data;
            if (byte != IAC) {
                command(byte);
                continue;
            }
            break;  // IAC IAC: one 255 data byte
        case State::Verb:
            state_ = State::Data;
            negotiate(verb_, byte, toHost);
            continue;
        case State::Sub:
            if (byte == IAC) {
                state_ = State::SubIac;
            } else if (subLength_ < SUB_MAX) {
                sub_[subLength_++] = byte;
            }
            continue;
        case State::SubIac:
            if (byte == IAC) {
                state_ = State::Sub;
                // IAC IAC inside a subnegotiation stores a single 255.
                if (subLength_ < SUB_MAX) sub_[subLength_++] = IAC;
            } else if (byte == SE) {
                state_ = State::Data;
                subnegotiation(toHost);
            } else {
                // A command inside a subnegotiation ends it unread.
                state_ = State::Data;
                command(byte);
            }
            continue;
        }
        // A data byte. Outside binary mode a CR is followed by NUL (carriage
        // return alone) or LF (new line); the NUL is not data.
        if (!receivesBinary()) {
            // Text-mode example: A CR NUL B delivers A CR B, because the NUL right after a CR is
            // dropped; CR LF passes whole.
            bool padding = afterCr_ && byte == 0;
            afterCr_ = byte == CR;
            if (padding) continue;
        }
        data.push_back(byte);
    }
}

void TelnetProtocol::send(const uint8_t* bytes, size_t count, std::vector<uint8_t>& toHost) const {
    bool binary = sendsBinary();
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = bytes[i];
        toHost.push_back(byte);
        // A 255 data byte goes out as IAC IAC, so the host does not read it as a command.
        if (byte == IAC) {
            toHost.push_back(IAC);
        } else if (byte == CR && !binary) {
            toHost.push_back(0);
        }
    }
}

void TelnetProtocol::command(uint8_t byte) {
    if (byte == WILL || byte == WONT || byte == DO || byte == DONT) {
        verb_ = byte;
        state_ = State::Verb;
    } else if (byte == SB) {
        subLength_ = 0;
        state_ = State::Sub;
    }
    // NOP, data mark, break, go-ahead and the other single commands carry
    // nothing a terminal acts on.
}

void TelnetProtocol::negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& toHost) {
    switch (verb) {
    case WILL:
        if (him_[option] == Option::No) {
            bool accept = hostMayPerform(option);
            // A WILL while WantYes or Yes answers our DO or repeats it, and is taken silently so
            // that no negotiation loop starts.
            him_[option] = accept ? Option::Yes : Option::No;
            put(toHost, accept ? DO : DONT, option);
        } else {
            him_[option] = Option::Yes;
        }
        break;
    case WONT:
        // Only a change from Yes is acknowledged; a WONT while WantYes is the host refusing our DO
        // and gets no reply.
        if (him_[option] == Option::Yes) put(toHost, DONT, option);
        him_[option] = Option::No;
        break;
    case DO:
        if (us_[option] == Option::No) {
            bool accept = wePerform(option);
            // WILL is queued before enabledLocally runs, so DO WINDOW_SIZE is answered with WILL
            // and then the 80x24 subnegotiation.
            put(toHost, accept ? WILL : WONT, option);
            if (!accept) break;
            us_[option] = Option::Yes;
            enabledLocally(option, toHost);
        } else if (us_[option] == Option::WantYes) {
            us_[option] = Option::Yes;
            enabledLocally(option, toHost);
        }
        break;
    case DONT:
        if (us_[option] == Option::Yes) put(toHost, WONT, option);
        us_[option] = Option::No;
        break;
    }
}

void TelnetProtocol::enabledLocally(uint8_t option, std::vector<uint8_t>& toHost) {
    if (option == WINDOW_SIZE) {
        toHost.insert(toHost.end(), {IAC, SB, WINDOW_SIZE, 0, 80, 0, 24, IAC, SE});
    }
}

void TelnetProtocol::subnegotiation(std::vector<uint8_t>& toHost) {
    // The host's IAC SB 24 1 IAC SE leaves sub_ holding {24, 1}; if we agreed to terminal type,
    // the reply is IAC SB 24 0 ANSI IAC SE. Any other subnegotiation is ignored.
    if (subLength_ >= 2 && sub_[0] == TERMINAL_TYPE && sub_[1] == TTYPE_SEND &&
        us_[TERMINAL_TYPE] == Option::Yes) {
        toHost.insert(toHost.end(),
                      {IAC, SB, TERMINAL_TYPE, TTYPE_IS, 'A', 'N', 'S', 'I', IAC, SE});
    }
}

}  // namespace host
