// The UART model, register by register, and data through it between an
// in-process link and an interrupt handler.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/memory_link.h"
#include "pc/tests/uart_test_driver.h"
#include "pc/uart.h"

namespace pc {
namespace {

using namespace uart_test;

const char* modelName(UartModel model) {
    switch (model) {
    case UartModel::U8250: return "U8250";
    case UartModel::U16450: return "U16450";
    case UartModel::U16550: return "U16550";
    case UartModel::U16550A: return "U16550A";
    }
    return "?";
}

class UartTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachine();
        setClock(&clock_);  // idle waits cost no real time
    }
    void TearDown() override { resetMachine(); }

    // With the interrupt flag clear, port I/O is no interrupt point, so
    // nothing arrives unless the test calls exchange() or service().
    void holdTheLine() { saveFlagsAndDisable(); }

    Uart* install(UartModel model, size_t holdLimit = 1 << 20) {
        far_ = std::make_shared<MemoryFarEnd>(holdLimit);
        uart_ = installUart(BASE, IRQ, model, std::make_unique<MemoryLink>(far_));
        return uart_;
    }

    ManualClock clock_;
    std::shared_ptr<MemoryFarEnd> far_;
    Uart* uart_ = nullptr;
};

// The program's classification of a UART: scratch register, then what the
// FIFO bits of IIR read after FIFO control C1h. 1 8250, 2 16450, 3 16550,
// 4 16550A.
int classify() {
    uint8_t saved = rd(SCR);
    wr(SCR, 0xF0);
    if (rd(SCR) != 0xF0) return 1;
    wr(SCR, saved);
    uint8_t before = rd(IIR);
    wr(FCR, 0xC1);
    uint8_t after = rd(IIR);
    if ((before & 0xC0) != 0xC0) {
        wr(FCR, 0x01);
        wr(FCR, 0x00);
    }
    switch (after >> 6) {
    case 0: return 2;
    case 2: return 3;
    case 3: return 4;
    default: return 0;
    }
}

struct ProbeCase {
    UartModel model;
    int classified;
    uint8_t fifoBits;  // IIR bits 6-7 with the FIFO on
    uint8_t scratchReadsF0As;
};

class UartProbeTest : public UartTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(UartProbeTest, AnswersRegisterProbesAsItsModel) {
    const ProbeCase& c = GetParam();
    install(c.model);

    EXPECT_EQ(classify(), c.classified);
    wr(SCR, 0xF0);
    EXPECT_EQ(rd(SCR), c.scratchReadsF0As);

    // Presence: unused bits of IER, IIR and MCR read 0.
    wr(IER, 0xFF);
    EXPECT_EQ(rd(IER), 0x0F);
    wr(IER, 0x00);
    EXPECT_EQ(rd(IER), 0x00);
    EXPECT_EQ(rd(IIR), 0x01);
    wr(FCR, 0xC1);
    EXPECT_EQ(rd(IIR), 0x01 | c.fifoBits);
    wr(FCR, 0x00);
    EXPECT_EQ(rd(IIR), 0x01);
    wr(MCR, 0xEF);
    EXPECT_EQ(rd(MCR), 0x0F);

    // The divisor latch shares offsets 0 and 1 while LCR bit 7 is set.
    wr(IER, 0x05);
    wr(LCR, 0x80);
    wr(RBR, 0x34);
    wr(IER, 0x12);
    EXPECT_EQ(rd(RBR), 0x34);
    EXPECT_EQ(rd(IER), 0x12);
    wr(LCR, 0x1B);
    EXPECT_EQ(rd(LCR), 0x1B);
    EXPECT_EQ(rd(IER), 0x05);
    EXPECT_EQ(far_->format().divisor, 0x1234);
    EXPECT_EQ(far_->format().lcr, 0x1B);
    EXPECT_EQ(far_->take(), "") << "divisor bytes never reach the line";
    EXPECT_EQ(rd(LSR), 0x60) << "transmitter empty, nothing received";
}

TEST_P(UartProbeTest, LoopbackFeedsOutputsBackToInputs) {
    install(GetParam().model);
    far_->setLines({true, true, true, true});
    wr(MCR, 0x03);
    EXPECT_TRUE(far_->dtr());
    EXPECT_TRUE(far_->rts());

    wr(MCR, 0x10 | 0x01 | 0x04);  // loopback with DTR and OUT1
    EXPECT_FALSE(far_->dtr()) << "outputs are held inactive in loopback";
    EXPECT_FALSE(far_->rts());
    EXPECT_EQ(rd(MSR) & 0xF0, 0x20 | 0x40) << "DTR to DSR, OUT1 to RI";
    wr(MCR, 0x10 | 0x02 | 0x08);  // RTS and OUT2
    EXPECT_EQ(rd(MSR), 0x10 | 0x80 | 0x01 | 0x02 | 0x04 | 0x08) << "CTS, DCD and every change";

    wr(RBR, 'L');
    EXPECT_EQ(rd(LSR) & 0x01, 0x01);
    EXPECT_EQ(rd(RBR), 'L');
    EXPECT_EQ(rd(LSR) & 0x01, 0x00);
    wr(LCR, 0x43);  // break while looped back arrives as a break
    EXPECT_EQ(rd(LSR) & 0x11, 0x11);
    EXPECT_EQ(rd(RBR), 0x00);
    wr(LCR, 0x03);
    EXPECT_EQ(far_->take(), "");
    EXPECT_EQ(far_->breaks(), 0u);

    wr(MCR, 0x03);
    EXPECT_TRUE(far_->dtr());
    EXPECT_EQ(rd(MSR) & 0xF0, 0xF0) << "the far end's lines again";
}

// With the FIFO off every model reports the standard priorities: line
// status, received data, transmitter empty, modem status.
TEST_P(UartProbeTest, InterruptIdentificationFollowsPriorities) {
    install(GetParam().model);
    wr(LCR, 0x03);
    wr(MCR, 0x08);
    far_->setLines({true, false, false, false});
    uart_->injectError(LineError::Parity);
    far_->send("A");
    uart_->service(false);
    wr(IER, 0x0F);

    EXPECT_EQ(rd(IIR), 0x06);
    EXPECT_EQ(rd(LSR), 0x01 | 0x04 | 0x60);
    EXPECT_EQ(rd(IIR), 0x04);
    EXPECT_EQ(rd(RBR), 'A');
    EXPECT_EQ(rd(IIR), 0x02);
    EXPECT_EQ(rd(IIR), 0x00) << "reading THRE as the source clears it";
    EXPECT_EQ(rd(MSR), 0x10 | 0x01);
    EXPECT_EQ(rd(IIR), 0x01);
    EXPECT_EQ(rd(LSR), 0x60);
}

INSTANTIATE_TEST_SUITE_P(Models, UartProbeTest,
                         ::testing::Values(ProbeCase{UartModel::U8250, 1, 0x00, 0xFF},
                                           ProbeCase{UartModel::U16450, 2, 0x00, 0xF0},
                                           ProbeCase{UartModel::U16550, 3, 0x80, 0xF0},
                                           ProbeCase{UartModel::U16550A, 4, 0xC0, 0xF0}),
                         [](const auto& param) { return modelName(param.param.model); });

struct TriggerCase {
    const char* name;
    uint8_t fcr;
    size_t sent;
    uint8_t iir;        // as identified once the bytes arrived
    size_t inReceiver;  // how many the receiver took
};

class UartTriggerTest : public UartTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(UartTriggerTest, ReceivedDataWaitsForTheTriggerLevelOrTheTimeout) {
    const TriggerCase& c = GetParam();
    install(UartModel::U16550A);
    holdTheLine();
    wr(FCR, c.fcr);
    wr(IER, 0x01);
    far_->send(std::string(c.sent, 'x'));
    uart_->exchange();
    EXPECT_EQ(rd(IIR), c.iir);
    EXPECT_EQ(far_->unsent(), c.sent - c.inReceiver);
    size_t taken = 0;
    while (taken < c.inReceiver && (rd(LSR) & 0x01)) {
        rd(RBR);
        ++taken;
    }
    EXPECT_EQ(taken, c.inReceiver);
    // Drained, a FIFO finds at once what more the link has; a holding
    // register waits for the next interrupt point.
    const bool more = (c.fcr & 0x01) && c.sent > c.inReceiver;
    EXPECT_EQ(rd(LSR) & 0x01, more ? 0x01 : 0x00);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, UartTriggerTest,
    ::testing::Values(TriggerCase{"trigger1", 0x01, 1, 0xC4, 1},
                      TriggerCase{"trigger4_below", 0x41, 3, 0xCC, 3},
                      TriggerCase{"trigger4_at", 0x41, 4, 0xC4, 4},
                      TriggerCase{"trigger8_below", 0x81, 7, 0xCC, 7},
                      TriggerCase{"trigger8_at", 0x81, 8, 0xC4, 8},
                      TriggerCase{"trigger14_below", 0xC1, 13, 0xCC, 13},
                      TriggerCase{"trigger14_full", 0xC1, 20, 0xC4, 16},
                      TriggerCase{"fifo_off_holds_one", 0x00, 3, 0x04, 1}),
    [](const auto& param) { return param.param.name; });

TEST_F(UartTest, TimeoutComesOnlyWhenTheLinkHasNothingMore) {
    install(UartModel::U16550A);
    holdTheLine();
    wr(FCR, 0xC1);
    wr(IER, 0x01);
    far_->send(std::string(20, 'y'));
    uart_->exchange();
    EXPECT_EQ(rd(IIR), 0xC4);
    for (int i = 0; i < 10; ++i) rd(RBR);
    EXPECT_EQ(rd(IIR), 0xC1) << "six below the trigger, not yet timed out";
    uart_->exchange();  // four more arrive, and then nothing
    EXPECT_EQ(rd(IIR), 0xCC);
    rd(RBR);
    EXPECT_EQ(rd(IIR), 0xC1) << "reading a character restarts the timeout";
}

TEST_F(UartTest, The16550FifoIsNotUsed) {
    install(UartModel::U16550);
    holdTheLine();
    wr(FCR, 0xC1);
    wr(IER, 0x01);
    far_->send("abc");
    uart_->exchange();
    EXPECT_EQ(rd(IIR), 0x84);
    EXPECT_EQ(far_->unsent(), 2u);
    EXPECT_EQ(rd(RBR), 'a');
    EXPECT_EQ(rd(LSR) & 0x01, 0x00);
}

struct ErrorCase {
    const char* name;
    LineError error;
    bool fifo;
    uint8_t firstStatus;  // LSR once the error arrived
    uint8_t firstByte;
    uint8_t laterStatus;  // LSR after the first byte was read
};

class UartErrorTest : public UartTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(UartErrorTest, ErrorsShowInLineStatusOnceAndRaiseTheLineStatusInterrupt) {
    const ErrorCase& c = GetParam();
    install(UartModel::U16550A);
    holdTheLine();
    wr(FCR, c.fifo ? 0xC1 : 0x00);
    wr(MCR, 0x08);
    wr(IER, 0x04);
    outb(0x21, 0xFF);
    uart_->injectError(c.error);
    far_->send("QR");
    uart_->exchange();
    EXPECT_EQ(picRequests(0) & (1 << IRQ), 1 << IRQ);
    EXPECT_EQ(rd(IIR) & 0x0F, 0x06);
    EXPECT_EQ(rd(LSR), c.firstStatus);
    EXPECT_EQ(rd(IIR) & 0x0F, 0x01) << "reading LSR ends the line-status interrupt";
    EXPECT_EQ(rd(RBR), c.firstByte);
    uart_->exchange();
    EXPECT_EQ(rd(LSR), c.laterStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, UartErrorTest,
    ::testing::Values(ErrorCase{"parity", LineError::Parity, false, 0x65, 'Q', 0x61},
                      ErrorCase{"framing", LineError::Framing, false, 0x69, 'Q', 0x61},
                      ErrorCase{"overrun", LineError::Overrun, false, 0x63, 'Q', 0x61},
                      ErrorCase{"break", LineError::Break, false, 0x71, 0x00, 0x61},
                      ErrorCase{"parity_in_fifo", LineError::Parity, true, 0xE5, 'Q', 0x61},
                      ErrorCase{"break_in_fifo", LineError::Break, true, 0xF1, 0x00, 0x61}),
    [](const auto& param) { return param.param.name; });

TEST_F(UartTest, ModemStatusReportsChangesOnceAndRaisesItsInterrupt) {
    install(UartModel::U16550A);
    EXPECT_EQ(rd(MSR), 0x00);
    wr(IER, 0x08);
    wr(MCR, 0x08);
    outb(0x21, 0xFF);
    far_->setLines({true, true, true, true});
    uart_->service(false);
    EXPECT_EQ(picRequests(0) & (1 << IRQ), 1 << IRQ);
    EXPECT_EQ(rd(IIR), 0x00);
    EXPECT_EQ(rd(MSR), 0xF0 | 0x0B) << "RI rising is no change to report";
    EXPECT_EQ(rd(MSR), 0xF0);
    EXPECT_EQ(rd(IIR), 0x01);
    far_->setLines({true, true, false, false});
    EXPECT_EQ(rd(MSR), 0x30 | 0x04 | 0x08) << "trailing edge of RI, DCD dropped";
}

TEST_F(UartTest, Out2GatesTheIrqLine) {
    install(UartModel::U16450);
    outb(0x21, 0xFF);  // keep it pending for inspection
    wr(IER, 0x01);
    far_->send("z");
    uart_->exchange();
    EXPECT_EQ(rd(IIR), 0x04);
    EXPECT_EQ(picRequests(0) & (1 << IRQ), 0);
    wr(MCR, 0x08);
    EXPECT_EQ(picRequests(0) & (1 << IRQ), 1 << IRQ);
}

TEST_F(UartTest, OutputsAndLineSettingsReachTheFarEnd) {
    install(UartModel::U16550A);
    wr(MCR, 0x01);
    EXPECT_TRUE(far_->dtr());
    EXPECT_FALSE(far_->rts());
    wr(LCR, 0x80);  // 2400 baud, 7E1
    wr(RBR, 48);
    wr(IER, 0);
    wr(LCR, 0x1A);
    EXPECT_EQ(far_->format().divisor, 48);
    EXPECT_EQ(far_->format().lcr, 0x1A);
    wr(RBR, 'a');
    wr(LCR, 0x5A);
    EXPECT_TRUE(far_->breakOn());
    wr(LCR, 0x1A);
    EXPECT_FALSE(far_->breakOn());
    EXPECT_EQ(far_->breaks(), 1u);
    EXPECT_EQ(far_->take(), "a") << "what was sent before the break went first";
}

TEST_F(UartTest, TransmitterNeverWaitsForTheFarEnd) {
    install(UartModel::U16550A, 100);
    std::string sent;
    for (int i = 0; i < 150; ++i) {
        while (!(rd(LSR) & 0x20)) {
        }
        sent.push_back(static_cast<char>(i));
        wr(RBR, static_cast<uint8_t>(i));
    }
    machinePoint(Activity::Poll);
    EXPECT_EQ(far_->take(), sent.substr(0, 100));
    EXPECT_EQ(far_->dropped(), 50u);
    EXPECT_EQ(uart_->link()->droppedBytes(), 50u);
}

TEST_F(UartTest, RemovingTheUartFreesItsPortsAndLine) {
    install(UartModel::U16450);
    outb(0x21, 0xFF);
    wr(MCR, 0x08);
    wr(IER, 0x02);  // THRE: the line goes up
    outb(0x21, 0xEF);  // the BIOS's handler takes the request
    EXPECT_EQ(picRequests(0) & (1 << IRQ), 0);
    outb(0x21, 0xFF);
    EXPECT_EQ(uartAt(BASE), uart_);
    removeUart(BASE);
    EXPECT_EQ(uartAt(BASE), nullptr);
    EXPECT_EQ(rd(LSR), 0xFF);
    install(UartModel::U16450);
    wr(MCR, 0x08);
    wr(IER, 0x02);
    EXPECT_EQ(picRequests(0) & (1 << IRQ), 1 << IRQ) << "the line was let down, so it rises again";
}

// The bus reads a UART's receive buffer and line status without a call into
// the model; a device put over one of the UART's ports answers there
// instead, and the UART's other registers stay its own.
TEST_F(UartTest, ADeviceMappedOverOneOfItsPortsAnswersThere) {
    class Fixed : public IoDevice {
    public:
        uint8_t read(uint16_t) override { return 0x5A; }
        void write(uint16_t, uint8_t) override {}
    } fixed;
    install(UartModel::U16550A);
    holdTheLine();
    wr(FCR, 0x01);
    far_->send("xy");
    uart_->exchange();
    ASSERT_EQ(rd(LSR) & 0x01, 0x01);
    mapPorts(BASE + RBR, 1, &fixed);
    EXPECT_EQ(rd(RBR), 0x5A);
    EXPECT_EQ(rd(LSR) & 0x01, 0x01) << "the characters are still waiting";
    mapPorts(BASE + RBR, 1, uart_);
    EXPECT_EQ(rd(RBR), 'x');
    EXPECT_EQ(rd(RBR), 'y');
    EXPECT_EQ(rd(LSR) & 0x01, 0x00);
}

// A link with a descriptor of its own, always wanting to read and write.
class DescriptorLink : public SerialLink {
public:
    size_t receive(uint8_t* buffer, size_t max) override {
        if (!max) return 0;
        buffer[0] = 'd';
        return 1;
    }
    void transmit(const uint8_t*, size_t) override {}
    ModemLines modemLines() override { return {}; }
    void addPollFds(std::vector<pollfd>& fds) const override { fds.push_back({42, POLLIN | POLLOUT, 0}); }
};

TEST_F(UartTest, IdleWaitsAskForInputOnlyWhileTheReceiverHasRoom) {
    Uart* uart = installUart(BASE, IRQ, UartModel::U16450, std::make_unique<DescriptorLink>());
    holdTheLine();
    std::vector<pollfd> fds;
    uart->addPollFds(fds);
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_EQ(fds[0].events, POLLIN | POLLOUT);
    uart->exchange();
    fds.clear();
    uart->addPollFds(fds);
    EXPECT_EQ(fds[0].events, POLLOUT) << "a full receiver takes nothing";
    EXPECT_EQ(rd(RBR), 'd');
    fds.clear();
    uart->addPollFds(fds);
    EXPECT_EQ(fds[0].events, POLLIN | POLLOUT);
}

class UartDataTest : public UartTest, public ::testing::WithParamInterface<UartModel> {};

TEST_P(UartDataTest, BytesFlowBothWaysInOrderThroughTheInterruptHandler) {
    install(GetParam());
    openDriver(GetParam());
    queue("Hello, far end");
    far_->send("Hello, program");
    for (int i = 0; i < 40; ++i) machinePoint(Activity::Poll);
    EXPECT_EQ(far_->take(), "Hello, far end");
    EXPECT_EQ(driver.received, "Hello, program");
    EXPECT_GT(driver.interrupts, 0u);
    EXPECT_EQ(picInService(0), 0);
}

// A mebibyte through the 16550A; a quarter of that through the models that
// take an interrupt per byte.
TEST_P(UartDataTest, RandomBytesEachWayArriveUnchanged) {
    const size_t TOTAL = GetParam() == UartModel::U16550A ? 1 << 20 : 1 << 18;
    constexpr size_t CHUNK = 4096;
    std::mt19937 random(GetParam() == UartModel::U16550A ? 1 : 2);
    std::string in(TOTAL, '\0'), out(TOTAL, '\0');
    for (auto& byte : in) byte = static_cast<char>(random());
    for (auto& byte : out) byte = static_cast<char>(random());

    install(GetParam());
    openDriver(GetParam());
    size_t fed = 0, queued = 0;
    std::string arrived;
    std::string consumed;
    while (consumed.size() < TOTAL || arrived.size() < TOTAL) {
        if (fed < TOTAL && far_->unsent() < CHUNK) {
            far_->send(std::string_view(in).substr(fed, CHUNK));
            fed += CHUNK;
        }
        if (queued < TOTAL && driver.toSend.size() - driver.sent < CHUNK) {
            queue(out.substr(queued, CHUNK));
            queued += CHUNK;
        }
        for (int i = 0; i < 64; ++i) machinePoint(Activity::Poll);
        arrived += far_->take();
        // The program's side: take what the handler received.
        CpuFlags flags = saveFlagsAndDisable();
        consumed += driver.received;
        driver.received.clear();
        restoreFlags(flags);
    }
    EXPECT_TRUE(consumed == in) << "received bytes differ";
    EXPECT_TRUE(arrived == out) << "sent bytes differ";
    EXPECT_EQ(driver.lineErrors & 0x1E, 0);
    EXPECT_EQ(far_->dropped(), 0u);
    // One THRE interrupt per byte, or per FIFO's worth on the 16550A, and one
    // more each time the queue ran dry.
    const size_t perInterrupt = GetParam() == UartModel::U16550A ? 16 : 1;
    EXPECT_GE(driver.transmitterEmpties, TOTAL / perInterrupt);
    EXPECT_LE(driver.transmitterEmpties, TOTAL / perInterrupt + 2 * TOTAL / CHUNK);
}

// On an AT a card's IRQ 2 arrives at IRQ 9, and the BIOS passes it on to
// the IRQ 2 vector, where the program hooked it.
TEST_F(UartTest, AUartOnIrq2ReachesTheIrq2Vector) {
    far_ = std::make_shared<MemoryFarEnd>();
    installUart(BASE, 2, UartModel::U16550A, std::make_unique<MemoryLink>(far_));
    openDriver(UartModel::U16550A, 2);
    far_->send("via the slave");
    for (int i = 0; i < 10; ++i) machinePoint(Activity::Poll);
    EXPECT_EQ(driver.received, "via the slave");
    EXPECT_EQ(picInService(0), 0);
    EXPECT_EQ(picInService(1), 0);
}

INSTANTIATE_TEST_SUITE_P(Models, UartDataTest,
                         ::testing::Values(UartModel::U8250, UartModel::U16450, UartModel::U16550,
                                           UartModel::U16550A),
                         [](const auto& param) { return modelName(param.param); });

}  // namespace
}  // namespace pc
