// The modem search and the attention command.
#include "app/modem_search.h"

#include <cstdio>

#include "app/app_state.h"
#include "app/operations.h"
#include "app/settings_file.h"
#include "comms/port_ops.h"
#include "ui/keyboard.h"
#include "ui/status.h"
#include "ui/strings.h"

namespace app {

namespace {

// CR, then echo on, result codes on, verbal result codes.
constexpr char ATTENTION_COMMAND[] = "\rATE1Q0V1";
constexpr uint32_t REPLY_GAP_TICKS = 18;
// A reply is collected for this long at most (about 3 seconds), so that a
// host that never pauses (a clock, a spinner) cannot hold the search.
constexpr uint32_t REPLY_LIMIT_TICKS = 55;
constexpr int SETTLE_MS = 600;
constexpr uint32_t FIRST_SPEED = 1200;
constexpr int16_t SEARCH_ORDER[] = {2, 1, 3, 0};

SearchAnswer settleAndAttend() {
    if (ui::delayMsUnlessKey(SETTLE_MS)) return SearchAnswer::KeyPressed;
    typeCommand(ATTENTION_COMMAND);
    return awaitOk();
}

// A key stopped the search: the port and speed in use before it are put
// back and nothing is saved. A command key waits for the terminal loop; any
// other key has done its work.
void searchStopped(int16_t portIndex) {
    if (!ui::bitsetContains(appState.commandKeys, ui::peekKey())) ui::getKey();
    showLine("\r\n\nModem search stopped.\n");
    appState.portIndex = portIndex;
    appState.currentSpeed = appState.configuredSpeed;
    openConfiguredPort();
    refreshStatusLine();
}

}  // namespace

SearchAnswer awaitOk() {
    ui::FixedString reply;
    if (openPort() == nullptr) return SearchAnswer::None;
    const uint32_t start = readTicks();
    uint32_t last = start;
    for (;;) {
        if (ui::keyPressed()) return SearchAnswer::KeyPressed;
        const int16_t c = comms::lineGetChar(appState.port);
        if (c == 0) break;
        const uint32_t now = readTicks();
        if (c > 0) {
            reply.append(static_cast<char>(c));
            last = now;
        }
        // The clock going back is midnight: the wait ends there.
        if (now < last || now - last > REPLY_GAP_TICKS || now - start > REPLY_LIMIT_TICKS) break;
    }
    return reply.find("OK") >= 0 ? SearchAnswer::Ok : SearchAnswer::None;
}

SearchAnswer trySpeed(uint32_t speed) {
    comms::portSetBaud(openPort(), speed);
    const SearchAnswer answer = settleAndAttend();
    if (answer == SearchAnswer::Ok) appState.currentSpeed = speed;
    else comms::portSetBaud(openPort(), appState.currentSpeed);
    return answer;
}

SearchAnswer tryPort(int16_t portIndex) {
    appState.portIndex = portIndex;
    appState.currentSpeed = FIRST_SPEED;
    if (!openConfiguredPort()) return SearchAnswer::None;
    if (appState.fallbackPortIndex < 0) appState.fallbackPortIndex = portIndex;
    if (const SearchAnswer answer = settleAndAttend(); answer != SearchAnswer::Ok) return answer;

    char found[] = "    Found on COM1!\r\n\nTesting modem speed...";
    nameComPort(found, portIndex);
    showText(found);
    SearchAnswer answer = trySpeed(2400);
    if (answer == SearchAnswer::Ok) answer = trySpeed(9600);
    if (answer == SearchAnswer::Ok && appState.port->fifoEnabled) answer = trySpeed(38400);
    if (answer == SearchAnswer::KeyPressed) return answer;
    char installed[96];
    std::snprintf(installed, sizeof installed, "     %lubps!\r\n\nTallyterm is now installed and ready to use!\n",
                  static_cast<unsigned long>(appState.currentSpeed));
    showLine(installed);
    if (appState.port->flowControl == 0) warnFlowControl();
    return SearchAnswer::Ok;
}

void findModem() {
    const int16_t portInUse = appState.portIndex;
    showText("\r\n\nScanning for modem...");
    SearchAnswer answer = SearchAnswer::None;
    for (int16_t portIndex : SEARCH_ORDER) {
        answer = tryPort(portIndex);
        if (answer != SearchAnswer::None) break;
    }
    if (answer == SearchAnswer::KeyPressed) {
        searchStopped(portInUse);
        return;
    }
    if (answer == SearchAnswer::None) {
        showLine("\r\n\nCould not find a modem!  Modem cable?  Power?\r\n"
                 "Press Alt-I for full documentation and troubleshooting information.\r\n"
                 "Press Alt-F to re-test for modem.\n");
        appState.portIndex = appState.fallbackPortIndex;
        appState.currentSpeed = FIRST_SPEED;
        char installing[] = "Installing Tallyterm on COM1 at 1200bps.\n";
        nameComPort(installing, appState.portIndex);
        showLine(installing);
        openConfiguredPort();
    }
    // What the search found is the usual speed from now on.
    appState.configuredSpeed = appState.currentSpeed;
    saveSettingsOrWarn();
    refreshStatusLine();
}

void verifyConfiguration() { typeCommand(ATTENTION_COMMAND); }

}  // namespace app
