// The port operations the program calls. Each goes through the device layer;
// failures are left in `commStatus` (reported through the layer, so in class 1
// unless the port strips the class).
#pragma once
#include <cstdint>

#include "comms/port.h"
#include "comms/timer.h"

namespace comms {

// Library defaults for `portOpen`.
constexpr uint16_t DEFAULT_PARITY = PARITY_NONE;
constexpr uint8_t DEFAULT_DATA_BITS = 8;
constexpr uint8_t DEFAULT_STOP_BITS = 1;
constexpr uint16_t DEFAULT_RX_SIZE = 2048;
constexpr uint16_t DEFAULT_TX_SIZE = 2078;
constexpr PortOptions DEFAULT_OPTIONS = 0x0077;

// Ring sizes a port accepts.
constexpr uint16_t MIN_RING_SIZE = 10;
constexpr uint16_t MAX_RING_SIZE = 65521;

// Opens COM(portIndex + 1) at `baud`, no parity, 8 data bits, 1 stop bit.
void portOpen(Port** port, uint16_t portIndex, uint32_t baud);
void portSetBaud(Port* port, uint32_t baud);
// New ring sizes (0 keeps a ring); a replaced ring starts empty.
void portResizeBuffers(Port* port, uint16_t rxSize, uint16_t txSize);

void portPutString(Port* port, const char* text);
// Both return the number of bytes queued.
uint16_t portPutBlock(Port* port, const uint8_t* data, uint16_t count);
uint16_t portPutBlockFast(Port* port, const uint8_t* data, uint16_t count);

void portFlushRx(Port* port);
void portFlushTx(Port* port);
uint16_t portTxPending(Port* port);
uint16_t portTxFree(Port* port);
// Waits until the transmit ring is empty, at most `ticks`.
void portWaitTxDrain(Port* port, uint16_t ticks);
// True (with 2923 or 2926 in commStatus) when a wait must end.
bool portWaitCheck(Port* port, Timer timer);

void portSetHwFlow(Port* port, uint16_t stopLevel, uint16_t resumeLevel, uint8_t lineMask);
void portClearHwFlow(Port* port);
void portSetDtr(Port* port, bool on);
void portSetRts(Port* port, bool on);

// Modem-status bits.
constexpr uint8_t MSR_DELTA_CTS = 0x01;
constexpr uint8_t MSR_DELTA_DSR = 0x02;
constexpr uint8_t MSR_DELTA_DCD = 0x08;
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t MSR_RI = 0x40;
constexpr uint8_t MSR_DCD = 0x80;

// The modem status; the bits outside `keep` are cleared afterwards.
uint8_t portModemStatus(Port* port, uint8_t keep);
bool portCts(Port* port);
bool portCarrier(Port* port);
uint16_t portBase(Port* port);
// An empty check means "never give up".
void portSetAbortCheck(Port* port, AbortCheck check);
// Clears option bits; OPT_SLAVE_PIC stays.
void portClearOptions(Port* port, PortOptions bits);

}  // namespace comms
