// One open serial port (`Port`), the table of device-layer entry points
// through which every port operation goes (`DeviceLayer`), and the table of
// open ports.
#pragma once
#include <cstdint>

#include "comms/status.h"
#include "pc/interrupts.h"

namespace comms {

using PortOptions = uint16_t;
constexpr PortOptions OPT_PARTIAL_WRITES = 0x0004;       // writes queue what fits
constexpr PortOptions OPT_RESTORE_ON_CLOSE = 0x0010;     // close puts the saved UART state back
constexpr PortOptions OPT_DROP_LINES_ON_CLOSE = 0x0020;  // close drops DTR and RTS
constexpr PortOptions OPT_RAISE_LINES_ON_OPEN = 0x0040;  // open raises DTR and RTS
constexpr PortOptions OPT_SLAVE_PIC = 0x1000;            // IRQ on the second controller
constexpr PortOptions PROTECTED_OPTIONS = OPT_SLAVE_PIC;

// Parity codes of the line settings.
enum : uint16_t { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2, PARITY_MARK = 3, PARITY_SPACE = 4 };

// Line-mask bits for hardware flow control.
constexpr uint8_t FLOW_DTR = 0x01;         // drop DTR to stop the remote
constexpr uint8_t FLOW_RTS = 0x02;         // drop RTS to stop the remote
constexpr uint8_t FLOW_DSR = 0x04;         // send only while DSR is asserted
constexpr uint8_t FLOW_CTS = 0x08;         // send only while CTS is asserted
constexpr uint8_t FLOW_INVERT_DTR = 0x10;
constexpr uint8_t FLOW_INVERT_RTS = 0x20;
constexpr uint8_t FLOW_INVERT_DSR = 0x40;
constexpr uint8_t FLOW_INVERT_CTS = 0x80;

// Asked by wait loops: true means give the wait up.
using AbortCheck = bool (*)();
// Told of every failure the device layer reports on the port.
using ErrorHook = void (*)(void* context, StatusCode* code);

// The hooks a port has until the program installs its own.
bool neverAbort();
void ignoreError(void* context, StatusCode* code);

// A UART's state as found when the port was opened.
struct UartSnapshot {
    uint8_t ier = 0;
    uint8_t mcr = 0;
    uint8_t lcr = 0;
    uint8_t divisorLow = 0;
    uint8_t divisorHigh = 0;
    uint8_t fifo = 0;  // interrupt identification after detection (16550A only)
    pc::InterruptHandler vector = nullptr;
};

struct DeviceLayer;

struct Port {
    uint16_t base = 0;
    PortOptions options = 0;
    uint16_t rxSize = 0;
    uint16_t rxCount = 0;
    uint16_t txSize = 0;
    uint16_t txCount = 0;
    uint16_t lostCount = 0;
    uint16_t xoffLevel = 0;
    uint16_t xonLevel = 0;
    uint16_t hwStopLevel = 0;
    uint16_t hwResumeLevel = 0;
    uint32_t baud = 0;
    uint8_t* rxStart = nullptr;
    uint8_t* rxHead = nullptr;  // next byte to write (interrupt side)
    uint8_t* rxTail = nullptr;  // next byte to read
    uint8_t* rxEnd = nullptr;
    uint8_t* txStart = nullptr;
    uint8_t* txHead = nullptr;  // next byte to write (caller side)
    uint8_t* txTail = nullptr;  // next byte to send (interrupt side)
    uint8_t* txEnd = nullptr;
    uint16_t portIndex = 0;  // 0 = COM1
    uint8_t vector = 0;
    uint8_t irq = 0;
    uint8_t ierShadow = 0;
    uint8_t portSlot = 0;  // 1..36 in portTable
    uint8_t irqSlot = 0;   // 1..4
    uint8_t msrShadow = 0;
    uint8_t mcrShadow = 0;
    uint8_t lineErrors = 0;
    uint8_t lcrShadow = 0;
    bool xonXoffOn = false;
    bool xoffReceived = false;
    bool xoffSent = false;
    uint8_t xonChar = 0x11;
    uint8_t xoffChar = 0x13;
    bool txIdle = false;
    bool txBuffered = false;
    bool thrArmed = false;
    bool buffered = false;
    uint16_t parity = PARITY_NONE;
    uint8_t dataBits = 8;
    uint8_t stopBits = 1;
    uint8_t txHold = 0;  // 0 not held, 1 by the modem lines, 2 by XOFF
    uint8_t hwLevels = 0;
    uint8_t hwTxMask = 0;
    uint8_t hwAssert = 0;
    uint8_t hwRxLines = 0;
    bool hwRxStopped = false;
    bool stripClass = false;
    void (*closeEntry)(Port** port) = nullptr;
    ErrorHook errorHook = nullptr;
    void* errorHookContext = nullptr;
    AbortCheck abortCheck = nullptr;
    UartSnapshot savedState;
};

// The device layer's entry points, in table order. Every port operation is
// dispatched through `deviceLayer`.
struct DeviceLayer {
    void (*configurePort)(uint16_t portIndex, uint16_t base, uint8_t irq, uint8_t vector);
    void (*flush)(Port* port, bool receive, bool transmit);
    void (*bufferCounts)(Port* port, uint16_t& rxFree, uint16_t& txFree, uint16_t& rxCount,
                         uint16_t& txCount);
    void (*setXonXoffChars)(Port* port, uint8_t xon, uint8_t xoff, bool resume);
    uint8_t (*xonXoffState)(Port* port);
    void (*setXonXoff)(Port* port, bool enable, uint16_t xoffLevel, uint16_t xonLevel);
    uint8_t (*hwFlowState)(Port* port);
    void (*setHwFlow)(Port* port, bool enable, uint16_t stopLevel, uint16_t resumeLevel,
                      uint8_t lineMask);
    uint8_t (*modemStatus)(Port* port);
    uint8_t (*lineStatus)(Port* port);
    uint16_t (*reportError)(Port* port, StatusCode code);
    void (*restoreState)(Port* port, const UartSnapshot& snapshot);
    void (*saveState)(Port* port, UartSnapshot& snapshot);
    void (*disableInterrupts)(Port* port, bool giveVectorBack);
    void (*enableInterrupts)(Port* port, bool hookVector);
    void (*sendBreak)(Port* port);
    bool (*txReady)(Port* port);
    bool (*charReady)(Port* port);
    void (*kickTransmitter)(Port* port);
    void (*queueChar)(Port* port, uint8_t c);
    void (*peekChar)(Port* port, uint8_t& c, uint16_t position);
    void (*getChar)(Port* port, uint8_t& c);
    void (*getModemControl)(Port* port, bool& dtr, bool& rts);
    void (*setModemControl)(Port* port, bool dtr, bool rts);
    void (*getLineSettings)(Port* port, uint32_t& baud, uint16_t& parity, uint8_t& dataBits,
                            uint8_t& stopBits, bool fromUart);
    void (*setLineSettings)(Port* port, uint32_t baud, uint16_t parity, uint8_t dataBits,
                            uint8_t stopBits);
    void (*close)(Port** port);
    void (*openRaw)(Port** port, uint16_t portIndex, uint16_t rxSize, uint16_t txSize);
    void (*open)(Port** port, uint16_t portIndex, uint32_t baud, uint16_t parity, uint8_t dataBits,
                 uint8_t stopBits, uint16_t rxSize, uint16_t txSize, PortOptions options);
};

extern DeviceLayer deviceLayer;

// Open ports, numbered 1..36 (index 0 unused); empty when free.
constexpr int PORT_TABLE_SIZE = 36;
extern Port* portTable[PORT_TABLE_SIZE + 1];

// Fills the device layer with the NullLayer, empties the port table and
// installs the exit procedure that closes every open port. Once per run.
void installNullLayer();
// The library's core start-up: critical-error handler and NullLayer. Once per run.
void commStartup();

// Start afresh (tests): the start-up flags are cleared; the port table must
// already be empty (run the exit procedures first).
void resetDeviceLayer();

}  // namespace comms
