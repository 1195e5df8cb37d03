// The UART tests' register helpers for COM1, and a minimal interrupt-driven
// driver shaped like the program's: it loops on IIR, drains the FIFO by
// polling LSR, sends one byte per THRE interrupt (a FIFO's worth on a
// 16550A with its FIFOs on), ends the interrupt and toggles IER for a fresh
// edge.
#pragma once

#include <cstdint>
#include <string>

#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/uart.h"

namespace pc::uart_test {

constexpr uint16_t BASE = 0x3F8;
constexpr int IRQ = 4;
enum Register { RBR = 0, THR = 0, IER = 1, IIR = 2, FCR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6, SCR = 7 };

inline uint8_t rd(Register r) { return inb(static_cast<uint16_t>(BASE + r)); }
inline void wr(Register r, uint8_t value) { outb(static_cast<uint16_t>(BASE + r), value); }

struct Driver {
    std::string received;
    std::string toSend;
    size_t sent = 0;
    uint8_t lineErrors = 0;
    unsigned interrupts = 0;
    unsigned transmitterEmpties = 0;  // THRE identified
};
inline Driver driver;

inline void driverInterrupt() {
    ++driver.interrupts;
    for (uint8_t id = rd(IIR); !(id & 0x01); id = rd(IIR)) {
        switch ((id >> 1) & 3) {
        case 3: driver.lineErrors |= rd(LSR); break;
        case 2:
            do {
                driver.received.push_back(static_cast<char>(rd(RBR)));
            } while ((id & 0xC0) == 0xC0 && (rd(LSR) & 0x01));
            break;
        case 1: {
            ++driver.transmitterEmpties;
            if (driver.sent == driver.toSend.size()) {
                wr(IER, 0x0D);
                break;
            }
            const size_t room = (id & 0xC0) == 0xC0 ? 16 : 1;
            for (size_t i = 0; i < room && driver.sent < driver.toSend.size(); ++i) {
                wr(THR, static_cast<uint8_t>(driver.toSend[driver.sent++]));
            }
            break;
        }
        default: rd(MSR); break;
        }
    }
    outb(0x20, 0x20);
    uint8_t enabled = rd(IER);
    wr(IER, 0);
    wr(IER, enabled);
}

// 8N1 at whatever divisor the UART holds, FIFOs on a 16550A, OUT2 and the
// receive, line status and modem status interrupts on, the IRQ unmasked.
inline void openDriver(UartModel model, int irq = IRQ) {
    driver = Driver{};
    setVector(static_cast<uint8_t>(0x08 + irq), driverInterrupt);
    wr(LCR, 0x03);
    if (model == UartModel::U16550A) wr(FCR, 0xC1);
    wr(MCR, 0x0B);
    wr(IER, 0x0D);
    outb(0x21, inb(0x21) & ~(1 << irq));
}

inline void queue(const std::string& bytes) {
    CpuFlags flags = saveFlagsAndDisable();
    driver.toSend += bytes;
    if (!(rd(IER) & 0x02)) wr(IER, 0x0F);  // THRE comes at once: the holding register is empty
    restoreFlags(flags);
}

}  // namespace pc::uart_test
