// The modem search and the attention command.
#include "app/modem_search.h"

#include <cstdio>

#include "app/app_state.h"
#include "app/operations.h"
#include "app/settings_file.h"
#include "comms/port_ops.h"
#include "ui/status.h"
#include "ui/strings.h"

namespace app {

namespace {

// CR, then echo on, result codes on, verbal result codes.
constexpr char ATTENTION_COMMAND[] = "\rATE1Q0V1";
constexpr int16_t REPLY_GAP_TICKS = 18;
constexpr int SETTLE_MS = 600;
constexpr uint32_t FIRST_SPEED = 1200;
constexpr int16_t SEARCH_ORDER[] = {2, 1, 3, 0};

void settleAndAttend() {
    ui::delayMs(SETTLE_MS);
    typeCommand(ATTENTION_COMMAND);
}

}  // namespace

bool awaitOk() {
    ui::FixedString reply;
    if (openPort() == nullptr) return false;
    for (int16_t c = comms::lineGetCharWait(appState.port, REPLY_GAP_TICKS); c > 0;
         c = comms::lineGetCharWait(appState.port, REPLY_GAP_TICKS))
        reply.append(static_cast<char>(c));
    return reply.find("OK") >= 0;
}

bool trySpeed(uint32_t speed) {
    comms::portSetBaud(openPort(), speed);
    settleAndAttend();
    if (awaitOk()) {
        appState.currentSpeed = speed;
        return true;
    }
    comms::portSetBaud(openPort(), appState.currentSpeed);
    return false;
}

bool tryPort(int16_t portIndex) {
    appState.portIndex = portIndex;
    appState.currentSpeed = FIRST_SPEED;
    if (!openConfiguredPort()) return false;
    if (appState.fallbackPortIndex < 0) appState.fallbackPortIndex = portIndex;
    settleAndAttend();
    if (!awaitOk()) return false;

    char found[] = "    Found on COM1!\r\n\nTesting modem speed...";
    nameComPort(found, portIndex);
    showText(found);
    if (trySpeed(2400) && trySpeed(9600) && appState.port->fifoEnabled) trySpeed(38400);
    char installed[96];
    std::snprintf(installed, sizeof installed, "     %lubps!\r\n\nTallyterm is now installed and ready to use!\n",
                  static_cast<unsigned long>(appState.currentSpeed));
    showLine(installed);
    if (appState.port->flowControl == 0) warnFlowControl();
    return true;
}

void findModem() {
    showText("\r\n\nScanning for modem...");
    bool found = false;
    for (int16_t portIndex : SEARCH_ORDER) {
        if (tryPort(portIndex)) {
            found = true;
            break;
        }
    }
    if (!found) {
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
    saveSettingsOrWarn();
    refreshStatusLine();
}

void verifyConfiguration() { typeCommand(ATTENTION_COMMAND); }

}  // namespace app
