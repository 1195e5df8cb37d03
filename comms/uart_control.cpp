// Speed, data format and the modem-control lines of a UART.
#include "comms/uart_entries.h"

namespace comms::uart {

namespace {

constexpr uint32_t MIN_BAUD = 110;
constexpr uint32_t MAX_BAUD = 115200;
// The divisor latch holds this clock divided by the speed.
constexpr uint32_t DIVISOR_CLOCK = 115200;
// Bounds the wait for the transmitter to empty before the divisor latch is read.
constexpr int DRAIN_POLLS = 30000;

// Line-control bits of parity 0..4 and the data-bit bits of 5..8.
constexpr uint8_t PARITY_BITS[] = {0x00, 0x08, 0x18, 0x28, 0x38};
constexpr uint8_t STOP_BITS_TWO = 0x04;

uint16_t lineFormatParity(uint8_t lcr) {
    // Bits 3 to 5 of the LCR hold the parity; every value with bit 3 clear means no parity.
    switch ((lcr >> 3) & 7) {
        case 1: return PARITY_ODD;
        case 3: return PARITY_EVEN;
        case 5: return PARITY_MARK;
        case 7: return PARITY_SPACE;
        default: return PARITY_NONE;
    }
}

}  // namespace

void setLineSettings(Port* port, uint32_t baud, uint16_t parity, uint8_t dataBits, uint8_t stopBits) {
    commStatus = STATUS_OK;
    // A baud of 0 keeps the present speed and changes only the format.
    if (baud != 0 && (baud < MIN_BAUD || baud > MAX_BAUD)) {
        reportError(port, reported(STATUS_BAD_BAUD));
        return;
    }
    if (parity > PARITY_SPACE) {
        reportError(port, reported(STATUS_BAD_PARITY));
        return;
    }
    if (dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2) {
        reportError(port, reported(STATUS_OUT_OF_RANGE));
        return;
    }
    if (baud != 0) {
        // The division truncates: 9600 gives 12 and 110 gives 1047.
        const uint16_t divisor = static_cast<uint16_t>(DIVISOR_CLOCK / baud);
        const pc::CpuFlags flags = pc::saveFlagsAndDisable();
        writeReg(port, LCR, LCR_DLAB);
        writeReg(port, DLL, static_cast<uint8_t>(divisor & 0xFF));
        writeReg(port, DLM, static_cast<uint8_t>(divisor >> 8));
        // The old format is put back here, and the new one is written below.
        writeReg(port, LCR, port->lcrShadow);
        pc::restoreFlags(flags);
        port->baud = baud;
    }
    // Example: 8 data bits, 1 stop bit and no parity give 0x00 | 3 | 0 = 0x03.
    port->lcrShadow = static_cast<uint8_t>(PARITY_BITS[parity] | (dataBits - 5) |
                                           (stopBits == 2 ? STOP_BITS_TWO : 0));
    writeReg(port, LCR, port->lcrShadow);
    port->parity = parity;
    port->dataBits = dataBits;
    port->stopBits = stopBits;
    // Clears anything the UART has pending after a speed change and takes fresh line and modem
    // status.
    if (baud != 0) settleRegisters(port);
}

void getLineSettings(Port* port, uint32_t& baud, uint16_t& parity, uint8_t& dataBits,
                     uint8_t& stopBits, bool fromUart) {
    if (fromUart) {
        const pc::CpuFlags flags = pc::saveFlagsAndDisable();
        for (int poll = 0; poll < DRAIN_POLLS && !(readReg(port, LSR) & LSR_TX_EMPTY); ++poll) {
        }
        const uint8_t lcr = readReg(port, LCR);
        writeReg(port, LCR, LCR_DLAB);
        const uint16_t divisor = static_cast<uint16_t>(readReg(port, DLL) | (readReg(port, DLM) << 8));
        writeReg(port, LCR, lcr);
        pc::restoreFlags(flags);
        // A divisor of 0 is read as the fastest speed so that there is no division by zero;
        // divisor 12 gives 9600.
        port->baud = divisor == 0 ? DIVISOR_CLOCK : DIVISOR_CLOCK / divisor;
        port->dataBits = static_cast<uint8_t>((lcr & 3) + 5);
        port->stopBits = (lcr & STOP_BITS_TWO) ? 2 : 1;
        port->parity = lineFormatParity(lcr);
    }
    baud = port->baud;
    parity = port->parity;
    dataBits = port->dataBits;
    stopBits = port->stopBits;
}

void setModemControl(Port* port, bool dtr, bool rts) {
    commStatus = STATUS_OK;
    // OUT2 is always set; on PC serial cards it connects the UART's interrupt output to the
    // interrupt controller.
    port->mcrShadow = static_cast<uint8_t>(MCR_OUT2 | (dtr ? MCR_DTR : 0) | (rts ? MCR_RTS : 0));
    writeReg(port, MCR, port->mcrShadow);
}

void getModemControl(Port* port, bool& dtr, bool& rts) {
    commStatus = STATUS_OK;
    const uint8_t mcr = readReg(port, MCR);
    dtr = (mcr & MCR_DTR) != 0;
    rts = (mcr & MCR_RTS) != 0;
    // The shadow keeps only the DTR and RTS bits that were read.
    port->mcrShadow = static_cast<uint8_t>(mcr & (MCR_DTR | MCR_RTS));
}

}  // namespace comms::uart
