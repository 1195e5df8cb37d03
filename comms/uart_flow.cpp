// Hardware (RTS/DTR, CTS/DSR) and software (XON/XOFF) flow control settings.
// The interrupt routine and the character operations apply them.
#include "comms/uart_entries.h"

namespace comms::uart {

namespace {

bool levelsInRange(const Port* port, uint16_t stopLevel, uint16_t resumeLevel) {
    return stopLevel >= 10 && stopLevel <= port->rxSize && resumeLevel >= 10 &&
           resumeLevel <= stopLevel;
}

// Raises receive flow lines that are down, so that no setting change leaves
// the remote stopped for good.
void releaseRxLines(Port* port) {
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    if (port->hwRxStopped) {
        port->mcrShadow ^= port->hwRxLines;
        writeReg(port, MCR, port->mcrShadow);
        port->hwRxStopped = false;
    }
    pc::restoreFlags(flags);
}

}  // namespace

void setHwFlow(Port* port, bool enable, uint16_t stopLevel, uint16_t resumeLevel, uint8_t lineMask) {
    commStatus = STATUS_OK;
    if (enable) {
        if (lineMask == 0) {
            reportError(port, reported(STATUS_PROGRAMMING));
            return;
        }
        if (!levelsInRange(port, stopLevel, resumeLevel)) {
            reportError(port, reported(STATUS_OUT_OF_RANGE));
            return;
        }
    }
    releaseRxLines(port);
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    port->hwLevels = port->hwTxMask = port->hwAssert = port->hwRxLines = 0;
    if (enable) {
        if (lineMask & FLOW_DSR) {
            port->hwTxMask |= 0x20;
            if (!(lineMask & FLOW_INVERT_DSR)) port->hwLevels |= 0x20;
        }
        if (lineMask & FLOW_CTS) {
            port->hwTxMask |= 0x10;
            if (!(lineMask & FLOW_INVERT_CTS)) port->hwLevels |= 0x10;
        }
        if (lineMask & FLOW_DTR) {
            port->hwRxLines |= MCR_DTR;
            if (!(lineMask & FLOW_INVERT_DTR)) port->hwAssert |= MCR_DTR;
        }
        if (lineMask & FLOW_RTS) {
            port->hwRxLines |= MCR_RTS;
            if (!(lineMask & FLOW_INVERT_RTS)) port->hwAssert |= MCR_RTS;
        }
        port->hwStopLevel = stopLevel;
        port->hwResumeLevel = resumeLevel;
    }
    pc::restoreFlags(flags);
    // Output held by the old setting goes on if the new one allows it.
    kickTransmitter(port);
}

uint8_t hwFlowState(Port* port) {
    if (port->hwRxLines == 0 && port->hwTxMask == 0) return 0;
    const bool sendHeld = port->txHold == 1;
    if (port->hwRxStopped && sendHeld) return 4;
    if (sendHeld) return 2;
    if (port->hwRxStopped) return 3;
    return 1;
}

void setXonXoff(Port* port, bool enable, uint16_t xoffLevel, uint16_t xonLevel) {
    commStatus = STATUS_OK;
    if (enable) {
        if (!levelsInRange(port, xoffLevel, xonLevel)) {
            reportError(port, reported(STATUS_OUT_OF_RANGE));
            return;
        }
        port->xoffLevel = xoffLevel;
        port->xonLevel = xonLevel;
        port->xonXoffOn = true;
        return;
    }
    if (!port->xonXoffOn) return;
    // Switching off lets both sides go on: the remote gets the XON it is owed
    // and output held by an XOFF is sent.
    const bool owed = port->xoffSent;
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    port->xonXoffOn = false;
    port->xoffSent = false;
    port->xoffReceived = false;
    pc::restoreFlags(flags);
    if (owed) queueChar(port, port->xonChar);
    kickTransmitter(port);
}

uint8_t xonXoffState(Port* port) {
    if (!port->xonXoffOn) return 0;
    if (port->xoffSent && port->xoffReceived) return 4;
    if (port->xoffSent) return 3;
    if (port->xoffReceived) return 2;
    return 1;
}

void setXonXoffChars(Port* port, uint8_t xon, uint8_t xoff, bool resume) {
    if (resume && port->xoffReceived) {
        port->xoffReceived = false;
        kickTransmitter(port);
    }
    if (xon != xoff) {
        port->xonChar = xon;
        port->xoffChar = xoff;
    }
}

}  // namespace comms::uart
