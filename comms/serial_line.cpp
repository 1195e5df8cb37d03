// The port front end.
#include "comms/serial_line.h"

#include <new>

#include "comms/exit_procs.h"
#include "comms/port_ops.h"
#include "comms/system_support.h"
#include "comms/timer.h"
#include "comms/uart_layer.h"
#include "pc/machine.h"

namespace comms {

bool takeOverLine = false;
int16_t com3Interrupt = 0;
int16_t com4Interrupt = 0;
AbortCheck lineAbortCheck = nullptr;

namespace {

// Both the takeover open and the later resize use this receive size.
constexpr uint16_t LINE_RX_SIZE = 16384;
constexpr uint16_t TAKEOVER_TX_SIZE = 4096;
// Drop RTS when the receive ring holds 15360 characters, raise it below
// 1024; send only while CTS is asserted.
constexpr uint16_t FLOW_STOP_LEVEL = 15360;
// Stopping at 15360 leaves 1024 bytes of room in the 16384-byte ring after RTS drops.
constexpr uint16_t FLOW_RESUME_LEVEL = 1024;
constexpr uint8_t LINE_FLOW_MASK = FLOW_RTS | FLOW_CTS;
// 150 ms for CTS to appear before flow control is given up.
constexpr uint64_t CTS_GRACE_MICROS = 150000;
constexpr uint8_t FIFO_TRIGGER = 8;

}  // namespace

bool startCommunications() {
    commStatus = STATUS_OK;
    // Each step runs only while commStatus is still OK; the first test always passes.
    if (commStatus == STATUS_OK) supportStartup();
    if (commStatus == STATUS_OK) installNullLayer();
    if (commStatus == STATUS_OK) commStartup();
    if (commStatus == STATUS_OK) installUartLayer();
    if (commStatus != STATUS_OK) return false;
    // configurePort goes through deviceLayer, so COM3 and COM4 are set only after the UART layer
    // is installed.
    if (com3Interrupt > 0) setComInterrupt(2, com3Interrupt);
    if (com4Interrupt > 0) setComInterrupt(3, com4Interrupt);
    return commStatus == STATUS_OK;
}

void setComInterrupt(uint16_t portIndex, int16_t irq) {
    // Index 2 gets 3E8h and any other index 2E8h. IRQ 2 gets vector 0Ah and any other IRQ 0Dh, so
    // IRQ 5 also gives 0Dh.
    const uint16_t base = portIndex == 2 ? 0x3E8 : 0x2E8;
    const uint8_t vector = irq == 2 ? 0x0A : 0x0D;
    deviceLayer.configurePort(portIndex, base, static_cast<uint8_t>(irq), vector);
    COM34_ADDRESSING = COM34_AS_CONFIGURED;
}

SerialLine* openLine(uint16_t portIndex, uint32_t baud) {
    SerialLine* line = new (std::nothrow) SerialLine{};
    if (line == nullptr) return nullptr;
    if (takeOverLine) {
        // The raw open keeps the line settings, so baud is unused. Clearing the close options
        // leaves the UART and modem lines as found.
        deviceLayer.openRaw(&line->port, portIndex, LINE_RX_SIZE, TAKEOVER_TX_SIZE);
        if (commStatus == STATUS_OK) {
            portClearOptions(line->port, OPT_RESTORE_ON_CLOSE | OPT_DROP_LINES_ON_CLOSE);
        }
    } else {
        portOpen(&line->port, portIndex, baud);
    }
    if (commStatus != STATUS_OK) {
        // A failed open still returns the object, with an empty port.
        line->port = nullptr;
        return line;
    }
    line->base = portBase(line->port);
    const UartType type = detectUart(line->base, true);
    if (type == UART_NONE) {
        deviceLayer.close(&line->port);
        return line;
    }
    // The receive ring becomes 16384 bytes and starts empty, even after a raw open of that size;
    // the transmit ring is kept.
    portResizeBuffers(line->port, LINE_RX_SIZE, 0);
    if (type == UART_16550A) {
        setUartFifo(line->base, true, FIFO_TRIGGER);
        line->fifoEnabled = true;
    }
    portSetAbortCheck(line->port, lineAbortCheck);
    // A new line has flowControl 0, so this call turns flow control on.
    setLineFlowControl(line, 1);
    return line;
}

void setLineFlowControl(SerialLine* line, int16_t on) {
    if (on != 1) {
        // Hardware flow is cleared only if it was on.
        if (line->flowControl == 1) portClearHwFlow(line->port);
        line->flowControl = 0;
        return;
    }
    if (line->flowControl != 0) return;
    portSetHwFlow(line->port, FLOW_STOP_LEVEL, FLOW_RESUME_LEVEL, LINE_FLOW_MASK);
    portSetDtr(line->port, true);
    line->flowControl = 1;
    if (portCts(line->port)) return;
    // A modem that does not assert CTS gets no flow control rather than a
    // blocked transmitter.
    pc::delayMicros(CTS_GRACE_MICROS);
    // The recursive call with 0 clears the flow control just set.
    if (!portCts(line->port)) setLineFlowControl(line, 0);
}

void closeLine(SerialLine* line) {
    if (line->port == nullptr) return;
    // A taken-over line keeps its flow control and FIFO as they are.
    if (!takeOverLine) setLineFlowControl(line, 0);
    deviceLayer.close(&line->port);
    if (!takeOverLine) setUartFifo(line->base, false, 0);
}

int16_t lineGetChar(SerialLine* line) {
    uint8_t c = 0;
    deviceLayer.getChar(line->port, c);
    return commStatus != STATUS_OK ? -1 : c;
}

int16_t lineGetCharWait(SerialLine* line, int16_t ticks) {
    // The tick count is read directly: a poll of it lets the machine idle
    // while nothing arrives, and the BIOS midnight flag stays for DOS.
    const uint32_t start = tickCount();
    // The deadline is computed in 64 bits so that start plus ticks cannot wrap. A negative ticks
    // allows a single try.
    const int64_t deadline = static_cast<int64_t>(start) + ticks;
    for (;;) {
        const int16_t c = lineGetChar(line);
        if (c >= 0) return c;
        const uint32_t now = tickCount();
        // now below start means the tick count went back at midnight, which ends the wait.
        if (now < start || now > deadline) return -1;
    }
}

int16_t linePeekChar(SerialLine* line) {
    uint8_t c = 0;
    // Position 1 is the next character.
    deviceLayer.peekChar(line->port, c, 1);
    return commStatus != STATUS_OK ? -1 : c;
}

void resetCommunications() {
    // Exit procedures run first so every port is closed before resetDeviceLayer, which needs an
    // empty port table.
    runExitProcs();
    resetStatus();
    resetDeviceLayer();
    resetUartLayer();
    takeOverLine = false;
    com3Interrupt = com4Interrupt = 0;
    lineAbortCheck = nullptr;
}

}  // namespace comms
