// `exec:COMMAND` links.
#include "host/link_exec.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/link_pty.h"

namespace host {

namespace {

// Service calls between two checks whether the command is still running.
constexpr unsigned EXIT_CHECK_INTERVAL = 1024;
// How long a command may take to end after the hang-up before it is killed.
constexpr int GRACE_MILLIS = 300;

// In the child between fork and exec: the pty becomes the controlling
// terminal and standard input, output and error; nothing else of ours stays
// open; signals are as a fresh program expects them.
[[noreturn]] void runChild(int slave, const char* command) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    syscall(SYS_close_range, 3U, ~0U, 0U);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU})
        signal(sig, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    const char msg[] = "exec: cannot run /bin/sh\r\n";
    ssize_t ignored = write(2, msg, sizeof msg - 1);
    (void)ignored;
    _exit(127);
}

}  // namespace

std::unique_ptr<ExecLink> ExecLink::start(const std::string& command, std::string& error) {
    RawPty pty;
    if (!openRawPty(pty, error)) return nullptr;
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start a process: ") + std::strerror(errno);
        ::close(pty.master);
        ::close(pty.slave);
        return nullptr;
    }
    if (pid == 0) runChild(pty.slave, command.c_str());
    // Only the command holds the slave side: when it and its children have
    // closed it, reading the master ends.
    ::close(pty.slave);
    std::unique_ptr<ExecLink> link(new ExecLink());
    link->stream_.reset(pty.master);
    link->pid_ = pid;
    return link;
}

ExecLink::~ExecLink() {
    stream_.reset(-1);  // hang-up: the command's session gets SIGHUP
    if (pid_ <= 0) return;
    // The command leads its own process group until it is reaped, so the
    // group can be signalled safely; the process itself is signalled too in
    // case it has not made its group yet.
    auto send = [this](int sig) {
        kill(-pid_, sig);
        kill(pid_, sig);
    };
    send(SIGHUP);
    for (int waited = 0; waited < GRACE_MILLIS; ++waited) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        usleep(1000);
    }
    send(SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void ExecLink::checkExit() {
    exitCheckWait_ = EXIT_CHECK_INTERVAL;
    if (pid_ <= 0) return;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        pid_ = -1;
        // Read what the command wrote last before the lines can drop.
        stream_.service(true);
    }
}

void ExecLink::service(bool idle) {
    FdLink::service(idle);
    if (idle || exitCheckWait_ == 0) {
        checkExit();
    } else {
        --exitCheckWait_;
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
