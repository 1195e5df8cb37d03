// The paced UART: characters take the time their frame takes at the speed
// and format the program set, both ways, on the machine's clock. Every time
// here is machine time on a manual clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pc/tests/paced_uart_fixture.h"

namespace pc {
namespace {

using namespace paced;

TEST_F(PacedUartTest, At2400Bps8N1EachReceivedCharacterTakesTenBitTimes) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(48, 0x03);  // 2400 bps, 8N1: 240 characters a second
    wr(FCR, 0xC7);
    const std::string sent(60, 'r');
    far_->send(sent);
    uart_->exchange();  // the first character starts now
    const double frame = frameMicros(10, 2400);
    std::string got;
    for (int k = 1; k <= 60; ++k) {
        at(k * frame - 1);
        got += drain();
        EXPECT_EQ(got.size(), size_t(k - 1)) << "character " << k << " is not complete yet";
        at(k * frame + 1);
        got += drain();
        EXPECT_EQ(got.size(), size_t(k)) << "character " << k << " has arrived";
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(far_->unsent(), 0u);
}

TEST_F(PacedUartTest, At2400Bps8N1EachSentCharacterTakesTenBitTimes) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(48, 0x03);
    const double frame = frameMicros(10, 2400);
    const std::string text = "Paced at twenty-four hundred";
    size_t written = 0;
    std::string arrived;
    std::vector<uint64_t> arrivals;
    // The program writes whenever the holding register is empty; the clock
    // moves 10 us at a time.
    while (arrived.size() < text.size()) {
        if (written < text.size() && (rd(LSR) & 0x20)) wr(THR, static_cast<uint8_t>(text[written++]));
        clock_.advanceMicros(10);
        uart_->exchange();
        for (char c : far_->take()) {
            arrived.push_back(c);
            arrivals.push_back(elapsed());
        }
        ASSERT_LT(elapsed(), 2 * text.size() * frame) << "the line stalled";
    }
    EXPECT_EQ(arrived, text);
    for (size_t k = 1; k <= arrivals.size(); ++k) {
        EXPECT_GE(arrivals[k - 1], k * frame) << "character " << k << " left before its frame ended";
        EXPECT_LE(arrivals[k - 1], k * frame + 10) << "character " << k << " was held back";
    }
    EXPECT_EQ(rd(LSR) & 0x60, 0x60) << "the transmitter is empty";
}

TEST_F(PacedUartTest, ThreComesWhenTheShiftRegisterTakesTheHoldingRegisterTemtWhenTheLineIsDone) {
    install(UartModel::U16450);
    holdTheLine();
    setLine(12, 0x03);  // 9600 bps
    wr(MCR, 0x08);
    wr(IER, 0x02);
    EXPECT_EQ(rd(IIR), 0x02) << "enabling THRE with the holding register empty";
    const double frame = frameMicros(10, 9600);
    wr(THR, 'a');
    EXPECT_EQ(rd(LSR) & 0x60, 0x20) << "'a' went straight on to the shift register";
    EXPECT_EQ(rd(IIR), 0x02) << "so the holding register asks for more";
    wr(THR, 'b');
    EXPECT_EQ(rd(LSR) & 0x60, 0x00) << "'b' waits in the holding register";
    EXPECT_EQ(rd(IIR), 0x01);
    at(frame - 1);
    EXPECT_EQ(far_->take(), "");
    EXPECT_EQ(rd(IIR), 0x01);
    at(frame + 1);
    EXPECT_EQ(far_->take(), "a");
    EXPECT_EQ(rd(IIR), 0x02) << "'b' moved on: THRE";
    EXPECT_EQ(rd(LSR) & 0x60, 0x20);
    at(2 * frame + 1);
    EXPECT_EQ(far_->take(), "b");
    EXPECT_EQ(rd(LSR) & 0x60, 0x60) << "TEMT once the last frame ended";
    EXPECT_EQ(uart_->nextEvent(), UINT64_MAX) << "nothing more is due";
}

struct FrameCase {
    const char* name;
    uint16_t divisor;
    uint8_t lcr;
    double bits;  // a frame, start and stop bits included
    unsigned bps;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class PacedFrameTest : public PacedUartTest, public ::testing::WithParamInterface<FrameCase> {};

// N characters take N frames, received and sent alike.
TEST_P(PacedFrameTest, FramesTakeTheirBitsBothWays) {
    const FrameCase& c = GetParam();
    install(UartModel::U16550A);
    holdTheLine();
    setLine(c.divisor, c.lcr);
    wr(FCR, 0xC7);
    constexpr int N = 16;
    far_->send(std::string(N, 'i'));
    uart_->exchange();
    // The program has its sixteen ready before the line starts: the first
    // goes to the shift register, the second waits, the rest are written as
    // the holding register empties.
    int written = 0;
    wr(THR, 'o');
    wr(THR, 'o');
    written = 2;
    const double frame = frameMicros(c.bits, c.bps);
    std::string got, sent;
    for (int k = 1; k <= N; ++k) {
        at(k * frame - 1);
        got += drain();
        sent += far_->take();
        EXPECT_EQ(got.size(), size_t(k - 1)) << c.name << " received, character " << k;
        EXPECT_EQ(sent.size(), size_t(k - 1)) << c.name << " sent, character " << k;
        at(k * frame + 1);
        got += drain();
        sent += far_->take();
        EXPECT_EQ(got.size(), size_t(k)) << c.name << " received, character " << k;
        EXPECT_EQ(sent.size(), size_t(k)) << c.name << " sent, character " << k;
        if (written < N && (rd(LSR) & 0x20)) {
            wr(THR, 'o');
            ++written;
        }
    }
    EXPECT_EQ(got, std::string(N, 'i'));
    EXPECT_EQ(sent, std::string(N, 'o'));
}

INSTANTIATE_TEST_SUITE_P(Formats, PacedFrameTest,
                         ::testing::Values(FrameCase{"b2400_8N1", 48, 0x03, 10, 2400},
                                           FrameCase{"b2400_7E1", 48, 0x1A, 10, 2400},
                                           FrameCase{"b2400_8N2", 48, 0x07, 11, 2400},
                                           FrameCase{"b9600_8O2", 12, 0x0F, 12, 9600},
                                           FrameCase{"b9600_7N1", 12, 0x02, 9, 9600},
                                           FrameCase{"b1200_5N1_5", 96, 0x04, 7.5, 1200},
                                           FrameCase{"b38400_8N1", 3, 0x03, 10, 38400},
                                           FrameCase{"b115200_8N1", 1, 0x03, 10, 115200},
                                           FrameCase{"divisor0_reads_as_115200", 0, 0x03, 10, 115200}),
                         [](const auto& param) { return param.param.name; });

TEST_F(PacedUartTest, ADivisorChangedMidStreamTimesTheCharactersAfterTheOneOnTheLine) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(48, 0x03);
    wr(FCR, 0xC7);
    far_->send(std::string(20, 's'));
    uart_->exchange();
    const double slow = frameMicros(10, 2400), fast = frameMicros(10, 9600);
    at(10 * slow + 1);
    EXPECT_EQ(drain().size(), 10u);
    setLine(12, 0x03);  // 9600 bps while the eleventh character is on the line
    at(11 * slow - 1);
    EXPECT_EQ(drain().size(), 0u) << "the eleventh keeps the frame it started with";
    at(11 * slow + 1);
    EXPECT_EQ(drain().size(), 1u);
    for (int k = 1; k <= 9; ++k) {
        at(11 * slow + k * fast - 1);
        EXPECT_EQ(drain().size(), 0u) << "fast character " << k;
        at(11 * slow + k * fast + 1);
        EXPECT_EQ(drain().size(), 1u) << "fast character " << k;
    }
    EXPECT_EQ(far_->unsent(), 0u);
}

TEST_F(PacedUartTest, TheTriggerLevelIsReachedWhenItsLastCharacterArrives) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(12, 0x03);
    wr(FCR, 0x81);  // trigger 8
    wr(IER, 0x01);
    far_->send(std::string(20, 't'));
    uart_->exchange();
    const double frame = frameMicros(10, 9600);
    at(8 * frame - 1);
    EXPECT_EQ(rd(IIR), 0xC1) << "seven in the FIFO: below the trigger, not timed out";
    at(8 * frame + 1);
    EXPECT_EQ(rd(IIR), 0xC4);
    at(30 * frame);
    EXPECT_EQ(drain().size(), 16u) << "sixteen in the FIFO, the rest held back";
    EXPECT_EQ(rd(LSR) & 0x02, 0) << "a full receiver holds the line: no overrun";
    uart_->exchange();  // the one held on the line enters; the next starts now
    at(33 * frame + 1);
    EXPECT_EQ(drain().size(), 4u) << "the rest follow, none lost";
}

TEST_F(PacedUartTest, TheCharacterTimeoutComesAfterFourCharacterTimes) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(48, 0x03);
    wr(FCR, 0xC1);
    wr(IER, 0x01);
    far_->send("abc");
    uart_->exchange();
    const double frame = frameMicros(10, 2400);
    at(3 * frame + 1);
    EXPECT_EQ(rd(IIR), 0xC1) << "three below the trigger";
    at(7 * frame - 1);
    EXPECT_EQ(rd(IIR), 0xC1) << "not yet four character times after the last";
    at(7 * frame + 1);
    EXPECT_EQ(rd(IIR), 0xCC);
    EXPECT_EQ(rd(RBR), 'a');
    EXPECT_EQ(rd(IIR), 0xC1) << "reading a character restarts the timeout";
    const double readAt = 7 * frame + 1;
    at(readAt + 4 * frame - 2);
    EXPECT_EQ(rd(IIR), 0xC1);
    at(readAt + 4 * frame + 2);
    EXPECT_EQ(rd(IIR), 0xCC);
    EXPECT_EQ(drain(), "bc");
    at(readAt + 20 * frame);
    EXPECT_EQ(rd(IIR), 0xC1) << "an empty FIFO times nothing out";
}

TEST_F(PacedUartTest, AStreamAfterAPauseStartsWhenItIsSeen) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(12, 0x03);
    wr(FCR, 0xC7);
    const double frame = frameMicros(10, 9600);
    far_->send("x");
    uart_->exchange();
    at(frame + 1);
    EXPECT_EQ(drain(), "x");
    at(1000 * frame);  // the line has been quiet a long while
    far_->send("yz");
    at(1000 * frame + 10);
    EXPECT_EQ(drain(), "") << "the quiet time is not owed: y starts now";
    at(1001 * frame + 11);
    EXPECT_EQ(drain(), "y");
    at(1002 * frame + 11);
    EXPECT_EQ(drain(), "z");
}

// The machine's host may wake the program late. A character written up to
// 10 ms after the line ran dry follows the last one back to back; after a
// longer gap it starts when written.
TEST_F(PacedUartTest, ALateWriteKeepsTheLineGoingALongPauseDoesNot) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(3, 0x03);  // 38400 bps
    const double frame = frameMicros(10, 38400);
    wr(THR, 'a');
    at(frame + 1);
    EXPECT_EQ(far_->take(), "a");
    at(frame + 2000);
    wr(THR, 'b');  // 2 ms late: as if written when 'a' ended
    uart_->exchange();
    EXPECT_EQ(far_->take(), "b");
    EXPECT_EQ(rd(LSR) & 0x40, 0x40);
    at(frame + 50000);
    wr(THR, 'c');  // 50 ms later: the program paused
    uart_->exchange();
    EXPECT_EQ(far_->take(), "");
    at(frame + 50000 + frame - 1);
    EXPECT_EQ(far_->take(), "");
    at(frame + 50000 + frame + 1);
    EXPECT_EQ(far_->take(), "c");
}

// A full FIFO holds the line. Room made soon after (the program woken late)
// lets the stream go on as if it had been made in time; room made after a
// long while restarts the stream then.
TEST_F(PacedUartTest, RoomMadeLateInAFullReceiverKeepsTheStreamsTime) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(3, 0x03);
    wr(FCR, 0xC7);
    const double frame = frameMicros(10, 38400);
    far_->send(std::string(60, 'f'));
    uart_->exchange();
    const double late = 16 * frame + 1000;  // the FIFO filled at 16 frames, the 17th at 17
    at(late);
    EXPECT_EQ(drain().size(), 16u);
    uart_->exchange();
    EXPECT_EQ(drain().size(), 3u) << "the 17th, and the 18th and 19th back to back behind it";
    at(late + 30000);  // long enough for the FIFO to fill again and wait
    EXPECT_EQ(drain().size(), 16u);
    uart_->exchange();
    EXPECT_EQ(drain().size(), 1u) << "a long stall: only the character already on the line";
    at(late + 30000 + frame + 1);
    EXPECT_EQ(drain().size(), 1u);
}

TEST_F(PacedUartTest, TheMachineWakesWhenTheLineIsDue) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(48, 0x03);
    const double frame = frameMicros(10, 2400);
    EXPECT_EQ(uart_->nextEvent(), UINT64_MAX);
    far_->send(std::string(30, 'w'));
    uart_->exchange();
    const uint64_t started = machineMicros();
    EXPECT_EQ(uart_->nextEvent(), started + static_cast<uint64_t>(frame) + 1) << "polled: each character";
    wr(FCR, 0xC1);
    wr(MCR, 0x08);
    wr(IER, 0x01);
    EXPECT_EQ(uart_->nextEvent(), started + static_cast<uint64_t>(14 * frame) + 1)
        << "interrupts at trigger 14: the characters known to follow are gathered up to the fourteenth";
    at(5 * frame + 1);
    EXPECT_EQ(rd(LSR) & 0x01, 0x01);
    wr(IER, 0x00);
    wr(THR, 'q');
    EXPECT_EQ(uart_->nextEvent(), started + static_cast<uint64_t>(6 * frame) + 1)
        << "polled again: the sixth character, due before 'q' has left";
}

// With interrupts on, a burst below the trigger level wakes the machine once
// when its last character has arrived and once for the character timeout.
TEST_F(PacedUartTest, AShortBurstWakesTheMachineForItsLastCharacterAndItsTimeout) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(48, 0x03);
    wr(FCR, 0xC1);
    wr(MCR, 0x08);
    wr(IER, 0x01);
    const double frame = frameMicros(10, 2400);
    far_->send("abc");
    uart_->exchange();
    const uint64_t started = machineMicros();
    EXPECT_NEAR(double(uart_->nextEvent() - started), 3 * frame, 1.0) << "the third has arrived";
    at(3 * frame + 1);
    EXPECT_EQ(rd(IIR), 0xC1) << "three below the trigger";
    EXPECT_NEAR(double(uart_->nextEvent() - started), 7 * frame, 1.0) << "four character times later";
    at(7 * frame + 1);
    EXPECT_EQ(rd(IIR), 0xCC) << "the character timeout";
}

// A link with a descriptor of its own that always has a byte.
class DescriptorLink : public SerialLink {
public:
    size_t receive(uint8_t* buffer, size_t max) override {
        if (!max) return 0;
        buffer[0] = 'd';
        return 1;
    }
    void transmit(const uint8_t*, size_t) override {}
    ModemLines modemLines() override { return {}; }
    void addPollFds(std::vector<pollfd>& fds) const override { fds.push_back({42, POLLIN, 0}); }
};

TEST_F(PacedUartTest, TheLinkIsNotWaitedOnWhileACharacterIsOnTheLine) {
    Uart* uart = installUart(BASE, IRQ, UartModel::U16550A, std::make_unique<DescriptorLink>());
    uart->setPaced(true);
    holdTheLine();
    wr(FCR, 0xC7);
    std::vector<pollfd> fds;
    uart->addPollFds(fds);
    EXPECT_EQ(fds[0].events, POLLIN);
    uart->exchange();
    fds.clear();
    uart->addPollFds(fds);
    EXPECT_EQ(fds[0].events, 0) << "its input waits in the link until the line is free";
}

TEST_F(PacedUartTest, SpinningOnLsrWithInterruptsOffSleepsInsteadOfSpinning) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(48, 0x03);
    clock_.setAutoAdvance(100);  // each sleep lets the manual clock move 100 us
    wr(THR, 'a');
    wr(THR, 'b');
    unsigned reads = 0;
    while (!(rd(LSR) & 0x40)) ++reads;
    // Two frames of 4167 us at 100 us a sleep, a sleep after every 50 reads.
    EXPECT_LE(reads, 50u * (2 * 4167 / 100 + 5));
    EXPECT_GE(elapsed(), 2 * 4166u);
    uart_->exchange();
    EXPECT_EQ(far_->take(), "ab");
}

TEST_F(PacedUartTest, UnpacedTheLineTakesNoTime) {
    install(UartModel::U16550A, false);
    holdTheLine();
    setLine(48, 0x03);
    wr(FCR, 0xC7);
    far_->send(std::string(20, 'u'));
    uart_->exchange();
    EXPECT_EQ(drain().size(), 20u) << "all of it while the FIFO is drained, the clock never moving";
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(rd(LSR) & 0x60, 0x60);
        wr(THR, 'v');
    }
    uart_->exchange();
    EXPECT_EQ(far_->take(), std::string(100, 'v'));
    EXPECT_FALSE(uart_->paced());
    EXPECT_EQ(uart_->nextEvent(), UINT64_MAX);
    EXPECT_EQ(elapsed(), 0u);
}

TEST_F(PacedUartTest, PacingOffAgainSendsWhatWasOnItsWay) {
    install(UartModel::U16550A);
    holdTheLine();
    wr(THR, '1');
    wr(THR, '2');
    uart_->exchange();
    EXPECT_EQ(far_->take(), "");
    uart_->setPaced(false);
    uart_->exchange();
    EXPECT_EQ(far_->take(), "12");
    EXPECT_EQ(rd(LSR) & 0x60, 0x60);
}

TEST_F(PacedUartTest, LoopbackTakesAFrameToo) {
    install(UartModel::U16550A);
    holdTheLine();
    setLine(12, 0x03);
    wr(MCR, 0x10);
    wr(THR, 'L');
    EXPECT_EQ(rd(LSR) & 0x01, 0x00);
    at(frameMicros(10, 9600) + 1);
    EXPECT_EQ(rd(LSR) & 0x01, 0x01);
    EXPECT_EQ(rd(RBR), 'L');
    EXPECT_EQ(far_->take(), "");
}

class PacedDriverTest : public PacedUartTest, public ::testing::WithParamInterface<UartModel> {};

// The machine idles between interrupts (the manual clock moving 200 us at
// each idle wait); both directions run at once, each at the line rate.
TEST_P(PacedDriverTest, AnInterruptDrivenProgramMovesBothWaysAtTheLineRate) {
    install(GetParam());
    setLine(12, 0x03);
    openDriver(GetParam());
    clock_.setAutoAdvance(200);
    constexpr size_t N = 480;  // half a second at 9600 bps
    std::string in, out;
    for (size_t i = 0; i < N; ++i) {
        in.push_back(static_cast<char>('A' + i % 26));
        out.push_back(static_cast<char>('a' + i % 26));
    }
    far_->send(in);
    queue(out);
    std::string arrived;
    for (int i = 0; i < 1000000 && (arrived.size() < N || driver.received.size() < N); ++i) {
        machinePoint(Activity::Poll);
        arrived += far_->take();
    }
    EXPECT_EQ(driver.received, in);
    EXPECT_EQ(arrived, out);
    const double expected = N * frameMicros(10, 9600);
    EXPECT_GE(elapsed(), expected);
    EXPECT_LE(elapsed(), expected * 1.03 + 2000) << "idle waits end when the line is due";
}

// A clock on which each idle wait takes exactly as long as the machine asked
// to wait, and which counts the waits: how often the machine woke.
class WaitCountingClock : public ManualClock {
public:
    void idle(uint32_t micros) override {
        ++waits;
        advanceMicros(micros);
    }
    unsigned waits = 0;
};

// A host streaming to an interrupt-driven program wakes the machine about
// once per received-data interrupt (trigger 14), not for every character
// the line brings.
TEST_F(PacedUartTest, AStreamWakesTheMachineAboutOncePerInterrupt) {
    WaitCountingClock counting;
    setClock(&counting);
    install(UartModel::U16550A);
    setLine(3, 0x03);  // 38400 bps
    openDriver(UartModel::U16550A);
    constexpr size_t N = 1400;
    far_->send(std::string(N, 's'));
    for (int i = 0; i < 1000000 && driver.received.size() < N; ++i) machinePoint(Activity::Poll);
    EXPECT_EQ(driver.received.size(), N);
    EXPECT_LE(counting.waits, N / 14 + 4) << "interrupts: " << driver.interrupts;
    setClock(&clock_);
}

INSTANTIATE_TEST_SUITE_P(Models, PacedDriverTest, ::testing::Values(UartModel::U16450, UartModel::U16550A),
                         [](const auto& param) {
                             return param.param == UartModel::U16450 ? "U16450" : "U16550A";
                         });

}  // namespace
}  // namespace pc
