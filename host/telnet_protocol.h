// The telnet protocol as a pure byte-in, byte-out engine: option
// negotiation, subnegotiations, IAC doubling and the NVT end-of-line rules.
// It asks for binary mode both ways and suppress-go-ahead, takes the host's
// echo, answers terminal type "ANSI" and window size 80x24, and refuses
// every other option.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

namespace telnet {
constexpr uint8_t SE = 240;
constexpr uint8_t NOP = 241;
constexpr uint8_t SB = 250;
constexpr uint8_t WILL = 251;
constexpr uint8_t WONT = 252;
constexpr uint8_t DO = 253;
constexpr uint8_t DONT = 254;
constexpr uint8_t IAC = 255;

constexpr uint8_t BINARY = 0;
constexpr uint8_t ECHO = 1;
constexpr uint8_t SUPPRESS_GO_AHEAD = 3;
constexpr uint8_t TERMINAL_TYPE = 24;
constexpr uint8_t WINDOW_SIZE = 31;

constexpr uint8_t TTYPE_IS = 0;
constexpr uint8_t TTYPE_SEND = 1;
}  // namespace telnet

class TelnetProtocol {
public:
    // Our opening offers: binary both ways and suppress-go-ahead both ways.
    void start(std::vector<uint8_t>& toHost);
    // Bytes from the host. Data for the terminal is appended to `data`,
    // negotiation answers to `toHost`.
    void receive(const uint8_t* bytes, size_t count, std::vector<uint8_t>& data,
                 std::vector<uint8_t>& toHost);
    // Terminal data for the host, encoded (IAC doubled; CR as CR NUL while
    // we do not send binary) and appended to `toHost`.
    void send(const uint8_t* bytes, size_t count, std::vector<uint8_t>& toHost) const;

    bool sendsBinary() const { return us_[telnet::BINARY] == Option::Yes; }
    bool receivesBinary() const { return him_[telnet::BINARY] == Option::Yes; }
    bool hostEchoes() const { return him_[telnet::ECHO] == Option::Yes; }

private:
    // Each side of an option: off, on, or asked for and awaiting the answer
    // (the answer to our own request is not answered again).
    enum class Option : uint8_t { No, Yes, WantYes };
    enum class State : uint8_t { Data, Iac, Verb, Sub, SubIac };

    void command(uint8_t byte);
    void negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& toHost);
    void subnegotiation(std::vector<uint8_t>& toHost);
    void enabledLocally(uint8_t option, std::vector<uint8_t>& toHost);

    std::array<Option, 256> us_{};
    std::array<Option, 256> him_{};
    State state_ = State::Data;
    uint8_t verb_ = 0;
    bool afterCr_ = false;
    // The start of the subnegotiation being read; longer ones are cut here.
    static constexpr size_t SUB_MAX = 64;
    std::array<uint8_t, SUB_MAX> sub_{};
    size_t subLength_ = 0;
};

}  // namespace host
