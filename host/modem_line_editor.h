// Collects the modem's command lines from what the terminal types in
// command mode: "AT" (either case) starts a line, S3 ends it, S5 deletes a
// character, and "A/" repeats the last line at once. Characters outside a
// line are echoed and otherwise ignored.
#pragma once
#include <cstdint>
#include <string>

#include "host/modem_settings.h"

namespace host {

class CommandLineEditor {
public:
    enum class Event {
        None,
        Line,     // a command line is complete: line() has it
        TooLong,  // a line longer than the modem keeps was ended
    };
    static constexpr size_t MAX_LINE = 255;

    // One character from the terminal; its echo (when echo is on) is
    // appended to `echo`.
    Event feed(uint8_t byte, const ModemSettings& settings, std::string& echo);
    // The commands of the last line, after "AT".
    const std::string& line() const { return last_; }

private:
    enum class State { Idle, SawA, InLine };
    State state_ = State::Idle;
    std::string buffer_;
    std::string last_;
    bool overflow_ = false;
};

}  // namespace host
