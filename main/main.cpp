// Tallyterm's start: --help and the other long options are answered, the
// host's devices are wired into the PC, the start-up checks run, the user's
// terminal becomes the PC's screen and keyboard, and the program runs. Whatever the program prints on standard output while
// the terminal is the PC's (a fatal error's line) is held back and shown
// once the terminal is the user's again.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "app/program.h"
#include "comms/exit_procs.h"
#include "main/command_line.h"
#include "host/console.h"
#include "host/machine_setup.h"
#include "host/terminal_state.h"
#include "pc/machine.h"

namespace {

// Standard output diverted into a memory file, and put back.
class StdoutHold {
public:
    void hold() {
        if (held_ >= 0) return;
        std::fflush(stdout);
        if (store_ < 0) store_ = memfd_create("tallyterm-stdout", MFD_CLOEXEC);
        if (store_ < 0) return;
        held_ = dup(STDOUT_FILENO);
        if (held_ >= 0 && dup2(store_, STDOUT_FILENO) < 0) {
            close(held_);
            held_ = -1;
        }
    }
    // The real standard output back, with what was written meanwhile.
    void release() {
        if (held_ < 0) return;
        std::fflush(stdout);
        dup2(held_, STDOUT_FILENO);
        close(held_);
        held_ = -1;
        char buffer[4096];
        ssize_t n;
        for (off_t at = 0; (n = pread(store_, buffer, sizeof buffer, at)) > 0; at += n) {
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = write(STDOUT_FILENO, buffer + done, static_cast<size_t>(n - done));
                if (w <= 0) return;
                done += w;
            }
        }
        if (ftruncate(store_, 0) != 0) return;
    }

private:
    int store_ = -1;
    int held_ = -1;
};

StdoutHold stdoutHold;
host::Console* console = nullptr;

// The command interpreter runs on the user's own screen: what the program
// printed just before it (the reminder to type EXIT) shows there, and the
// interpreter writes to the real standard output.
class ShellOnUserScreen : public pc::CommandInterpreter {
public:
    int run(const std::string& program) override {
        host::terminal::leave();
        stdoutHold.release();
        const int status = console->run(program);
        stdoutHold.hold();
        return status;
    }
};

ShellOnUserScreen shell;

// The last steps of every way out: no port left open, standard output
// back, the host's links closed.
void finish() {
    static bool done = false;
    if (done) return;
    done = true;
    comms::runExitProcs();
    stdoutHold.release();
    host::tearDownMachine();
}

}  // namespace

int main(int argc, char** argv) {
    if (const int exitCode = command_line::answerLongOptions(argc, argv); exitCode >= 0) return exitCode;
    host::setUpMachine();
    if (!app::prepareStart(argc, argv)) {
        finish();
        return 0;
    }
    // Registered before the console's own exit handler, so it runs after
    // the terminal has been restored.
    std::atexit(finish);
    stdoutHold.hold();
    host::Console theConsole;
    console = &theConsole;
    std::string error;
    if (!theConsole.start(error)) {
        finish();
        std::fprintf(stderr, "tallyterm: %s\n", error.c_str());
        return 1;
    }
    theConsole.setShutdownHook([](int) { app::requestShutdown(); });
    pc::setCommandInterpreter(&shell);
    const int exitCode = app::runTallyterm();
    theConsole.stop();
    finish();
    return exitCode;
}
