// The I/O port bus: a direct table from port number to device.
#include "pc/bus.h"

#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

namespace {

IoDevice* devices[0x10000];
uint16_t bases[0x10000];

void mapControllers() {
    mapPorts(0x20, 2, &interruptControllerPorts(0));
    mapPorts(0xA0, 2, &interruptControllerPorts(1));
}

struct Wiring {
    Wiring() { mapControllers(); }
} wiring;

}  // namespace

uint8_t inb(uint16_t port) {
    if (interruptFlag()) machinePoint(Activity::Poll);
    IoDevice* device = devices[port];
    return device ? device->read(static_cast<uint16_t>(port - bases[port])) : 0xFF;
}

void outb(uint16_t port, uint8_t value) {
    if (IoDevice* device = devices[port]) device->write(static_cast<uint16_t>(port - bases[port]), value);
    if (interruptFlag()) machinePoint(Activity::Work);
}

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
