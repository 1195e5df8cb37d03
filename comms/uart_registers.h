// UART registers (offsets from the port's base) and their bits.
#pragma once
#include <cstdint>

namespace comms::uart {

// Offsets.
constexpr uint16_t RBR = 0;  // receive buffer (read)
constexpr uint16_t THR = 0;  // transmit holding (write)
constexpr uint16_t DLL = 0;  // divisor low byte while the latch bit is set
constexpr uint16_t IER = 1;  // interrupt enable
constexpr uint16_t DLM = 1;  // divisor high byte while the latch bit is set
constexpr uint16_t IIR = 2;  // interrupt identification (read)
constexpr uint16_t FCR = 2;  // FIFO control (write)
constexpr uint16_t LCR = 3;  // line control
constexpr uint16_t MCR = 4;  // modem control
constexpr uint16_t LSR = 5;  // line status
constexpr uint16_t MSR = 6;  // modem status
constexpr uint16_t SCR = 7;  // scratch

// Interrupt enable.
constexpr uint8_t IER_IDLE = 0x0D;     // received data, line status, modem status
constexpr uint8_t IER_SENDING = 0x0F;  // those and transmitter empty

// Interrupt identification.
constexpr uint8_t IIR_NONE = 0x01;
constexpr uint8_t IIR_FIFOS = 0xC0;
enum Source : uint8_t { SOURCE_MODEM = 0, SOURCE_TX_EMPTY = 1, SOURCE_RX_DATA = 2, SOURCE_LINE = 3 };
inline Source sourceOf(uint8_t iir) { return static_cast<Source>((iir >> 1) & 3); }

// Line control.
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t LCR_BREAK = 0x40;

// Modem control.
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT2 = 0x08;

// Line status.
constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_OVERRUN = 0x02;
constexpr uint8_t LSR_PARITY = 0x04;
constexpr uint8_t LSR_FRAMING = 0x08;
constexpr uint8_t LSR_THR_EMPTY = 0x20;
constexpr uint8_t LSR_TX_EMPTY = 0x40;
constexpr uint8_t LSR_ERRORS = LSR_OVERRUN | LSR_PARITY | LSR_FRAMING;

// FIFO control, and the depth of a 16550A's transmit FIFO.
constexpr uint8_t FCR_ON = 0x01;
constexpr uint8_t FCR_OFF = 0x00;
constexpr uint8_t FCR_TRIGGER_14 = 0xC1;
constexpr unsigned TX_FIFO_DEPTH = 16;

// The interrupt controllers.
constexpr uint16_t PIC1_COMMAND = 0x20;
constexpr uint16_t PIC1_MASK = 0x21;
constexpr uint16_t PIC2_COMMAND = 0xA0;
constexpr uint16_t PIC2_MASK = 0xA1;
constexpr uint8_t PIC_EOI = 0x20;
constexpr uint8_t CASCADE_BIT = 0x04;  // IRQ 2 on the first controller

}  // namespace comms::uart
