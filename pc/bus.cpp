// The I/O port bus: a direct table from port number to device.
#include "pc/bus.h"

#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

IoDevice* detail::devices[0x10000];
uint16_t detail::bases[0x10000];

namespace {

using detail::bases;
using detail::devices;

void mapControllers() {
    mapPorts(0x20, 2, &interruptControllerPorts(0));
    mapPorts(0xA0, 2, &interruptControllerPorts(1));
}

struct Wiring {
    Wiring() { mapControllers(); }
} wiring;

}  // namespace

// A read is a poll; a write is work.
void detail::portPoint(bool work) { machinePoint(work ? Activity::Work : Activity::Poll); }

void mapPorts(uint16_t base, uint16_t count, IoDevice* device) {
    for (uint32_t port = base; port < uint32_t(base) + count && port <= 0xFFFF; ++port) {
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
