// The PC's I/O port bus: every device register the program reads or writes
// (UARTs, the interrupt controllers) is reached through inb/outb.
#pragma once
#include <cstdint>

#include "pc/uart_fast_path.h"

namespace pc {

// A device that answers on a range of I/O ports.
class IoDevice {
public:
    virtual ~IoDevice() = default;
    // offset is the port number minus the base the device was mapped at.
    virtual uint8_t read(uint16_t offset) = 0;
    virtual void write(uint16_t offset, uint8_t value) = 0;
    // A UART's receiver registers, which the bus reads without a call while
    // it can (none for other devices).
    virtual UartFastPath* fastPath() { return nullptr; }
};

namespace detail {
constexpr uint32_t PORTS = 0x10000;            // the 16-bit I/O address space
constexpr uint8_t UNMAPPED_PORT_READS = 0xFF;  // what a port with no device answers
// The port table and the interrupt flag, read inline on every port access.
// A port with no device has one that reads FFh and ignores writes, so an
// access needs no test.
extern IoDevice* devices[PORTS];
extern uint16_t bases[PORTS];
// The fast paths of the UARTs on the bus, by port: a UART decodes an aligned
// span of eight ports.
constexpr uint16_t UART_SPAN = 8;
extern UartFastPath* uartFastPaths[PORTS];
extern bool interruptFlag;
// The interrupt point of a port access made with the flag set.
void portPoint(bool work);
}  // namespace detail

// Read a byte from an I/O port (an interrupt point). Unmapped ports read FFh.
inline uint8_t inb(uint16_t port) {
    if (detail::interruptFlag) detail::portPoint(false);
    if (UartFastPath* uart = detail::uartFastPaths[port]) {
        const int value = uart->read(port % detail::UART_SPAN);
        if (value >= 0) return static_cast<uint8_t>(value);
    }
    return detail::devices[port]->read(static_cast<uint16_t>(port - detail::bases[port]));
}

// Write a byte to an I/O port (an interrupt point). Unmapped ports ignore it.
inline void outb(uint16_t port, uint8_t value) {
    detail::devices[port]->write(static_cast<uint16_t>(port - detail::bases[port]), value);
    if (detail::interruptFlag) detail::portPoint(true);
}

// Machine wiring: map `count` ports starting at `base` to a device (not owned;
// none leaves them empty).
void mapPorts(uint16_t base, uint16_t count, IoDevice* device);
void unmapPorts(uint16_t base, uint16_t count);
// Forget every mapping but the interrupt controllers' (tests start afresh
// with this).
void resetBus();

}  // namespace pc
