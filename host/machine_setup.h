// Wires the user's Linux into the PC: a UART with its line link for each COM
// port as the environment chooses (TLYT_COM1..4, TLYT_UART1..4).
#pragma once
#include <memory>
#include <string>

#include "pc/serial_link.h"

namespace host {

// Builds the link a TLYT_COMn value names ("none" gives nullptr with no
// error). On a bad value, `error` says why and nullptr comes back.
std::unique_ptr<pc::SerialLink> makeLink(const std::string& value, std::string& error);

// Installs the UARTs for COM1..COM4 from the environment; bad values are
// reported on stderr and that port behaves as "none" (a bad TLYT_UARTn: a
// 16550A at full speed). TLYT_UARTn=MODEL,paced paces that port's line.
void setUpMachine();
// Removes them again (links closed, child processes ended).
void tearDownMachine();

}  // namespace host
