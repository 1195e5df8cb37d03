#include "host/terminal_state.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include "host/render.h"

namespace host::terminal {

namespace {

// Everything leave() needs is prepared in advance: it runs in signal handlers.
int ttyFd = -1;
termios saved{};
termios raw{};
volatile sig_atomic_t isEntered = 0;
const char* leaveSequence = "";

// What the program prints on standard output and error while the PC's
// screen is up would land in the middle of it: it is held in a memory file
// and shown on the user's own screen whenever the terminal is given back
// (the shell hand-over, the exit, a fatal error).
int heldFd = -1;
int originalFd[3] = {-1, -1, -1};  // standard output and error as they were
constexpr int HELD[] = {STDOUT_FILENO, STDERR_FILENO};

void showHeldOutput() {
    if (heldFd < 0) return;
    off_t end = lseek(heldFd, 0, SEEK_CUR);
    char buffer[4096];
    for (off_t at = 0; at < end;) {
        ssize_t n = pread(heldFd, buffer, sizeof buffer, at);
        if (n <= 0 || !writeAll(buffer, static_cast<size_t>(n))) break;
        at += n;
    }
    if (ftruncate(heldFd, 0) == 0) lseek(heldFd, 0, SEEK_SET);
}

constexpr char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?7l";
// Attributes off, cursor shown in the terminal's own shape, wrap on, main screen back.
constexpr char LEAVE_DECSCUSR[] = "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[?1049l";
constexpr char LEAVE_LINUX[] = "\x1b[0m\x1b[?25h\x1b[?0c\x1b[?7h\x1b[?1049l";

}  // namespace

bool open(std::string& error) {
    if (ttyFd >= 0) return true;
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("Tallyterm needs a terminal to run in (/dev/tty: ") + std::strerror(errno) + ")";
        return false;
    }
    if (tcgetattr(fd, &saved) != 0) {
        error = std::string("Tallyterm needs a terminal to run in (") + std::strerror(errno) + ")";
        ::close(fd);
        return false;
    }
    raw = saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    leaveSequence = cursorStyleFor(std::getenv("TERM")) == CursorStyle::LinuxConsole ? LEAVE_LINUX : LEAVE_DECSCUSR;
    ttyFd = fd;
    heldFd = memfd_create("tallyterm-output", MFD_CLOEXEC);
    for (int held : HELD) {
        if (isatty(held)) originalFd[held] = fcntl(held, F_DUPFD_CLOEXEC, 3);
    }
    return true;
}

void close() {
    leave();
    for (int held : HELD) {
        if (originalFd[held] >= 0) ::close(originalFd[held]);
        originalFd[held] = -1;
    }
    if (heldFd >= 0) ::close(heldFd);
    heldFd = -1;
    if (ttyFd >= 0) ::close(ttyFd);
    ttyFd = -1;
}

bool isOpen() { return ttyFd >= 0; }
int fd() { return ttyFd; }
bool entered() { return isEntered != 0; }

void enter() {
    if (ttyFd < 0) return;
    int savedErrno = errno;
    tcsetattr(ttyFd, TCSANOW, &raw);
    writeAll(ENTER_SEQUENCE, sizeof ENTER_SEQUENCE - 1);
    for (int held : HELD) {
        if (heldFd >= 0 && originalFd[held] >= 0) dup2(heldFd, held);
    }
    isEntered = 1;
    errno = savedErrno;
}

void leave() {
    if (ttyFd < 0 || !isEntered) return;
    int savedErrno = errno;
    isEntered = 0;
    writeAll(leaveSequence, std::strlen(leaveSequence));
    tcsetattr(ttyFd, TCSANOW, &saved);
    for (int held : HELD) {
        if (originalFd[held] >= 0) dup2(originalFd[held], held);
    }
    showHeldOutput();
    errno = savedErrno;
}

void size(int& columns, int& rows) {
    winsize ws{};
    if (ttyFd >= 0 && ioctl(ttyFd, TIOCGWINSZ, &ws) == 0) {
        columns = ws.ws_col;
        rows = ws.ws_row;
    } else {
        columns = rows = 0;
    }
}

bool writeAll(const char* data, size_t length) {
    // Gives up after about two seconds in which the terminal takes nothing.
    int waits = 0;
    while (length > 0 && ttyFd >= 0) {
        ssize_t n = ::write(ttyFd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
            waits = 0;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        if (++waits > 20) return false;
        pollfd p{ttyFd, POLLOUT, 0};
        if (poll(&p, 1, 100) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return length == 0;
}

bool localeIsUtf8(std::string& name) {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        name = "unknown (the locale named in LANG/LC_ALL/LC_CTYPE is not installed)";
        return false;
    }
    name = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return name == "UTF-8";
}

}  // namespace host::terminal
