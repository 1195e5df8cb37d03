// Programs run at the far end of a line on a pseudo-terminal (exec: links,
// the modem's ssh calls): the pty's slave side becomes their controlling
// terminal and standard input, output and error, in a session of their own;
// nothing else of ours stays open in them. Hanging up ends them and reaps
// them, so that none is left behind, not even as a zombie.
#pragma once
#include <string>
#include <vector>
#include <sys/types.h>

namespace host {

// Starts the program file `path` with `arguments` (argv[0] first) and the
// environment `environment` (NAME=VALUE each) on the pty slave `slave`,
// without a shell. The process id, or -1 with `error` set. When the program
// cannot be run, the child says so on the pty and exits with 127.
pid_t startOnPty(int slave, const std::string& path, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, std::string& error);

// True once the process has exited; it has then been reaped and `pid` is -1.
bool reapIfExited(pid_t& pid);

// When to look whether the program has exited (reapIfExited is a system
// call): at every service after an idle wait, else once in a while.
class ExitCheck {
public:
    bool due(bool idle) {
        if (!idle && wait_ > 0) {
            --wait_;
            return false;
        }
        wait_ = INTERVAL;
        return true;
    }

private:
    static constexpr unsigned INTERVAL = 1024;  // service calls
    unsigned wait_ = 0;
};

// Ends a process started by startOnPty (its pty should be hung up first):
// SIGHUP and SIGTERM to it and its process group, SIGKILL when it is still
// there after `graceMillis`; it is reaped in every case. `pid` becomes -1.
void endPtyProcess(pid_t& pid, int graceMillis);

// The executable file `name` stands for, looked up on $PATH as the shell
// would (a name holding '/' stands for itself); empty when there is none.
std::string findOnPath(const std::string& name);

// This process's environment (NAME=VALUE each).
std::vector<std::string> currentEnvironment();
// Sets `name` to `value` in `environment`, replacing any value it had.
void setVariable(std::vector<std::string>& environment, const std::string& name, const std::string& value);
// Takes `name` out of `environment`.
void unsetVariable(std::vector<std::string>& environment, const std::string& name);

}  // namespace host
