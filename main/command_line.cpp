// --help, --version and unknown options.
#include "main/command_line.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace command_line {

namespace {

// The exit code for an unknown long option, as the header promises.
constexpr int EXIT_USAGE = 2;

// The option as it can be shown on a terminal: bytes that are not printable
// ASCII become '?'.
std::string shown(const char* option) {
    // The byte test works whether char is signed or unsigned: a byte of 80h or above is either
    // negative or above 7Eh. An escape (1Bh) in "--\x1b[2J" therefore prints as "--?[2J" and
    // cannot drive the terminal.
    std::string text(option);
    for (char& c : text)
        if (c < 0x20 || c > 0x7E) c = '?';
    return text;
}

// Where the installed manual lies: the tallyterm command's copy, found from
// the program's own place in the installed tree. Empty when the program runs
// from its build folder.
std::string installedManual() {
    std::error_code error;
    // The program's own path through the Linux /proc link; without /proc this fails and there is
    // no installed manual to point at.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "";
    // Normalising collapses ".." steps, so the path printed is a plain one.
    const std::filesystem::path manual = (program.parent_path() / TLYT_MANUAL_FROM_PROGRAM).lexically_normal();
    // The error_code overload does not throw; a missing file, or a directory in its place, leaves
    // the fallback text in use.
    return std::filesystem::is_regular_file(manual, error) ? manual.string() : "";
}

void printUsage() {
    std::string manual = installedManual();
    // The text completes the sentence "where it puts the manual from %s." in the usage.
    if (manual.empty()) manual = "docs/TLYT.DOC of the source tree";
    std::printf(
        "Usage: tallyterm [SWITCHES]\n"
        "       tallyterm --help | --version\n"
        "\n"
        "Tallyterm is a PC terminal program for bulletin boards and other hosts:\n"
        "ANSI/VT100 emulation, ANSI music, ZModem, a dialing directory and a built-in\n"
        "Hayes modem that dials telnet and SSH hosts, on an 80 x 25 text screen.\n"
        "\n"
        "Switches are the letters of the first argument, in any case, order and position\n"
        "(\"x1\", \"/X/1\" and \"-x1\" are the same):\n"
        "  M   monochrome colours\n"
        "  C   never change the shape of the cursor\n"
        "  1   dial the first dialing-directory entry after start-up\n"
        "  D   open the dialing directory after start-up\n"
        "  X   exit when a call ends\n"
        "  T   take the serial port over as it is\n"
        "\n"
        "Environment:\n"
        "  TLYT_COM1 ... TLYT_COM4    what stands behind each serial port: modem, none,\n"
        "                             a device path, pty[:LINKPATH], tcp:HOST:PORT,\n"
        "                             telnet:HOST:PORT or exec:COMMAND (COM1: modem)\n"
        "  TLYT_UART1 ... TLYT_UART4  16550A (default), 16550, 16450 or 8250; with\n"
        "                             \",paced\" the line runs at the port speed set\n"
        "  TLYT_SPEAKER               auto (default), none or wav:PATH\n"
        "  TLYT_PHONEBOOK             a file of telephone numbers for the modem,\n"
        "                             \"NUMBER HOST[:PORT]\" a line\n"
        "  TLYT_MODEM_LISTEN          [ADDRESS:]PORT on which the modem takes calls\n"
        "  TLYT_SSH_CONFIG            the ssh configuration file for SSH calls\n"
        "  TZ                         the time zone of file dates\n"
        "  COMSPEC                    the shell of Alt-S (default: $SHELL)\n"
        "  XDG_DATA_HOME              where the tallyterm command keeps its folder\n"
        "\n"
        "Files: Tallyterm runs in a folder that holds its manual, TLYT.DOC, and keeps\n"
        "there TLYT.TXT (settings and dialing directory), CAPTURE.TXT, the files\n"
        "received and the screen pictures SCRNnnnn.ANS and SCRNnnnn.PNG. The tallyterm\n"
        "command runs it in the current folder when that holds a TLYT.DOC, else in\n"
        "${XDG_DATA_HOME:-~/.local/share}/tallyterm, where it puts the manual from\n"
        "%s.\n"
        "\n"
        "Inside Tallyterm, Alt-I shows the manual and Alt-M the command menu. See also\n"
        "tallyterm(1).\n",
        manual.c_str());
}

}  // namespace

// Only the first long option is answered. For "x1 --bogus --help" the "x1" is skipped and
// "--bogus" returns 2, so --help is never reached.
int answerLongOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        // Arguments after "--" are left unread, even ones that look like long options.
        if (std::strcmp(option, "--") == 0) break;
        // Single-dash and plain arguments, such as "-x1" or "/X/1", are the program's own switches
        // and are read later.
        if (std::strncmp(option, "--", 2) != 0) continue;
        if (std::strcmp(option, "--help") == 0) {
            printUsage();
            // Output that cannot be flushed (for example into a closed pipe) turns the answer into
            // exit code 1.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(option, "--version") == 0) {
            std::printf("tallyterm %s\n", TLYT_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        std::fprintf(stderr, "tallyterm: unknown option '%s'\nTry 'tallyterm --help' for more information.\n",
                     shown(option).c_str());
        return EXIT_USAGE;
    }
    // No long option ended the program, so the caller goes on to start it.
    return -1;
}

}  // namespace command_line
