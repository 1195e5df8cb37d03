// The BIOS and DOS services as interrupt points of the running machine: a
// pending IRQ is delivered inside each service, a key read waits while the
// machine services its peripherals, and a manual clock moves on while the
// program polls the tick count.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "pc/video.h"

namespace {

int handled = 0;

void irq3Handler() {
    ++handled;
    pc::outb(0x20, 0x20);  // EOI
}

class MachineServicesTest : public ::testing::Test {
protected:
    void SetUp() override { pc::resetMachine(); }
    void TearDown() override { pc::resetMachine(); }
};

TEST_F(MachineServicesTest, EveryServiceDeliversPendingInterrupts) {
    pc::setVector(0x0B, irq3Handler);
    pc::outb(0x21, pc::picMask(0) & ~0x08);
    uint8_t row = 0, column = 0, table[10] = {};
    bool midnight = false;
    pc::dos::FindData found;
    uint32_t bytes = 0;
    const std::vector<std::pair<std::string, std::function<void()>>> services = {
        {"biosTicks", [] { pc::biosTicks(); }},
        {"biosTimeOfDay", [&] { pc::biosTimeOfDay(midnight); }},
        {"dosDateTime", [] { pc::dosDateTime(); }},
        {"keyReady", [] { pc::keyboard::keyReady(); }},
        {"getMode", [] { pc::video::getMode(); }},
        {"getCursorPosition", [&] { pc::video::getCursorPosition(row, column); }},
        {"setCursorType", [] { pc::video::setCursorType(6, 7); }},
        {"writeCursorRegisters", [] { pc::video::writeCursorRegisters(3, 4); }},
        {"toneOff", [] { pc::speaker::toneOff(); }},
        {"systemConfiguration", [&] { pc::systemConfiguration(table); }},
        {"findFirst", [&] { pc::dos::findFirst("*.*", 0, found); }},
        {"freeDiskSpace", [&] { pc::dos::freeDiskSpace(bytes); }},
        {"closeFile", [] { pc::dos::closeFile(99); }},
    };
    for (const auto& [name, call] : services) {
        handled = 0;
        pc::setIrqLine(3, true);
        pc::setIrqLine(3, false);
        EXPECT_EQ(handled, 0);
        call();
        EXPECT_EQ(handled, 1) << name;
    }
}

// Types a key after the machine has serviced it a few times.
class LateKeyboard : public pc::Peripheral {
public:
    int services = 0;
    bool service(bool) override {
        if (++services != 3) return false;
        pc::keyboard::pushKey('\r', 0x1C);
        return true;
    }
};

TEST_F(MachineServicesTest, ReadKeyWaitsWhileTheMachineRuns) {
    LateKeyboard keyboard;
    pc::addPeripheral(&keyboard);
    EXPECT_EQ(pc::keyboard::readKey(), 0x1C0D);
    EXPECT_GE(keyboard.services, 3);
    pc::removePeripheral(&keyboard);
}

TEST_F(MachineServicesTest, PollingTheTickCountLetsAManualClockRun) {
    pc::ManualClock manual;
    manual.setAutoAdvance(10000);
    pc::setClock(&manual);
    // A 60-second wait as the program writes it: poll the tick count.
    const uint32_t start = pc::biosTicks();
    uint32_t now = start;
    for (long polls = 0; polls < 10000000 && now - start < 1092; ++polls) now = pc::biosTicks();
    EXPECT_GE(now - start, 1092u);
}

}  // namespace
