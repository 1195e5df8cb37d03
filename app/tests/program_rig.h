// The program's start-up and shut-down on the headless machine, in the
// current directory: the test fixtures and the fuzz targets run the program
// between the two.
#pragma once
#include "app/app_state.h"
#include "app/operations.h"
#include "app/program.h"
#include "app/settings_file.h"
#include "comms/serial_line.h"
#include "terminal/emulator.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/strings.h"

namespace app::test {

// The state before start-up: no line, no settings, no display.
inline void resetBeforeStart() {
    comms::resetCommunications();
    resetProgram();
}

// The start-up steps up to the terminal emulator: TLYT.TXT and TLYT.DOC in
// the current directory. False when the communications library did not start.
inline bool startUp() {
    appState.settingsPath = ui::duplicateText("TLYT.TXT");
    appState.documentationPath = ui::duplicateText("TLYT.DOC");
    if (!comms::startCommunications()) return false;
    openDisplay();
    loadSettings();
    terminal::restartTerminalModule();
    initialiseEmulator();
    return true;
}

// Everything the start-up and the program made undone.
inline void shutDown() {
    terminal::restartTerminalModule();
    closeOpenLine();
    ui::destroyWindow(appState.terminalWindow, true);
    ui::destroyStatusLine();
    ui::destroyStandardHints();
    ui::resetScreenModule();
    resetBeforeStart();
}

}  // namespace app::test
