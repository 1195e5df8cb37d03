// Installing the UART layer, and opening and closing its ports.
#include <new>

#include "comms/exit_procs.h"
#include "comms/port_ops.h"
#include "comms/system_support.h"
#include "comms/uart_entries.h"
#include "comms/uart_layer.h"

namespace comms {

namespace {

// Set by the first installUartLayer call so later calls return at once; only resetUartLayer clears
// it.
bool uartLayerInstalled = false;
// The exit procedure that was in exitProc when the layer was installed; uartExitProc puts it back.
ExitProc displacedByUart = nullptr;
// Slots are numbered from 1, and entry 0 is never taken, so that 0 in a port's irqSlot means no
// slot is held.
bool irqSlotUsed[uart::IRQ_SLOTS + 1] = {};

// The layer's own exit procedure only unlinks itself; the core one closes
// the ports.
void uartExitProc() { exitProc = displacedByUart; }

// Lets go of everything an open holds.
void releasePort(Port* port) {
    // Every failure path in openRaw calls this, so it must cope with a port at any stage; Port{}
    // starts portSlot and irqSlot at 0, and those are only cleared from the tables when they were
    // taken.
    freeAndClear(port->rxStart);
    freeAndClear(port->txStart);
    if (port->portSlot != 0) portTable[port->portSlot] = nullptr;
    if (port->irqSlot != 0) irqSlotUsed[port->irqSlot] = false;
    delete port;
}

// Takes the lowest free table entry and interrupt slot; false when none.
bool takeSlots(Port* port) {
    // Both scans start at 1; with table entries 1 and 2 in use and 3 free, the port gets entry 3.
    int entry = 1;
    while (entry <= PORT_TABLE_SIZE && portTable[entry] != nullptr) ++entry;
    // The table entry is written only once an interrupt slot is also found, so a false return
    // leaves both tables as they were.
    if (entry > PORT_TABLE_SIZE) return false;
    int slot = 1;
    while (slot <= uart::IRQ_SLOTS && irqSlotUsed[slot]) ++slot;
    if (slot > uart::IRQ_SLOTS) return false;
    irqSlotUsed[slot] = true;
    port->portSlot = static_cast<uint8_t>(entry);
    port->irqSlot = static_cast<uint8_t>(slot);
    portTable[entry] = port;
    return true;
}

// Each ring starts empty with head and tail at its start; the end pointer is one past its last
// byte.
void emptyRings(Port* port) {
    port->rxHead = port->rxTail = port->rxStart;
    port->rxEnd = port->rxStart + port->rxSize;
    port->txHead = port->txTail = port->txStart;
    port->txEnd = port->txStart + port->txSize;
    port->rxCount = port->txCount = 0;
}

}  // namespace

namespace uart {

// commStatus reports the outcome, and *out stays null unless every step succeeds. The sizes are
// checked before anything is allocated, so a bad size costs nothing. The UART state is saved
// before anything is written to it, and the slots are taken after the UART is known to be present.
void openRaw(Port** out, uint16_t portIndex, uint16_t rxSize, uint16_t txSize) {
    commStatus = STATUS_OK;
    *out = nullptr;
    if (portIndex >= PORT_NUMBERS) {
        commStatus = STATUS_BAD_PORT_NUMBER;
        return;
    }
    if (rxSize < MIN_RING_SIZE || rxSize > MAX_RING_SIZE || txSize < MIN_RING_SIZE ||
        txSize > MAX_RING_SIZE) {
        commStatus = STATUS_OUT_OF_RANGE;
        return;
    }
    Port* port = new (std::nothrow) Port{};
    if (port == nullptr) {
        commStatus = STATUS_NO_MEMORY;
        return;
    }
    if (!allocInto(rxSize, port->rxStart) || !allocInto(txSize, port->txStart)) {
        commStatus = STATUS_NO_MEMORY;
        releasePort(port);
        return;
    }
    port->rxSize = rxSize;
    port->txSize = txSize;
    // This must run before the three tables are read, because it can rewrite the entries for port
    // numbers 2 and 3.
    resolveCom34(portIndex);
    port->base = portBaseTable[portIndex];
    port->vector = portVectorTable[portIndex];
    port->portIndex = portIndex;
    if (!uartPresent(port->base)) {
        commStatus = STATUS_NO_UART;
        releasePort(port);
        return;
    }
    // The snapshot is taken before the port's registers are touched, so close can later put back
    // what was there before the open.
    saveState(port, port->savedState);
    if (!takeSlots(port)) {
        commStatus = STATUS_NO_SLOTS;
        releasePort(port);
        return;
    }
    port->xonXoffOn = false;
    port->xonChar = 0x11;
    port->xoffChar = 0x13;
    port->hwRxLines = port->hwTxMask = 0;
    port->txHold = 0;
    emptyRings(port);
    port->lostCount = 0;
    port->buffered = port->txBuffered = true;
    port->txIdle = true;
    port->thrArmed = false;
    port->options = DEFAULT_OPTIONS;
    // The port carries the close used for it, and this layer's close is set here.
    port->closeEntry = close;
    port->errorHook = ignoreError;
    port->errorHookContext = nullptr;
    port->abortCheck = neverAbort;
    port->stripClass = false;
    uint32_t baud;
    uint16_t parity;
    uint8_t dataBits, stopBits;
    getLineSettings(port, baud, parity, dataBits, stopBits, true);
    port->lcrShadow = 0;
    bool dtr, rts;
    getModemControl(port, dtr, rts);
    // This must be set before disableInterrupts, which picks the interrupt-controller mask bit
    // from port->irq.
    port->irq = portIrqTable[portIndex];
    // Passing false leaves the saved vector alone. enableInterrupts(true) then points the vector
    // at the entry for this port's interrupt slot.
    disableInterrupts(port, false);
    enableInterrupts(port, true);
    *out = port;
}

// This is openRaw followed by the caller's line settings. If those fail, the vector is given back
// and the port is released, so *out is null again.
void open(Port** out, uint16_t portIndex, uint32_t baud, uint16_t parity, uint8_t dataBits,
          uint8_t stopBits, uint16_t rxSize, uint16_t txSize, PortOptions options) {
    openRaw(out, portIndex, rxSize, txSize);
    if (commStatus != STATUS_OK) return;
    Port* port = *out;
    setLineSettings(port, baud, parity, dataBits, stopBits);
    if (commStatus != STATUS_OK) {
        disableInterrupts(port, true);
        releasePort(port);
        *out = nullptr;
        return;
    }
    // The slave-controller bit comes from enableInterrupts, which sets it from the IRQ, and the
    // caller's value for it is ignored. With IRQ 10, for example, the bit stays set whatever the
    // caller passes.
    port->options = static_cast<PortOptions>((options & ~OPT_SLAVE_PIC) | (port->options & OPT_SLAVE_PIC));
    const bool raise = (options & OPT_RAISE_LINES_ON_OPEN) != 0;
    // DTR and RTS are both raised, or both written low, according to the one option.
    setModemControl(port, raise, raise);
}

// A null handle, or a handle to null, leaves commStatus at STATUS_OK and does nothing.
void close(Port** handle) {
    commStatus = STATUS_OK;
    if (handle == nullptr || *handle == nullptr) return;
    Port* port = *handle;
    disableInterrupts(port, false);
    // With the restore option, the whole snapshot goes back, including the vector. Without it,
    // only the vector is given back and OUT2 is cleared, and the other registers keep their
    // current values.
    if (port->options & OPT_RESTORE_ON_CLOSE) {
        writeSnapshot(port, port->savedState);
    } else {
        pc::setVector(port->vector, port->savedState.vector);
        port->mcrShadow &= static_cast<uint8_t>(~MCR_OUT2);
        writeReg(port, MCR, port->mcrShadow);
    }
    // This runs after either branch and writes zero to all of MCR.
    if (port->options & OPT_DROP_LINES_ON_CLOSE) writeReg(port, MCR, 0);
    discardRegisters(port);
    releasePort(port);
    *handle = nullptr;
}

}  // namespace uart

// The layer's entries are written after installNullLayer, so for these fields they replace
// whatever that call put in deviceLayer.
void installUartLayer() {
    if (uartLayerInstalled) return;
    uartLayerInstalled = true;
    installNullLayer();
    installCriticalErrorHandler();
    DeviceLayer& layer = deviceLayer;
    layer.configurePort = uart::configurePort;
    layer.flush = uart::flush;
    layer.bufferCounts = uart::bufferCounts;
    layer.setXonXoffChars = uart::setXonXoffChars;
    layer.xonXoffState = uart::xonXoffState;
    layer.setXonXoff = uart::setXonXoff;
    layer.hwFlowState = uart::hwFlowState;
    layer.setHwFlow = uart::setHwFlow;
    layer.modemStatus = uart::modemStatus;
    layer.lineStatus = uart::lineStatus;
    layer.reportError = uart::reportError;
    layer.restoreState = uart::restoreState;
    layer.saveState = uart::saveState;
    layer.disableInterrupts = uart::disableInterrupts;
    layer.enableInterrupts = uart::enableInterrupts;
    layer.sendBreak = uart::sendBreak;
    layer.txReady = uart::txReady;
    layer.charReady = uart::charReady;
    layer.kickTransmitter = uart::kickTransmitter;
    layer.queueChar = uart::queueChar;
    layer.peekChar = uart::peekChar;
    layer.getChar = uart::getChar;
    layer.getModemControl = uart::getModemControl;
    layer.setModemControl = uart::setModemControl;
    layer.getLineSettings = uart::getLineSettings;
    layer.setLineSettings = uart::setLineSettings;
    layer.close = uart::close;
    layer.openRaw = uart::openRaw;
    layer.open = uart::open;
    // This chains uartExitProc in front of the current exit procedure and keeps the one it
    // displaces in displacedByUart.
    installExitProc(uartExitProc, displacedByUart);
    for (bool& used : irqSlotUsed) used = false;
}

// Clears the installed flag, the interrupt slots and the saved exit procedure, and puts the port
// tables back to their defaults. It does not change exitProc or deviceLayer.
void resetUartLayer() {
    uartLayerInstalled = false;
    displacedByUart = nullptr;
    for (bool& used : irqSlotUsed) used = false;
    uart::resetTables();
}

}  // namespace comms
