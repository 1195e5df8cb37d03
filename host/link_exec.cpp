// `exec:COMMAND` links.
#include "host/link_exec.h"

#include <unistd.h>

#include "host/link_pty.h"
#include "host/pty_process.h"

namespace host {

namespace {

// How long a command may take to end after the hang-up before it is killed.
constexpr int GRACE_MILLIS = 300;
constexpr char SHELL[] = "/bin/sh";

}  // namespace

std::unique_ptr<ExecLink> ExecLink::start(const std::string& command, std::string& error) {
    PtyPair pty;
    if (!openRawPty(pty, error)) return nullptr;
    pid_t pid = startOnPty(pty.slave, SHELL, {"sh", "-c", command}, currentEnvironment(), error);
    // Only the command holds the slave side: when it and its children have
    // closed it, reading the master ends.
    ::close(pty.slave);
    if (pid < 0) {
        ::close(pty.master);
        return nullptr;
    }
    std::unique_ptr<ExecLink> link(new ExecLink());
    link->stream_.reset(pty.master);
    link->pid_ = pid;
    return link;
}

ExecLink::~ExecLink() {
    stream_.reset(-1);  // hang-up: the command's session gets SIGHUP
    endPtyProcess(pid_, GRACE_MILLIS);
}

void ExecLink::service(bool idle) {
    FdLink::service(idle);
    if (pid_ > 0 && exitCheck_.due(idle) && reapIfExited(pid_)) {
        // Read what the command wrote last before the lines can drop.
        stream_.service(true);
    }
}

pc::ModemLines ExecLink::modemLines() {
    pc::ModemLines lines;
    bool up = pid_ > 0 || !stream_.drained();
    lines.dsr = lines.dcd = up;
    lines.cts = clearToSend(up);
    return lines;
}

}  // namespace host
