// pty links on their own: the slave is raw and reachable by name, the line
// is up whoever comes and goes, and the link never spins an idle machine.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/link_pty.h"
#include "host/tests/link_test_support.h"

namespace {

TEST(PtyLink, FarEndOpensTheSlaveAndTalksRaw) {
    std::string error;
    auto link = host::PtyLink::open("", error);
    ASSERT_NE(link, nullptr) << error;
    int far = open(link->slaveName().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(far, 0);
    termios mode {};
    tcgetattr(far, &mode);
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(mode.c_oflag & OPOST, 0u);
    EXPECT_EQ(mode.c_iflag & (ICRNL | ISTRIP | IXON), 0u);

    const uint8_t out[] = {0x00, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F, 0xFF, 0x1A, 0x04};
    link->transmit(out, sizeof out);
    link->service(true);
    uint8_t atFar[sizeof out] = {};
    ASSERT_EQ(read(far, atFar, sizeof atFar), static_cast<ssize_t>(sizeof out));
    EXPECT_EQ(0, memcmp(atFar, out, sizeof out));

    ASSERT_EQ(write(far, out, sizeof out), static_cast<ssize_t>(sizeof out));
    std::vector<uint8_t> received;
    ASSERT_TRUE(host::test::pumpUntil(*link, received, [&] { return received.size() >= sizeof out; }));
    EXPECT_EQ(received, std::vector<uint8_t>(out, out + sizeof out));

    close(far);
    // The far end left; the line stays up and the idle machine has nothing
    // to wake up for.
    link->service(true);
    EXPECT_TRUE(link->modemLines().dcd);
    std::vector<pollfd> fds;
    link->addPollFds(fds);
    EXPECT_EQ(poll(fds.data(), fds.size(), 0), 0);
}

// A busy machine services its links between the bytes it takes in and never
// waits idle: a short reply (a request to send again) still goes out at once
// once the program has put it all in, not after a batch's worth of calls.
TEST(PtyLink, AShortReplyGoesOutWhileTheMachineIsBusyReceiving) {
    std::string error;
    auto link = host::PtyLink::open("", error);
    ASSERT_NE(link, nullptr) << error;
    int far = open(link->slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(far, 0);
    const std::vector<uint8_t> stream = host::test::randomBytes(2048, 3);
    ASSERT_GT(write(far, stream.data(), stream.size()), 0);

    const std::string reply = "**\x18" "B0900000000a87c\r\n";
    link->transmit(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    for (int call = 0; call < 2; ++call) {
        link->service(false);
        uint8_t taken[16];
        link->receive(taken, sizeof taken);
    }
    pollfd readable{far, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 2000), 1);
    char atFar[64] = {};
    EXPECT_EQ(read(far, atFar, sizeof atFar), static_cast<ssize_t>(reply.size()));
    EXPECT_EQ(std::string(atFar, reply.size()), reply);
    close(far);
}

}  // namespace
