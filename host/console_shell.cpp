/*
 * Runs a program, or /bin/sh when none is named, in a child process and waits for it. While it
 * waits, the parent ignores SIGINT and SIGQUIT and blocks SIGCHLD, and it puts all three back
 * afterwards. The result is the child's exit status, or 128 plus the terminating signal, or -1
 * with a message in error when the fork, the pipe or the exec fails. A failed exec is reported
 * back through a close-on-exec pipe.
 */
#include "host/console_shell.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host {

namespace {

constexpr int CHILD_DEFAULT_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT,
                                         SIGWINCH, SIGCHLD, SIGPIPE, SIGTTIN, SIGTTOU};

}  // namespace

int runInteractive(const std::string& program, std::string& error) {
    const char* path = program.empty() ? "/bin/sh" : program.c_str();
    char* const argv[] = {const_cast<char*>(path), nullptr};

    struct sigaction ignore {}, savedInt, savedQuit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt);
    sigaction(SIGQUIT, &ignore, &savedQuit);
    // Our child's exit is ours to collect, not a handler's.
    sigset_t childSignal, savedMask;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childSignal, &savedMask);

    int status = -1;
    int report[2];  // the child reports a failed exec through this
    pid_t pid = -1;
    // Because of O_CLOEXEC, a successful exec closes the child's write end, so the parent reads
    // zero bytes. That separates an exec failure from a program that itself exits with 127.
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot start ") + path + ": " + std::strerror(errno);
    } else {
        pid = fork();
        if (pid == 0) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            sigemptyset(&dfl.sa_mask);
            // Ignored signals would stay ignored across exec, so the child puts back the defaults.
            // It also empties the signal mask, which it inherited with SIGCHLD blocked.
            for (int s : CHILD_DEFAULT_SIGNALS) sigaction(s, &dfl, nullptr);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execvp(path, argv);
            int e = errno;
            ssize_t written = write(report[1], &e, sizeof e);
            (void)written;
            // _exit skips the parent's atexit handlers and stdio buffers, which the child shares
            // as copies.
            _exit(127);
        }
        // The parent closes its copy of the write end, so the read below ends once the child's
        // copy closes.
        close(report[1]);
        if (pid < 0) {
            error = std::string("cannot start ") + path + ": " + std::strerror(errno);
        } else {
            int execError = 0;
            ssize_t n;
            do {
                n = read(report[0], &execError, sizeof execError);
            } while (n < 0 && errno == EINTR);
            int wstatus = 0;
            while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
            }
            // Only a full int from the pipe counts as an exec failure; status then stays -1.
            if (n == sizeof execError) {
                error = std::string("cannot start ") + path + ": " + std::strerror(execError);
            } else if (WIFEXITED(wstatus)) {
                status = WEXITSTATUS(wstatus);
            } else if (WIFSIGNALED(wstatus)) {
                status = 128 + WTERMSIG(wstatus);
            }
        }
        close(report[0]);
    }

    // The mask and handlers go back on every path, including when the pipe or fork failed.
    sigprocmask(SIG_SETMASK, &savedMask, nullptr);
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    return status;
}

}  // namespace host
