// The CPU interrupt flag, the interrupt vector table and the two 8259
// interrupt controllers (master at 20h/21h, slave at A0h/A1h, cascade on IRQ 2).
//
// Pending unmasked IRQs are delivered at interrupt points: every call the
// program makes into pc/ (port I/O, tick read, keyboard, video, DOS, speaker),
// whenever the interrupt flag is set. A handler runs with the flag clear and
// the flag is put back when it returns, as an IRET would.
#pragma once
#include <cstdint>

#include "pc/bus.h"

namespace pc {

using InterruptHandler = void (*)();
using CpuFlags = uint16_t;  // bit 9 (0x0200) is the interrupt flag

namespace detail {
extern bool interruptFlag;  // read inline on every port access
extern bool deliverable;    // a request would be delivered if the flag allowed it
}
inline bool interruptFlag() { return detail::interruptFlag; }
// True when an interrupt point would deliver something now: a cheap test
// that lets the common case (nothing pending) skip the delivery loop.
inline bool interruptDue() { return detail::interruptFlag && detail::deliverable; }
// PUSHF; CLI — returns the flags as they were.
CpuFlags saveFlagsAndDisable();
// POPF — puts the interrupt flag back as saved (delivers pending IRQs if set).
void restoreFlags(CpuFlags flags);
// STI, only for the machine's own start and for tests; the program itself
// never enables blindly.
void enableInterruptFlag();

// DOS get and set interrupt vector (INT 21h functions 35h and 25h).
InterruptHandler getVector(uint8_t vector);
void setVector(uint8_t vector, InterruptHandler handler);

// Device side: the level of IRQ line 0..15. The 8259s are edge triggered:
// a rising edge sets the request bit. As on an AT, a card's IRQ 2 line
// arrives at the slave's IRQ 9 input (IRQ 2 itself is the cascade); the
// BIOS handler of vector 71h acknowledges it and calls the vector 0Ah
// handler, so a program hooking vector 0Ah for IRQ 2 works unchanged.
void setIrqLine(int irq, bool level);
// The line of a device whose condition ends and at once comes back: it falls
// and rises again, a fresh edge.
void pulseIrqLine(int irq);

// Deliver whatever is pending now, if the interrupt flag is set.
void interruptPoint();
// The same; true when at least one handler ran.
bool deliverInterrupts();

// Test inspection of the controllers.
uint8_t picMask(int controller);            // 0 master, 1 slave
uint8_t picRequests(int controller);        // IRR
uint8_t picInService(int controller);       // ISR

// The controllers' ports (0: 20h-21h, 1: A0h-A1h) as devices; the bus keeps
// them mapped across resetBus().
IoDevice& interruptControllerPorts(int controller);

// Vectors back to the machine's defaults, controllers reset (all IRQs masked
// except those the BIOS leaves on), interrupt flag set.
void resetInterrupts();

}  // namespace pc
