// The back-scroll command.
#include "app/back_scroll_command.h"

#include "app/app_state.h"
#include "app/commands.h"
#include "ui/scrolling.h"

namespace app {

// Works on the terminal window, whose scroll-back buffer holds the lines pushed off its top.
void backScroll() { ui::backScrollView(appState.terminalWindow); }

// Always reports COMMAND_RAN.
int backScrollCommand() {
    backScroll();
    return COMMAND_RAN;
}

}  // namespace app
