// The built-in modem behind a paced UART: it answers at the port's speed and
// the call's data crosses the line at that speed, both ways. The machine
// runs on a manual clock the test moves; the host is a loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/modem_link.h"
#include "host/tests/modem_test_support.h"
#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/machine.h"

namespace host {
namespace {

constexpr uint16_t BASE = 0x3F8;
constexpr uint16_t THR = BASE, LSR = BASE + 5;

class PacedModemTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::resetMachine();
        pc::setClock(&clock_);
        uart_ = pc::installUart(BASE, 4, pc::UartModel::U16550A, makeModemLink());
        uart_->setPaced(true);
    }
    void TearDown() override { pc::resetMachine(); }

    // The program's side: 2400 bps 8N1, FIFO on, DTR and RTS up, polled.
    // It writes only while the holding register is empty, as a driver does.
    void write(const std::string& text) {
        for (char c : text) {
            while (!(pc::inb(LSR) & 0x20)) {
            }
            pc::outb(THR, static_cast<uint8_t>(c));
        }
    }

    pc::ManualClock clock_;
    pc::Uart* uart_ = nullptr;
    test::LoopbackServer server_;
};

TEST_F(PacedModemTest, TheModemAnswersAtThePortSpeedAndTheCallRunsAtIt) {
    test::UartPort port(BASE, 48);
    clock_.setAutoAdvance(500);  // dialing: each idle wait moves the clock on
    write("AT+NET0DT" + server_.address() + "\r");
    std::string terminal;
    ASSERT_TRUE(port.readUntilText(terminal, "CONNECT 2400\r\n")) << terminal;
    ASSERT_TRUE(server_.accept());

    // The host's 120 bytes are all in the modem's hands before the first is
    // taken onto the line; from then on the clock moves only by hand.
    clock_.setAutoAdvance(0);
    std::string from(120, '\0');
    for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>('A' + i % 26);
    server_.send(from);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (uart_->nextEvent() == UINT64_MAX && std::chrono::steady_clock::now() < limit) pc::idleWait(1000);
    ASSERT_NE(uart_->nextEvent(), UINT64_MAX) << "the host's data reached the line";
    const uint64_t first = pc::machineMicros();
    const double frame = 10 * 1e6 / 2400;
    std::string got;
    auto readAt = [&](double micros) {
        clock_.advanceMicros(static_cast<uint64_t>(first + micros) - pc::machineMicros());
        while (port.byteWaiting()) got.push_back(static_cast<char>(port.readByte()));
    };
    for (size_t k = 1; k <= from.size(); ++k) {
        readAt(k * frame - 1);
        ASSERT_EQ(got.size(), k - 1) << "character " << k << " is still on the line";
        readAt(k * frame + 1);
        ASSERT_EQ(got.size(), k) << "character " << k << " has arrived";
    }
    EXPECT_EQ(got, from);

    // The other way: 120 bytes leave one frame apart; the host gets them all.
    const std::string to(120, 'z');
    const uint64_t sending = pc::machineMicros();
    clock_.setAutoAdvance(100);
    write(to);
    while (!(pc::inb(LSR) & 0x40)) {
    }
    const double took = double(pc::machineMicros() - sending);
    EXPECT_GE(took, to.size() * frame);
    EXPECT_LE(took, to.size() * frame + 1000);
    limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server_.received().size() < to.size() && std::chrono::steady_clock::now() < limit) {
        pc::idleWait(1000);
        server_.readAvailable();
    }
    EXPECT_EQ(server_.received(), to);
}

}  // namespace
}  // namespace host
