// Receiving through the interrupt routine: line errors and lost characters
// as getChar reports them, peeking across the ring's wrap, break.
#include <gtest/gtest.h>

#include "comms/tests/comms_fixture.h"
#include "pc/uart.h"

namespace comms {
namespace {

// uart() gives access to the emulated COM1 UART so errors can be injected into the next received
// byte.
class ReceiveTest : public CommsTest {
protected:
    void SetUp() override {
        CommsTest::SetUp();
        port = openPort();
        ASSERT_NE(port, nullptr);
        far->take();
    }
    pc::Uart* uart() { return pc::uartAt(COM1_BASE); }
    Port* port = nullptr;
};

// An error injected before "XY" attaches to 'X': getChar reports it, delivers 'X' anyway and
// clears LSR bits 1-3, so 'Y' reads clean. When two errors coincide, a single status is reported:
// overrun ranks above parity, and parity above framing.
TEST_F(ReceiveTest, LineErrorsComeWithTheNextCharacterAndThenClear) {
    using pc::LineError;
    struct Case {
        std::vector<LineError> errors;
        StatusCode status;
    };
    const Case cases[] = {
        {{LineError::Overrun}, reported(STATUS_OVERRUN)},
        {{LineError::Parity}, reported(STATUS_PARITY)},
        {{LineError::Framing}, reported(STATUS_FRAMING)},
        {{LineError::Parity, LineError::Overrun}, reported(STATUS_OVERRUN)},  // one report for both
        {{LineError::Framing, LineError::Parity}, reported(STATUS_PARITY)},
    };
    for (const Case& c : cases) {
        for (LineError error : c.errors) uart()->injectError(error);
        far->send("XY");
        settle(*far);
        uint8_t ch = 0;
        deviceLayer.getChar(port, ch);
        EXPECT_EQ(commStatus, c.status);
        EXPECT_EQ(ch, 'X');  // delivered all the same
        EXPECT_EQ(port->lineErrors & 0x0E, 0);
        deviceLayer.getChar(port, ch);
        EXPECT_EQ(commStatus, STATUS_OK);
        EXPECT_EQ(ch, 'Y');
    }
}

// Five bytes beyond the ring's size are lost. The next getChar reports STATUS_NO_ROOM once, hands
// back 0 and resets lostCount, and the call after that succeeds.
TEST_F(ReceiveTest, AFullRingCountsLostCharactersAndReportsThemOnce) {
    far->send(bytesOf(port->rxSize + 5));
    settle(*far);
    EXPECT_EQ(port->rxCount, port->rxSize);
    EXPECT_EQ(port->lostCount, 5);
    uint8_t c = 0;
    deviceLayer.getChar(port, c);
    EXPECT_EQ(commStatus, reported(STATUS_NO_ROOM));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(port->lostCount, 0);
    deviceLayer.getChar(port, c);
    EXPECT_EQ(commStatus, STATUS_OK);
    EXPECT_EQ(c, 1);
}

// After one byte is already lost, a parity error comes on 'z', which is also lost (count 2).
// getChar reports the parity error first, the lost bytes second, and succeeds only after that.
TEST_F(ReceiveTest, ALineErrorIsReportedBeforeLostCharacters) {
    far->send(bytesOf(port->rxSize + 1));
    settle(*far);
    uart()->injectError(pc::LineError::Parity);
    far->send("z");
    settle(*far);
    EXPECT_EQ(port->lostCount, 2);
    uint8_t c = 0;
    deviceLayer.getChar(port, c);
    EXPECT_EQ(commStatus, reported(STATUS_PARITY));
    deviceLayer.getChar(port, c);
    EXPECT_EQ(commStatus, reported(STATUS_NO_ROOM));
    deviceLayer.getChar(port, c);
    EXPECT_EQ(commStatus, STATUS_OK);
}

// With an empty ring, getChar sets the byte to FFh and reports STATUS_NO_CHARS, whether or not
// stripClass is set.
TEST_F(ReceiveTest, NothingToGetReportsAndEmptiesTheByte) {
    uint8_t c = 0;
    deviceLayer.getChar(port, c);
    EXPECT_EQ(commStatus, STATUS_NO_CHARS);
    EXPECT_EQ(c, 0xFF);
    port->stripClass = true;
    deviceLayer.getChar(port, c);
    EXPECT_EQ(commStatus, STATUS_NO_CHARS);
    EXPECT_FALSE(deviceLayer.charReady(port));
}

// After rxSize-1 bytes are received and read, the tail sits at the ring's last byte. "ABC" then
// wraps: 'A' lands in the last byte, 'B' in rxStart[0] and 'C' in rxStart[1]. Peek positions count
// from 1, position 4 is beyond the three bytes waiting, position 0 is a programming error, and
// peeking never consumes a byte.
TEST_F(ReceiveTest, PeekCountsAcrossTheWrap) {
    // Move the read position to the last byte of the ring.
    far->send(bytesOf(port->rxSize - 1));
    settle(*far);
    uint8_t c = 0;
    while (port->rxCount > 0) deviceLayer.getChar(port, c);
    ASSERT_EQ(port->rxTail, port->rxEnd - 1);
    far->send("ABC");
    settle(*far);
    const std::pair<uint16_t, int> cases[] = {{1, 'A'}, {2, 'B'}, {3, 'C'}, {4, -1}, {0, -2}};
    for (auto [position, expected] : cases) {
        deviceLayer.peekChar(port, c, position);
        if (expected == -1) {
            EXPECT_EQ(commStatus, STATUS_NO_CHARS);
        } else if (expected == -2) {
            EXPECT_EQ(commStatus, reported(STATUS_PROGRAMMING));
        } else {
            EXPECT_EQ(commStatus, STATUS_OK);
            EXPECT_EQ(c, expected) << position;
        }
    }
    EXPECT_EQ(port->rxStart[1], 'C');  // the second byte of the ring
    EXPECT_EQ(port->rxCount, 3);
}

// The receive ring holds 2048 (2045 free plus 3 waiting), and the transmit ring has its full 2078
// free. LSR bits 5 and 6 show both the holding register and the transmitter empty.
TEST_F(ReceiveTest, CountsAndStatus) {
    far->send("abc");
    portPutString(port, "");
    settle(*far);
    uint16_t rxFree, txFree, rxCount, txCount;
    deviceLayer.bufferCounts(port, rxFree, txFree, rxCount, txCount);
    EXPECT_EQ(rxFree, 2045);
    EXPECT_EQ(txFree, 2078);
    EXPECT_EQ(rxCount, 3);
    EXPECT_EQ(txCount, 0);
    EXPECT_TRUE(deviceLayer.charReady(port));
    EXPECT_TRUE(deviceLayer.txReady(port));
    EXPECT_EQ(deviceLayer.lineStatus(port) & 0x60, 0x60);
    EXPECT_TRUE(portCarrier(port));
    EXPECT_TRUE(portCts(port));
}

// The first read shows CTS (bit 4) low with its change bit (bit 0) set; the second read shows no
// change bits.
TEST_F(ReceiveTest, ModemStatusKeepsChangeBitsUntilTheCallerClearsThem) {
    far->setLines(lines(false));
    settle(*far);
    EXPECT_EQ(portModemStatus(port, 0xF0) & 0x11, 0x01);  // CTS low, its change seen
    EXPECT_EQ(portModemStatus(port, 0xFF) & 0x0F, 0);     // and cleared
    EXPECT_FALSE(portCts(port));
}

// A break is sent once and released again, and the far end sees a single NUL byte for it.
TEST_F(ReceiveTest, BreakLastsOneCharacter) {
    deviceLayer.sendBreak(port);
    EXPECT_EQ(commStatus, STATUS_OK);
    EXPECT_EQ(far->breaks(), 1u);
    EXPECT_FALSE(far->breakOn());
    EXPECT_EQ(far->take(), std::string(1, '\0'));
}

}  // namespace
}  // namespace comms
