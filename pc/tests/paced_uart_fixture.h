// A paced UART on COM1 with an in-memory far end, a manual clock that moves
// only when a test moves it, and the line helpers the paced tests share.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/memory_link.h"
#include "pc/tests/uart_test_driver.h"
#include "pc/uart.h"

namespace pc::paced {

using namespace uart_test;

// Speed and format as the program sets them: divisor latch, then LCR.
inline void setLine(uint16_t divisor, uint8_t lcr) {
    wr(LCR, 0x80);
    wr(RBR, static_cast<uint8_t>(divisor));
    wr(IER, static_cast<uint8_t>(divisor >> 8));
    wr(LCR, lcr);
}

// One frame in microseconds (as a fraction) at `bits` bits a character.
inline double frameMicros(double bits, unsigned bps) { return bits * 1e6 / bps; }

class PacedUartTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachine();
        setClock(&clock_);
        start_ = machineMicros();
    }
    void TearDown() override { resetMachine(); }

    // With the interrupt flag clear, port I/O is no interrupt point: the line
    // moves only when the test calls exchange().
    void holdTheLine() { saveFlagsAndDisable(); }

    Uart* install(UartModel model, bool paced = true) {
        far_ = std::make_shared<MemoryFarEnd>();
        uart_ = installUart(BASE, IRQ, model, std::make_unique<MemoryLink>(far_));
        uart_->setPaced(paced);
        return uart_;
    }

    // Machine time since the test started, in microseconds.
    uint64_t elapsed() { return machineMicros() - start_; }
    // Sets the clock to `micros` after the start and lets the line catch up.
    void at(double micros) {
        const uint64_t target = static_cast<uint64_t>(micros);
        ASSERT_GE(target, elapsed());
        clock_.advanceMicros(target - elapsed());
        uart_->exchange();
    }
    // Reads everything the receiver holds.
    std::string drain() {
        std::string got;
        while (rd(LSR) & 0x01) got.push_back(static_cast<char>(rd(RBR)));
        return got;
    }

    ManualClock clock_;
    uint64_t start_ = 0;
    std::shared_ptr<MemoryFarEnd> far_;
    Uart* uart_ = nullptr;
};

}  // namespace pc::paced
