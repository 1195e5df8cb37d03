// The files Tallyterm keeps in its folder, which a host may not send: a
// download under one of their names is refused, and the user told why.
#pragma once

#include "transfer/zmodem_context.h"

namespace app {

// The record's accept hook for a download: false for the program's own
// file names (any case); each refusal is remembered for the notice.
bool acceptHostFile(transfer::transferHandle handle);
// Shows, on the terminal, which files of the last download were refused and
// why, and forgets them.
void showRefusedFiles();

}  // namespace app
