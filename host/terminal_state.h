// The user's terminal: raw mode and the alternate screen while Tallyterm
// runs, and the terminal exactly as it was on every way out. leave() and
// enter() may be called from signal handlers.
#pragma once
#include <cstddef>
#include <string>

namespace host::terminal {

// Opens the controlling terminal on a file description of our own
// (non-blocking, so that a slow terminal never holds the program up) and
// remembers its settings. False with `error` when there is no terminal.
bool open(std::string& error);
// Closes it again (after leave()).
void close();
bool isOpen();
int fd();

// Raw mode, the alternate screen, no automatic wrap at the right margin;
// what the program prints on standard output and error (when they are the
// terminal) is held back meanwhile.
void enter();
// The settings and screen the user had, then the output held back. Does
// nothing when not entered.
void leave();
bool entered();

// The terminal's size in characters (0 when unknown).
void size(int& columns, int& rows);

// Writes all of `data`, waiting a little for a slow terminal; false when the
// terminal is gone or stays stuck.
bool writeAll(const char* data, size_t length);

// True when the user's locale sends and shows UTF-8; `name` is its
// character set for the message when not.
bool localeIsUtf8(std::string& name);

}  // namespace host::terminal
