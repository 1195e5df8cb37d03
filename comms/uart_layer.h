// The UART device layer: drives 8250/16450/16550 family UARTs at the PC's
// serial port addresses through their registers and their IRQ.
#pragma once
#include <array>
#include <cstdint>

namespace comms {

enum UartType : uint8_t {
    UART_NONE = 0,    // "No UART"
    UART_8250 = 1,    // "8250B"
    UART_16450 = 2,   // "8250A/16450"
    UART_16550 = 3,   // "16550"
    UART_16550A = 4,  // "16550A"
};
const char* uartTypeName(UartType type);

// Port tables by port number 0..7 (COM1..COM8).
constexpr int PORT_NUMBERS = 8;
template <typename T>
using PortTable = std::array<T, PORT_NUMBERS>;
extern PortTable<uint16_t> portBaseTable;
extern PortTable<uint8_t> portIrqTable;
extern PortTable<uint8_t> portVectorTable;

// How COM3 and COM4 are addressed at open.
enum : uint16_t {
    COM34_PS2 = 0,            // the PS/2 (Micro Channel) addresses
    COM34_STANDARD = 1,       // the standard addresses
    COM34_DETECT = 2,         // decided by isMicroChannel at each open
    COM34_AS_CONFIGURED = 3,  // the tables as they stand
};
extern uint16_t COM34_ADDRESSING;

// Puts the UART entries into the device layer. Once per run.
void installUartLayer();

// Classifies the UART at `base`; with `presenceCheck` a base where no UART
// answers gives UART_NONE.
UartType detectUart(uint16_t base, bool presenceCheck);
// Switches a 16550A's FIFOs on with a receive trigger of about `trigger`
// bytes (1, 4, 8 or 14), or off.
void setUartFifo(uint16_t base, bool enable, uint8_t trigger);
// True on a Micro Channel (PS/2) machine.
bool isMicroChannel();

// Start afresh (tests): tables, addressing rule, slots and start-up flag.
// No port may be open.
void resetUartLayer();

}  // namespace comms
