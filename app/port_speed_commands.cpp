// Next port and next speed.
#include "app/port_speed_commands.h"

#include "app/app_state.h"
#include "app/commands.h"
#include "app/operations.h"
#include "app/settings_file.h"

namespace app {

namespace {

constexpr int16_t PORT_COUNT = 4;

void showChoice() {
    refreshStatusLine();
    saveSettingsOrWarn();
}

}  // namespace

uint32_t followingSpeed(uint32_t speed) {
    constexpr size_t count = sizeof LINE_SPEEDS / sizeof LINE_SPEEDS[0];
    for (size_t i = 0; i < count; ++i)
        if (LINE_SPEEDS[i] == speed) return LINE_SPEEDS[(i + 1) % count];
    return speed;
}

void nextPort() {
    const int16_t start = appState.portIndex;
    // The next port opens at the usual speed: a call at an entry's own
    // speed ends with the port it ran on.
    appState.currentSpeed = appState.configuredSpeed;
    bool opened = false;
    for (int16_t tries = 0; tries < PORT_COUNT && !opened; ++tries) {
        appState.portIndex = static_cast<int16_t>((appState.portIndex + 1) % PORT_COUNT);
        opened = openPortTestFlow();
    }
    if (!opened) {
        appState.portIndex = start;
        displayWarning("No serial port could be opened!");
    }
    showChoice();
}

void nextSpeed() {
    const uint32_t start = appState.currentSpeed;
    bool opened = false;
    do {
        appState.currentSpeed = followingSpeed(appState.currentSpeed);
        opened = openPortTestFlow();
    } while (!opened && appState.currentSpeed != start);
    // The speed stepped to is the usual speed from now on.
    if (opened) appState.configuredSpeed = appState.currentSpeed;
    if (!opened) {
        char text[] = "COM1 could not be opened at any speed!";
        nameComPort(text, appState.portIndex);
        displayWarning(text);
    }
    showChoice();
}

int nextPortCommand() {
    nextPort();
    return COMMAND_RAN;
}

int nextSpeedCommand() {
    nextSpeed();
    return COMMAND_RAN;
}

}  // namespace app
