// The modem's AT command interpreter: runs the commands of one command line
// against the settings and says what the modem is to do next.
#pragma once
#include <string>

#include "host/modem_results.h"
#include "host/modem_settings.h"

namespace host {

// What the interpreter knows of the call in progress.
struct CallState {
    bool up = false;
    std::string description;  // for ATI1
};

struct CommandOutcome {
    enum class Next { Result, Dial, Online, Answer };
    // Result: report `result`; Dial: dial `dialString`; Online: back to the
    // call in progress (reported as CONNECT); Answer: take an incoming call.
    Next next = Next::Result;
    ModemResult result = ModemResult::Ok;
    std::string dialString;
    // H or Z: end the call before anything else.
    bool hangUp = false;
    // Information lines (ATI, ATSn?), already framed, reported first.
    std::string text;
};

// Runs `commands`, the part of a command line after "AT". Commands before
// an error keep their effect; the rest of the line is ignored.
CommandOutcome runCommands(const std::string& commands, ModemSettings& settings,
                           const CallState& call);

}  // namespace host
