// The port tables (base address, IRQ and interrupt vector of each port
// number), the COM3/COM4 addressing rule and Micro Channel detection.
#include "comms/uart_entries.h"
#include "comms/uart_layer.h"
#include "pc/machine.h"

namespace comms {

namespace {

constexpr PortTable<uint16_t> DEFAULT_BASES = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x4220, 0x4228, 0x5220, 0x5228};
constexpr PortTable<uint8_t> DEFAULT_IRQS = {4, 3, 4, 3, 3, 3, 3, 3};
constexpr PortTable<uint8_t> DEFAULT_VECTORS = {0x0C, 0x0B, 0x0C, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B};

struct Addressing {
    uint16_t base;
    uint8_t irq;
    uint8_t vector;
};
// COM3 and COM4 on a Micro Channel machine and on the others.
constexpr Addressing PS2_COM34[2] = {{0x3220, 3, 0x0B}, {0x3228, 3, 0x0B}};
constexpr Addressing STANDARD_COM34[2] = {{0x3E8, 4, 0x0C}, {0x2E8, 3, 0x0B}};

constexpr uint8_t MAX_IRQ = 15;

}  // namespace

PortTable<uint16_t> portBaseTable = DEFAULT_BASES;
PortTable<uint8_t> portIrqTable = DEFAULT_IRQS;
PortTable<uint8_t> portVectorTable = DEFAULT_VECTORS;
uint16_t COM34_ADDRESSING = COM34_DETECT;

const char* uartTypeName(UartType type) {
    switch (type) {
        case UART_8250: return "8250B";
        case UART_16450: return "8250A/16450";
        case UART_16550: return "16550";
        case UART_16550A: return "16550A";
        default: return "No UART";
    }
}

bool isMicroChannel() {
    if (pc::biosModelByte() > 0xFC) return false;
    uint8_t table[10] = {};
    if (!pc::systemConfiguration(table)) return false;
    const uint8_t model = table[2];
    const uint8_t submodel = table[3];
    if (submodel & 0x80) return false;
    // Only bytes 2 and 3 of the configuration table are examined.
    return model < 0xFC || (model == 0xFC && submodel > 3);
}

namespace uart {

// A zero base, IRQ or vector means "leave this entry as it is", so none of them can be set to 0
// here. For example, configurePort(1, 0, 5, 0) changes only the IRQ of port number 1. An IRQ above
// 15 is rejected before anything is written.
void configurePort(uint16_t portIndex, uint16_t base, uint8_t irq, uint8_t vector) {
    commStatus = STATUS_OK;
    if (portIndex >= PORT_NUMBERS) {
        commStatus = STATUS_BAD_PORT_NUMBER;
        return;
    }
    if (irq > MAX_IRQ) {
        commStatus = STATUS_OUT_OF_RANGE;
        return;
    }
    if (base != 0) portBaseTable[portIndex] = base;
    if (irq != 0) portIrqTable[portIndex] = irq;
    if (vector != 0) portVectorTable[portIndex] = vector;
}

void resolveCom34(uint16_t portIndex) {
    // Only port numbers 2 and 3 (COM3 and COM4) are affected. Any other mode value keeps whatever
    // configurePort stored.
    if (portIndex != 2 && portIndex != 3) return;
    bool ps2;
    switch (COM34_ADDRESSING) {
        case COM34_PS2: ps2 = true; break;
        case COM34_STANDARD: ps2 = false; break;
        case COM34_DETECT: ps2 = isMicroChannel(); break;
        default: return;  // the tables as configured
    }
    // Index 3 in standard mode takes STANDARD_COM34[1], which is base 0x2E8 with IRQ 3 and vector
    // 0x0B. These values overwrite any earlier configurePort values for that port.
    const Addressing& chosen = (ps2 ? PS2_COM34 : STANDARD_COM34)[portIndex - 2];
    portBaseTable[portIndex] = chosen.base;
    portIrqTable[portIndex] = chosen.irq;
    portVectorTable[portIndex] = chosen.vector;
}

void resetTables() {
    portBaseTable = DEFAULT_BASES;
    portIrqTable = DEFAULT_IRQS;
    portVectorTable = DEFAULT_VECTORS;
    // Setting this back to detection means the next open of COM3 or COM4 probes the machine again.
    COM34_ADDRESSING = COM34_DETECT;
}

}  // namespace uart
}  // namespace comms
