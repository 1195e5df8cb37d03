// The user's side of ZModem: a download or an upload run to its end with a
// progress window, the file to send asked for first.
#pragma once

#include "app/zmodem_watch.h"

namespace app {

// The whole exchange in one direction; Esc or a lost carrier aborts it.
// True when the user stopped it (Esc, or the upload's file name refused).
bool zmodemTransfer(ZmodemDirection direction);

// Starts the transfer engine and hooks the front end in: transfers the host
// starts, the engine's progress reports, and the abort check of every line
// opened from now on.
void installTransferFrontEnd();

}  // namespace app
