// `pty` and `pty:LINKPATH`: the far end of the line is a new pseudo-terminal
// that any program can open (its slave side), for instance a ZModem program
// or a second terminal. The link also holds the pty open itself, so the line
// stays connected (CTS, DSR and DCD up) whoever comes and goes at the far end.
#pragma once
#include <memory>
#include <string>

#include "host/fd_link.h"

namespace host {

// The two sides of a new pseudo-terminal, with an 80x24 window size.
struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string slaveName;
};
// A pty whose slave side is in raw mode: every byte value passes unchanged.
// False with `error` set when no pty could be opened.
bool openRawPty(PtyPair& pty, std::string& error);
// A pty whose slave side is a terminal as a fresh one is set up: lines are
// edited and echoed, CR is read as LF and LF written as CR LF, and the
// erase character is Backspace (^H), the key a PC terminal sends. For a
// program that asks its questions first and takes the line raw itself
// (ssh). False with `error` set when no pty could be opened.
bool openTerminalPty(PtyPair& pty, std::string& error);

class PtyLink : public FdLink {
public:
    // A new pty; with a non-empty `linkPath` a symbolic link there names
    // its slave (an old symbolic link is replaced; anything else there is an
    // error). nullptr with `error` set on failure.
    static std::unique_ptr<PtyLink> open(const std::string& linkPath, std::string& error);
    ~PtyLink() override;

    // The slave's path (/dev/pts/N), for the user to open.
    const std::string& slaveName() const { return slaveName_; }
    const std::string& linkPath() const { return linkPath_; }

    pc::ModemLines modemLines() override;

private:
    PtyLink() = default;

    int slave_ = -1;
    std::string slaveName_;
    std::string linkPath_;
};

}  // namespace host
