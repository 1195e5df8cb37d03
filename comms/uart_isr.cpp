// The serial interrupt routine: four entries (one per interrupt slot) and the
// routine they share, which fills the receive ring, feeds the transmitter
// from the transmit ring and applies flow control.
#include "comms/uart_entries.h"

namespace comms::uart {

namespace {

void advance(uint8_t*& pointer, uint8_t* start, uint8_t* end) {
    if (++pointer == end) pointer = start;
}

// Received data: store what arrives (draining the FIFO when it is on).
void receive(Port* port, uint8_t iir) {
    const bool fifo = (iir & IIR_FIFOS) == IIR_FIFOS;
    for (;;) {
        const uint8_t c = readReg(port, RBR);
        bool store = true;
        if (port->xonXoffOn) {
            const uint8_t plain = c & 0x7F;
            if (plain == port->xoffChar) {
                port->xoffReceived = true;
                store = false;
            } else if (plain == port->xonChar) {
                port->xoffReceived = false;
                if (port->txCount != 0) txEngine(port);
                store = false;
            } else if (port->rxCount >= port->xoffLevel && !port->xoffSent) {
                port->xoffSent = true;
                sendNow(port, port->xoffChar);
            }
        }
        if (store) {
            if (port->rxCount >= port->hwStopLevel && !port->hwRxStopped &&
                (port->hwRxLines & (MCR_DTR | MCR_RTS))) {
                port->mcrShadow ^= port->hwRxLines;
                port->hwRxStopped = true;
                writeReg(port, MCR, port->mcrShadow);
            }
            if (port->rxCount >= port->rxSize) {
                // The ring is full: the character is counted as lost.
                if (port->lostCount != UINT16_MAX) ++port->lostCount;
                return;
            }
            uint8_t* head = port->rxHead;
            *head = c;
            advance(head, port->rxStart, port->rxEnd);
            port->rxHead = head;
            ++port->rxCount;
        }
        if (!fifo) return;
        const uint8_t lsr = readReg(port, LSR);
        port->lineErrors |= lsr;
        if (!(lsr & LSR_DATA_READY)) return;
    }
}

void transmitterEmpty(Port* port, uint8_t iir) {
    port->txIdle = true;
    const uint8_t lsr = readReg(port, LSR);
    port->lineErrors |= lsr;
    if (port->txCount != 0 && port->txHold == 0) {
        // A 16550A with its FIFOs on has run its transmit FIFO empty: it
        // takes a FIFO's worth at once. Other UARTs take one character.
        const bool fifo = (iir & IIR_FIFOS) == IIR_FIFOS && (lsr & LSR_THR_EMPTY);
        txEngine(port, fifo ? TX_FIFO_DEPTH : 1);
    } else {
        writeReg(port, IER, IER_IDLE);
        port->thrArmed = false;
    }
}

void modemStatusChanged(Port* port) {
    const uint8_t msr = readReg(port, MSR);
    // Change bits stay set until a caller has seen them.
    port->msrShadow = static_cast<uint8_t>(msr | (port->msrShadow & 0x0B));
    if (port->txCount != 0) txEngine(port);
}

void serviceInterrupt(Port* port) {
    uint8_t iir = readReg(port, IIR);
    while (!(iir & IIR_NONE)) {
        switch (sourceOf(iir)) {
            case SOURCE_LINE: port->lineErrors |= readReg(port, LSR); break;
            case SOURCE_RX_DATA: receive(port, iir); break;
            case SOURCE_TX_EMPTY: transmitterEmpty(port, iir); break;
            case SOURCE_MODEM: modemStatusChanged(port); break;
        }
        iir = readReg(port, IIR);
    }
    if (port->options & OPT_SLAVE_PIC) pc::outb(PIC2_COMMAND, PIC_EOI);
    pc::outb(PIC1_COMMAND, PIC_EOI);
    // A source still pending in the UART raises a fresh edge on the IRQ line.
    const uint8_t ier = readReg(port, IER);
    writeReg(port, IER, 0);
    writeReg(port, IER, ier);
}

template <int Slot>
void interruptEntryFor() {
    Port* port = portTable[Slot];
    if (port != nullptr) {
        serviceInterrupt(port);
    } else {
        pc::outb(PIC1_COMMAND, PIC_EOI);  // a port closed under a pending request
    }
}

}  // namespace

pc::InterruptHandler interruptEntry(int irqSlot) {
    static constexpr pc::InterruptHandler ENTRIES[IRQ_SLOTS + 1] = {
        nullptr, interruptEntryFor<1>, interruptEntryFor<2>, interruptEntryFor<3>,
        interruptEntryFor<4>};
    return ENTRIES[irqSlot];
}

void txEngine(Port* port, unsigned count) {
    if ((port->msrShadow ^ port->hwLevels) & port->hwTxMask) {
        port->txHold = 1;
        return;
    }
    if (port->xonXoffOn && port->xoffReceived) {
        port->txHold = 2;
        return;
    }
    writeReg(port, IER, IER_SENDING);
    port->thrArmed = true;
    sendNow(port, *port->txTail);
    port->txHold = 0;
    --port->txCount;
    advance(port->txTail, port->txStart, port->txEnd);
    // The rest of an empty FIFO's worth goes in without asking: it has room,
    // and with interrupts disabled the flow-control state cannot change.
    while (--count != 0 && port->txCount != 0) {
        writeReg(port, THR, *port->txTail);
        --port->txCount;
        advance(port->txTail, port->txStart, port->txEnd);
    }
}

void sendNow(Port* port, uint8_t c) {
    if (port->thrArmed) port->txIdle = false;  // a transmitter-empty interrupt follows
    while (!(readReg(port, LSR) & LSR_THR_EMPTY)) {
    }
    writeReg(port, THR, c);
}

}  // namespace comms::uart
