// Device links, with a pty slave standing in for a serial port: the speed
// and format the UART is programmed to reach the device's settings, bytes
// pass raw, and a device without modem lines reads as always connected.
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/link_device.h"
#include "host/link_pty.h"
#include "host/tests/link_test_support.h"

namespace {

class DeviceLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host::openRawPty(pty_, error)) << error;
        link_ = host::DeviceLink::open(pty_.slaveName, error);
        ASSERT_NE(link_, nullptr) << error;
    }
    void TearDown() override {
        link_.reset();
        close(pty_.master);
        close(pty_.slave);
    }
    termios2 settings() {
        termios2 t {};
        ioctl(pty_.slave, TCGETS2, &t);
        return t;
    }

    host::PtyPair pty_;
    std::unique_ptr<host::DeviceLink> link_;
};

TEST_F(DeviceLinkTest, SpeedAndFormatFollowTheUart) {
    const struct {
        uint16_t divisor;
        uint8_t lcr;
        unsigned speed;
        tcflag_t format;  // CSTOPB, PARODD, CMSPAR (a pty keeps itself CS8 without parity)
    } cases[] = {
        {12, 0x03, 9600, 0},                          // power-on 8N1
        {96, 0x1A, 1200, 0},                          // 7E1
        {1, 0x0B, 115200, PARODD},                    // 8O1
        {3, 0x2B, 38400, PARODD | CMSPAR},            // mark parity
        {6, 0x3F, 19200, CSTOPB | CMSPAR},            // space parity, 2 stop bits
        {1047, 0x04, 110, CSTOPB},
        {8, 0x07, 14400, CSTOPB},                     // not a classic rate
        {0, 0x43, 115200, 0},                         // the break bit is no format
    };
    for (const auto& c : cases) {
        link_->setLineFormat(pc::LineFormat{c.divisor, c.lcr});
        termios2 t = settings();
        EXPECT_EQ(t.c_ospeed, c.speed) << "divisor " << c.divisor;
        EXPECT_EQ(t.c_ispeed, c.speed) << "divisor " << c.divisor;
        EXPECT_EQ(t.c_cflag & (CSTOPB | PARODD | CMSPAR), c.format) << "lcr " << int(c.lcr);
        EXPECT_TRUE((t.c_cflag & CREAD) && (t.c_cflag & CLOCAL) && !(t.c_cflag & CRTSCTS));
        EXPECT_EQ(t.c_iflag, 0u);
        EXPECT_EQ(t.c_oflag, 0u);
        EXPECT_EQ(t.c_lflag, 0u);
    }
}

TEST_F(DeviceLinkTest, RawBytesBothWaysAndLinesUpWithoutModemLines) {
    std::vector<uint8_t> sent;
    for (int b = 0; b < 256; ++b) sent.push_back(static_cast<uint8_t>(b));
    link_->transmit(sent.data(), sent.size());
    link_->service(true);
    std::vector<uint8_t> atDevice(sent.size());
    size_t got = 0;
    while (got < sent.size()) {
        ssize_t n = read(pty_.master, atDevice.data() + got, atDevice.size() - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(atDevice, sent);

    ASSERT_EQ(write(pty_.master, sent.data(), sent.size()), 256);
    std::vector<uint8_t> received;
    ASSERT_TRUE(host::test::pumpUntil(*link_, received, [&] { return received.size() >= sent.size(); }));
    EXPECT_EQ(received, sent);

    link_->setModemControl(true, true);
    link_->setBreak(true);
    link_->setBreak(false);
    pc::ModemLines lines = link_->modemLines();
    EXPECT_TRUE(lines.cts && lines.dsr && lines.dcd && !lines.ri);
}

TEST_F(DeviceLinkTest, ClosingPutsTheDevicesOwnSettingsBack) {
    link_->setLineFormat(pc::LineFormat{96, 0x1A});
    termios2 before = settings();
    link_.reset();
    termios2 t = settings();
    EXPECT_EQ(before.c_ospeed, 1200u);
    EXPECT_NE(t.c_ospeed, 1200u) << "the pty had its own speed before";
}

}  // namespace
