// `pty` and `pty:LINKPATH` links.
#include "host/link_pty.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace {

constexpr cc_t BACKSPACE = 0x08;

bool openPty(PtyPair& pty, bool raw, std::string& error) {
    // O_NOCTTY keeps the new pty from becoming this process's controlling terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    // The slave must be granted and unlocked before it can be opened. errno in the message is that
    // of whichever of the three calls failed.
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        error = std::string("cannot set up a pseudo-terminal: ") + std::strerror(errno);
        ::close(master);
        return false;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        ::close(master);
        return false;
    }
    termios mode {};
    // Starts from the slave's current settings, so only the fields set below change.
    tcgetattr(slave, &mode);
    if (raw) {
        // cfmakeraw turns off echo, line editing, signals and CR/LF translation and sets eight
        // data bits. With VMIN 1 and VTIME 0, a read returns after one byte.
        cfmakeraw(&mode);
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
    } else {
        // 8 data bits, no parity, no XON/XOFF: only line editing and echo.
        mode.c_iflag = ICRNL;
        mode.c_oflag = OPOST | ONLCR;
        mode.c_cflag = (mode.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8 | CREAD;
        // ISIG lets control characters raise signals, and ICANON holds input until a full line is
        // edited.
        mode.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
        mode.c_cc[VERASE] = BACKSPACE;
    }
    tcsetattr(slave, TCSANOW, &mode);
    winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &size);
    pty.master = master;
    pty.slave = slave;
    pty.slaveName = name;
    return true;
}

}  // namespace

bool openRawPty(PtyPair& pty, std::string& error) { return openPty(pty, true, error); }

bool openTerminalPty(PtyPair& pty, std::string& error) { return openPty(pty, false, error); }

std::unique_ptr<PtyLink> PtyLink::open(const std::string& linkPath, std::string& error) {
    PtyPair pty;
    if (!openRawPty(pty, error)) return nullptr;
    std::unique_ptr<PtyLink> link(new PtyLink());
    link->stream_.reset(pty.master);
    link->slave_ = pty.slave;
    link->slaveName_ = pty.slaveName;
    // With an empty path no symbolic link is made.
    if (linkPath.empty()) return link;

    struct stat st {};
    // lstat looks at the link itself, not at what it points to.
    if (lstat(linkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = linkPath + " exists and is not a symbolic link";
            return nullptr;
        }
        unlink(linkPath.c_str());
    }
    // On this failure the half-built link is destroyed. linkPath_ is still empty, so its
    // destructor removes nothing.
    if (symlink(pty.slaveName.c_str(), linkPath.c_str()) != 0) {
        error = "cannot create " + linkPath + ": " + std::strerror(errno);
        return nullptr;
    }
    link->linkPath_ = linkPath;
    return link;
}

PtyLink::~PtyLink() {
    if (!linkPath_.empty()) {
        // Remove the link only while it still names this pty.
        char target[256];
        // readlink writes no terminating NUL, so only the n bytes it returns are compared.
        ssize_t n = readlink(linkPath_.c_str(), target, sizeof target - 1);
        // If the link now names another pty (for example another instance has replaced it), it is
        // left alone.
        if (n >= 0 && std::string(target, static_cast<size_t>(n)) == slaveName_) unlink(linkPath_.c_str());
    }
    if (slave_ >= 0) ::close(slave_);
}

pc::ModemLines PtyLink::modemLines() {
    pc::ModemLines lines;
    lines.dsr = lines.dcd = true;
    lines.cts = clearToSend(true);
    return lines;
}

}  // namespace host
