// The machine's wiring and pace: UARTs on the bus, peripherals serviced at
// interrupt points, empty polls turning into idle waits, timed delays.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/memory_link.h"

namespace pc {
namespace {

// Records the idle flag of each service call and reports no work done.
class Recorder : public Peripheral {
public:
    bool service(bool idle) override {
        calls.push_back(idle);
        return false;
    }
    std::vector<bool> calls;  // the idle argument of each service
};

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachine();
        // With a 1000 auto-advance, each idle wait in the first test moves the clock by exactly
        // 1000 µs.
        clock_.setAutoAdvance(1000);
        setClock(&clock_);
    }
    // Reset again so UARTs, peripherals, vectors and masks left by one test do not reach the next.
    void TearDown() override { resetMachine(); }

    ManualClock clock_;
};

TEST_F(MachineTest, ManyEmptyPollsInARowBecomeIdleWaitsUntilWorkComes) {
    uint64_t start = clock_.microsSinceMidnight();
    // 49 empty polls in a row pass with no wait; the 50th is the first to wait.
    for (int i = 0; i < 49; ++i) machinePoint(Activity::Poll);
    EXPECT_EQ(clock_.microsSinceMidnight(), start) << "a few empty polls cost no wait";
    machinePoint(Activity::Poll);
    EXPECT_EQ(clock_.microsSinceMidnight(), start + 1000);
    machinePoint(Activity::Poll);
    EXPECT_EQ(clock_.microsSinceMidnight(), start + 2000) << "each further empty poll waits";

    // One work point sets the empty-poll count back to zero, so another 49 polls are free.
    machinePoint(Activity::Work);
    for (int i = 0; i < 49; ++i) machinePoint(Activity::Poll);
    EXPECT_EQ(clock_.microsSinceMidnight(), start + 2000) << "work starts the count afresh";
}

TEST_F(MachineTest, BytesArrivingCountAsWork) {
    auto far = std::make_shared<MemoryFarEnd>();
    installUart(0x2F8, 3, UartModel::U16450, std::make_unique<MemoryLink>(far));
    uint64_t start = clock_.microsSinceMidnight();
    // Every poll finds a new byte, so none counts as empty, and 100 polls (more than the 50-poll
    // threshold) still cost no time.
    for (int i = 0; i < 100; ++i) {
        far->send("x");
        machinePoint(Activity::Poll);
        inb(0x2F8);  // a polling program takes the byte
    }
    EXPECT_EQ(clock_.microsSinceMidnight(), start);
}

TEST_F(MachineTest, PeripheralsAreServicedNowAndThenAndWhenIdle) {
    Recorder recorder;
    addPeripheral(&recorder);
    // A second add of the same peripheral is ignored; otherwise each service would be recorded
    // twice.
    addPeripheral(&recorder);  // once is enough
    // 64 work points give exactly one routine service, with idle false.
    for (int i = 0; i < 64; ++i) machinePoint(Activity::Work);
    EXPECT_EQ(recorder.calls, (std::vector<bool>{false}));
    // idleWait adds two calls: a routine one (false) before waiting and an idle one (true) after.
    idleWait(500);
    EXPECT_EQ(recorder.calls, (std::vector<bool>{false, false, true})) << "before and after the wait";
    removePeripheral(&recorder);
    // After removal, further waits leave the recorder untouched.
    idleWait(500);
    EXPECT_EQ(recorder.calls.size(), 3u);
}

// A receiving FIFO drained by polling LSR is refilled from the link at once,
// so a few interrupt points can bring kilobytes; the links (and the rest)
// are serviced once a kilobyte has come in, not only every 64 points, so
// that a short reply waiting in a link goes out in good time.
TEST_F(MachineTest, ServicesComeOnceAUartHasTakenInAKilobyte) {
    Recorder recorder;
    addPeripheral(&recorder);
    auto far = std::make_shared<MemoryFarEnd>();
    installUart(0x3F8, 4, UartModel::U16550A, std::make_unique<MemoryLink>(far));
    // Enables the FIFOs through the FIFO control register at base+2.
    outb(0x3FA, 0xC1);
    far->send(std::string(8192, 'k'));
    size_t received = 0;
    for (int point = 0; point < 4; ++point) {
        machinePoint(Activity::Work);
        // Interrupts are off while draining, so the loop alone reads the receiver by polling the
        // line status register.
        const CpuFlags flags = saveFlagsAndDisable();
        // Bit 0 of the line status register means received data is ready.
        while (inb(0x3FD) & 0x01) {
            inb(0x3F8);
            ++received;
        }
        restoreFlags(flags);
    }
    EXPECT_EQ(received, 8192u);
    // Only four points pass, far fewer than 64, so a second service can only come from the
    // kilobyte rule.
    EXPECT_GE(recorder.calls.size(), 2u);
}

int delivered = 0;
void countingHandler() {
    ++delivered;
    // End of interrupt to the master PIC, so a later request on the line can be delivered.
    outb(0x20, 0x20);
}

TEST_F(MachineTest, DelayPassesMachineTimeAndDeliversInterrupts) {
    delivered = 0;
    // Vector 0x0D belongs to IRQ 5 on the master PIC, which starts at vector 8.
    setVector(0x0D, countingHandler);
    // Clears bit 5 of the interrupt mask so IRQ 5 is unmasked.
    outb(0x21, inb(0x21) & ~0x20);
    uint64_t start = clock_.microsSinceMidnight();
    // A short pulse on the line is enough; the request stays latched and is delivered once during
    // the delay.
    setIrqLine(5, true);
    setIrqLine(5, false);
    delayMicros(20000);
    EXPECT_GE(clock_.microsSinceMidnight(), start + 20000);
    EXPECT_LT(clock_.microsSinceMidnight(), start + 22000);
    EXPECT_EQ(delivered, 1);
}

TEST_F(MachineTest, DelayAcrossMidnightEnds) {
    // One tick before the wrap: the clock restarts near zero, and the delay must end instead of
    // waiting for a time that never comes.
    clock_.setTicks(TICKS_PER_DAY - 1);
    uint64_t before = clock_.microsSinceMidnight();
    delayMicros(200000);
    EXPECT_LT(clock_.microsSinceMidnight(), before) << "the clock went past midnight";
}

TEST_F(MachineTest, DelayOnAStandingClockDoesNotHang) {
    // The clock no longer moves on its own, yet a 60-second delay must still return.
    clock_.setAutoAdvance(0);
    delayMicros(60'000'000);
    SUCCEED();
}

TEST_F(MachineTest, InstallingReplacesAndRemovingUnmaps) {
    Uart* first = installUart(0x3E8, 4, UartModel::U8250, nullptr);
    EXPECT_EQ(uartAt(0x3E8), first);
    EXPECT_EQ(first->model(), UartModel::U8250);
    // The 8250 has no scratch register at base+7, so that port reads 0xFF, as an unmapped port
    // does.
    EXPECT_EQ(inb(0x3EF), 0xFF) << "no scratch register on the 8250";
    // Installing at a port base already in use replaces the old UART.
    Uart* second = installUart(0x3E8, 3, UartModel::U16550A, nullptr);
    EXPECT_EQ(uartAt(0x3E8), second);
    EXPECT_EQ(second->irq(), 3);
    outb(0x3EF, 0x5A);
    EXPECT_EQ(inb(0x3EF), 0x5A);
    outb(0x3E8, 'x');  // no cable: the byte goes nowhere
    // With no link the byte is dropped, and the line status register at base+5 shows the
    // transmitter empty again.
    EXPECT_EQ(inb(0x3ED), 0x60);
    removeUart(0x3E8);
    EXPECT_EQ(uartAt(0x3E8), nullptr);
    EXPECT_EQ(inb(0x3EF), 0xFF);
}

TEST_F(MachineTest, ResetTakesEverythingBackToPowerOn) {
    Recorder recorder;
    addPeripheral(&recorder);
    installUart(0x3F8, 4, UartModel::U16550A, nullptr);
    outb(0x21, 0x00);
    setVector(0x0C, countingHandler);
    saveFlagsAndDisable();
    resetMachine();
    EXPECT_TRUE(interruptFlag());
    EXPECT_EQ(uartAt(0x3F8), nullptr);
    EXPECT_EQ(inb(0x3FD), 0xFF);
    // The mask reads back its power-on value, not the 0x00 written above.
    EXPECT_EQ(inb(0x21), 0xB8);
    EXPECT_NE(getVector(0x0C), countingHandler);
    // 200 points pass the 64-point service cadence several times over, so an empty record proves
    // the peripheral list was cleared.
    for (int i = 0; i < 200; ++i) machinePoint(Activity::Work);
    EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
}  // namespace pc
