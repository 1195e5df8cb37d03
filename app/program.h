// Tallyterm's entry point in two steps: the start-up checks, which need
// nothing but DOS and print their failures on standard output, and the run
// on the display: start-up, the terminal loop and the orderly shutdown.
#pragma once

namespace app {

struct Switches {
    bool monochrome = false;     // M
    bool keepCursorShape = false;  // C
    bool dialFirstEntry = false;   // 1
    bool openDirectory = false;    // D
    bool exitWhenCallEnds = false; // X
    bool takeOverLine = false;     // T
};

// The switch letters anywhere in the argument, in any case.
Switches parseSwitches(const char* argument);

// Start-up up to the communications library: switches, TLYT.DOC, the IRQ
// marker files, free memory. False when the program is to end now (the
// reason has been printed; the exit code is 0).
bool prepareStart(int argc, char** argv);
// The rest of the start-up, the terminal loop and the shutdown; the exit code.
int runTallyterm();

// The screen, the status line, the terminal window and the command keys.
void openDisplay();
// The start-up banner on the terminal's first two rows.
void showBanner();
// Opens the saved port, or searches for the modem when there is none.
void connectAtStartup();
// Capture closed, line closed, DOS screen back.
void shutdownProgram();

// SIGTERM, SIGHUP and a vanished terminal end the program as Alt-X does:
// after the loop's current pass, or at once while a command or the start-up
// runs (the process then exits with code 0).
void requestShutdown();

// Back to the state before start-up (tests): the directory and the paths
// freed, the loop's and the switches' state forgotten.
void resetProgram();

}  // namespace app
