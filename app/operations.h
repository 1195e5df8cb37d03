// The operations through which every part of the program talks to the
// terminal screen and to the line, besides sendChar, sendString and
// refreshStatusLine (app_state.h).
#pragma once
#include <cstdint>

#include "app/app_state.h"

namespace app {

// Messages go through the terminal emulator, so they may carry ANSI
// sequences and scroll with the host's text.
void showText(const char* text);
// The text, then CR LF.
void showLine(const char* text);
// "WARNING!  " and the text in bold white on red, on a line of its own.
void displayWarning(const char* text);

// The text, then CR.
void sendCommand(const char* text);
// Modem commands at typing pace: 120 ms before each byte.
void typeString(const char* text);
// typeString, then 120 ms and CR.
void typeCommand(const char* text);
// Hands every byte waiting on the line to the terminal emulator.
void drainReceived();

// Closes the open line, if any, and opens COM(portIndex + 1) at
// currentSpeed; true when a line is open afterwards.
bool openConfiguredPort();
// openConfiguredPort, with the flow-control warning when RTS/CTS flow
// control did not switch on.
bool openPortTestFlow();
// The warning for a port without CTS; the terminal loop then keeps testing.
void warnFlowControl();
// Closes and frees the open line, if any.
void closeOpenLine();

// The digit after the first "COM" in the text becomes portIndex + 1 (0 for
// no port).
void nameComPort(char* text, int16_t portIndex);

// The BIOS tick count: ticks since midnight, about 18.2 a second.
uint32_t readTicks();

// The port of the open line, or null while none is open.
comms::Port* openPort();

}  // namespace app
