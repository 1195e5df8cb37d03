// What a dial string names. The string comes from the user and from the
// phonebook file; it is only ever read as a host name and port.
#pragma once
#include <cstdint>
#include <string>

namespace host {

struct DialTarget {
    std::string host;
    uint16_t port = 23;
};

// "host", "host:port", "[v6-address]" or "[v6-address]:port", port 23 when
// not given. False when the text is not such an address.
bool parseAddress(const std::string& text, DialTarget& target);

// The target of a dial string (what follows ATD): a leading T or P and the
// dial modifiers , ; ! @ and spaces are dropped; a number of digits (with
// - ( ) * # allowed) is looked up in the phonebook file at `phonebookPath`
// (lines "NUMBER HOST[:PORT]", # starts a comment; empty path: no
// phonebook). False when the string names nothing that can be dialed.
bool resolveDialString(const std::string& dial, const std::string& phonebookPath,
                       DialTarget& target);

}  // namespace host
