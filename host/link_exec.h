// `exec:COMMAND`: the far end of a null-modem cable is a command run through
// /bin/sh -c on a pseudo-terminal in raw mode, so that every byte value
// passes unchanged (`exec:sz -b FILE` is a ZModem sender, `exec:bash` a local
// host). CTS, DSR and DCD are up while the command runs; when it has exited
// and everything it sent has been handed to the UART, they drop.
#pragma once
#include <memory>
#include <string>
#include <sys/types.h>

#include "host/fd_link.h"
#include "host/pty_process.h"

namespace host {

class ExecLink : public FdLink {
public:
    // Starts `command`; nullptr with `error` set when it cannot be started.
    static std::unique_ptr<ExecLink> start(const std::string& command, std::string& error);
    // Hangs up the pty, then ends the command (SIGHUP and SIGTERM, SIGKILL
    // after a short grace) and reaps it.
    ~ExecLink() override;

    pc::ModemLines modemLines() override;
    void service(bool idle) override;

    // True until the command has exited and been reaped.
    bool running() const { return pid_ > 0; }

private:
    ExecLink() = default;

    pid_t pid_ = -1;
    ExitCheck exitCheck_;
};

}  // namespace host
