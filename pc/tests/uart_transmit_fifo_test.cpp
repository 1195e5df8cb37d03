// The transmitter's holding register and the 16550A's transmit FIFO on a
// paced line: how many characters wait for the shift register, when THRE
// and TEMT come, FCR emptying them, and loopback through them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "pc/tests/paced_uart_fixture.h"

namespace pc {
namespace {

using namespace paced;

constexpr uint8_t THRE = 0x20, TEMT = 0x40;
constexpr uint8_t FIFOS_ON_CLEARED = 0x07;  // FCR: FIFOs on, both emptied

struct DepthCase {
    const char* name;
    UartModel model;
    bool fifosOn;
    unsigned depth;  // characters waiting behind the one being shifted out
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class TransmitDepthTest : public PacedUartTest, public ::testing::WithParamInterface<DepthCase> {};

// The first character written goes straight to the shift register, the next
// `depth` wait. THRE (and its interrupt) comes when the last of them moves
// on to the shift register, TEMT when it has left too, and the far end gets
// them all in order, one frame each.
TEST_P(TransmitDepthTest, ThreComesWhenTheWaitingCharactersHaveMovedOnTemtWhenTheLastHasLeft) {
    const DepthCase& c = GetParam();
    install(c.model);
    holdTheLine();
    setLine(12, 0x03);  // 9600 bps, 8N1
    wr(FCR, c.fifosOn ? FIFOS_ON_CLEARED : 0x00);
    wr(MCR, 0x08);
    wr(IER, 0x02);
    const uint8_t fifoBits = rd(IIR) & 0xC0;
    const double frame = frameMicros(10, 9600);
    std::string written;
    for (unsigned i = 0; i <= c.depth; ++i) written.push_back(static_cast<char>('A' + i));
    for (char ch : written) wr(THR, static_cast<uint8_t>(ch));
    EXPECT_EQ(rd(LSR) & (THRE | TEMT), 0) << "characters wait";
    EXPECT_EQ(rd(IIR), fifoBits | 0x01) << "no THRE interrupt while they do";
    at(c.depth * frame - 1);
    EXPECT_EQ(rd(LSR) & THRE, 0) << "the last one still waits";
    EXPECT_EQ(far_->take(), written.substr(0, c.depth - 1));
    at(c.depth * frame + 1);
    EXPECT_EQ(rd(LSR) & (THRE | TEMT), THRE) << "run empty, the last one on the line";
    EXPECT_EQ(rd(IIR), fifoBits | 0x02);
    at((c.depth + 1) * frame - 1);
    EXPECT_EQ(rd(LSR) & TEMT, 0);
    at((c.depth + 1) * frame + 1);
    EXPECT_EQ(rd(LSR) & (THRE | TEMT), THRE | TEMT);
    EXPECT_EQ(far_->take(), written.substr(c.depth - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Models, TransmitDepthTest,
    ::testing::Values(DepthCase{"fifo_of_the_16550A", UartModel::U16550A, true, 16},
                      DepthCase{"16550A_with_fifos_off", UartModel::U16550A, false, 1},
                      DepthCase{"16550_whose_fifos_are_not_used", UartModel::U16550, true, 1},
                      DepthCase{"holding_register_of_the_16450", UartModel::U16450, true, 1},
                      DepthCase{"holding_register_of_the_8250", UartModel::U8250, true, 1}),
    [](const auto& param) { return param.param.name; });

struct ResetCase {
    const char* name;
    uint8_t fcr;
    size_t sent;  // of the ten written
};
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class TransmitFifoResetTest : public PacedUartTest, public ::testing::WithParamInterface<ResetCase> {};

// Emptying the transmit FIFO (FCR bit 2, or switching the FIFOs either way)
// throws away what waits: THRE at once, and only the character already on
// the line goes out. Emptying the receiver (bit 1) leaves it alone.
TEST_P(TransmitFifoResetTest, WhatWaitsIsThrownAwayTheCharacterOnTheLineStillGoes) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(12, 0x03);
    wr(FCR, FIFOS_ON_CLEARED);
    const std::string written = "0123456789";
    for (char ch : written) wr(THR, static_cast<uint8_t>(ch));
    wr(FCR, GetParam().fcr);
    const bool emptied = GetParam().sent == 1;
    EXPECT_EQ(rd(LSR) & (THRE | TEMT), emptied ? THRE : 0);
    at(20 * frameMicros(10, 9600));
    EXPECT_EQ(far_->take(), written.substr(0, GetParam().sent));
    EXPECT_EQ(rd(LSR) & (THRE | TEMT), THRE | TEMT);
}

INSTANTIATE_TEST_SUITE_P(Fcr, TransmitFifoResetTest,
                         ::testing::Values(ResetCase{"clear_transmitter", 0x05, 1},
                                           ResetCase{"fifos_off", 0x00, 1},
                                           ResetCase{"clear_receiver_only", 0x03, 10}),
                         [](const auto& param) { return param.param.name; });

// In loopback a FIFO's worth goes round through the shift register into our
// own receiving FIFO, one frame each and in order; the far end sees none.
TEST_F(PacedUartTest, LoopbackCarriesTheTransmitFifoIntoTheReceivingOne) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(12, 0x03);
    wr(FCR, FIFOS_ON_CLEARED);
    wr(MCR, 0x10);
    const std::string written = "loop of sixteen!";
    for (char ch : written) wr(THR, static_cast<uint8_t>(ch));
    const double frame = frameMicros(10, 9600);
    at(15 * frame - 1);
    EXPECT_EQ(rd(LSR) & THRE, 0);
    at(15 * frame + 1);
    EXPECT_EQ(rd(LSR) & (THRE | TEMT), THRE);
    at(16 * frame + 1);
    EXPECT_EQ(rd(LSR) & (THRE | TEMT), THRE | TEMT);
    EXPECT_EQ(drain(), written);
    EXPECT_EQ(far_->take(), "");
}

}  // namespace
}  // namespace pc
