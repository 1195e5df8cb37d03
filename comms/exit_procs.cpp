// The exit-procedure chain.
#include "comms/exit_procs.h"

#include <cstdlib>

namespace comms {

ExitProc exitProc = nullptr;

namespace {
bool registeredAtExit = false;  // once per process: the run-time keeps the registration
}  // namespace

void installExitProc(ExitProc proc, ExitProc& displaced) {
    if (!registeredAtExit) {
        registeredAtExit = std::atexit(runExitProcs) == 0;
    }
    displaced = exitProc;
    exitProc = proc;
}

void runExitProcs() {
    while (exitProc != nullptr) {
        const ExitProc current = exitProc;
        current();
        // A procedure that failed to unlink itself must not run forever.
        if (exitProc == current) exitProc = nullptr;
    }
}

}  // namespace comms
