// The links that reach a host over the network: the built-in Hayes modem
// (`modem`, dialing hosts over telnet or raw TCP) and a telnet connection
// wired straight to the UART (`telnet:HOST:PORT`).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/serial_link.h"

namespace host {

// The built-in Hayes-compatible modem, on hook and in command mode. With
// TLYT_MODEM_LISTEN set it also takes incoming calls there (a bad value is
// reported on stderr and the modem takes none).
std::unique_ptr<pc::SerialLink> makeModemLink();

// A telnet connection to HOST:PORT, opened now. On failure `error` says why
// and nullptr comes back.
std::unique_ptr<pc::SerialLink> makeTelnetLink(const std::string& host, uint16_t port,
                                               std::string& error);

}  // namespace host
