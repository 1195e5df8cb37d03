// The UART layer's configuration: detection, port addressing, slots, line
// settings, and what open and close do to the UART and the vector table.
#include <gtest/gtest.h>

#include "comms/tests/comms_fixture.h"
#include "comms/uart_layer.h"
#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace comms {
namespace {

using pc::UartModel;

// Base at which each detection case installs its own UART; OpenRejectsBadArguments expects the
// fixture to leave nothing at 2F8h.
constexpr uint16_t SPARE_BASE = 0x2F8;

// Registers a UART of no known kind would show: a working scratch register
// and the FIFO bits of the identification register as set.
class OddUart : public pc::IoDevice {
public:
    // The value given here is what offset 2, the identification register, always reads back.
    explicit OddUart(uint8_t iir) : iir_(iir) {}
    // Offset 7 echoes the last value written, so a scratch-register test passes; offset 2 reads
    // the fixed byte; every other offset reads 0.
    uint8_t read(uint16_t offset) override {
        switch (offset) {
            case 2: return iir_;
            case 7: return scratch_;
            default: return 0;
        }
    }
    // Only the scratch register keeps a write, so writing the FIFO control register can never
    // change the FIFO bits that offset 2 reports.
    void write(uint16_t offset, uint8_t value) override {
        if (offset == 7) scratch_ = value;
    }

private:
    uint8_t iir_;
    uint8_t scratch_ = 0;
};

// Each UART model must map to its own UartType, and an empty base or an unknown register pattern
// must give UART_NONE.
TEST_F(CommsTest, DetectUartTellsTheKinds) {
    const std::pair<UartModel, UartType> cases[] = {
        {UartModel::U8250, UART_8250},
        {UartModel::U16450, UART_16450},
        {UartModel::U16550, UART_16550},
        {UartModel::U16550A, UART_16550A},
    };
    // Each pass installs a different model at the same base; masking base+2 with C0h checks that
    // detection turned the FIFOs back off before it returned.
    for (auto [model, type] : cases) {
        addUart(SPARE_BASE, -1, model);
        EXPECT_EQ(detectUart(SPARE_BASE, true), type) << uartTypeName(type);
        // Detection leaves the FIFOs as it found them: off.
        EXPECT_EQ(pc::inb(SPARE_BASE + 2) & 0xC0, 0);
    }
    pc::removeUart(SPARE_BASE);
    // Once the UART is removed nothing answers at the base, so detection must report none.
    EXPECT_EQ(detectUart(SPARE_BASE, true), UART_NONE);

    // 41h & C0h is 40h, FIFO bits 01; even though the scratch register works, this pattern must
    // not count as any known kind.
    OddUart fifoBits01(0x41);  // FIFO bits 01: no UART of the family
    pc::mapPorts(SPARE_BASE, 8, &fifoBits01);
    EXPECT_EQ(detectUart(SPARE_BASE, false), UART_NONE);
    // Unmapped so the device doesn't outlive its stack frame or reach later tests.
    pc::unmapPorts(SPARE_BASE, 8);
}

// COM3 (index 2) under each addressing mode: COM34_DETECT picks 3220h, IRQ 3 on a Micro Channel
// machine and 3E8h, IRQ 4 on an AT; COM34_PS2 and COM34_STANDARD force one choice whatever the
// machine. In each row the vector is 8 plus the IRQ, e.g. IRQ 3 gives 0Bh.
TEST_F(CommsTest, Com3AddressingFollowsTheMachine) {
    struct Case {
        pc::MachineType machine;
        uint16_t addressing;
        uint16_t base;
        uint8_t irq;
        uint8_t vector;
    };
    const Case cases[] = {
        {pc::MachineType::PS2_MODEL_50, COM34_DETECT, 0x3220, 3, 0x0B},
        {pc::MachineType::AT, COM34_DETECT, 0x3E8, 4, 0x0C},
        {pc::MachineType::AT, COM34_PS2, 0x3220, 3, 0x0B},
        {pc::MachineType::PS2_MODEL_50, COM34_STANDARD, 0x3E8, 4, 0x0C},
    };
    for (const Case& c : cases) {
        pc::setMachineType(c.machine);
        EXPECT_EQ(isMicroChannel(), c.machine == pc::MachineType::PS2_MODEL_50);
        COM34_ADDRESSING = c.addressing;
        addUart(c.base, c.irq, UartModel::U16550A);
        Port* port = openPort(2);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->base, c.base);
        EXPECT_EQ(port->irq, c.irq);
        EXPECT_EQ(port->vector, c.vector);
        // The address chosen at open is written back to portBaseTable, so later opens of COM3 use
        // it without choosing again.
        EXPECT_EQ(portBaseTable[2], c.base);  // the choice stays in the tables
        // Closing and removing the UART lets the next row install a UART at its own base and IRQ.
        deviceLayer.close(&port);
        pc::removeUart(c.base);
    }
}

// Runs without the fixture: each row resets the machine and the library, sets com3Interrupt and
// com4Interrupt before startCommunications, and expects addressing to become COM34_AS_CONFIGURED.
// A zero setting keeps the default: COM3 at IRQ 4, vector 0Ch and COM4 at IRQ 3, vector 0Bh.
TEST(ComInterrupts, MarkerSettingsConfigureCom3AndCom4) {
    struct Case {
        int16_t com3, com4;
        uint16_t base3;
        uint8_t irq3, vector3;
        uint16_t base4;
        uint8_t irq4, vector4;
    };
    const Case cases[] = {
        {5, 0, 0x3E8, 5, 0x0D, 0x2E8, 3, 0x0B},
        {2, 0, 0x3E8, 2, 0x0A, 0x2E8, 3, 0x0B},
        {7, 0, 0x3E8, 7, 0x0D, 0x2E8, 3, 0x0B},
        {0, 5, 0x3E8, 4, 0x0C, 0x2E8, 5, 0x0D},
        {2, 5, 0x3E8, 2, 0x0A, 0x2E8, 5, 0x0D},
    };
    for (const Case& c : cases) {
        pc::resetMachine();
        resetCommunications();
        // On a PS/2, COM3 would move to 3220h unless the settings fixed the tables.
        pc::setMachineType(pc::MachineType::PS2_MODEL_50);
        com3Interrupt = c.com3;
        com4Interrupt = c.com4;
        ASSERT_TRUE(startCommunications());
        EXPECT_EQ(COM34_ADDRESSING, COM34_AS_CONFIGURED);
        auto far3 = std::make_shared<pc::MemoryFarEnd>();
        pc::installUart(c.base3, c.irq3, UartModel::U16550A, std::make_unique<pc::MemoryLink>(far3));
        Port* port = nullptr;
        portOpen(&port, 2, 9600);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->base, c.base3);
        EXPECT_EQ(port->irq, c.irq3);
        EXPECT_EQ(port->vector, c.vector3);
        // Only for IRQ 2 and 5 does the row also receive a byte, which shows the handler is hooked
        // on the vector chosen for that IRQ.
        if (c.irq3 == 2 || c.irq3 == 5) {  // the IRQs the marker files name
            far3->send("k");
            settle(*far3);
            uint8_t ch = 0;
            deviceLayer.getChar(port, ch);
            EXPECT_EQ(commStatus, STATUS_OK) << "IRQ " << c.com3;
            EXPECT_EQ(ch, 'k');
        }
        deviceLayer.close(&port);
        // COM4's table entries are checked after COM3 is closed; COM4 is never opened, so only
        // startCommunications could have set them.
        EXPECT_EQ(portBaseTable[3], c.base4);
        EXPECT_EQ(portIrqTable[3], c.irq4);
        EXPECT_EQ(portVectorTable[3], c.vector4);
    }
    // Leaves the library and machine at their defaults so tests that run later don't inherit the
    // PS/2 settings.
    resetCommunications();
    pc::resetMachine();
}

// COM1 to COM4 are put on IRQs 4, 3, 5 and 7, so every open takes an IRQ slot of its own. A fifth
// UART, at 4220h sharing IRQ 3 with COM2, must be refused with STATUS_NO_SLOTS, and the first four
// ports must still carry data both ways.
TEST_F(CommsTest, AFifthOpenFailsAndLeavesFourPortsWorking) {
    // Four ports on four IRQs; a fifth UART is there too.
    deviceLayer.configurePort(2, 0, 5, 0x0D);
    deviceLayer.configurePort(3, 0, 7, 0x0F);
    COM34_ADDRESSING = COM34_AS_CONFIGURED;
    // The fixture's far end is COM1's; the other ends come from the UARTs installed here, in port
    // order.
    std::shared_ptr<pc::MemoryFarEnd> ends[5] = {
        far,
        addUart(0x2F8, 3, UartModel::U16550A),
        addUart(0x3E8, 5, UartModel::U16450),
        addUart(0x2E8, 7, UartModel::U8250),
        addUart(0x4220, 3, UartModel::U16550A),
    };
    Port* ports[5] = {};
    // Slots are numbered from 1 in order of opening, so the port at index i gets slot i+1.
    for (uint16_t i = 0; i < 4; ++i) {
        ports[i] = openPort(i);
        ASSERT_NE(ports[i], nullptr);
        EXPECT_EQ(ports[i]->irqSlot, i + 1);
    }
    portOpen(&ports[4], 4, 9600);
    EXPECT_EQ(commStatus, STATUS_NO_SLOTS);
    EXPECT_EQ(ports[4], nullptr);
    // Every port gets one inbound and one outbound byte before any of them is settled, so the four
    // ports have interrupts pending at the same time.
    for (int i = 0; i < 4; ++i) {
        ends[i]->send(std::string(1, static_cast<char>('a' + i)));
        portPutString(ports[i], std::string(1, static_cast<char>('A' + i)).c_str());
    }
    for (int i = 0; i < 4; ++i) {
        settle(*ends[i]);
        EXPECT_EQ(ends[i]->take(), std::string(1, static_cast<char>('A' + i)));
        uint8_t c = 0;
        deviceLayer.getChar(ports[i], c);
        EXPECT_EQ(commStatus, STATUS_OK);
        EXPECT_EQ(c, 'a' + i);
    }
}

// Each divisor is 115200 divided by the speed, dropping any fraction: 9600 gives 12, and 110 gives
// 1047 (1047.27). The line format stays 03h, which is 8 data bits, no parity, 1 stop bit.
TEST_F(CommsTest, DivisorsForEveryOfferedSpeed) {
    Port* port = openPort();
    const std::pair<uint32_t, uint16_t> cases[] = {
        {300, 384}, {1200, 96}, {2400, 48}, {9600, 12}, {19200, 6},
        {38400, 3}, {57600, 2}, {115200, 1}, {110, 1047},
    };
    for (auto [baud, divisor] : cases) {
        portSetBaud(port, baud);
        EXPECT_EQ(commStatus, STATUS_OK);
        EXPECT_EQ(far->format().divisor, divisor) << baud;
        EXPECT_EQ(far->format().lcr, 0x03);
        EXPECT_EQ(port->baud, baud);
    }
    // Speeds below 110 or above 115200 are rejected, and the divisor and port->baud keep the last
    // accepted speed, 110 and 1047.
    for (uint32_t bad : {109u, 115201u, 0xFFFFFFFFu}) {
        portSetBaud(port, bad);
        EXPECT_EQ(commStatus, reported(STATUS_BAD_BAUD)) << bad;
        EXPECT_EQ(far->format().divisor, 1047);
        EXPECT_EQ(port->baud, 110u);
    }
}

// A baud of 0 changes only the LCR; the divisor stays 48, which is 2400 baud. LCR bits 0-1 are
// data bits minus 5, bit 2 is 2 stop bits, bit 3 enables parity, bit 4 is even and bit 5 is stick.
// For example, mark parity with 5 data bits and 1 stop bit gives 08h|20h = 28h.
TEST_F(CommsTest, SetLineSettingsWithBaudZeroOnlyChangesTheFormat) {
    Port* port = openPort(0, 2400);
    struct Case {
        uint16_t parity;
        uint8_t dataBits, stopBits;
        uint8_t lcr;
    };
    const Case cases[] = {
        {PARITY_EVEN, 7, 1, 0x1A}, {PARITY_ODD, 8, 2, 0x0F}, {PARITY_MARK, 5, 1, 0x28},
        {PARITY_SPACE, 6, 2, 0x3D}, {PARITY_NONE, 8, 1, 0x03},
    };
    for (const Case& c : cases) {
        deviceLayer.setLineSettings(port, 0, c.parity, c.dataBits, c.stopBits);
        EXPECT_EQ(commStatus, STATUS_OK);
        EXPECT_EQ(far->format().lcr, c.lcr);
        EXPECT_EQ(far->format().divisor, 48);
        uint32_t baud;
        uint16_t parity;
        uint8_t dataBits, stopBits;
        deviceLayer.getLineSettings(port, baud, parity, dataBits, stopBits, true);
        EXPECT_EQ(baud, 2400u);
        EXPECT_EQ(parity, c.parity);
        EXPECT_EQ(dataBits, c.dataBits);
        EXPECT_EQ(stopBits, c.stopBits);
    }
    // Values outside the tables change nothing.
    deviceLayer.setLineSettings(port, 0, 5, 8, 1);
    EXPECT_EQ(commStatus, reported(STATUS_BAD_PARITY));
    deviceLayer.setLineSettings(port, 0, PARITY_NONE, 9, 1);
    EXPECT_EQ(commStatus, reported(STATUS_OUT_OF_RANGE));
    EXPECT_EQ(far->format().lcr, 0x03);
}

TEST_F(CommsTest, OpenRaisesTheLinesOnlyWhenAsked) {
    // The two option words differ only in bit 40h; in each case DTR and RTS must follow
    // OPT_RAISE_LINES_ON_OPEN, while MCR bit 3 (OUT2) is set either way.
    for (PortOptions options : {PortOptions{0x0077}, PortOptions{0x0037}}) {
        Port* port = nullptr;
        deviceLayer.open(&port, 0, 9600, PARITY_NONE, 8, 1, 2048, 2078, options);
        ASSERT_NE(port, nullptr);
        const bool raised = options & OPT_RAISE_LINES_ON_OPEN;
        EXPECT_EQ(far->dtr(), raised);
        EXPECT_EQ(far->rts(), raised);
        EXPECT_EQ(pc::inb(COM1_BASE + 4) & 0x08, 0x08);  // OUT2 always on
        deviceLayer.close(&port);
    }
}

// Each failed open must leave the port pointer null, the IRQ 4 vector (0Ch) as it was and the port
// table empty. A later open must then get slot 1, showing that the failed opens released their
// slot.
TEST_F(CommsTest, OpenRejectsBadArguments) {
    struct Case {
        uint16_t index;
        uint32_t baud;
        uint16_t rxSize;
        StatusCode status;
    };
    const Case cases[] = {
        {8, 9600, 2048, STATUS_BAD_PORT_NUMBER},
        {0, 9600, 9, STATUS_OUT_OF_RANGE},
        {1, 9600, 2048, STATUS_NO_UART},  // nothing at 2F8h
        {0, 109, 2048, reported(STATUS_BAD_BAUD)},
    };
    const pc::InterruptHandler before = pc::getVector(0x0C);
    for (const Case& c : cases) {
        Port* port = nullptr;
        deviceLayer.open(&port, c.index, c.baud, PARITY_NONE, 8, 1, c.rxSize, 2078, 0x0077);
        EXPECT_EQ(commStatus, c.status);
        EXPECT_EQ(port, nullptr);
        EXPECT_EQ(pc::getVector(0x0C), before);  // vector given back
        for (Port* entry : portTable) EXPECT_EQ(entry, nullptr);
    }
    // The slot of the failed opens is free again.
    Port* port = openPort();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->portSlot, 1);
}

// The UART as a program before us left it.
struct UartState {
    // Values read from base+3 (LCR), base+4 (MCR) and base+1 (IER).
    uint8_t lcr, mcr, ier;
    uint16_t divisor;
};

// IER is read before bit 80h (DLAB) is set, because with DLAB set, base+1 reads the high byte of
// the divisor latch instead. The original LCR is written back afterwards, so reading leaves the
// UART unchanged.
UartState readUart(uint16_t base) {
    UartState s{};
    s.lcr = pc::inb(base + 3);
    s.mcr = pc::inb(base + 4);
    s.ier = pc::inb(base + 1);
    pc::outb(base + 3, s.lcr | 0x80);
    s.divisor = static_cast<uint16_t>(pc::inb(base) | pc::inb(base + 1) << 8);
    pc::outb(base + 3, s.lcr);
    return s;
}

// Only DLAB is set while the divisor is written; LCR is then written without DLAB, before IER, so
// that the IER value reaches the IER and not the divisor's high byte.
void writeUart(uint16_t base, const UartState& s) {
    pc::outb(base + 3, 0x80);
    pc::outb(base, static_cast<uint8_t>(s.divisor));
    pc::outb(base + 1, static_cast<uint8_t>(s.divisor >> 8));
    pc::outb(base + 3, s.lcr);
    pc::outb(base + 4, s.mcr);
    pc::outb(base + 1, s.ier);
}

// Empty routine whose address marks the vector as it stood before open, so the test can tell
// whether close put it back.
void earlierHandler() {}

// Before open, the UART holds LCR 1Bh, MCR 03h (DTR and RTS) and divisor 30h. Clearing
// OPT_RESTORE_ON_CLOSE leaves open's 03h and 0Ch (9600 baud) behind; clearing
// OPT_DROP_LINES_ON_CLOSE keeps MCR at 03h instead of 00h. In every row the vector comes back and
// IRQ 4 (bit 4 of the first PIC mask) is masked again.
TEST_F(CommsTest, ClosePutsBackWhatTheOptionsSay) {
    const UartState before{0x1B, 0x03, 0x00, 0x30};
    struct Case {
        PortOptions cleared;
        UartState after;
        bool vectorBack;
    };
    const Case cases[] = {
        {0, {0x1B, 0x00, 0x00, 0x30}, true},                     // restore, then DTR drops
        {OPT_DROP_LINES_ON_CLOSE, {0x1B, 0x03, 0x00, 0x30}, true},  // DTR stays as it was
        {OPT_RESTORE_ON_CLOSE, {0x03, 0x00, 0x00, 0x0C}, true},     // vector back, lines drop
        {OPT_RESTORE_ON_CLOSE | OPT_DROP_LINES_ON_CLOSE, {0x03, 0x03, 0x00, 0x0C}, true},
    };
    for (const Case& c : cases) {
        writeUart(COM1_BASE, before);
        pc::setVector(0x0C, earlierHandler);
        Port* port = openPort(0, 9600);
        ASSERT_NE(port, nullptr);
        EXPECT_NE(pc::getVector(0x0C), earlierHandler);
        EXPECT_EQ(readUart(COM1_BASE).divisor, 12);
        EXPECT_TRUE(far->dtr());
        portClearOptions(port, c.cleared);
        deviceLayer.close(&port);
        EXPECT_EQ(port, nullptr);
        const UartState after = readUart(COM1_BASE);
        EXPECT_EQ(after.lcr, c.after.lcr) << c.cleared;
        EXPECT_EQ(after.mcr, c.after.mcr) << c.cleared;
        EXPECT_EQ(after.ier, c.after.ier) << c.cleared;
        EXPECT_EQ(after.divisor, c.after.divisor) << c.cleared;
        // The far end sees DTR exactly when bit 0 of the restored MCR is set.
        EXPECT_EQ(far->dtr(), (c.after.mcr & 1) != 0);
        EXPECT_EQ(pc::getVector(0x0C) == earlierHandler, c.vectorBack);
        EXPECT_EQ(pc::picMask(0) & 0x10, 0x10);  // IRQ 4 masked again
    }
}

// disableInterrupts gives the vector back and restoreState undoes the registers written in
// between. enableInterrupts re-hooks the vector, after which MCR holds DTR, RTS and OUT2 (0Bh),
// the divisor is 48 again and two received bytes reach the ring.
TEST_F(CommsTest, SavedStateComesBackThroughSaveAndRestore) {
    Port* port = openPort(0, 2400);
    UartSnapshot snapshot;
    deviceLayer.saveState(port, snapshot);
    deviceLayer.disableInterrupts(port, true);
    EXPECT_EQ(pc::getVector(0x0C), port->savedState.vector);  // given back for a shell
    writeUart(COM1_BASE, {0x1F, 0x00, 0x00, 0x77});           // the shell's program meddles
    deviceLayer.restoreState(port, snapshot);
    deviceLayer.enableInterrupts(port, true);
    const UartState after = readUart(COM1_BASE);
    EXPECT_EQ(after.divisor, 48);
    EXPECT_EQ(after.lcr, 0x03);
    EXPECT_EQ(after.mcr & 0x0B, 0x0B);
    EXPECT_NE(pc::getVector(0x0C), port->savedState.vector);
    // And the port works again.
    far->send("ok");
    settle(*far);
    EXPECT_EQ(port->rxCount, 2);
}

}  // namespace
}  // namespace comms
