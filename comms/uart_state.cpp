// Starting and silencing a port's interrupts, and taking and putting back a
// UART's state.
#include "comms/uart_entries.h"
#include "comms/uart_layer.h"

namespace comms::uart {

namespace {

struct IrqMask {
    uint16_t port;
    uint8_t bit;
    bool slave;
};

// IRQs 0 to 7 are on the first controller and 8 to 15 on the second. IRQ 3 gives PIC1_MASK with
// bit 0x08, and IRQ 10 gives PIC2_MASK with bit 0x04 and slave set.
IrqMask maskOf(uint8_t irq) {
    if (irq < 8) return {PIC1_MASK, static_cast<uint8_t>(1u << irq), false};
    return {PIC2_MASK, static_cast<uint8_t>(1u << (irq - 8)), true};
}

void readDivisor(const Port* port, uint8_t lcr, uint8_t& low, uint8_t& high) {
    // CPU interrupts stay off while the latch bit is set, because offsets 0 and 1 then reach the
    // divisor instead of the data and interrupt-enable registers.
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    writeReg(port, LCR, lcr | LCR_DLAB);
    low = readReg(port, DLL);
    high = readReg(port, DLM);
    writeReg(port, LCR, lcr);
    pc::restoreFlags(flags);
}

}  // namespace

void enableInterrupts(Port* port, bool hookVector) {
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    // IER_IDLE leaves out the transmitter-empty interrupt, so the transmit state below is reset to
    // idle and unarmed.
    port->ierShadow = IER_IDLE;
    writeReg(port, IER, 0);
    writeReg(port, IER, IER_IDLE);
    settleRegisters(port);
    port->irq = portIrqTable[port->portIndex];
    const IrqMask mask = maskOf(port->irq);
    // The flag is recomputed each time from the current IRQ table, so a changed IRQ also changes
    // which controller open and close deal with.
    if (mask.slave) {
        port->options |= OPT_SLAVE_PIC;
    } else {
        port->options &= static_cast<PortOptions>(~OPT_SLAVE_PIC);
    }
    if (hookVector) pc::setVector(port->vector, interruptEntry(port->irqSlot));
    pc::outb(mask.port, pc::inb(mask.port) & ~mask.bit);
    // An IRQ on the second controller also needs the cascade line unmasked on the first
    // controller.
    if (mask.slave) pc::outb(PIC1_MASK, pc::inb(PIC1_MASK) & ~CASCADE_BIT);
    // Setting OUT2 is part of enabling; disableInterrupts clears it again.
    port->mcrShadow = readReg(port, MCR) | MCR_OUT2;
    writeReg(port, MCR, port->mcrShadow);
    port->txIdle = true;
    port->thrArmed = false;
    pc::restoreFlags(flags);
}

void disableInterrupts(Port* port, bool giveVectorBack) {
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    port->mcrShadow &= static_cast<uint8_t>(~MCR_OUT2);
    writeReg(port, MCR, port->mcrShadow);
    writeReg(port, IER, 0);
    discardRegisters(port);
    const IrqMask mask = maskOf(port->irq);
    // This sets the bit and masks the IRQ. Unlike enableInterrupts, it leaves the cascade bit on
    // the first controller alone.
    pc::outb(mask.port, pc::inb(mask.port) | mask.bit);
    if (giveVectorBack) pc::setVector(port->vector, port->savedState.vector);
    pc::restoreFlags(flags);
}

void saveState(Port* port, UartSnapshot& snapshot) {
    snapshot.ier = readReg(port, IER);
    snapshot.mcr = readReg(port, MCR);
    snapshot.lcr = readReg(port, LCR);
    readDivisor(port, snapshot.lcr, snapshot.divisorLow, snapshot.divisorHigh);
    // The FIFO state is read only from a 16550A; other UARTs store 0.
    snapshot.fifo = detectUart(port->base, false) == UART_16550A ? readReg(port, IIR) : 0;
    // The saved vector is that of the first port number with the same base address, which is not
    // necessarily port->vector.
    uint8_t vector = port->vector;
    for (int number = 0; number < PORT_NUMBERS; ++number) {
        if (portBaseTable[number] == port->base) {
            vector = portVectorTable[number];
            break;
        }
    }
    snapshot.vector = pc::getVector(vector);
}

void writeSnapshot(Port* port, const UartSnapshot& snapshot) {
    writeReg(port, IER, snapshot.ier);
    writeReg(port, MCR, snapshot.mcr);
    // IER and MCR are written before CPU interrupts are turned off; only the divisor sequence runs
    // with them off.
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    writeReg(port, LCR, snapshot.lcr | LCR_DLAB);
    writeReg(port, DLL, snapshot.divisorLow);
    writeReg(port, DLM, snapshot.divisorHigh);
    // LCR is written back with the latch bit cleared, even if the snapshot had it set.
    writeReg(port, LCR, snapshot.lcr & static_cast<uint8_t>(~LCR_DLAB));
    pc::restoreFlags(flags);
    if (detectUart(port->base, false) == UART_16550A) {
        // The FIFO is turned on only when both FIFO bits were set in the saved IIR.
        setUartFifo(port->base, (snapshot.fifo & IIR_FIFOS) == IIR_FIFOS, 8);
    }
    // Unlike saveState, this goes on past the first match and writes the vector for every port
    // number that shares this base.
    for (int number = 0; number < PORT_NUMBERS; ++number) {
        if (portBaseTable[number] == port->base) {
            pc::setVector(portVectorTable[number], snapshot.vector);
        }
    }
}

void restoreState(Port* port, const UartSnapshot& snapshot) {
    writeSnapshot(port, snapshot);
    settleRegisters(port);
}

}  // namespace comms::uart
