// The port bus, the interrupt flag, the vector table and the 8259 pair.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {
namespace {

// Handlers are plain function pointers with no context, so they report through these globals,
// which SetUp clears before each test.
std::vector<int> served;  // IRQs in the order their handlers ran
std::vector<bool> flagInHandler;

// Master IRQs 0-7 use vectors 08h-0Fh and slave IRQs 8-15 use 70h-77h; IRQ 12, for example, gives
// 70h + 4 = 74h.
uint8_t vectorOf(int irq) { return static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8); }

// A handler that records its IRQ and ends the interrupt as a driver would
// (IRQ 2's handler runs behind the BIOS redirection, which already ended it
// at the slave).
template <int IRQ>
void endingHandler() {
    served.push_back(IRQ);
    flagInHandler.push_back(interruptFlag());
    // A slave IRQ needs an EOI at both controllers, because its request reaches the master through
    // level 2; the slave is ended first.
    if (IRQ >= 8) outb(0xA0, 0x20);
    outb(0x20, 0x20);
}

// A handler that records its IRQ and leaves it in service.
template <int IRQ>
void keepingHandler() {
    served.push_back(IRQ);
}

// Expands to an array whose element i is endingHandler<i>, built at compile time so tests can
// index a handler by IRQ number.
template <size_t... I>
constexpr std::array<InterruptHandler, 16> endingHandlers(std::index_sequence<I...>) {
    return {endingHandler<int(I)>...};
}
constexpr auto ENDING = endingHandlers(std::make_index_sequence<16>());

// Hooks every IRQ but 9, whose vector stays with the BIOS that passes it on
// to the IRQ 2 vector.
void hookAll() {
    for (int irq = 0; irq < 16; ++irq) {
        if (irq != 9) setVector(vectorOf(irq), ENDING[irq]);
    }
}

// The controllers latch a request on the rising edge, so the request stays pending after the line
// drops again.
void pulse(int irq) {
    setIrqLine(irq, true);
    setIrqLine(irq, false);
}

class BusInterruptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both SetUp and TearDown reset, so each test starts from power-on masks and BIOS vectors
        // and leaves none of its hooks behind.
        resetMachine();
        served.clear();
        flagInHandler.clear();
    }
    void TearDown() override { resetMachine(); }
};

// Records what the bus hands it.
class Probe : public IoDevice {
public:
    uint8_t read(uint16_t offset) override {
        reads.push_back(offset);
        // The value shows which offset the bus passed: port 2FFh reaches offset 7 and reads 47h.
        return static_cast<uint8_t>(0x40 + offset);
    }
    void write(uint16_t offset, uint8_t value) override { writes.push_back({offset, value}); }
    std::vector<uint16_t> reads;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
};

TEST_F(BusInterruptsTest, PortsReachTheMappedDeviceByOffsetAndUnmappedOnesReadFF) {
    Probe probe;
    mapPorts(0x2F8, 8, &probe);
    EXPECT_EQ(inb(0x2F8), 0x40);
    EXPECT_EQ(inb(0x2FF), 0x47);
    outb(0x2FB, 0x83);
    EXPECT_EQ(probe.reads, (std::vector<uint16_t>{0, 7}));
    EXPECT_EQ(probe.writes, (std::vector<std::pair<uint16_t, uint8_t>>{{3, 0x83}}));

    // 2F7h lies just below the mapped range and 300h just above it.
    EXPECT_EQ(inb(0x2F7), 0xFF);
    EXPECT_EQ(inb(0x300), 0xFF);
    outb(0x300, 1);  // ignored
    EXPECT_EQ(probe.writes.size(), 1u);

    unmapPorts(0x2F8, 8);
    EXPECT_EQ(inb(0x2F8), 0xFF);
    // Only 0xFFFE and 0xFFFF exist in this range, so 0xFFFF is offset 1 and reads 41h.
    mapPorts(0xFFFE, 8, &probe);  // clipped at the end of the port space
    EXPECT_EQ(inb(0xFFFF), 0x41);
    resetBus();
    EXPECT_EQ(inb(0xFFFF), 0xFF);
    // resetBus drops mapped devices but not the 8259s, so the master data port still reads its
    // mask.
    EXPECT_EQ(inb(0x21), 0xB8) << "the controllers stay on the bus";
}

TEST_F(BusInterruptsTest, PowerOnStateAndVectors) {
    EXPECT_TRUE(interruptFlag());
    // Power-on masks leave master levels 0, 1, 2 and 6 open, and slave levels 1 and 6 (IRQ 9 and
    // 14).
    EXPECT_EQ(picMask(0), 0xB8);
    EXPECT_EQ(picMask(1), 0xBD);
    EXPECT_EQ(inb(0xA1), 0xBD);
    for (int irq = 0; irq < 16; ++irq) EXPECT_NE(getVector(vectorOf(irq)), nullptr) << irq;
    // 21h is no hardware interrupt vector, so it starts empty.
    EXPECT_EQ(getVector(0x21), nullptr);

    InterruptHandler before = getVector(0x0C);
    setVector(0x0C, ENDING[4]);
    EXPECT_EQ(getVector(0x0C), ENDING[4]);
    setVector(0x0C, before);
    EXPECT_EQ(getVector(0x0C), before);

    outb(0x21, 0x12);
    EXPECT_EQ(inb(0x21), 0x12);
    EXPECT_EQ(picMask(0), 0x12);
}

struct OrderCase {
    const char* name;
    uint8_t masterMask;
    uint8_t slaveMask;
    std::vector<int> raised;  // in the order the lines rise
    std::vector<int> expected;
};

class DeliveryOrderTest : public BusInterruptsTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DeliveryOrderTest, PendingRequestsAreServedByPriority) {
    const OrderCase& c = GetParam();
    hookAll();
    outb(0x21, c.masterMask);
    outb(0xA1, c.slaveMask);
    // With the flag clear every pulse only queues, so the order served afterwards shows priority
    // and not arrival order.
    CpuFlags flags = saveFlagsAndDisable();
    for (int irq : c.raised) pulse(irq);
    EXPECT_TRUE(served.empty()) << "nothing runs while the flag is clear";
    restoreFlags(flags);
    EXPECT_EQ(served, c.expected);
    // Each ENDING handler sends its own EOI, so nothing may be left in service afterwards.
    EXPECT_EQ(picInService(0), 0);
    EXPECT_EQ(picInService(1), 0);
    for (bool flag : flagInHandler) EXPECT_FALSE(flag) << "handlers run with the flag clear";
    EXPECT_TRUE(interruptFlag());
}

// The slave cascades into master level 2, so its IRQs rank after 0 and 1 and before 3. Masking
// master bit 2 blocks all of them. IRQ 2 is delivered through IRQ 9's BIOS vector, so it ranks at
// the slave's level, ahead of 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveryOrderTest,
    ::testing::Values(
        OrderCase{"master_levels", 0x00, 0x00, {7, 4, 3}, {3, 4, 7}},
        OrderCase{"slave_sits_at_level_2", 0x00, 0x00, {4, 12, 1, 0}, {0, 1, 12, 4}},
        OrderCase{"slave_levels", 0x00, 0x00, {15, 8, 11}, {8, 11, 15}},
        OrderCase{"masked_master_level_waits", 0x10, 0x00, {4, 3}, {3}},
        OrderCase{"masked_cascade_blocks_the_slave", 0x04, 0x00, {10, 5}, {5}},
        OrderCase{"masked_slave_level_waits", 0x00, 0x08, {11, 10}, {10}},
        OrderCase{"irq2_arrives_through_irq9", 0x00, 0x00, {5, 2}, {2, 5}}),
    [](const auto& param) { return param.param.name; });

TEST_F(BusInterruptsTest, MaskedRequestStaysPendingUntilUnmasked) {
    hookAll();
    outb(0x21, 0xFF);
    // The mask 0xFF blocks the request, but the request bit stays set in the request register.
    pulse(4);
    interruptPoint();
    EXPECT_TRUE(served.empty());
    EXPECT_EQ(picRequests(0) & 0x10, 0x10);
    outb(0x21, 0xEF);  // the write is an interrupt point
    EXPECT_EQ(served, (std::vector<int>{4}));
    EXPECT_EQ(picRequests(0) & 0x10, 0);
}

TEST_F(BusInterruptsTest, EdgeTriggeredRequestsNeedARisingEdge) {
    hookAll();
    outb(0x21, 0x00);
    setIrqLine(4, true);
    interruptPoint();
    setIrqLine(4, true);  // still high: no new request
    interruptPoint();
    EXPECT_EQ(served, (std::vector<int>{4}));
    // Dropping and raising the line again gives the new rising edge that a second request needs.
    setIrqLine(4, false);
    setIrqLine(4, true);
    interruptPoint();
    EXPECT_EQ(served, (std::vector<int>{4, 4}));
    setIrqLine(4, false);
}

TEST_F(BusInterruptsTest, InServiceLevelBlocksLowerOnesUntilEndOfInterrupt) {
    hookAll();
    // This handler sends no EOI, so level 4 stays in service for the rest of the test.
    setVector(vectorOf(4), keepingHandler<4>);
    outb(0x21, 0x00);
    pulse(4);
    interruptPoint();
    EXPECT_EQ(picInService(0), 0x10);
    pulse(5);
    pulse(3);
    interruptPoint();
    // Level 3 outranks the in-service level 4 and gets in; level 5 does not and stays pending.
    EXPECT_EQ(served, (std::vector<int>{4, 3})) << "a higher level still comes in";

    // OCW3: the command port reads IRR or ISR.
    outb(0x20, 0x0B);
    // 0Bh selects the in-service register, which now holds only level 4; 0Ah then selects the
    // request register, where level 5 still waits.
    EXPECT_EQ(inb(0x20), 0x10);
    outb(0x20, 0x0A);
    EXPECT_EQ(inb(0x20), 0x20);

    // Ending level 4 lets the pending level 5 through, because the write is itself an interrupt
    // point.
    outb(0x20, 0x60 | 4);  // specific EOI for level 4
    EXPECT_EQ(served, (std::vector<int>{4, 3, 5}));
    EXPECT_EQ(picInService(0), 0);
}

TEST_F(BusInterruptsTest, NonSpecificEndOfInterruptEndsTheHighestLevelInService) {
    setVector(vectorOf(4), keepingHandler<4>);
    setVector(vectorOf(3), keepingHandler<3>);
    outb(0x21, 0x00);
    pulse(4);
    interruptPoint();
    pulse(3);
    interruptPoint();
    // 0x18 means levels 3 and 4 are both in service; a non-specific EOI ends level 3, the higher
    // priority, first.
    EXPECT_EQ(picInService(0), 0x18);
    outb(0x20, 0x20);
    EXPECT_EQ(picInService(0), 0x10);
    outb(0x20, 0x20);
    EXPECT_EQ(picInService(0), 0x00);
}

// Handlers start with the flag clear, so both pulses only queue. Enabling the flag lets level 3
// in, since it outranks the in-service level 4, while level 6 waits for the EOI at the end.
void nestingHandler() {
    served.push_back(4);
    pulse(3);  // higher priority
    pulse(6);  // lower priority
    CpuFlags flags = saveFlagsAndDisable();
    restoreFlags(flags);  // still clear: nothing nests
    EXPECT_EQ(served.size(), 1u);
    enableInterruptFlag();  // STI inside the handler
    EXPECT_EQ(served, (std::vector<int>{4, 3}));
    outb(0x20, 0x20);
}

TEST_F(BusInterruptsTest, HandlerThatEnablesTheFlagIsInterruptedOnlyByHigherLevels) {
    hookAll();
    setVector(vectorOf(4), nestingHandler);
    outb(0x21, 0x00);
    pulse(4);
    interruptPoint();
    // Level 6 runs only after the nesting handler's EOI has ended level 4.
    EXPECT_EQ(served, (std::vector<int>{4, 3, 6}));
}

TEST_F(BusInterruptsTest, NestedSaveDisableRestoreEnablesOnlyAtTheOutermostRestore) {
    hookAll();
    outb(0x21, 0x00);
    CpuFlags outer = saveFlagsAndDisable();
    CpuFlags inner = saveFlagsAndDisable();
    // Bit 0200h of the saved flags is the interrupt flag; the inner save sees it already cleared
    // by the outer one, so restoring inner keeps it clear.
    EXPECT_EQ(outer & 0x0200, 0x0200);
    EXPECT_EQ(inner & 0x0200, 0);
    pulse(4);
    restoreFlags(inner);
    EXPECT_FALSE(interruptFlag());
    EXPECT_TRUE(served.empty());
    inb(0x3F8);  // port I/O with the flag clear delivers nothing
    EXPECT_TRUE(served.empty());
    restoreFlags(outer);
    EXPECT_TRUE(interruptFlag());
    EXPECT_EQ(served, (std::vector<int>{4}));
}

TEST_F(BusInterruptsTest, UnhookedHardwareInterruptsAreEndedByTheBios) {
    outb(0x21, 0x00);
    outb(0xA1, 0x00);
    // Without hooks the BIOS default handlers take these and send the EOIs, so nothing stays in
    // service and later requests still get through.
    pulse(4);
    pulse(12);
    pulse(2);
    interruptPoint();
    EXPECT_EQ(picInService(0), 0);
    EXPECT_EQ(picInService(1), 0);
    hookAll();
    pulse(5);
    interruptPoint();
    EXPECT_EQ(served, (std::vector<int>{5}));
}

TEST_F(BusInterruptsTest, ReinitialisationMovesTheVectorsAndAutomaticEndOfInterrupt) {
    // A lambda without captures is needed to convert to a handler pointer, so the record it writes
    // is static.
    static std::vector<int> seen;
    seen.clear();
    setVector(0x54, [] { seen.push_back(0x54); });
    outb(0x20, 0x11);  // ICW1: cascade, ICW4 follows
    outb(0x21, 0x50);  // ICW2: vectors 50h-57h
    outb(0x21, 0x04);  // ICW3: slave on level 2
    outb(0x21, 0x03);  // ICW4: 8086 mode, automatic EOI
    EXPECT_EQ(inb(0x21), 0x00) << "initialisation clears the mask";
    // 0xEF opens level 4 only, and the new base 50h puts its vector at 54h.
    outb(0x21, 0xEF);
    pulse(4);
    interruptPoint();
    EXPECT_EQ(seen, (std::vector<int>{0x54}));
    EXPECT_EQ(picInService(0), 0) << "automatic end of interrupt";
}

TEST_F(BusInterruptsTest, SetPriorityRotatesTheOrder) {
    hookAll();
    outb(0x21, 0x00);
    // 0xC0 | level is the set-priority command, which makes the given level the lowest. The pulses
    // 4, 1, 6 and 3 are then served 6, 1, 3, 4.
    outb(0x20, 0xC0 | 4);  // level 4 lowest: order 5 6 7 0 1 2 3 4
    CpuFlags flags = saveFlagsAndDisable();
    for (int irq : {4, 1, 6, 3}) pulse(irq);
    restoreFlags(flags);
    EXPECT_EQ(served, (std::vector<int>{6, 1, 3, 4}));
}

TEST_F(BusInterruptsTest, PollCommandAcknowledgesByReading) {
    hookAll();
    outb(0x21, 0x00);
    CpuFlags flags = saveFlagsAndDisable();
    pulse(5);
    outb(0x20, 0x0C);  // OCW3 poll
    // A poll read sets bit 7 when a request is waiting and puts its level in the low bits, here
    // 80h | 5; the read also acknowledges it, so level 5 is now in service.
    EXPECT_EQ(inb(0x20), 0x85);
    EXPECT_EQ(picInService(0), 0x20);
    outb(0x20, 0x0C);
    EXPECT_EQ(inb(0x20), 0x00) << "nothing left to poll";
    // The EOI ends level 5 before the flag is restored, so no handler ever runs for it.
    outb(0x20, 0x20);
    restoreFlags(flags);
    EXPECT_TRUE(served.empty());
}

}  // namespace
}  // namespace pc
