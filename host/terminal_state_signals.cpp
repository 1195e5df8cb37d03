#include "host/terminal_state_signals.h"

#include <csignal>
#include <initializer_list>

#include "host/terminal_state.h"

namespace host::terminal {

namespace {

constexpr int SHUTDOWN_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr int MAX_SIGNAL = 65;

struct sigaction previous[MAX_SIGNAL];
bool installed = false;
volatile sig_atomic_t shutdownSignal = 0;
volatile sig_atomic_t shutdownTaken = 0;
volatile sig_atomic_t redraw = 0;

void install(int signo, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;  // and no SA_RESTART: a blocked wait wakes up
    sigemptyset(&action.sa_mask);
    sigaction(signo, &action, &previous[signo]);
}

// Ends the process as `signo` would have without us.
void dieBy(int signo) {
    signal(signo, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signo);
}

void onShutdown(int signo, siginfo_t*, void*) {
    if (shutdownSignal != 0) {
        // Asked again while the orderly shutdown has not happened: stop now.
        leave();
        dieBy(signo);
        return;
    }
    shutdownSignal = signo;
}

void onCrash(int signo, siginfo_t* info, void*) {
    leave();
    // What was there before (the default, or a checker's report) takes over:
    // a fault happens again on return, a sent signal is sent again.
    sigaction(signo, &previous[signo], nullptr);
    if (info->si_code <= 0) raise(signo);
}

void onStop(int signo, siginfo_t*, void*) {
    bool was = entered();
    leave();
    dieBy(signo);  // stops here until continued
    install(signo, onStop);
    if (was) enter();
    redraw = 1;
}

void onResume(int, siginfo_t*, void*) {
    // Someone may have changed the terminal while we were stopped.
    if (entered()) enter();
    redraw = 1;
}

void onResize(int, siginfo_t*, void*) { redraw = 1; }

}  // namespace

void installSignalHandlers() {
    if (installed) return;
    shutdownSignal = 0;
    shutdownTaken = 0;
    for (int s : SHUTDOWN_SIGNALS) install(s, onShutdown);
    for (int s : CRASH_SIGNALS) install(s, onCrash);
    install(SIGTSTP, onStop);
    install(SIGCONT, onResume);
    install(SIGWINCH, onResize);
    // A file grown past the user's size limit is a failed write, which the
    // program reports as a full disk, not the end of the program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous[SIGXFSZ]);
    installed = true;
}

void removeSignalHandlers() {
    if (!installed) return;
    for (int s : SHUTDOWN_SIGNALS) sigaction(s, &previous[s], nullptr);
    for (int s : CRASH_SIGNALS) sigaction(s, &previous[s], nullptr);
    for (int s : {SIGTSTP, SIGCONT, SIGWINCH, SIGXFSZ}) sigaction(s, &previous[s], nullptr);
    installed = false;
}

int takeShutdownSignal() {
    if (shutdownSignal == 0 || shutdownTaken) return 0;
    shutdownTaken = 1;
    return shutdownSignal;
}

bool takeRedraw() {
    if (!redraw) return false;
    redraw = 0;
    return true;
}

}  // namespace host::terminal
