// The application's front end to the communications library: start it once,
// open the chosen COM port as a `SerialLine`, read received characters,
// switch RTS/CTS flow control, close the line.
#pragma once
#include <cstdint>

#include "comms/port.h"

namespace comms {

struct SerialLine {
    Port* port = nullptr;  // empty when opening failed or after closeLine
    uint16_t base = 0;     // the UART's I/O base address
    int16_t flowControl = 0;  // 1 while RTS/CTS flow control is on
    bool fifoEnabled = false;  // a 16550A whose receive FIFO was switched on
};

// Application state the front end reads; the application sets it before it
// starts the library and opens lines.
// Use the port as found: line settings kept, and at close the UART state,
// modem lines, flow control and FIFO left as they are.
extern bool takeOverLine;
// IRQ numbers for COM3 and COM4 from the marker files; 0 when none is named.
extern int16_t com3Interrupt;
extern int16_t com4Interrupt;
// The application's abort check, installed on every line it opens.
extern AbortCheck lineAbortCheck;

// Starts the library (once); true when it started.
bool startCommunications();
// Points COM3 (portIndex 2) or COM4 (3) at IRQ 2 or another IRQ (vector 0Dh).
void setComInterrupt(uint16_t portIndex, int16_t irq);

// Opens COM(portIndex + 1); success is `port` not empty. Returns nullptr only
// when the object itself cannot be allocated. Free the object with delete
// after closeLine.
SerialLine* openLine(uint16_t portIndex, uint32_t baud);
void closeLine(SerialLine* line);
// on = 1 turns RTS/CTS flow control on, anything else turns it off.
void setLineFlowControl(SerialLine* line, int16_t on);

// The next received character 0..255; -1 when none is waiting or when it
// came with a line error (that character is dropped).
int16_t lineGetChar(SerialLine* line);
// As lineGetChar, waiting up to `ticks` BIOS ticks for a character. A wait
// that passes midnight ends there.
int16_t lineGetCharWait(SerialLine* line, int16_t ticks);
// The next received character without taking it, or -1.
int16_t linePeekChar(SerialLine* line);

// Closes every port, unhooks every vector and starts every module of the
// library afresh (tests).
void resetCommunications();

}  // namespace comms
