// The UART layer's entries and internal routines, shared between its files.
#pragma once
#include <cstdint>

#include "comms/port.h"
#include "comms/uart_registers.h"
#include "pc/bus.h"
#include "pc/interrupts.h"

namespace comms::uart {

inline uint8_t readReg(const Port* port, uint16_t offset) { return pc::inb(port->base + offset); }
inline void writeReg(const Port* port, uint16_t offset, uint8_t value) {
    pc::outb(port->base + offset, value);
}

// Takes the line and modem status into the shadows and reads the receive
// buffer and identification once, clearing what the UART had pending.
inline void settleRegisters(Port* port) {
    port->lineErrors = readReg(port, LSR);
    port->msrShadow = readReg(port, MSR);
    readReg(port, RBR);
    readReg(port, IIR);
}
// The same reads, the values discarded.
inline void discardRegisters(const Port* port) {
    readReg(port, LSR);
    readReg(port, MSR);
    readReg(port, RBR);
    readReg(port, IIR);
}

// Tables (uart_tables.cpp).
void configurePort(uint16_t portIndex, uint16_t base, uint8_t irq, uint8_t vector);
// Puts the chosen COM3/COM4 addresses into the tables for an open.
void resolveCom34(uint16_t portIndex);
void resetTables();

// Presence test of open and detection (uart_detect.cpp).
bool uartPresent(uint16_t base);

// Line settings and modem control (uart_control.cpp).
void setLineSettings(Port* port, uint32_t baud, uint16_t parity, uint8_t dataBits, uint8_t stopBits);
void getLineSettings(Port* port, uint32_t& baud, uint16_t& parity, uint8_t& dataBits,
                     uint8_t& stopBits, bool fromUart);
void setModemControl(Port* port, bool dtr, bool rts);
void getModemControl(Port* port, bool& dtr, bool& rts);

// Interrupt set-up and UART state (uart_state.cpp).
void enableInterrupts(Port* port, bool hookVector);
void disableInterrupts(Port* port, bool giveVectorBack);
void saveState(Port* port, UartSnapshot& snapshot);
void restoreState(Port* port, const UartSnapshot& snapshot);
// restoreState without its closing register reads.
void writeSnapshot(Port* port, const UartSnapshot& snapshot);

// Open and close (uart_open.cpp).
void openRaw(Port** port, uint16_t portIndex, uint16_t rxSize, uint16_t txSize);
void open(Port** port, uint16_t portIndex, uint32_t baud, uint16_t parity, uint8_t dataBits,
          uint8_t stopBits, uint16_t rxSize, uint16_t txSize, PortOptions options);
void close(Port** port);

// Interrupt entries and the shared routine (uart_isr.cpp).
constexpr int IRQ_SLOTS = 4;
pc::InterruptHandler interruptEntry(int irqSlot);  // 1..4
// Sends the next queued character if sending is allowed, and up to
// `count` - 1 more straight after it (an empty transmit FIFO's worth).
void txEngine(Port* port, unsigned count = 1);
void sendNow(Port* port, uint8_t c);

// Character operations (uart_chars.cpp).
void flush(Port* port, bool receive, bool transmit);
void bufferCounts(Port* port, uint16_t& rxFree, uint16_t& txFree, uint16_t& rxCount,
                  uint16_t& txCount);
uint8_t modemStatus(Port* port);
uint8_t lineStatus(Port* port);
uint16_t reportError(Port* port, StatusCode code);
void sendBreak(Port* port);
bool txReady(Port* port);
bool charReady(Port* port);
void kickTransmitter(Port* port);
void queueChar(Port* port, uint8_t c);
void peekChar(Port* port, uint8_t& c, uint16_t position);
void getChar(Port* port, uint8_t& c);

// Flow control (uart_flow.cpp).
void setXonXoffChars(Port* port, uint8_t xon, uint8_t xoff, bool resume);
uint8_t xonXoffState(Port* port);
void setXonXoff(Port* port, bool enable, uint16_t xoffLevel, uint16_t xonLevel);
uint8_t hwFlowState(Port* port);
void setHwFlow(Port* port, bool enable, uint16_t stopLevel, uint16_t resumeLevel, uint8_t lineMask);

}  // namespace comms::uart
