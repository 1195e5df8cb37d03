// Programs on a pseudo-terminal: started, checked for their exit, ended.
#include "host/pty_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace host {

namespace {

// Pointers to the strings, ending with a null pointer, as execve takes them.
std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// In the child between fork and exec, so only async-signal-safe calls: the
// pty becomes the controlling terminal and standard input, output and
// error; nothing else of ours stays open; signals are as a fresh program
// expects them.
[[noreturn]] void runChild(int slave, const char* path, char* const* argv, char* const* envp,
                           const std::string& failure) {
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
    execve(path, argv, envp);
    ssize_t ignored = write(2, failure.data(), failure.size());
    (void)ignored;
    _exit(127);
}

}  // namespace

pid_t startOnPty(int slave, const std::string& path, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, std::string& error) {
    // Everything the child needs is made before the fork.
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    const std::string failure =
        (arguments.empty() ? path : arguments.front()) + ": cannot run " + path + "\r\n";
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start a process: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) runChild(slave, path.c_str(), argv.data(), envp.data(), failure);
    return pid;
}

bool reapIfExited(pid_t& pid) {
    if (pid <= 0) return true;
    pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) {
        pid = -1;
        return true;
    }
    return false;
}

void endPtyProcess(pid_t& pid, int graceMillis) {
    if (pid <= 0) return;
    // The program leads its own process group until it is reaped, so the
    // group can be signalled safely; the process itself is signalled too in
    // case it has not made its group yet.
    const pid_t target = pid;
    auto send = [target](int sig) {
        kill(-target, sig);
        kill(target, sig);
    };
    send(SIGHUP);
    send(SIGTERM);
    for (int waited = 0; waited < graceMillis; ++waited) {
        if (reapIfExited(pid)) return;
        usleep(1000);
    }
    send(SIGKILL);
    while (waitpid(target, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

std::string findOnPath(const std::string& name) {
    if (name.empty()) return {};
    auto executable = [](const std::string& file) {
        struct stat st {};
        return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string::npos) return executable(name) ? name : std::string{};
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry is the current folder, as for the shell.
        std::string file = (dir.empty() ? "." : dir) + "/" + name;
        if (executable(file)) return file;
        if (end == std::string::npos) return {};
        start = end + 1;
    }
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e) environment.emplace_back(*e);
    return environment;
}

void unsetVariable(std::vector<std::string>& environment, const std::string& name) {
    const std::string prefix = name + "=";
    std::erase_if(environment, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
}

void setVariable(std::vector<std::string>& environment, const std::string& name, const std::string& value) {
    unsetVariable(environment, name);
    environment.push_back(name + "=" + value);
}

}  // namespace host
