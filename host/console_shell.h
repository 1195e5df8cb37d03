// The DOS shell on Linux: a command interpreter run interactively on the
// user's terminal while Tallyterm waits.
#pragma once
#include <string>

namespace host {

// Runs `program` (/bin/sh when empty; a bare name is looked up in PATH) with the terminal as it is, and waits
// for it. Interrupt and quit keys typed meanwhile are for it, not for us.
// Returns its exit status (128 + signal when killed), or -1 when it could not
// be started; `error` then says why.
int runInteractive(const std::string& program, std::string& error);

}  // namespace host
