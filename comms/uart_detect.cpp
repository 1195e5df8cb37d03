// Is there a UART at an address, which kind is it, and its FIFO switch.
#include "comms/uart_entries.h"
#include "comms/uart_layer.h"

namespace comms {

namespace uart {

bool uartPresent(uint16_t base) {
    // Bits that read 0 on every UART of the family.
    if ((pc::inb(base + IER) & 0xF0) != 0 || (pc::inb(base + IIR) & 0x30) != 0 ||
        (pc::inb(base + MCR) & 0xE0) != 0) {
        return false;
    }
    const uint8_t ier = pc::inb(base + IER);
    pc::outb(base + IER, 0);
    const bool cleared = pc::inb(base + IER) == 0;
    pc::outb(base + IER, ier);
    return cleared;
}

}  // namespace uart

using namespace uart;

UartType detectUart(uint16_t base, bool presenceCheck) {
    if (presenceCheck && !uartPresent(base)) return UART_NONE;
    // Only the 8250 lacks the scratch register.
    const uint8_t scratch = pc::inb(base + SCR);
    pc::outb(base + SCR, 0xF0);
    if (pc::inb(base + SCR) != 0xF0) return UART_8250;
    pc::outb(base + SCR, scratch);
    // Ask for the FIFOs and see what the identification register says.
    const uint8_t before = pc::inb(base + IIR);
    pc::outb(base + FCR, FCR_TRIGGER_14);
    const uint8_t after = pc::inb(base + IIR);
    if ((before & IIR_FIFOS) != IIR_FIFOS) {
        pc::outb(base + FCR, FCR_ON);
        pc::outb(base + FCR, FCR_OFF);
    }
    switch (after >> 6) {
        case 0: return UART_16450;
        case 2: return UART_16550;
        case 3: return UART_16550A;
        default: return UART_NONE;
    }
}

void setUartFifo(uint16_t base, bool enable, uint8_t trigger) {
    uint8_t code = FCR_OFF;
    if (enable) {
        code = trigger < 4 ? 0x01 : trigger < 8 ? 0x41 : trigger < 14 ? 0x81 : 0xC1;
    }
    pc::outb(base + FCR, FCR_ON);
    pc::outb(base + FCR, code);
}

}  // namespace comms
