// Shell to DOS.
#include "app/shell_command.h"

#include "app/commands.h"
#include "app/operations.h"
#include "comms/port.h"
#include "ui/shell.h"

namespace app {

void shellToDos() {
    comms::Port* port = openPort();
    comms::UartSnapshot saved;
    // With no port open, the shell runs without saving or silencing anything.
    if (port != nullptr) {
        comms::deviceLayer.saveState(port, saved);
        comms::deviceLayer.disableInterrupts(port, true);
    }
    ui::dosShell();
    if (port != nullptr) {
        // The UART state goes back before its interrupts are enabled again, the reverse of the
        // order used to save it.
        comms::deviceLayer.restoreState(port, saved);
        comms::deviceLayer.enableInterrupts(port, true);
    }
}

int shellCommand() {
    shellToDos();
    return COMMAND_RAN;
}

}  // namespace app
