// Start-up and shutdown.
#include "app/program.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app_state.h"
#include "app/capture.h"
#include "app/commands.h"
#include "app/dialer.h"
#include "app/dialing_directory.h"
#include "app/directory.h"
#include "app/modem_search.h"
#include "app/operations.h"
#include "app/settings_file.h"
#include "app/terminal_loop.h"
#include "app/transfer_front_end.h"
#include "comms/serial_line.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "ui/files.h"
#include "ui/heap.h"
#include "ui/scrolling.h"
#include "ui/status.h"
#include "ui/strings.h"

namespace app {

namespace {

// Base name of the manual (TLYT.DOC) and the settings file (TLYT.TXT); startDirectoryFile puts it
// after the start directory, and prepareStart's "cannot find" message uses it too.
constexpr char BASE_NAME[] = "TLYT";
// prepareStart ends the start-up with "not enough memory!" when pc::freeMemory() reports less than
// this, after both paths have been allocated.
constexpr uint32_t LEAST_FREE_MEMORY = 50000;
// Written into the colour scheme's menu entry by openDisplay after the window has been cleared.
constexpr uint16_t MENU_ATTRIBUTE = 0x70;

// The start directory, a backslash, TLYT and the extension.
char* startDirectoryFile(const char* extension) {
    std::string directory;
    pc::dos::getCurrentDirectory(directory);
    ui::String path;
    path.append(pc::dos::currentDrive());
    path.append(":\\");
    path.append(directory.c_str());
    // A path that already ends in a backslash gets no second one: directory "COMMS" on drive C
    // gives "C:\COMMS" then "C:\COMMS\TLYT.DOC", while an empty directory gives "C:\" and
    // "C:\TLYT.DOC".
    if (path.last() != '\\') path.append('\\');
    path.append(BASE_NAME);
    path.append(extension);
    // The result is a heap copy owned by the caller (resetProgram frees both paths with
    // ui::heapFree); prepareStart treats a null result as running out of memory.
    return ui::duplicateText(path.text());
}

// COM3IRQ2.TXT and the like name the interrupt line of COM3 and COM4.
void readIrqMarkers() {
    static const struct {
        const char* file;
        int16_t* setting;
        int16_t irq;
    } markers[] = {{"COM3IRQ2.TXT", &comms::com3Interrupt, 2},
                   {"COM3IRQ5.TXT", &comms::com3Interrupt, 5},
                   {"COM4IRQ2.TXT", &comms::com4Interrupt, 2},
                   {"COM4IRQ5.TXT", &comms::com4Interrupt, 5}};
    // Every marker file that exists is applied in table order, so when COM3IRQ2.TXT and
    // COM3IRQ5.TXT both exist, COM3 ends up on 5.
    for (const auto& marker : markers)
        if (ui::fileExists(marker.file)) *marker.setting = marker.irq;
}

// Prints only, and flushes so the text is out before the process ends; it does not exit, so the
// caller must return false.
void fail(const char* message) {
    std::fputs(message, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

}  // namespace

// Only the listed letters count and everything else is skipped, so "/m1" sets monochrome and
// dialFirstEntry; a null or empty argument leaves every switch off, and a repeated letter changes
// nothing.
Switches parseSwitches(const char* argument) {
    Switches switches;
    for (const char* p = argument; p != nullptr && *p != '\0'; ++p) {
        // Converted to unsigned char first because std::toupper is undefined for negative char
        // values.
        switch (std::toupper(static_cast<unsigned char>(*p))) {
        case 'M': switches.monochrome = true; break;
        case 'C': switches.keepCursorShape = true; break;
        case '1': switches.dialFirstEntry = true; break;
        case 'D': switches.openDirectory = true; break;
        case 'X': switches.exitWhenCallEnds = true; break;
        case 'T': switches.takeOverLine = true; break;
        default: break;
        }
    }
    return switches;
}

bool prepareStart(int argc, char** argv) {
    // Only the first argument is read; any later arguments are ignored.
    const Switches switches = parseSwitches(argc > 1 ? argv[1] : nullptr);
    if (switches.keepCursorShape) ui::cursorShapeEnabled = false;
    if (switches.takeOverLine) comms::takeOverLine = true;
    appState.monochromeSwitch = switches.monochrome;
    appState.dialFirstEntry = switches.dialFirstEntry;
    appState.openDirectoryAtStart = switches.openDirectory;
    appState.exitWhenCallEnds = switches.exitWhenCallEnds;

    appState.documentationPath = startDirectoryFile(".DOC");
    appState.settingsPath = startDirectoryFile(".TXT");
    if (appState.documentationPath == nullptr || appState.settingsPath == nullptr) {
        fail("\anot enough memory!");
        return false;
    }
    if (!ui::fileExists(appState.documentationPath)) {
        fail((std::string("\acannot find ") + BASE_NAME + ".DOC!").c_str());
        return false;
    }
    // The COM3 and COM4 interrupt settings are set here, before startCommunications runs.
    readIrqMarkers();
    if (pc::freeMemory() < LEAST_FREE_MEMORY) {
        fail("\anot enough memory!");
        return false;
    }
    if (!comms::startCommunications()) {
        fail("asynch fail");
        return false;
    }
    return true;
}

void openDisplay() {
    ui::Screen* screen = ui::initScreen(ui::DEFAULT_VIDEO_MODE, 0);
    appState.screen = screen;
    // The screen's own flags decide monochrome. The M switch can only add it, and then the
    // monochrome scheme is applied to a colour screen.
    appState.monochrome = (screen->displayFlags & 2) != 0;
    if (!appState.monochrome && appState.monochromeSwitch) {
        appState.monochrome = true;
        ui::useMonochromeScheme(screen);
    }
    ui::clearWindow(screen, terminalAttribute());
    ui::colourScheme(screen)->menu = MENU_ATTRIBUTE;
    ui::createStandardHints();
    ui::createStatusLine(0, 0);
    // The terminal window leaves out the bottom screen row; its scroll-back buffer is as wide as
    // the screen.
    appState.terminalWindow = ui::openWindow(screen, 1, 1, ui::SCREEN_COLUMNS, ui::SCREEN_ROWS - 1, 0);
    appState.terminalWindow->scrollBack = ui::createScrollBackBuffer(ui::SCREEN_COLUMNS, 0);
    appState.commandKeys = buildCommandKeys();
}

void showBanner() {
    showLine("\033[1;36mTallyterm\033[0;36m  ANSI/VT100 terminal with ZModem, ANSI music and Doorway mode");
    showLine("\033[1;33mAlt-M\033[0;33m menu   \033[1mAlt-D\033[0;33m dialing directory   "
             "\033[1mAlt-I\033[0;33m manual   \033[1mAlt-X\033[0;33m exit");
    // The banner's colour sequences change the window attribute; this puts back the terminal's own
    // attribute for later text.
    appState.terminalWindow->attribute = terminalAttribute();
}

void connectAtStartup() {
    appState.port = nullptr;
    // A negative index means the settings named no port: a first run, or a stored port number
    // outside 1..4.
    if (appState.portIndex < 0) {
        findModem();
        showLine("Press Alt-D for the dialing directory.\n");
    } else if (!openPortTestFlow()) {
        findModem();
    }
    appState.directorySelection = 0;
    // Saved after any modem search, so the file holds the state as it now stands.
    saveSettingsOrWarn();
    refreshStatusLine();
}

// The order matters: the display comes before the settings so that warnings have a terminal
// window, and the port is opened only after the settings are loaded. With both switches, entry 0
// is dialled before the directory opens. The result is always 0.
int runTallyterm() {
    installTransferFrontEnd();
    openDisplay();
    loadSettings();
    initialiseEmulator();
    showBanner();
    connectAtStartup();
    if (appState.dialFirstEntry) dialEntry(0);
    if (appState.openDirectoryAtStart) dialingDirectory();
    runTerminalLoop();
    shutdownProgram();
    return 0;
}

void shutdownProgram() {
    captureOff();
    closeOpenLine();
    // The screen stays null when openDisplay never ran, so capture and the line are still closed
    // but there is no screen to restore.
    if (appState.screen == nullptr) return;
    ui::restoreDosScreen(appState.screen);
    ui::destroyWindow(appState.screen, false);
}

void requestShutdown() {
    // While the loop is between commands, it only flags the stop; runTallyterm then finishes the
    // pass and calls shutdownProgram itself.
    if (loopBetweenCommands()) {
        stopLoop();
        return;
    }
    shutdownProgram();
    std::exit(0);
}

void resetProgram() {
    destroyDirectory();
    ui::heapFree(appState.settingsPath);
    ui::heapFree(appState.documentationPath);
    // Nulled so that no pointer to freed memory is left in the application state.
    appState.settingsPath = appState.documentationPath = nullptr;
    resetTerminalLoop();
    resetAppState();
}

}  // namespace app
