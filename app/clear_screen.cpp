// Clear screen.
#include "app/clear_screen.h"

#include "app/app_state.h"
#include "app/commands.h"
#include "terminal/emulator.h"

namespace app {

namespace {

constexpr uint8_t FORM_FEED = 0x0C;

}  // namespace

void clearScreen() {
    // The terminal state is reset before the form feed, so the feed is handled by a fresh
    // emulator.
    terminal::resetTerminal();
    terminal::terminalFeed(FORM_FEED);
    // The window attribute is set last, to the one terminalAttribute picks for colour or
    // monochrome.
    appState.terminalWindow->attribute = terminalAttribute();
}

int clearScreenCommand() {
    clearScreen();
    return COMMAND_RAN;
}

}  // namespace app
