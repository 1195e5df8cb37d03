// Port operations over the device layer.
#include "comms/port_ops.h"

#include <cstring>

#include "comms/system_support.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace comms {

// The default abort check. portSetAbortCheck installs it in place of an empty check, so
// portWaitCheck can call abortCheck without testing it for null.
bool neverAbort() { return false; }
void ignoreError(void*, StatusCode*) {}

namespace {

// Accepts 10..65521 inclusive, so 9 fails and 65521 passes. Callers skip this test for a size of
// 0, which means keep the ring.
bool sizeInRange(uint16_t size) { return size >= MIN_RING_SIZE && size <= MAX_RING_SIZE; }

// Room in the transmit ring.
uint16_t txRoom(const Port* port) { return static_cast<uint16_t>(port->txSize - port->txCount); }

}  // namespace

void portOpen(Port** port, uint16_t portIndex, uint32_t baud) {
    // Fills in the library defaults: no parity, 8 data bits, 1 stop bit, rings of 2048 and 2078
    // bytes. The options include partial writes, restore on close, drop lines on close and raise
    // lines on open.
    deviceLayer.open(port, portIndex, baud, DEFAULT_PARITY, DEFAULT_DATA_BITS, DEFAULT_STOP_BITS,
                     DEFAULT_RX_SIZE, DEFAULT_TX_SIZE, DEFAULT_OPTIONS);
}

void portSetBaud(Port* port, uint32_t baud) {
    // Only the baud changes; parity, data bits and stop bits are passed back from the port's own
    // fields.
    deviceLayer.setLineSettings(port, baud, port->parity, port->dataBits, port->stopBits);
}

void portResizeBuffers(Port* port, uint16_t rxSize, uint16_t txSize) {
    commStatus = STATUS_OK;
    if (rxSize == 0 && txSize == 0) return;
    // A size of 0 is not range-checked, so rx 5 with tx 0 fails here and leaves 18904 in
    // commStatus.
    if ((rxSize != 0 && !sizeInRange(rxSize)) || (txSize != 0 && !sizeInRange(txSize))) {
        deviceLayer.reportError(port, reported(STATUS_PROGRAMMING));
        return;
    }
    if (!port->buffered) {
        deviceLayer.reportError(port, reported(STATUS_UNBUFFERED));
        return;
    }
    // Interrupts stay off until both rings are consistent again; false keeps the vector hooked.
    deviceLayer.disableInterrupts(port, false);
    // The new rings are taken before the old ones are let go, so that a
    // failure leaves the port with rings of its old sizes.
    uint8_t* newRx = nullptr;
    uint8_t* newTx = nullptr;
    const bool gotRx = rxSize == 0 || allocInto(rxSize, newRx);
    // The transmit ring is tried only after the receive ring succeeded, so a failed receive
    // allocation leaves nothing to free.
    const bool gotTx = gotRx && (txSize == 0 || allocInto(txSize, newTx));
    if (gotRx && gotTx) {
        if (rxSize != 0) {
            freeAndClear(port->rxStart);
            port->rxStart = newRx;
            port->rxSize = rxSize;
        }
        if (txSize != 0) {
            freeAndClear(port->txStart);
            port->txStart = newTx;
            port->txSize = txSize;
        }
    } else {
        // Only newRx can hold a block here: the transmit allocation failed after the receive one
        // succeeded.
        freeAndClear(newRx);
    }
    // A replaced ring, or one whose replacement failed, starts empty.
    const bool rxEmptied = rxSize != 0;
    // Suppose rx and tx of 4096 are asked and the receive allocation fails: the receive ring is
    // emptied at its old size and the transmit ring keeps its queued bytes. A failed transmit
    // allocation after a good receive one empties both rings.
    const bool txEmptied = txSize != 0 && gotRx;
    if (rxEmptied) {
        port->rxHead = port->rxTail = port->rxStart;
        port->rxEnd = port->rxStart + port->rxSize;
        port->rxCount = 0;
    }
    if (txEmptied) {
        port->txHead = port->txTail = port->txStart;
        port->txEnd = port->txStart + port->txSize;
        port->txCount = 0;
    }
    deviceLayer.enableInterrupts(port, false);
    // An emptied receive ring lets the remote send again; queued output
    // that was kept goes on.
    if (rxEmptied) deviceLayer.flush(port, true, false);
    // Output kept in the transmit ring is restarted, with interrupts off around the kick.
    if (port->txCount != 0) {
        const pc::CpuFlags flags = pc::saveFlagsAndDisable();
        deviceLayer.kickTransmitter(port);
        pc::restoreFlags(flags);
    }
    // The memory failure is reported as 10008, only after the port is consistent and running
    // again.
    if (!(gotRx && gotTx)) deviceLayer.reportError(port, reported(STATUS_NO_MEMORY));
}

void portPutString(Port* port, const char* text) {
    commStatus = STATUS_OK;
    const size_t length = std::strlen(text);
    // Without partial writes the whole string must fit, or nothing is queued. portTxFree also lets
    // the machine poll while output is pending.
    if (!(port->options & OPT_PARTIAL_WRITES) && portTxFree(port) < length) {
        deviceLayer.reportError(port, reported(STATUS_NO_ROOM));
        return;
    }
    // Queuing stops at the first byte for which queueChar leaves a failure, so the bytes queued
    // before it stay queued.
    for (size_t i = 0; i < length && commStatus == STATUS_OK; ++i) {
        deviceLayer.queueChar(port, static_cast<uint8_t>(text[i]));
    }
}

uint16_t portPutBlock(Port* port, const uint8_t* data, uint16_t count) {
    commStatus = STATUS_OK;
    if (count == 0) {
        deviceLayer.reportError(port, reported(STATUS_PROGRAMMING));
        return 0;
    }
    // Here room is read directly, without the poll portPutString gets through portTxFree.
    if (!(port->options & OPT_PARTIAL_WRITES) && txRoom(port) < count) {
        deviceLayer.reportError(port, reported(STATUS_NO_ROOM));
        return 0;
    }
    uint16_t queued = 0;
    while (queued < count) {
        deviceLayer.queueChar(port, data[queued]);
        if (commStatus != STATUS_OK) break;
        ++queued;
    }
    // The number of bytes queued before the first failure.
    return queued;
}

uint16_t portPutBlockFast(Port* port, const uint8_t* data, uint16_t count) {
    commStatus = STATUS_OK;
    if (count == 0) {
        deviceLayer.reportError(port, reported(STATUS_PROGRAMMING));
        return 0;
    }
    // An unbuffered port has no ring to copy into, so it falls back to one byte at a time.
    if (!port->buffered) return portPutBlock(port, data, count);
    const uint16_t room = txRoom(port);
    if (!(port->options & OPT_PARTIAL_WRITES) && room < count) {
        deviceLayer.reportError(port, reported(STATUS_NO_ROOM));
        return 0;
    }
    // With partial writes the block is cut to the room: room 3 and count 10 copy 3 bytes and
    // return 3. No room returns 0 with no error.
    if (count > room) count = room;
    if (count == 0) return 0;
    // The interrupt side moves txTail, so the copy and the changes to head and count happen with
    // interrupts off.
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    // Head at or past tail means the free space wraps. With txSize 10, head at 7, tail at 3 and
    // count 3, toEnd is 3. All 3 bytes go to 7..9 and head wraps to txStart.
    if (port->txHead >= port->txTail) {
        // Up to the end of the ring, then the rest from its start.
        const size_t toEnd = static_cast<size_t>(port->txEnd - port->txHead);
        const size_t first = count < toEnd ? count : toEnd;
        moveBytes(data, port->txHead, first);
        moveBytes(data + first, port->txStart, count - first);
        port->txHead = first < toEnd ? port->txHead + first : port->txStart + (count - first);
    } else {
        // Head before tail: the free space lies in one piece between them.
        moveBytes(data, port->txHead, count);
        port->txHead += count;
    }
    port->txCount = static_cast<uint16_t>(port->txCount + count);
    deviceLayer.kickTransmitter(port);
    pc::restoreFlags(flags);
    return count;
}

void portFlushRx(Port* port) { deviceLayer.flush(port, true, false); }
void portFlushTx(Port* port) { deviceLayer.flush(port, false, true); }

// Asking whether queued output has gone is a poll: the machine may deliver
// the interrupts that send it, and waits instead of spinning while it stays.
uint16_t portTxPending(Port* port) {
    // The poll happens only while bytes are pending; an empty ring returns at once.
    if (port->txCount != 0) pc::machinePoint(pc::Activity::Poll);
    return port->txCount;
}

uint16_t portTxFree(Port* port) {
    if (port->txCount != 0) pc::machinePoint(pc::Activity::Poll);
    return txRoom(port);
}

// Timer expiry is checked first, so it wins over an abort. Both codes are left unreported, as 2923
// or 2926.
bool portWaitCheck(Port* port, Timer timer) {
    if (timerExpired(timer)) {
        commStatus = STATUS_TIMED_OUT;
        return true;
    }
    if (port->abortCheck()) {
        commStatus = STATUS_USER_ABORT;
        return true;
    }
    return false;
}

void portWaitTxDrain(Port* port, uint16_t ticks) {
    commStatus = STATUS_OK;
    Timer timer;
    timerSet(timer, ticks);
    // The loop has no body. It ends when the ring drains, the timer runs out, the abort check
    // fires or commStatus stops being OK.
    while (commStatus == STATUS_OK && port->txCount != 0 && !portWaitCheck(port, timer)) {
    }
    // The class is stripped so that 2923 and 12923 both match, and the failure is reported once,
    // as 12923.
    const StatusCode base = commStatus % CLASS_STEP;
    if (base == STATUS_TIMED_OUT || base == STATUS_USER_ABORT) {
        deviceLayer.reportError(port, reported(base));
    }
}

void portSetHwFlow(Port* port, uint16_t stopLevel, uint16_t resumeLevel, uint8_t lineMask) {
    deviceLayer.setHwFlow(port, true, stopLevel, resumeLevel, lineMask);
}

void portClearHwFlow(Port* port) { deviceLayer.setHwFlow(port, false, 0, 0, 0); }

void portSetDtr(Port* port, bool on) {
    // DTR is MCR bit 0x01 and RTS is bit 0x02; the other line keeps its state from the shadow.
    deviceLayer.setModemControl(port, on, (port->mcrShadow & 0x02) != 0);
}

void portSetRts(Port* port, bool on) {
    deviceLayer.setModemControl(port, (port->mcrShadow & 0x01) != 0, on);
}

uint8_t portModemStatus(Port* port, uint8_t keep) {
    // Taken and cleared in one step, so that no change noted in between is lost.
    const pc::CpuFlags flags = pc::saveFlagsAndDisable();
    const uint8_t status = deviceLayer.modemStatus(port);
    // keep 0xFF clears nothing; keep 0xF0 clears the three delta bits in the shadow after they
    // were read.
    port->msrShadow &= keep;
    pc::restoreFlags(flags);
    return status;
}

bool portCts(Port* port) { return (portModemStatus(port, 0xFF) & MSR_CTS) != 0; }
bool portCarrier(Port* port) { return (portModemStatus(port, 0xFF) & MSR_DCD) != 0; }
uint16_t portBase(Port* port) { return port->base; }

void portSetAbortCheck(Port* port, AbortCheck check) {
    port->abortCheck = check != nullptr ? check : neverAbort;
}

void portClearOptions(Port* port, PortOptions bits) {
    // Protected bits are taken out of the mask first, so bits 0x1030 clear only 0x0030.
    port->options = static_cast<PortOptions>(port->options & ~(bits & ~PROTECTED_OPTIONS));
}

}  // namespace comms
