// The I/O port bus: a direct table from port number to device.
#include "pc/bus.h"

#include <algorithm>

#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

IoDevice* detail::devices[PORTS];
uint16_t detail::bases[PORTS];
UartFastPath* detail::uartFastPaths[PORTS];

namespace {

using detail::bases;
using detail::devices;
using detail::PORTS;
using detail::UART_SPAN;
using detail::uartFastPaths;

// The interrupt controllers' two ports each: master at 20h, slave at A0h.
constexpr uint16_t MASTER_CONTROLLER_PORTS = 0x20, SLAVE_CONTROLLER_PORTS = 0xA0;
constexpr uint16_t CONTROLLER_PORT_COUNT = 2;

// What answers where no device is mapped.
class NoDevice final : public IoDevice {
public:
    uint8_t read(uint16_t) override { return detail::UNMAPPED_PORT_READS; }
    void write(uint16_t, uint8_t) override {}
};

NoDevice noDevice;

// Every port empty but the interrupt controllers'.
void wireBus() {
    for (auto& device : devices) device = &noDevice;
    for (auto& uart : uartFastPaths) uart = nullptr;
    mapPorts(MASTER_CONTROLLER_PORTS, CONTROLLER_PORT_COUNT, &interruptControllerPorts(0));
    mapPorts(SLAVE_CONTROLLER_PORTS, CONTROLLER_PORT_COUNT, &interruptControllerPorts(1));
}

struct Wiring {
    Wiring() { wireBus(); }
} wiring;

}  // namespace

// A read is a poll; a write is work.
void detail::portPoint(bool work) { machinePoint(work ? Activity::Work : Activity::Poll); }

void mapPorts(uint16_t base, uint16_t count, IoDevice* device) {
    for (uint32_t port = base; port < uint32_t(base) + count && port < PORTS; ++port) {
        devices[port] = device ? device : &noDevice;
        bases[port] = base;
        uartFastPaths[port] = nullptr;
    }
    // A UART decodes the low three address lines: its registers are the
    // ports of an aligned span.
    UartFastPath* uart = device && base % UART_SPAN == 0 && count >= UART_SPAN ? device->fastPath() : nullptr;
    if (uart) std::fill_n(uartFastPaths + base, UART_SPAN, uart);
}

void unmapPorts(uint16_t base, uint16_t count) { mapPorts(base, count, nullptr); }

void resetBus() { wireBus(); }

}  // namespace pc
