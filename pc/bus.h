// The PC's I/O port bus: every device register the program reads or writes
// (UARTs, the interrupt controllers) is reached through inb/outb.
#pragma once
#include <cstdint>

namespace pc {

// A device that answers on a range of I/O ports.
class IoDevice {
public:
    virtual ~IoDevice() = default;
    // offset is the port number minus the base the device was mapped at.
    virtual uint8_t read(uint16_t offset) = 0;
    virtual void write(uint16_t offset, uint8_t value) = 0;
};

namespace detail {
constexpr uint32_t PORTS = 0x10000;            // the 16-bit I/O address space
constexpr uint8_t UNMAPPED_PORT_READS = 0xFF;  // what a port with no device answers
// The port table and the interrupt flag, read inline on every port access.
extern IoDevice* devices[PORTS];
extern uint16_t bases[PORTS];
extern bool interruptFlag;
// The interrupt point of a port access made with the flag set.
void portPoint(bool work);
}  // namespace detail

// Read a byte from an I/O port (an interrupt point). Unmapped ports read FFh.
inline uint8_t inb(uint16_t port) {
    if (detail::interruptFlag) detail::portPoint(false);
    IoDevice* device = detail::devices[port];
    return device ? device->read(static_cast<uint16_t>(port - detail::bases[port])) : detail::UNMAPPED_PORT_READS;
}

// Write a byte to an I/O port (an interrupt point). Unmapped ports ignore it.
inline void outb(uint16_t port, uint8_t value) {
    IoDevice* device = detail::devices[port];
    if (device) device->write(static_cast<uint16_t>(port - detail::bases[port]), value);
    if (detail::interruptFlag) detail::portPoint(true);
}

// Machine wiring: map `count` ports starting at `base` to a device (not owned).
void mapPorts(uint16_t base, uint16_t count, IoDevice* device);
void unmapPorts(uint16_t base, uint16_t count);
// Forget every mapping but the interrupt controllers' (tests start afresh
// with this).
void resetBus();

}  // namespace pc
