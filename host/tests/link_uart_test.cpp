// Links end to end through the real UART model: bytes written to THR reach
// the far end, bytes from the far end raise received-data interrupts and come
// out of RBR in order, and the carrier reaches MSR with its interrupt.
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "host/link_exec.h"
#include "host/link_pty.h"
#include "host/tests/link_test_support.h"
#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace {

constexpr uint16_t BASE = 0x3F8;
constexpr int IRQ = 4;
constexpr uint8_t VECTOR = 0x0C;
constexpr uint16_t THR = BASE, IER = BASE + 1, IIR = BASE + 2, FCR = BASE + 2, LCR = BASE + 3, MCR = BASE + 4,
                   LSR = BASE + 5, MSR = BASE + 6;

// What the interrupt handler saw: the received bytes, and for each carrier
// change the number of bytes received before it.
std::vector<uint8_t> received;
std::vector<std::pair<size_t, bool>> carrierChanges;
unsigned interrupts = 0;

// A minimal COM1 handler: drain every pending cause, then EOI.
void comHandler() {
    ++interrupts;
    for (;;) {
        uint8_t cause = pc::inb(IIR);
        if (cause & 0x01) break;
        switch (cause & 0x0E) {
        case 0x04:  // received data
        case 0x0C:  // character timeout
            while (pc::inb(LSR) & 0x01) received.push_back(pc::inb(THR));
            break;
        case 0x06: pc::inb(LSR); break;
        case 0x00: {
            uint8_t msr = pc::inb(MSR);
            if (msr & 0x08) carrierChanges.emplace_back(received.size(), (msr & 0x80) != 0);
            break;
        }
        default: break;  // transmitter empty: nothing to send from here
        }
    }
    pc::outb(0x20, 0x20);
}

class UartLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::resetMachine();
        received.clear();
        carrierChanges.clear();
        interrupts = 0;
    }
    void TearDown() override { pc::resetMachine(); }

    // COM1 at 3F8h/IRQ 4 as a communications program sets it up: 115200
    // 8N1, FIFO with an 8-byte trigger, DTR, RTS and OUT2, the given
    // interrupts enabled and IRQ 4 unmasked.
    pc::SerialLink* wire(std::unique_ptr<pc::SerialLink> link, uint8_t enabled) {
        pc::SerialLink* raw = link.get();
        pc::installUart(BASE, IRQ, pc::UartModel::U16550A, std::move(link));
        pc::setVector(VECTOR, comHandler);
        pc::outb(LCR, 0x80);
        pc::outb(THR, 1);
        pc::outb(IER, 0);
        pc::outb(LCR, 0x03);
        pc::outb(FCR, 0x87);
        pc::outb(MCR, 0x0B);
        pc::inb(MSR);
        pc::outb(IER, enabled);
        pc::outb(0x21, static_cast<uint8_t>(pc::inb(0x21) & ~(1 << IRQ)));
        pc::enableInterruptFlag();
        return raw;
    }

    // Polls the UART (interrupt points) until `done`, with a hang guard.
    static bool runUntil(const std::function<bool()>& done) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            pc::inb(LSR);
        }
        return true;
    }

    // Writes `data` to THR, never more than `window` bytes ahead of what has
    // come back, until `back` bytes have been received.
    static bool send(const std::vector<uint8_t>& data, size_t window, const std::function<void()>& farEnd) {
        size_t sent = 0;
        return runUntil([&] {
            while (sent < data.size() && sent - received.size() < window && (pc::inb(LSR) & 0x20)) {
                for (int i = 0; i < 16 && sent < data.size(); ++i) pc::outb(THR, data[sent++]);
            }
            if (farEnd) farEnd();
            return received.size() >= data.size();
        });
    }
};

TEST_F(UartLinkTest, OneMebibyteThroughExecCatComesBackUnchanged) {
    std::string error;
    pc::SerialLink* link = wire(host::ExecLink::start("cat", error), 0x01);
    ASSERT_NE(link, nullptr) << error;
    std::vector<uint8_t> data = host::test::randomBytes(1 << 20, 11);
    ASSERT_TRUE(send(data, 16384, nullptr)) << received.size() << " bytes came back";
    EXPECT_TRUE(received == data) << "bytes lost or changed";
    EXPECT_EQ(link->droppedBytes(), 0u);
    // An interrupt drains the FIFO while the far end refills it: about one
    // read of the link (4 KiB) at a time.
    EXPECT_GE(interrupts, data.size() / 4096) << "delivered by received-data interrupts";
}

TEST_F(UartLinkTest, PtyFarEndGetsTheBytesAndItsRepliesArriveInOrder) {
    std::string error;
    auto made = host::PtyLink::open("", error);
    ASSERT_NE(made, nullptr) << error;
    int far = open(made->slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(far, 0);
    pc::SerialLink* link = wire(std::move(made), 0x01);
    // The far end answers every byte with its complement.
    std::vector<uint8_t> data = host::test::randomBytes(64 * 1024, 12);
    std::vector<uint8_t> atFar;
    ASSERT_TRUE(send(data, 8192, [&] {
        uint8_t buffer[4096];
        ssize_t n = read(far, buffer, sizeof buffer);
        if (n <= 0) return;
        atFar.insert(atFar.end(), buffer, buffer + n);
        for (ssize_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(~buffer[i]);
        ASSERT_EQ(write(far, buffer, static_cast<size_t>(n)), n);
    }));
    EXPECT_TRUE(atFar == data);
    for (auto& b : data) b = static_cast<uint8_t>(~b);
    EXPECT_TRUE(received == data);
    EXPECT_EQ(link->droppedBytes(), 0u);
    close(far);
}

TEST_F(UartLinkTest, ExecCarrierIsUpWhileTheCommandRunsAndDropsAfterItsLastBytes) {
    std::string error;
    auto made = host::ExecLink::start("read line; printf 'got %s' \"$line\"", error);
    ASSERT_NE(made, nullptr) << error;
    wire(std::move(made), 0x09);
    EXPECT_EQ(pc::inb(MSR) & 0xF0, 0xB0) << "CTS, DSR and DCD up";
    for (char c : std::string("it\n")) pc::outb(THR, static_cast<uint8_t>(c));
    ASSERT_TRUE(runUntil([] { return !carrierChanges.empty(); }));
    EXPECT_EQ(std::string(received.begin(), received.end()), "got it");
    ASSERT_EQ(carrierChanges.size(), 1u);
    EXPECT_EQ(carrierChanges[0].first, received.size()) << "the carrier dropped after the last byte";
    EXPECT_FALSE(carrierChanges[0].second);
    EXPECT_EQ(pc::inb(MSR) & 0xF0, 0x00);
}

}  // namespace
