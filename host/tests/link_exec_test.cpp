// exec: links on their own: raw 8-bit pty, carrier following the command,
// buffered output bounded with drops counted, the command ended at close.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/link_exec.h"
#include "host/tests/link_test_support.h"

namespace {

using host::test::pumpUntil;

std::unique_ptr<host::ExecLink> start(const std::string& command) {
    std::string error;
    auto link = host::ExecLink::start(command, error);
    EXPECT_NE(link, nullptr) << error;
    return link;
}

TEST(ExecLink, EveryByteValuePassesBothWays) {
    auto link = start("cat");
    std::vector<uint8_t> sent;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) sent.push_back(static_cast<uint8_t>(b));
    link->transmit(sent.data(), sent.size());
    std::vector<uint8_t> received;
    ASSERT_TRUE(pumpUntil(*link, received, [&] { return received.size() >= sent.size(); }));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(link->droppedBytes(), 0u);
    // Nothing pending: an idle machine would sleep in poll().
    std::vector<pollfd> fds;
    link->addPollFds(fds);
    EXPECT_EQ(fds.size(), 1u);
    EXPECT_EQ(poll(fds.data(), fds.size(), 0), 0);
}

TEST(ExecLink, CarrierFallsAfterTheCommandsLastBytes) {
    auto link = start("printf 'bye\\r\\n'; sleep 0.1");
    pc::ModemLines lines = link->modemLines();
    EXPECT_TRUE(lines.dcd && lines.dsr && lines.cts);
    EXPECT_FALSE(lines.ri);
    std::vector<uint8_t> received;
    std::string seenWhenDropped = "(never)";
    ASSERT_TRUE(pumpUntil(*link, received, [&] {
        if (link->modemLines().dcd) return false;
        seenWhenDropped = std::string(received.begin(), received.end());
        return true;
    }));
    EXPECT_EQ(seenWhenDropped, "bye\r\n");
    lines = link->modemLines();
    EXPECT_FALSE(lines.dsr || lines.cts);
    EXPECT_FALSE(link->running());
    std::vector<pollfd> fds;
    link->addPollFds(fds);
    EXPECT_TRUE(fds.empty()) << "a hung-up pty would wake the idle wait at once";
    // The cable is dead: bytes go nowhere, counted.
    const uint8_t more[] = "hello";
    link->transmit(more, 5);
    link->service(true);
    EXPECT_EQ(link->droppedBytes(), 5u);
}

TEST(ExecLink, CloseEndsACommandThatIgnoresHangUp) {
    // Closed at once, before the command can even have started.
    start("exec sleep 100").reset();

    auto link = start("trap '' HUP; echo $$; exec sleep 100");
    std::vector<uint8_t> received;
    ASSERT_TRUE(pumpUntil(*link, received, [&] {
        return std::find(received.begin(), received.end(), '\n') != received.end();
    }));
    pid_t pid = std::stoi(std::string(received.begin(), received.end()));
    ASSERT_EQ(kill(pid, 0), 0);
    link.reset();
    EXPECT_EQ(kill(pid, 0), -1) << "killed and reaped";
    EXPECT_EQ(errno, ESRCH);
}

TEST(ExecLink, OutputBeyondTheBufferIsDroppedAndCounted) {
    // Nobody reads: the pty fills, then the link's own buffer, and CTS drops
    // so that a sender obeying flow control waits; the rest is dropped. Once the far end reads, every byte not counted as dropped
    // arrives.
    std::string gate = "/tmp/tlyt-gate-" + std::to_string(getpid());
    unlink(gate.c_str());
    auto link = start("while [ ! -e " + gate + " ]; do sleep 0.01; done; cat");
    std::vector<uint8_t> sent = host::test::randomBytes(1 << 20, 7);
    for (size_t at = 0; at < sent.size(); at += 4096) {
        link->transmit(sent.data() + at, 4096);
        link->service(false);
    }
    uint64_t dropped = link->droppedBytes();
    EXPECT_GT(dropped, 0u);
    EXPECT_FALSE(link->modemLines().cts) << "CTS drops while our output backs up";
    FILE* open = fopen(gate.c_str(), "w");
    fclose(open);
    std::vector<uint8_t> received;
    size_t kept = sent.size() - dropped;
    ASSERT_TRUE(pumpUntil(*link, received, [&] { return received.size() >= kept; }));
    EXPECT_EQ(link->droppedBytes(), dropped);
    EXPECT_TRUE(link->modemLines().cts) << "CTS returns once the far end has caught up";
    ASSERT_EQ(received.size(), kept);
    // What arrives is what was sent, in order, with gaps only for the drops.
    size_t at = 0;
    for (uint8_t b : received) {
        while (at < sent.size() && sent[at] != b) ++at;
        ++at;
    }
    EXPECT_LE(at, sent.size()) << "the kept bytes are in the order sent";
    unlink(gate.c_str());
}

}  // namespace

namespace {

TEST(ExecLink, RtsLowHoldsTheFarEndsOutputWithoutLoss) {
    // The command writes 1 MiB at once; while RTS is low nothing reaches the
    // UART and the command waits in the kernel; raised, every byte arrives.
    auto link = start("head -c 1048576 /dev/zero | tr '\\0' 'x'");
    link->setModemControl(true, false);
    std::vector<uint8_t> received;
    for (int round = 0; round < 60; ++round) {
        usleep(5000);
        link->service(true);
        uint8_t buffer[256];
        EXPECT_EQ(link->receive(buffer, sizeof buffer), 0u);
    }
    link->setModemControl(true, true);
    ASSERT_TRUE(pumpUntil(*link, received, [&] { return received.size() >= (1u << 20); }));
    EXPECT_EQ(received.size(), 1u << 20);
    EXPECT_EQ(std::count(received.begin(), received.end(), 'x'), 1 << 20);
}

}  // namespace
