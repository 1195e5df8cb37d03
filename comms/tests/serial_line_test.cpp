// The port front end: opening a line, flow control on a modem with and
// without CTS, taking a port over, waiting reads across midnight, and the
// exit procedures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "comms/exit_procs.h"
#include "comms/tests/comms_fixture.h"
#include "comms/uart_layer.h"
#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/uart.h"

namespace comms {
namespace {

class LineTest : public CommsTest {
protected:
    void TearDown() override {
        if (line != nullptr) {
            closeLine(line);
            delete line;
        }
        CommsTest::TearDown();
    }
    uint8_t fifoBits() { return pc::inb(COM1_BASE + 2) & 0xC0; }
    SerialLine* line = nullptr;
};

TEST_F(LineTest, OpenLineSetsUpTheLineForTheTerminal) {
    line = openLine(0, 57600);
    ASSERT_NE(line->port, nullptr);
    EXPECT_EQ(line->base, COM1_BASE);
    EXPECT_EQ(line->port->rxSize, 16384);
    EXPECT_EQ(line->port->txSize, 2078);
    EXPECT_TRUE(line->fifoEnabled);
    EXPECT_EQ(fifoBits(), 0xC0);
    EXPECT_EQ(line->flowControl, 1);
    EXPECT_TRUE(far->dtr());
    EXPECT_TRUE(far->rts());
    EXPECT_EQ(far->format().divisor, 2);
    far->send("hi");
    EXPECT_EQ(lineGetCharWait(line, 18), 'h');
    EXPECT_EQ(linePeekChar(line), 'i');
    EXPECT_EQ(lineGetChar(line), 'i');
    EXPECT_EQ(lineGetChar(line), -1);
    EXPECT_EQ(linePeekChar(line), -1);
    closeLine(line);
    EXPECT_EQ(line->port, nullptr);
    EXPECT_FALSE(far->dtr());  // the modem hangs up
    EXPECT_EQ(fifoBits(), 0);
}

TEST_F(LineTest, OpenLineOnAPlainUartLeavesTheFifoAlone) {
    pc::removeUart(COM1_BASE);
    far = addUart(COM1_BASE, 4, pc::UartModel::U16450);
    line = openLine(0, 9600);
    ASSERT_NE(line->port, nullptr);
    EXPECT_FALSE(line->fifoEnabled);
}

TEST_F(LineTest, OpenLineFailuresLeaveNoPort) {
    struct Case {
        uint16_t index;
        uint32_t baud;
        StatusCode status;
    };
    const Case cases[] = {
        {1, 9600, STATUS_NO_UART},
        {0, 100, reported(STATUS_BAD_BAUD)},
    };
    for (const Case& c : cases) {
        SerialLine* failed = openLine(c.index, c.baud);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->port, nullptr);
        EXPECT_EQ(commStatus, c.status);
        closeLine(failed);  // harmless
        delete failed;
    }
}

TEST_F(LineTest, WithoutCtsFlowControlIsTurnedOffAfterAPause) {
    clock.setAutoAdvance(1000);
    far->setLines(lines(false));
    const uint64_t start = clock.microsSinceMidnight();
    line = openLine(0, 9600);
    ASSERT_NE(line->port, nullptr);
    EXPECT_EQ(line->flowControl, 0);
    EXPECT_GE(clock.microsSinceMidnight() - start, 150000u);
    EXPECT_EQ(deviceLayer.hwFlowState(line->port), 0);
    portPutString(line->port, "sent anyway");
    settle(*far);
    EXPECT_EQ(far->take(), "sent anyway");
    // CTS comes on later: the application's check turns flow control on.
    setCts(*far, true);
    setLineFlowControl(line, 1);
    EXPECT_EQ(line->flowControl, 1);
    setLineFlowControl(line, 0);
    EXPECT_EQ(line->flowControl, 0);
    EXPECT_EQ(deviceLayer.hwFlowState(line->port), 0);
}

TEST_F(LineTest, ATakenOverPortIsUsedAndLeftAsFound) {
    // Someone else's session: 2400 bps 7E1, DTR and RTS up, FIFO on.
    pc::outb(COM1_BASE + 3, 0x80);
    pc::outb(COM1_BASE, 48);
    pc::outb(COM1_BASE + 1, 0);
    pc::outb(COM1_BASE + 3, 0x1A);
    pc::outb(COM1_BASE + 4, 0x03);
    setUartFifo(COM1_BASE, true, 14);
    takeOverLine = true;
    line = openLine(0, 115200);
    ASSERT_NE(line->port, nullptr);
    EXPECT_EQ(line->port->baud, 2400u);
    EXPECT_EQ(line->port->parity, PARITY_EVEN);
    EXPECT_EQ(line->port->dataBits, 7);
    EXPECT_EQ(line->port->rxSize, 16384);
    EXPECT_EQ(line->port->txSize, 4096);
    EXPECT_EQ(far->format().divisor, 48);
    closeLine(line);
    EXPECT_TRUE(far->dtr());  // the call stays up
    EXPECT_TRUE(far->rts());
    EXPECT_EQ(fifoBits(), 0xC0);
    EXPECT_EQ(far->format().divisor, 48);
}

TEST_F(LineTest, ACharacterWithAnOverrunIsDroppedAndTheNextComesNormally) {
    line = openLine(0, 9600);
    pc::uartAt(COM1_BASE)->injectError(pc::LineError::Overrun);
    far->send("ab");
    settle(*far);
    EXPECT_EQ(lineGetChar(line), -1);  // 'a' came with the overrun
    EXPECT_EQ(commStatus, reported(STATUS_OVERRUN));
    EXPECT_EQ(lineGetChar(line), 'b');
    // A waiting read passes over such a character.
    pc::uartAt(COM1_BASE)->injectError(pc::LineError::Parity);
    far->send("cd");
    EXPECT_EQ(lineGetCharWait(line, 18), 'd');
}

TEST_F(LineTest, WaitingReadsEndOnTimeAndAtMidnight) {
    line = openLine(0, 9600);
    clock.setAutoAdvance(5000);
    struct Case {
        uint32_t startTick;
        int16_t ticks;
        uint32_t endTick;  // the tick count when the wait gave up
    };
    const Case cases[] = {
        {1000, 0, 1001},        // 0 ticks: until the count changes
        {1000, 18, 1019},
        {1573030, 100, 0},      // midnight ends the wait at once
        {1573039, 0, 0},
        {1000, -5, 1000},       // nothing to wait for
    };
    for (const Case& c : cases) {
        clock.setTicks(c.startTick);
        EXPECT_EQ(lineGetCharWait(line, c.ticks), -1);
        EXPECT_EQ(tickCount(), c.endTick) << c.startTick << " + " << c.ticks;
    }
}

TEST_F(LineTest, ExitProceduresCloseEveryPortAndGiveBackEveryVector) {
    auto far2 = addUart(0x2F8, 3, pc::UartModel::U8250);
    pc::outb(0x2F8 + 3, 0x80);
    pc::outb(0x2F8, 96);
    pc::outb(0x2F8 + 1, 0);
    pc::outb(0x2F8 + 3, 0x07);
    const pc::InterruptHandler vector0B = pc::getVector(0x0B);
    const pc::InterruptHandler vector0C = pc::getVector(0x0C);
    line = openLine(0, 38400);
    Port* second = openPort(1, 19200);
    ASSERT_NE(line->port, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(pc::getVector(0x0B), vector0B);
    EXPECT_NE(pc::getVector(0x0C), vector0C);
    runExitProcs();
    EXPECT_EQ(exitProc, nullptr);
    for (Port* entry : portTable) EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(pc::getVector(0x0B), vector0B);
    EXPECT_EQ(pc::getVector(0x0C), vector0C);
    EXPECT_EQ(far2->format().divisor, 96);
    EXPECT_EQ(far2->format().lcr, 0x07);
    EXPECT_EQ(far->format().divisor, 12);  // as the machine started
    EXPECT_EQ(pc::inb(0x2F8 + 1), 0);      // interrupts off
    EXPECT_EQ(pc::inb(COM1_BASE + 1), 0);
    EXPECT_EQ(pc::inb(0x2F8 + 4), 0);
    EXPECT_EQ(pc::inb(COM1_BASE + 4), 0);
    line->port = nullptr;  // the exit procedures freed it
    runExitProcs();        // a second run finds nothing to do
}

// Run from the run-time's exit list after the library's own exit
// procedures (it was registered first): it tells by its exit code whether
// they left the vector and the UART as they found them.
pc::InterruptHandler vectorBeforeOpen = nullptr;
void checkAfterExit() {
    const bool vectorBack = pc::getVector(0x0C) == vectorBeforeOpen;
    const bool uartSilent = pc::inb(COM1_BASE + 1) == 0 && pc::inb(COM1_BASE + 4) == 0;
    const bool portsClosed = portTable[1] == nullptr;
    std::_Exit(vectorBack && uartSilent && portsClosed ? 42 : 43);
}

TEST(ExitProceduresDeathTest, RunAtProgramExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
    EXPECT_EXIT(
        {
            pc::resetMachine();
            resetCommunications();
            auto end = std::make_shared<pc::MemoryFarEnd>();
            pc::installUart(COM1_BASE, 4, pc::UartModel::U16550A, std::make_unique<pc::MemoryLink>(end));
            vectorBeforeOpen = pc::getVector(0x0C);
            std::atexit(checkAfterExit);
            startCommunications();
            SerialLine* line = openLine(0, 9600);
            if (line->port == nullptr || pc::getVector(0x0C) == vectorBeforeOpen) std::_Exit(44);
            std::exit(0);
        },
        ::testing::ExitedWithCode(42), "");
}

TEST(StartCommunications, StartsOnceAndCanBeCalledAgain) {
    pc::resetMachine();
    resetCommunications();
    EXPECT_TRUE(startCommunications());
    const ExitProc head = exitProc;
    EXPECT_NE(head, nullptr);
    EXPECT_TRUE(startCommunications());
    EXPECT_EQ(exitProc, head);  // nothing installed twice
    resetCommunications();
}

}  // namespace
}  // namespace comms
