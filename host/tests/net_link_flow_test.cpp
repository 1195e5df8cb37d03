// RTS/CTS flow control on the links that reach a host over the network (the
// telnet: link, and the modem during a call), through the UART model as a
// program drives it: RTS low holds the host's data without loss, and CTS
// drops while the host is slow, before a byte of the program's is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "host/modem_link.h"
#include "host/tests/modem_test_support.h"
#include "pc/machine.h"
#include "pc/uart.h"

namespace host {
namespace {

constexpr uint16_t BASE = 0x3F8;
constexpr uint16_t MCR = BASE + 4, MSR = BASE + 6;
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MSR_CTS = 0x10;
constexpr size_t TOTAL = 1 << 20;

using Clock = std::chrono::steady_clock;

// Bytes without IAC or CR, which are the same on the wire with telnet or
// without.
std::string lineData(size_t count) {
    std::string data;
    for (uint8_t b : test::pseudoRandomBytes(count)) data += static_cast<char>(b == 0xFF || b == '\r' ? 'x' : b);
    return data;
}

// Where this process holds the link's end of the host's connection, or -1.
int linkSocket(const test::LoopbackServer& server) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(server.client(), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return -1;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in local{};
        length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && length == sizeof local &&
            local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr) {
            return fd;
        }
    }
    return -1;
}

struct NetLinkKind {
    const char* name;
    std::function<std::unique_ptr<pc::SerialLink>(const test::LoopbackServer&)> open;
    bool dials;       // a modem: the program dials the host
    size_t greeting;  // bytes the link sends the host of its own accord
};

void PrintTo(const NetLinkKind& kind, std::ostream* out) { *out << kind.name; }

const NetLinkKind KINDS[] = {
    {"Telnet",
     [](const test::LoopbackServer& server) {
         std::string error;
         auto link = makeTelnetLink("127.0.0.1", server.port(), error);
         EXPECT_TRUE(link) << error;
         return link;
     },
     false, 12},  // its offers of binary mode and no go-ahead
    {"Modem", [](const test::LoopbackServer&) { return makeModemLink(); }, true, 0},
};

// A call to a host the test plays, on COM1 at 115200 bps.
class NetLinkFlow : public ::testing::TestWithParam<NetLinkKind> {
protected:
    void SetUp() override {
        pc::resetMachine();
        auto link = GetParam().open(server_);
        ASSERT_TRUE(link);
        link_ = link.get();
        pc::installUart(BASE, 4, pc::UartModel::U16550A, std::move(link));
        port_.emplace(BASE, 1);
        if (GetParam().dials) {
            std::string terminal;
            port_->write("ATDT" + server_.address() + "\r");
            ASSERT_TRUE(port_->readUntilText(terminal, "CONNECT 115200\r\n")) << terminal;
        }
        ASSERT_TRUE(server_.accept());
    }
    void TearDown() override { pc::resetMachine(); }

    test::LoopbackServer server_;
    pc::SerialLink* link_ = nullptr;
    std::optional<test::UartPort> port_;
};

TEST_P(NetLinkFlow, RtsLowHoldsTheHostsDataWithoutLoss) {
    const std::string data = lineData(TOTAL);
    pc::outb(MCR, MCR_DTR);
    std::atomic<bool> sent = false;
    std::thread host([&] {
        server_.send(data);
        sent = true;
    });
    // The program keeps polling while the host sends all it has (TCP takes
    // it) and a while after.
    std::string terminal;
    auto limit = Clock::now() + std::chrono::seconds(5);
    std::optional<Clock::time_point> heldUntil;
    while (Clock::now() < limit && (!heldUntil || Clock::now() < *heldUntil)) {
        if (port_->byteWaiting()) terminal += static_cast<char>(port_->readByte());
        if (sent && !heldUntil) heldUntil = Clock::now() + std::chrono::milliseconds(300);
    }
    EXPECT_TRUE(sent) << "the host's data waits in TCP";
    EXPECT_EQ(terminal.size(), 0u) << "nothing reaches the UART while RTS is low";
    std::vector<pollfd> fds;
    pc::uartAt(BASE)->addPollFds(fds);
    EXPECT_EQ(poll(fds.data(), fds.size(), 0), 0) << "a held line does not wake the idle machine";

    pc::outb(MCR, MCR_DTR | MCR_RTS);
    EXPECT_TRUE(port_->readUntil(terminal, [&] { return terminal.size() >= TOTAL; })) << terminal.size();
    host.join();
    EXPECT_EQ(terminal.size(), TOTAL);
    EXPECT_TRUE(terminal == data) << "bytes changed";
    EXPECT_EQ(link_->droppedBytes(), 0u);
}

TEST_P(NetLinkFlow, CtsHoldsTheProgramWhileTheHostDoesNotRead) {
    // A send buffer of ordinary size (loopback's grows to megabytes), so
    // that TCP cannot hold the whole mebibyte.
    int link = linkSocket(server_);
    ASSERT_GE(link, 0);
    int size = 65536;
    setsockopt(link, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);

    // The program sends whenever CTS is up; the host starts reading only
    // after CTS has been down for a while.
    const std::string data = lineData(TOTAL);
    const size_t expected = GetParam().greeting + TOTAL;
    size_t sent = 0;
    std::optional<Clock::time_point> hostReadsFrom;
    size_t sentWhenCtsDropped = 0;
    auto limit = Clock::now() + std::chrono::seconds(10);
    while ((sent < TOTAL || server_.received().size() < expected) && Clock::now() < limit) {
        if (pc::inb(MSR) & MSR_CTS) {
            for (int i = 0; i < 16 && sent < TOTAL; ++i) port_->writeByte(static_cast<uint8_t>(data[sent++]));
        } else if (!hostReadsFrom) {
            sentWhenCtsDropped = sent;
            EXPECT_EQ(link_->droppedBytes(), 0u) << "CTS drops before anything is lost";
            hostReadsFrom = Clock::now() + std::chrono::milliseconds(200);
        }
        if (hostReadsFrom && Clock::now() >= *hostReadsFrom) server_.readAvailable();
    }
    ASSERT_TRUE(hostReadsFrom) << "CTS never dropped";
    EXPECT_LT(sentWhenCtsDropped, TOTAL);
    EXPECT_EQ(sent, TOTAL);
    EXPECT_EQ(link_->droppedBytes(), 0u);
    ASSERT_EQ(server_.received().size(), expected);
    EXPECT_TRUE(server_.received().substr(GetParam().greeting) == data) << "bytes changed";
    EXPECT_TRUE(pc::inb(MSR) & MSR_CTS) << "CTS is up again once the host has caught up";
}

INSTANTIATE_TEST_SUITE_P(Links, NetLinkFlow, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<NetLinkKind>& kind) { return kind.param.name; });

}  // namespace
}  // namespace host
