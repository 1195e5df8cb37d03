// tcp: links against a loopback listener: bytes both ways, carrier while
// connected, output made before the connection stands kept for it.
#include <string>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/link_tcp.h"
#include "host/tests/link_test_support.h"

namespace {

using host::test::pumpUntil;

class TcpLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ASSERT_EQ(listen(listener_, 1), 0);
    }
    void TearDown() override {
        if (peer_ >= 0) close(peer_);
        close(listener_);
    }
    void acceptPeer() {
        peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(peer_, 0);
    }
    // Reads `count` bytes at the peer while servicing the link as the
    // machine would.
    std::string readPeer(pc::SerialLink& link, size_t count) {
        std::string got;
        std::vector<uint8_t> ignored;
        host::test::pumpUntil(link, ignored, [&] {
            char buffer[4096];
            ssize_t n;
            while ((n = recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.append(buffer, static_cast<size_t>(n));
            return got.size() >= count;
        });
        return got;
    }

    int listener_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};

TEST_F(TcpLinkTest, BytesBothWaysAndCarrierWhileConnected) {
    std::string error;
    auto link = host::TcpLink::connect("127.0.0.1", port_, error);
    ASSERT_NE(link, nullptr) << error;
    // Typed before the connection stands: kept and sent once it does.
    const std::string early = "ATZ\r";
    link->transmit(reinterpret_cast<const uint8_t*>(early.data()), early.size());
    acceptPeer();
    std::vector<uint8_t> received;
    ASSERT_TRUE(pumpUntil(*link, received, [&] { return link->modemLines().dcd; }));
    pc::ModemLines lines = link->modemLines();
    EXPECT_TRUE(lines.cts && lines.dsr && !lines.ri);
    std::vector<uint8_t> sent = host::test::randomBytes(40000, 3);
    for (size_t at = 0; at < sent.size(); at += 1000) link->transmit(sent.data() + at, 1000);
    std::string got = readPeer(*link, early.size() + sent.size());
    EXPECT_TRUE(got == early + std::string(sent.begin(), sent.end()));

    std::vector<uint8_t> back = host::test::randomBytes(100000, 4);
    ASSERT_EQ(write(peer_, back.data(), back.size()), static_cast<ssize_t>(back.size()));
    ASSERT_TRUE(pumpUntil(*link, received, [&] { return received.size() >= back.size(); }));
    EXPECT_EQ(received, back);
    EXPECT_TRUE(link->modemLines().dcd);

    // The host hangs up after a last word: it arrives, then the carrier goes.
    ASSERT_EQ(write(peer_, "bye", 3), 3);
    close(peer_);
    peer_ = -1;
    received.clear();
    std::string seenWhenDropped = "(never)";
    ASSERT_TRUE(pumpUntil(*link, received, [&] {
        if (link->modemLines().dcd) return false;
        seenWhenDropped.assign(received.begin(), received.end());
        return true;
    }));
    EXPECT_EQ(seenWhenDropped, "bye");
    EXPECT_FALSE(link->modemLines().cts || link->modemLines().dsr);
    EXPECT_EQ(link->droppedBytes(), 0u);
}

TEST_F(TcpLinkTest, ResetConnectionDropsTheCarrier) {
    // Connected in the listener's backlog but never accepted: closing the
    // listener resets the connection and the carrier drops.
    std::string error;
    auto link = host::TcpLink::connect("localhost", port_, error);
    ASSERT_NE(link, nullptr) << error;
    std::vector<uint8_t> received;
    ASSERT_TRUE(pumpUntil(*link, received, [&] { return link->connected(); }));
    close(listener_);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(pumpUntil(*link, received, [&] { return !link->modemLines().dcd; }));
}

TEST_F(TcpLinkTest, RefusedConnectionLeavesTheLineDead) {
    close(listener_);  // the port is free again and nobody listens
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    std::string error;
    auto link = host::TcpLink::connect("127.0.0.1", port_, error);
    ASSERT_NE(link, nullptr) << error;
    const uint8_t typed[] = "hello";
    link->transmit(typed, 5);
    std::vector<uint8_t> received;
    ASSERT_TRUE(pumpUntil(*link, received, [&] { return link->droppedBytes() == 5; }));
    EXPECT_FALSE(link->connected());
    EXPECT_FALSE(link->modemLines().dcd);
    std::vector<pollfd> fds;
    link->addPollFds(fds);
    EXPECT_TRUE(fds.empty()) << "nothing left to wait for";
}

}  // namespace
