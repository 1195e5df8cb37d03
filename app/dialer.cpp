// The dialer and the hang-up command.
#include "app/dialer.h"

#include "app/app_state.h"
#include "app/directory.h"
#include "app/operations.h"
#include "comms/port_ops.h"
#include "comms/status.h"
#include "ui/status.h"

namespace app {

namespace {

constexpr int GUARD_TIME_MS = 1000;
constexpr int DTR_DROP_MS = 400;

// The entry's own speed for this call; the line runs at the usual speed
// when it has none, or when the port cannot run at it.
void setCallSpeed(uint32_t speed) {
    comms::Port* port = openPort();
    if (speed != 0 && speed != appState.configuredSpeed) {
        if (port != nullptr) comms::portSetBaud(port, speed);
        if (port == nullptr || comms::commStatus == comms::STATUS_OK) {
            appState.currentSpeed = speed;
            return;
        }
    }
    // An earlier call may have left the line at its own speed.
    if (port != nullptr && appState.currentSpeed != appState.configuredSpeed)
        comms::portSetBaud(port, appState.configuredSpeed);
    appState.currentSpeed = appState.configuredSpeed;
}

// An ssh: address (the built-in modem's) keeps its case, for the user name
// on the host; every other number goes to the modem in upper case.
bool keepsItsCase(const ui::StringBase& number) {
    static constexpr char SSH_PREFIX[] = "SSH:";
    for (int i = 0; SSH_PREFIX[i] != '\0'; ++i) {
        char c = i < number.length() ? number.at(i) : '\0';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != SSH_PREFIX[i]) return false;
    }
    return true;
}

}  // namespace

void dialEntry(uint32_t index) {
    if (index >= entryCount()) return;
    EntryParts parts = splitEntry(entryText(index));
    setCallSpeed(parts.speed);
    refreshStatusLine();

    if (!keepsItsCase(parts.number)) parts.number.upperCase();
    showText("\nDialing ");
    showLine(parts.name.text());
    typeString(appState.dialPrefix);
    sendString(parts.number.text());
    sendCommand(appState.dialSuffix);
}

void hangUp() {
    showText("\r\n\nDisconnecting...\r\n");
    ui::delayMs(GUARD_TIME_MS);
    comms::Port* port = openPort();
    if (port != nullptr) comms::portFlushRx(port);
    sendString("+++");
    if (port != nullptr) comms::portSetDtr(port, false);
    ui::delayMs(DTR_DROP_MS);
    if (port != nullptr) comms::portSetDtr(port, true);
    ui::delayMs(GUARD_TIME_MS);
    drainReceived();
    sendCommand("ATH0");
}

}  // namespace app
