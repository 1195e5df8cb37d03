// The caller side of the rings: taking and peeking received characters,
// queueing characters to send, counts, flushing, line and modem status,
// break, and the error report.
#include "comms/uart_entries.h"
#include "pc/machine.h"

namespace comms::uart {

namespace {

// Moves a ring pointer one place on, wrapping from `end` back to `start`.
void advance(uint8_t*& pointer, uint8_t* start, uint8_t* end) {
    if (++pointer == end) pointer = start;
}

// Asking for a character that is not there is a poll: the machine may
// deliver interrupts and, after many empty polls, wait instead of spinning.
void emptyPoll() { pc::machinePoint(pc::Activity::Poll); }

// `commStatus` is set again after reportError, so it ends as STATUS_NO_CHARS whatever the error
// hook or class stripping left there.
void noCharacter(Port* port, uint8_t& c) {
    c = 0xFF;
    reportError(port, reported(STATUS_NO_CHARS));
    commStatus = STATUS_NO_CHARS;
    emptyPoll();
}

// The error to report with the character just taken, 0 for none.
StatusCode takeErrorSummary(Port* port) {
    // Only one error is reported per character taken, in the order overrun, parity, framing; all
    // error bits are then cleared together, so a parity error seen together with an overrun is not
    // reported.
    StatusCode code = STATUS_OK;
    if (port->lineErrors & LSR_OVERRUN) {
        code = STATUS_OVERRUN;
    } else if (port->lineErrors & LSR_PARITY) {
        code = STATUS_PARITY;
    } else if (port->lineErrors & LSR_FRAMING) {
        code = STATUS_FRAMING;
    }
    if (code != STATUS_OK) {
        port->lineErrors &= static_cast<uint8_t>(~LSR_ERRORS);
    } else if (port->lostCount > 0) {
        code = STATUS_NO_ROOM;
        port->lostCount = 0;
    }
    return code;
}

// Spins until the LSR shows `bit`, with no limit.
void waitLineStatus(const Port* port, uint8_t bit) {
    while (!(readReg(port, LSR) & bit)) {
    }
}

// What taking a character may bring besides the character, rare while
// data flows: an error to report, and receive flow lines or XOFF to release
// once the ring has emptied far enough.
[[gnu::noinline]] void afterTake(Port* port) {
    const StatusCode code = takeErrorSummary(port);
    if (code != STATUS_OK) reportError(port, reported(code));
    // The receive lines were toggled away from their go level when the ring filled; toggling the
    // same bits again restores them.
    const bool releaseLines = port->hwRxLines != 0 && port->hwRxStopped &&
                              port->rxCount < port->hwResumeLevel;
    const bool releaseXoff = port->xonXoffOn && port->xoffSent && port->rxCount < port->xonLevel;
    if (releaseLines || releaseXoff) {
        // With interrupts off, the interrupt routine cannot change the modem-control shadow or
        // send a character while the lines are released or the XON is sent.
        const pc::CpuFlags flags = pc::saveFlagsAndDisable();
        if (releaseLines) {
            port->mcrShadow ^= port->hwRxLines;
            writeReg(port, MCR, port->mcrShadow);
            port->hwRxStopped = false;
        }
        if (releaseXoff) {
            port->xoffSent = false;
            sendNow(port, port->xonChar);
        }
        pc::restoreFlags(flags);
    }
}

}  // namespace

void getChar(Port* port, uint8_t& c) {
    commStatus = STATUS_OK;
    if (port->rxCount == 0) {
        noCharacter(port, c);
        return;
    }
    uint8_t* tail = port->rxTail;
    const uint8_t taken = *tail;
    if (++tail == port->rxEnd) tail = port->rxStart;
    const auto count = static_cast<uint16_t>(port->rxCount - 1);
    port->rxTail = tail;
    port->rxCount = count;
    c = taken;
    // Most characters bring nothing else: no error to report, and no flow
    // control to release yet.
    if ((port->lineErrors & LSR_ERRORS) || port->lostCount > 0 ||
        (port->hwRxStopped && count < port->hwResumeLevel) || (port->xoffSent && count < port->xonLevel)) {
        afterTake(port);
    }
}

void peekChar(Port* port, uint8_t& c, uint16_t position) {
    commStatus = STATUS_OK;
    // Positions start at 1, the oldest character; 0 is refused.
    if (position == 0) {
        c = 0xFF;
        reportError(port, reported(STATUS_PROGRAMMING));
        return;
    }
    if (port->rxCount < position) {
        noCharacter(port, c);
        return;
    }
    // A peek past the ring's end wraps to its start: with tail two places before rxEnd and
    // position 4, ahead is 3 and toEnd is 2, so rxStart[1] is read.
    const size_t ahead = position - 1u;
    const size_t toEnd = static_cast<size_t>(port->rxEnd - port->rxTail);
    c = ahead < toEnd ? port->rxTail[ahead] : port->rxStart[ahead - toEnd];
}

void queueChar(Port* port, uint8_t c) {
    commStatus = STATUS_OK;
    // Without a transmit ring a character goes straight into the UART, and only when its holding
    // register is empty.
    if (port->txBuffered) {
        if (port->txCount >= port->txSize) {
            reportError(port, reported(STATUS_NO_ROOM));
            return;
        }
        // Interrupts stay off while the character is stored, counted and the transmitter started,
        // so the interrupt routine sees a consistent ring.
        const pc::CpuFlags flags = pc::saveFlagsAndDisable();
        *port->txHead = c;
        ++port->txCount;
        advance(port->txHead, port->txStart, port->txEnd);
        kickTransmitter(port);
        pc::restoreFlags(flags);
    } else if (readReg(port, LSR) & LSR_THR_EMPTY) {
        writeReg(port, THR, c);
    } else {
        reportError(port, reported(STATUS_NO_ROOM));
    }
}

// Starts sending only when the transmitter is idle; otherwise its next transmitter-empty interrupt
// takes the queued characters.
void kickTransmitter(Port* port) {
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    if (port->txIdle && port->txCount != 0) txEngine(port);
    pc::restoreFlags(flags);
}

bool charReady(Port* port) {
    if (port->rxCount > 0) return true;
    emptyPoll();
    return false;
}

bool txReady(Port* port) {
    if (port->txBuffered) return port->txCount < port->txSize;
    return (readReg(port, LSR) & LSR_THR_EMPTY) != 0;
}

// Both counts are read with interrupts off, so they come from the same moment; the free space is
// computed from those copies.
void bufferCounts(Port* port, uint16_t& rxFree, uint16_t& txFree, uint16_t& rxCount,
                  uint16_t& txCount) {
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    rxCount = port->rxCount;
    txCount = port->txCount;
    pc::restoreFlags(flags);
    rxFree = static_cast<uint16_t>(port->rxSize - rxCount);
    txFree = static_cast<uint16_t>(port->txSize - txCount);
}

void flush(Port* port, bool receive, bool transmit) {
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    if (receive) {
        // Received characters are dropped by moving the tail to the head.
        port->rxTail = port->rxHead;
        port->rxCount = 0;
        if (port->hwRxStopped) {
            // Raise the receive flow lines to their go level.
            port->hwRxStopped = false;
            if (port->hwRxLines & MCR_DTR) {
                // Each flow line is set to its go level from hwAssert, while the other line keeps
                // its present level from the shadow.
                setModemControl(port, port->hwAssert & MCR_DTR, port->mcrShadow & MCR_RTS);
            }
            if (port->hwRxLines & MCR_RTS) {
                setModemControl(port, port->mcrShadow & MCR_DTR, port->hwAssert & MCR_RTS);
            }
        }
        if (port->xonXoffOn && port->xoffSent) {
            port->xoffSent = false;
            // The XON owed to the remote is queued behind any characters already waiting to be
            // sent.
            queueChar(port, port->xonChar);
        }
    }
    if (transmit) {
        // Only queued characters are dropped; any already in the UART are still sent.
        port->txTail = port->txHead;
        port->txCount = 0;
    }
    pc::restoreFlags(flags);
}

uint8_t modemStatus(Port* port) { return port->msrShadow; }

uint8_t lineStatus(Port* port) {
    // The LSR read replaces the errors gathered by the interrupt routine rather than adding to
    // them.
    port->lineErrors = readReg(port, LSR);
    return port->lineErrors;
}

void sendBreak(Port* port) {
    commStatus = STATUS_OK;
    const uint8_t lcr = readReg(port, LCR);
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    // A zero byte goes out first; once it is in the shift register the break bit is set, and it
    // stays set until the shifter empties, about one character time, before the old LCR value
    // comes back.
    waitLineStatus(port, LSR_THR_EMPTY);
    writeReg(port, THR, 0x00);
    waitLineStatus(port, LSR_THR_EMPTY);
    writeReg(port, LCR, lcr | LCR_BREAK);
    waitLineStatus(port, LSR_TX_EMPTY);
    writeReg(port, LCR, lcr);
    pc::restoreFlags(flags);
}

// The error hook may change the code, and `commStatus` follows its change.
uint16_t reportError(Port* port, StatusCode code) {
    commStatus = code;
    if (port->errorHook != ignoreError) {
        port->errorHook(port->errorHookContext, &code);
        commStatus = code;
    }
    // With class stripping, `commStatus` gets the code's remainder by CLASS_STEP and the caller
    // gets the quotient.
    if (port->stripClass) {
        commStatus = code % CLASS_STEP;
        return code / CLASS_STEP;
    }
    return code;
}

}  // namespace comms::uart
