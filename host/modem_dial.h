// What a dial string names. The string comes from the user and from the
// phonebook file; it is only ever read as a host name and port, and for an
// ssh: address as a user name too, each checked here.
#pragma once
#include <cstdint>
#include <string>

namespace host {

struct DialTarget {
    enum class Kind { Network, Ssh };
    // Network: a TCP (telnet or raw) call; Ssh: the system's ssh client.
    Kind kind = Kind::Network;
    std::string host;
    uint16_t port = 23;
    std::string user;  // ssh: the login name; empty when none was given
};

constexpr uint16_t TELNET_PORT = 23;
constexpr uint16_t SSH_PORT = 22;

// "host", "host:port", "[v6-address]" or "[v6-address]:port", port 23 when
// not given. False when the text is not such an address.
bool parseAddress(const std::string& text, DialTarget& target);

// "ssh:USER@HOST[:PORT]" or "ssh:HOST[:PORT]" (the prefix in any case),
// HOST as parseAddress takes it, port 22 when not given. The user name is
// letters, digits, '.', '_' and '-', not starting with '-' or '.'. Anything
// else (spaces, control characters, shell metacharacters, a second '@', an
// option-like word) makes it false: nothing that reaches ssh's command line
// can be read as an option or by a shell.
bool parseSshAddress(const std::string& text, DialTarget& target);
// The text starts with "ssh:" in any case, and is not "ssh:PORT" (the host
// named ssh, dialed over telnet as before).
bool isSshAddress(const std::string& text);

// The target of a dial string (what follows ATD): a leading T or P is
// dropped; an ssh: address is taken whole (only spaces around it are
// dropped); otherwise the dial modifiers , ; ! @ and spaces are dropped and
// a number of digits (with - ( ) * # allowed) is looked up in the phonebook
// file at `phonebookPath` (lines "NUMBER HOST[:PORT]" or "NUMBER
// ssh:USER@HOST[:PORT]", # starts a comment; empty path: no phonebook).
// False when the string names nothing that can be dialed.
bool resolveDialString(const std::string& dial, const std::string& phonebookPath,
                       DialTarget& target);

}  // namespace host
