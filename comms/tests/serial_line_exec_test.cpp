// End to end: a line opened on COM1 with a real process on a pty behind it
// (`exec:cat`) echoes a megabyte of random bytes, flow control on.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "comms/port_ops.h"
#include "comms/serial_line.h"
#include "host/machine_setup.h"
#include "pc/machine.h"

namespace comms {
namespace {

TEST(SerialLineExec, CatEchoesAMegabyteByteForByte) {
    pc::resetMachine();
    resetCommunications();
    std::string error;
    std::unique_ptr<pc::SerialLink> link = host::makeLink("exec:cat", error);
    ASSERT_NE(link, nullptr) << error;
    pc::SerialLink* cat = link.get();
    pc::installUart(0x3F8, 4, pc::UartModel::U16550A, std::move(link));
    ASSERT_TRUE(startCommunications());
    SerialLine* line = openLine(0, 115200);
    ASSERT_NE(line->port, nullptr);
    ASSERT_EQ(line->flowControl, 1);  // cat's side asserts CTS

    constexpr size_t TOTAL = 1 << 20;
    // What may be on its way at once: the far end's output buffer and the
    // pty hold only so much while cat and the reader catch up.
    constexpr size_t IN_FLIGHT = 16 * 1024;
    std::vector<uint8_t> sent(TOTAL);
    std::mt19937 random(20240601);
    for (uint8_t& byte : sent) byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> received;
    received.reserve(TOTAL);
    size_t queued = 0;
    int idleRounds = 0;
    while (received.size() < TOTAL && idleRounds < 20000) {
        const size_t window = received.size() + IN_FLIGHT - queued;
        if (queued < TOTAL && window > 0) {
            const size_t want = std::min({TOTAL - queued, window, size_t{65535}});
            queued += portPutBlockFast(line->port, sent.data() + queued, static_cast<uint16_t>(want));
            ASSERT_EQ(commStatus % 10000, 0);
        }
        const size_t before = received.size();
        for (int16_t c; (c = lineGetChar(line)) >= 0;) received.push_back(static_cast<uint8_t>(c));
        idleRounds = received.size() == before ? idleRounds + 1 : 0;
    }
    ASSERT_EQ(received.size(), TOTAL);
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(cat->droppedBytes(), 0u);
    EXPECT_EQ(line->port->lostCount, 0);

    closeLine(line);
    delete line;
    resetCommunications();
    pc::resetMachine();
}

}  // namespace
}  // namespace comms
