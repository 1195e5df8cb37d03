// The I/O port bus: a direct table from port number to device.
#include "pc/bus.h"

#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

IoDevice* detail::devices[PORTS];
uint16_t detail::bases[PORTS];

namespace {

using detail::bases;
using detail::devices;
using detail::PORTS;

// The interrupt controllers' two ports each: master at 20h, slave at A0h.
constexpr uint16_t MASTER_CONTROLLER_PORTS = 0x20, SLAVE_CONTROLLER_PORTS = 0xA0;
constexpr uint16_t CONTROLLER_PORT_COUNT = 2;

void mapControllers() {
    mapPorts(MASTER_CONTROLLER_PORTS, CONTROLLER_PORT_COUNT, &interruptControllerPorts(0));
    mapPorts(SLAVE_CONTROLLER_PORTS, CONTROLLER_PORT_COUNT, &interruptControllerPorts(1));
}

struct Wiring {
    Wiring() { mapControllers(); }
} wiring;

}  // namespace

// A read is a poll; a write is work.
void detail::portPoint(bool work) { machinePoint(work ? Activity::Work : Activity::Poll); }

void mapPorts(uint16_t base, uint16_t count, IoDevice* device) {
    for (uint32_t port = base; port < uint32_t(base) + count && port < PORTS; ++port) {
        devices[port] = device;
        bases[port] = base;
    }
}

void unmapPorts(uint16_t base, uint16_t count) { mapPorts(base, count, nullptr); }

void resetBus() {
    for (auto& device : devices) device = nullptr;
    mapControllers();
}

}  // namespace pc
