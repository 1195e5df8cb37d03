// The program's own serial driver on a paced UART: what it sends and
// receives moves at the line rate the port is set to, on machine time (a
// manual clock that moves on by itself while the program waits).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "comms/tests/comms_fixture.h"
#include "comms/uart_layer.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/uart.h"

namespace comms {
namespace {

constexpr uint64_t IDLE_STEP_MICROS = 100;

class PacedLineTest : public ::testing::Test {
protected:
    virtual pc::UartModel model() const { return pc::UartModel::U16550A; }

    void SetUp() override {
        resetCommunications();
        far = testsupport::installCable(COM1_BASE, 4, testsupport::HOST_LINES, model());
        pc::uartAt(COM1_BASE)->setPaced(true);
        ASSERT_TRUE(startCommunications());
        portOpen(&port, 0, 2400);
        ASSERT_EQ(commStatus, STATUS_OK);
        ASSERT_NE(port, nullptr);
        // What opening the port sent (nothing) and the time it took are not counted.
        far->take();
        start = pc::machineMicros();
    }
    void TearDown() override { resetCommunications(); }

    double elapsedMicros() { return double(pc::machineMicros() - start); }

    testsupport::HeadlessMachine machine{IDLE_STEP_MICROS};
    std::shared_ptr<pc::MemoryFarEnd> far;
    Port* port = nullptr;
    uint64_t start = 0;
};

// At 2400 bps 8N1 a character takes 10/2400 s: N of them each way, at once,
// take N of those, plus at most a few idle steps of the manual clock.
TEST_F(PacedLineTest, TheDriverSendsAndReceivesAtTheLineRate) {
    constexpr size_t N = 60;
    const std::string in = bytesOf(N, 0x20), out = bytesOf(N, 0x80);
    far->send(in);
    ASSERT_EQ(portPutBlock(port, reinterpret_cast<const uint8_t*>(out.data()), N), N);
    std::string received, sent;
    while ((received.size() < N || sent.size() < N) && elapsedMicros() < 10e6) {
        if (deviceLayer.charReady(port)) {
            uint8_t c = 0;
            deviceLayer.getChar(port, c);
            received.push_back(static_cast<char>(c));
        }
        sent += far->take();
    }
    EXPECT_EQ(received, in);
    EXPECT_EQ(sent, out);
    const double line = N * 10 * 1e6 / 2400;
    EXPECT_GE(elapsedMicros(), line);
    EXPECT_LE(elapsedMicros(), line + 20 * IDLE_STEP_MICROS);
}

// The driver's break: a zero byte and the break bit until the transmitter is
// empty. Paced, that is one character time, and the zero byte is held under
// the break, so the far end sees only the break.
TEST_F(PacedLineTest, ABreakLastsOneCharacterTime) {
    deviceLayer.sendBreak(port);
    EXPECT_EQ(commStatus, STATUS_OK);
    EXPECT_EQ(far->breaks(), 1u);
    EXPECT_FALSE(far->breakOn());
    EXPECT_EQ(far->take(), "");
    EXPECT_GE(elapsedMicros(), 10 * 1e6 / 2400);
}

// The speed the port is set to later applies from the next character on.
TEST_F(PacedLineTest, ANewSpeedTakesEffectForTheNextCharacters) {
    portSetBaud(port, 9600);
    ASSERT_EQ(commStatus, STATUS_OK);
    start = pc::machineMicros();
    constexpr size_t N = 48;
    far->send(bytesOf(N));
    std::string received;
    while (received.size() < N && elapsedMicros() < 10e6) {
        if (deviceLayer.charReady(port)) {
            uint8_t c = 0;
            deviceLayer.getChar(port, c);
            received.push_back(static_cast<char>(c));
        }
    }
    EXPECT_EQ(received, bytesOf(N));
    const double line = N * 10 * 1e6 / 9600;
    EXPECT_GE(elapsedMicros(), line);
    EXPECT_LE(elapsedMicros(), line + 20 * IDLE_STEP_MICROS);
}

// Each run of the interrupt routine is counted on its way in.
pc::InterruptHandler routine = nullptr;
unsigned interrupts = 0;
void countedRoutine() {
    ++interrupts;
    routine();
}

struct TransmitCase {
    const char* name;
    pc::UartModel model;
    bool fifosOn;
    size_t perInterrupt;  // characters the routine hands the UART at a time
};
void PrintTo(const TransmitCase& c, std::ostream* os) { *os << c.name; }

class PacedTransmitTest : public PacedLineTest, public ::testing::WithParamInterface<TransmitCase> {
protected:
    pc::UartModel model() const override { return GetParam().model; }
};

// A 16550A with its FIFOs on takes sixteen characters per transmitter-empty
// interrupt; every other UART, and the 16550A with FIFOs off, one. Either
// way they leave in order at the line rate.
TEST_P(PacedTransmitTest, TheRoutineFillsAnEmptyTransmitFifoTheLineKeepsItsRate) {
    if (GetParam().fifosOn) setUartFifo(COM1_BASE, true, 8);
    pc::machinePoint(pc::Activity::Work);  // what opening the port left pending is served uncounted
    constexpr uint8_t IRQ4_VECTOR = 0x0C;
    routine = pc::getVector(IRQ4_VECTOR);
    interrupts = 0;
    pc::setVector(IRQ4_VECTOR, countedRoutine);
    constexpr size_t N = 64;
    const std::string out = bytesOf(N, 0x40);
    ASSERT_EQ(portPutBlockFast(port, reinterpret_cast<const uint8_t*>(out.data()), N), N);
    std::string sent;
    while (sent.size() < N && elapsedMicros() < 10e6) {
        pc::machinePoint(pc::Activity::Poll);
        sent += far->take();
    }
    EXPECT_EQ(sent, out);
    const double line = N * 10 * 1e6 / 2400;
    EXPECT_GE(elapsedMicros(), line);
    EXPECT_LE(elapsedMicros(), line + 20 * IDLE_STEP_MICROS);
    // The first character goes out without an interrupt; the last interrupt
    // finds nothing more to send.
    const size_t expected = (N - 1 + GetParam().perInterrupt - 1) / GetParam().perInterrupt + 1;
    EXPECT_EQ(interrupts, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Models, PacedTransmitTest,
    ::testing::Values(TransmitCase{"fifo_of_the_16550A", pc::UartModel::U16550A, true, 16},
                      TransmitCase{"16550A_with_fifos_off", pc::UartModel::U16550A, false, 1},
                      TransmitCase{"16550", pc::UartModel::U16550, true, 1},
                      TransmitCase{"16450", pc::UartModel::U16450, false, 1},
                      TransmitCase{"8250", pc::UartModel::U8250, false, 1}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace comms
