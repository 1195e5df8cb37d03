// Flow control through the interrupt routine: RTS stop and resume levels of
// the receive ring, CTS holding the transmitter, XON/XOFF both ways.
#include <gtest/gtest.h>

#include "comms/tests/comms_fixture.h"

namespace comms {
namespace {

// Opens the default port and discards whatever the far end received during open, so every later
// take() sees only the test's own output.
class FlowTest : public CommsTest {
protected:
    void SetUp() override {
        CommsTest::SetUp();
        port = openPort();
        ASSERT_NE(port, nullptr);
        far->take();
    }
    // Reads one byte and requires the read to succeed; the byte is 0 if it doesn't.
    uint8_t get() {
        uint8_t c = 0;
        deviceLayer.getChar(port, c);
        EXPECT_EQ(commStatus, STATUS_OK);
        return c;
    }
    Port* port = nullptr;
};

// With a 16384-byte ring the stop level is 15360: the 15361st byte drops RTS and the flow state
// goes from 1 to 3, yet bytes are still stored. RTS rises again only when reading leaves fewer
// than 1024, i.e. at 1023; DTR is never touched.
TEST_F(CommsTest, ReceiveRingDropsRtsAtItsStopLevelAndRaisesItBelowResume) {
    SerialLine* line = openLine(0, 115200);
    ASSERT_NE(line->port, nullptr);
    ASSERT_EQ(line->flowControl, 1);
    Port* port = line->port;
    ASSERT_EQ(port->rxSize, 16384);
    far->send(bytesOf(15360));
    settle(*far);
    EXPECT_EQ(port->rxCount, 15360);
    EXPECT_TRUE(far->rts());
    EXPECT_EQ(deviceLayer.hwFlowState(port), 1);
    far->send("x");  // the 15361st arrival
    settle(*far);
    EXPECT_FALSE(far->rts());
    EXPECT_EQ(deviceLayer.hwFlowState(port), 3);
    EXPECT_TRUE(far->dtr());
    // Characters keep being stored while the remote stops.
    far->send("yz");
    settle(*far);
    EXPECT_EQ(port->rxCount, 15363);
    while (port->rxCount > 1024) ASSERT_GE(lineGetChar(line), 0);
    EXPECT_FALSE(far->rts());
    ASSERT_GE(lineGetChar(line), 0);  // 1023 left
    EXPECT_TRUE(far->rts());
    EXPECT_EQ(deviceLayer.hwFlowState(port), 1);
    closeLine(line);
    delete line;
}

// Flushing the ring after RTS was dropped empties it, raises RTS and returns the flow state to 1.
TEST_F(CommsTest, FlushingTheReceiveRingRaisesADroppedRts) {
    SerialLine* line = openLine(0, 115200);
    far->send(bytesOf(15361));
    settle(*far);
    ASSERT_FALSE(far->rts());
    portFlushRx(line->port);
    EXPECT_TRUE(far->rts());
    EXPECT_EQ(line->port->rxCount, 0);
    EXPECT_EQ(deviceLayer.hwFlowState(line->port), 1);
    closeLine(line);
    delete line;
}

// With CTS low, the five bytes wait in the transmit ring with txHold 1 and flow state 2. Raising
// CTS sends them all, with no settle needed.
TEST_F(FlowTest, CtsLowHoldsQueuedBytesAndCtsHighSendsThem) {
    portSetHwFlow(port, 1500, 100, FLOW_RTS | FLOW_CTS);
    ASSERT_EQ(commStatus, STATUS_OK);
    setCts(*far, false);
    portPutString(port, "HELLO");
    settle(*far);
    EXPECT_EQ(far->take(), "");
    EXPECT_EQ(port->txCount, 5);
    EXPECT_EQ(port->txHold, 1);
    EXPECT_EQ(deviceLayer.hwFlowState(port), 2);
    setCts(*far, true);
    EXPECT_EQ(far->take(), "HELLO");
    EXPECT_EQ(port->txCount, 0);
    EXPECT_EQ(deviceLayer.hwFlowState(port), 1);
}

// With the CTS sense inverted, nothing goes out while CTS is as the fixture left it, and the byte
// goes out as soon as CTS is dropped.
TEST_F(FlowTest, InvertedCtsSenseSendsWhileCtsIsLow) {
    portSetHwFlow(port, 1500, 100, FLOW_CTS | FLOW_INVERT_CTS);
    portPutString(port, "A");
    settle(*far);
    EXPECT_EQ(far->take(), "");
    setCts(*far, false);
    EXPECT_EQ(far->take(), "A");
}

// Turning hardware flow off releases the bytes held for CTS and sets the flow state to 0.
TEST_F(FlowTest, ClearingHardwareFlowSendsWhatCtsHeld) {
    portSetHwFlow(port, 1500, 100, FLOW_RTS | FLOW_CTS);
    setCts(*far, false);
    portPutString(port, "held");
    settle(*far);
    EXPECT_EQ(far->take(), "");
    portClearHwFlow(port);
    settle(*far);
    EXPECT_EQ(far->take(), "held");
    EXPECT_EQ(deviceLayer.hwFlowState(port), 0);
}

// The mask must be nonzero; the stop level may be at most 2048 and the resume level at least 10,
// and resume may not exceed stop. 2048 with 10 is the widest pair that is accepted.
TEST_F(FlowTest, HardwareFlowArgumentsAreChecked) {
    struct Case {
        uint16_t stop, resume;
        uint8_t mask;
        StatusCode status;
    };
    const Case cases[] = {
        {1500, 100, 0, reported(STATUS_PROGRAMMING)},
        {9, 9, FLOW_CTS, reported(STATUS_OUT_OF_RANGE)},
        {2049, 100, FLOW_CTS, reported(STATUS_OUT_OF_RANGE)},
        {1500, 1501, FLOW_CTS, reported(STATUS_OUT_OF_RANGE)},
        {1500, 9, FLOW_CTS, reported(STATUS_OUT_OF_RANGE)},
        {2048, 10, FLOW_CTS, STATUS_OK},
    };
    for (const Case& c : cases) {
        portSetHwFlow(port, c.stop, c.resume, c.mask);
        EXPECT_EQ(commStatus, c.status) << c.stop << " " << c.resume;
    }
}

// Both the plain and the high-bit forms of XOFF and XON (13h/93h and 11h/91h) hold and release the
// transmitter. While XON/XOFF is on they are never stored, and once it is off the same bytes
// arrive as data.
TEST_F(FlowTest, XoffAndXonFromTheRemoteHoldAndResumeSending) {
    const std::pair<char, char> cases[] = {{'\x13', '\x11'}, {'\x93', '\x91'}};
    deviceLayer.setXonXoff(port, true, 1500, 100);
    for (auto [xoff, xon] : cases) {
        far->send(std::string(1, xoff));
        settle(*far);
        EXPECT_EQ(deviceLayer.xonXoffState(port), 2);
        portPutString(port, "AB");
        settle(*far);
        EXPECT_EQ(far->take(), "");
        EXPECT_EQ(port->txHold, 2);
        far->send(std::string(1, xon));
        settle(*far);
        EXPECT_EQ(far->take(), "AB");
        EXPECT_EQ(deviceLayer.xonXoffState(port), 1);
        EXPECT_EQ(port->rxCount, 0);  // flow characters are not data
    }
    deviceLayer.setXonXoff(port, false, 0, 0);
    far->send("\x13\x11\x93");
    settle(*far);
    EXPECT_EQ(port->rxCount, 3);  // now they are
    EXPECT_EQ(get(), 0x13);
    EXPECT_EQ(get(), 0x11);
    EXPECT_EQ(get(), 0x93);
}

// With levels 20 and 10, twenty waiting bytes send nothing; the 21st byte sends XOFF (state 3).
// Reading down to 10 sends nothing, and XON goes out only when the count falls to 9.
TEST_F(FlowTest, XoffGoesOutAtTheLevelAndXonBelowTheOther) {
    deviceLayer.setXonXoff(port, true, 20, 10);
    far->send(bytesOf(20, 'A'));
    settle(*far);
    EXPECT_EQ(far->take(), "");
    far->send("!");  // arrives with 20 waiting
    settle(*far);
    EXPECT_EQ(far->take(), "\x13");
    EXPECT_EQ(deviceLayer.xonXoffState(port), 3);
    while (port->rxCount > 10) get();
    settle(*far);
    EXPECT_EQ(far->take(), "");
    get();
    settle(*far);
    EXPECT_EQ(far->take(), "\x11");
    EXPECT_EQ(deviceLayer.xonXoffState(port), 1);
}

// 21 bytes make this side send XOFF, and the remote's XOFF then holds "Q" (state 4, both sides
// stopped). Turning XON/XOFF off sends the held byte first, then XON.
TEST_F(FlowTest, SwitchingXonXoffOffReleasesBothSides) {
    deviceLayer.setXonXoff(port, true, 20, 10);
    far->send(bytesOf(21, 'A') + "\x13");
    settle(*far);
    portPutString(port, "Q");
    settle(*far);
    EXPECT_EQ(far->take(), "\x13");
    EXPECT_EQ(deviceLayer.xonXoffState(port), 4);
    deviceLayer.setXonXoff(port, false, 0, 0);
    settle(*far);
    EXPECT_EQ(far->take(), "Q\x11");
}

// A call naming the same character for XON and XOFF changes nothing, so 11h and 13h stay in
// effect. A later call with a true third argument sets the new pair and releases the transmitter
// held by the earlier XOFF.
TEST_F(FlowTest, SetXonXoffCharsIgnoresEqualCharactersAndCanResume) {
    deviceLayer.setXonXoff(port, true, 1500, 100);
    deviceLayer.setXonXoffChars(port, 'S', 'S', false);
    EXPECT_EQ(port->xonChar, 0x11);
    EXPECT_EQ(port->xoffChar, 0x13);
    far->send("\x13");
    settle(*far);
    portPutString(port, "go");
    settle(*far);
    EXPECT_EQ(far->take(), "");
    deviceLayer.setXonXoffChars(port, 'Q', 'S', true);
    settle(*far);
    EXPECT_EQ(far->take(), "go");
    EXPECT_EQ(port->xonChar, 'Q');
    EXPECT_EQ(port->xoffChar, 'S');
}

}  // namespace
}  // namespace comms
