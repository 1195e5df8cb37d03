/*
 * Turns a dial string into a DialTarget, checking host, port and user name character by character
 * against ASCII sets. resolveDialString drops a leading T or P and hands an ssh: address to
 * parseSshAddress. Otherwise it strips the dial modifiers, then either looks a telephone number up
 * in the phonebook or parses a host and port. Phonebook addresses go through the same parsers,
 * which copy into the caller's target only on success.
 */
#include "host/modem_dial.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace host {

namespace {

constexpr size_t MAX_HOST = 253;
constexpr size_t MAX_USER = 64;
constexpr char SSH_PREFIX[] = "ssh:";
constexpr size_t SSH_PREFIX_LENGTH = sizeof SSH_PREFIX - 1;
constexpr size_t MAX_PHONEBOOK_LINES = 10000;

// Letters and digits of the ASCII set only: the locale has no say.
bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHostChar(char c) { return isAsciiAlnum(c) || c == '.' || c == '-' || c == '_'; }

// A login name as ssh passes it on: no option, no shell word, no second '@'.
bool isUserName(const std::string& user) {
    return !user.empty() && user.size() <= MAX_USER && user.front() != '-' &&
           user.front() != '.' && std::all_of(user.begin(), user.end(), isHostChar);
}

// What brackets may hold: an IPv6 address. A name or a bare number in
// brackets is none; it would reach the connection, or ssh's command line, as
// something else.
bool isIpv6Address(const std::string& text) {
    // Only hex digits, ':' and '.' may appear, and inet_pton must then accept the whole text:
    // "::1" passes, while "abc" passes the character check but not inet_pton.
    const bool v6Chars = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    });
    in6_addr address;
    return v6Chars && inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

bool parsePort(const std::string& text, uint16_t& port) {
    // At most five digits keep the sum below 100000, so it cannot overflow before the range check;
    // "0" and "65536" are refused.
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// "host", "host:port", "[v6-address]" or "[v6-address]:port"; the port is
// `defaultPort` when not given.
bool parseHostAndPort(const std::string& text, uint16_t defaultPort, std::string& hostOut,
                      uint16_t& portOut) {
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        if (!isIpv6Address(host)) return false;
        std::string after = text.substr(close + 1);
        // After the ']' there may be nothing, or ':' and a non-empty port: "[::1]x" and "[::1]:"
        // both fail.
        if (!after.empty() && (after.front() != ':' || (port = after.substr(1)).empty())) return false;
    } else {
        // The first ':' splits host from port. An unbracketed IPv6 address such as "::1" therefore
        // leaves an empty host and fails, and "h:1:2" fails in parsePort.
        size_t colon = text.find(':');
        host = text.substr(0, colon);
        if (colon != std::string::npos) {
            port = text.substr(colon + 1);
            if (port.empty()) return false;
        }
        bool allDigits = std::all_of(host.begin(), host.end(),
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        if (host.empty() || host.size() > MAX_HOST || host.front() == '-' || allDigits ||
            !std::all_of(host.begin(), host.end(), isHostChar)) {
            return false;
        }
    }
    uint16_t number = defaultPort;
    if (!port.empty() && !parsePort(port, number)) return false;
    hostOut = host;
    portOut = number;
    return true;
}

// The digits of a telephone number, or empty when `text` is not one.
std::string phoneDigits(const std::string& text) {
    // Keeps digits, '*' and '#', drops '-', '(' and ')', and gives up on any other character:
    // "555-1234" gives "5551234", and "*#" gives empty for want of a digit.
    std::string digits;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#') {
            digits += c;
        } else if (c != '-' && c != '(' && c != ')') {
            return {};
        }
    }
    bool anyDigit = std::any_of(digits.begin(), digits.end(),
                                [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    return anyDigit ? digits : std::string{};
}

bool lookUpPhonebook(const std::string& digits, const std::string& path, DialTarget& target) {
    if (path.empty()) return false;
    std::ifstream file(path);
    std::string line;
    // An unopenable file yields no lines and so false. The first line whose number has the same
    // digits decides, even if its address then fails to parse.
    for (size_t count = 0; count < MAX_PHONEBOOK_LINES && std::getline(file, line); ++count) {
        std::istringstream words(line);
        std::string number;
        std::string address;
        // Lines with fewer than two words are skipped, so front() is only called on a non-empty
        // word.
        if (!(words >> number >> address) || number.front() == '#') continue;
        if (phoneDigits(number) != digits) continue;
        return isSshAddress(address) ? parseSshAddress(address, target) : parseAddress(address, target);
    }
    return false;
}

}  // namespace

bool parseAddress(const std::string& text, DialTarget& target) {
    DialTarget parsed;
    if (!parseHostAndPort(text, TELNET_PORT, parsed.host, parsed.port)) return false;
    target = parsed;
    return true;
}

bool isSshAddress(const std::string& text) {
    if (text.size() < SSH_PREFIX_LENGTH) return false;
    for (size_t i = 0; i < SSH_PREFIX_LENGTH; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != SSH_PREFIX[i]) return false;
    }
    // "ssh:2323" is what it always was: the telnet host named ssh, port 2323.
    uint16_t port = 0;
    // A valid port after the prefix means this is not ssh; "ssh:" alone counts as ssh and then
    // fails for its empty host.
    return !parsePort(text.substr(SSH_PREFIX_LENGTH), port);
}

bool parseSshAddress(const std::string& text, DialTarget& target) {
    if (!isSshAddress(text)) return false;
    std::string rest = text.substr(SSH_PREFIX_LENGTH);
    std::string user;
    size_t at = rest.find('@');
    if (at != std::string::npos) {
        user = rest.substr(0, at);
        rest = rest.substr(at + 1);
        if (!isUserName(user)) return false;
    }
    DialTarget parsed;
    if (!parseHostAndPort(rest, SSH_PORT, parsed.host, parsed.port)) return false;
    parsed.kind = DialTarget::Kind::Ssh;
    parsed.user = user;
    target = parsed;
    return true;
}

bool resolveDialString(const std::string& dial, const std::string& phonebookPath,
                       DialTarget& target) {
    size_t start = dial.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    char mode = static_cast<char>(std::toupper(static_cast<unsigned char>(dial[start])));
    if (mode == 'T' || mode == 'P') ++start;
    start = dial.find_first_not_of(' ', start);
    if (start == std::string::npos) return false;
    // The ssh check comes before the modifiers are stripped, since '@' there separates user and
    // host; only trailing spaces are cut.
    if (isSshAddress(dial.substr(start))) {
        size_t end = dial.find_last_not_of(' ');
        return parseSshAddress(dial.substr(start, end + 1 - start), target);
    }
    std::string number;
    for (size_t i = start; i < dial.size(); ++i) {
        char c = dial[i];
        // Dial modifiers are dropped wherever they appear: "555,1234;" becomes "5551234".
        if (c != ' ' && c != ',' && c != ';' && c != '!' && c != '@') number += c;
    }
    std::string digits = phoneDigits(number);
    // A telephone number not found in the phonebook fails; it is not tried as a host name.
    if (!digits.empty()) return lookUpPhonebook(digits, phonebookPath, target);
    return parseAddress(number, target);
}

}  // namespace host
