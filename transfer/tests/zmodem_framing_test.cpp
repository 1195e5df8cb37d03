// The byte-level layer: CRCs, escaping, headers and subpackets as they go
// out, and the non-blocking readers as bytes trickle in.
#include <gtest/gtest.h>

#include <cstring>

#include "comms/port_ops.h"
#include "pc/machine.h"
#include "transfer/crc.h"
#include "transfer/tests/transfer_fixture.h"
#include "transfer/zmodem_framing.h"
#include "transfer/zmodem_protocol.h"

namespace transfer {
namespace {

using comms::commStatus;

class ZmodemFramingTest : public TransferTest {
protected:
    // Everything here reads and writes through the fixture's port and `far` end, so each test
    // starts from the state that `TransferTest::SetUp` leaves behind.
    void SetUp() override {
        TransferTest::SetUp();
        port->stripClass = true;
    }
    // Puts bytes into the receive ring.
    void deliver(const std::string& bytes) {
        // The target is taken before sending, so the loop waits for all of the new bytes to reach
        // the ring. The cap of 100000 machine steps keeps a stalled link from hanging the test.
        const size_t want = port->rxCount + bytes.size();
        send(bytes);
        for (int i = 0; i < 100000 && port->rxCount < want; ++i) pc::machinePoint(pc::Activity::Work);
    }
    // Hunts with the bytes arriving `chunk` at a time; the status after the
    // last piece.
    StatusCode huntInPieces(const std::string& bytes, size_t chunk) {
        // Only the hunt state is reset here, so anything the hunt counts outside `huntState`
        // carries over between calls, as the CAN test further down relies on.
        handle->huntState = hsIdle;
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            deliver(bytes.substr(at, chunk));
            huntHeader(handle);
            // The loop returns as soon as the hunt leaves `ST_HUNTING`, so bytes that follow a
            // finished header stay in the ring for the caller to check.
            if (commStatus != ST_HUNTING || at + chunk >= bytes.size()) return commStatus;
        }
        return commStatus;
    }
    std::string sent() {
        settle();
        return far->take();
    }
};

// Both CRCs are checked against the standard check string "123456789".
TEST(ZmodemCrc, KnownValues) {
    // The CRC-32 register starts at all ones and is complemented at the end, so the result can be
    // compared with the published check value.
    uint32_t c32 = 0xFFFFFFFF;
    uint16_t c16 = 0;
    for (char c : std::string("123456789")) {
        c32 = crc32Update(uint8_t(c), c32);
        c16 = crc16Update(uint8_t(c), c16);
    }
    EXPECT_EQ(~c32, 0xCBF43926u);  // the IEEE check value
    // The CRC-16 register only holds the check value after two zero bytes are fed in after the
    // data.
    c16 = crc16Update(0, crc16Update(0, c16));
    EXPECT_EQ(c16, 0x31C3);  // XMODEM check value
}

TEST_F(ZmodemFramingTest, EscapingFollowsTheFixedSetAndTheAtSignRule) {
    struct Case {
        uint8_t before, byte;
        std::string out;
    };
    // The escaped form of a byte is ZDLE followed by the byte with bit 6 flipped, e.g. 0x11
    // becomes 18 51. A CR is escaped only after '@', and the top bit is ignored on both sides:
    // 0xC0 counts as '@' and 0x8D counts as CR. An LF after '@' goes out plain.
    const Case cases[] = {
        {0, 0x10, "\x18\x50"}, {0, 0x11, "\x18\x51"}, {0, 0x13, "\x18\x53"}, {0, 0x18, "\x18\x58"},
        {0, 0x90, "\x18\xd0"}, {0, 0x91, "\x18\xd1"}, {0, 0x93, "\x18\xd3"},
        {0, 0x7F, "\x7f"},     {0, 0x98, "\x98"},     {0, 0xFF, "\xff"},     {0, 0x00, std::string(1, '\0')},
        {'A', 0x0D, "\r"},     {'@', 0x0D, "\x18\x4d"}, {0xC0, 0x0D, "\x18\x4d"}, {'@', 0x8D, "\x18\xcd"},
        {'@', 0x0A, "\n"},
    };
    for (const Case& c : cases) {
        handle->lastSent = c.before;
        uint8_t out[2];
        uint16_t count = 0;
        escapeByte(handle, c.byte, out, count);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), count), c.out) << int(c.byte) << " after " << int(c.before);
        // `lastSent` holds the last byte actually written, the escaped form when there is one, so
        // the '@' rule compares against what went on the wire.
        EXPECT_EQ(handle->lastSent, out[count - 1]);
    }
}

TEST_F(ZmodemFramingTest, HexHeadersMatchTheStandardBytes) {
    setTxPosition(*handle, 0);
    sendHexHeader(handle, ZRQINIT);
    EXPECT_EQ(sent(), std::string("**\x18" "B00000000000000\r\x8a\x11"));
    // Only the fourth header byte is set, so the second expected header differs from the first in
    // its type, that byte and its CRC.
    handle->txHeader[3] = 0x23;
    sendHexHeader(handle, ZRINIT);
    EXPECT_EQ(sent(), std::string("**\x18" "B0100000023be50\r\x8a\x11"));
    // A ZFIN header ends with the top-bit LF, one byte short of the others.
    sendHexHeader(handle, ZFIN);  // no XON after ZFIN or ZACK
    const std::string fin = sent();
    EXPECT_EQ(fin.substr(0, 6), std::string("**\x18" "B08"));
    EXPECT_EQ(fin.back(), '\x8a');
    EXPECT_EQ(handle->lastHeaderType, ZFIN);
}

TEST_F(ZmodemFramingTest, BinaryHeadersAndSubpacketsCarryTheirCrcs) {
    // The same frame is checked in CRC-32 form (format 'C') and in CRC-16 form (format 'A').
    for (uint8_t crc32 : {1, 0}) {
        handle->sendCrc32 = crc32;
        setTxPosition(*handle, 0x13101811);  // every position byte needs escaping
        sendBinaryHeader(handle, ZDATA);
        // The tail of '@', CR, ZDLE and XON puts the at-sign rule and escaping into the data
        // subpacket as well.
        const std::string block = patternBytes(700) + "@\r\x18\x11";
        std::copy(block.begin(), block.end(), handle->dataBuffer);
        handle->dataLength = uint16_t(block.size());
        handle->frameEnd = ZCRCW;
        const uint32_t before = record().filePosition;
        prepareDataSubpacket(handle, handle->dataBuffer, handle->dataLength);
        sendDataSubpacket(handle);
        // Sending a subpacket moves the file position on by the number of bytes in the block.
        EXPECT_EQ(record().filePosition, before + block.size());
        parser.feed(sent());
        const auto frames = parser.take();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].format, crc32 ? 'C' : 'A');
        EXPECT_EQ(frames[0].type, ZDATA);
        EXPECT_EQ(frames[0].position(), 0x13101811u);
        EXPECT_TRUE(frames[0].crcOk);
        EXPECT_EQ(frames[1].data, block);
        EXPECT_EQ(frames[1].frameEnd, ZCRCW);
        EXPECT_TRUE(frames[1].crcOk);
    }
}

TEST_F(ZmodemFramingTest, HexHeaderSplitAcrossStepsIsFoundAndItsTrailerSkipped) {
    // Junk, an XON and a lone '*' come before the header, so the hunt has to skip noise that
    // includes a false start.
    const std::string bytes = "junk\x11*" + wire::hexHeader(ZRPOS, 0x12345678);
    // Chunks of one byte and of three bytes split the header at every point; the last chunk size
    // delivers everything in one step.
    for (size_t chunk : {size_t(1), size_t(3), bytes.size()}) {
        EXPECT_EQ(huntInPieces(bytes, chunk), ST_HEADER_READY) << chunk;
        EXPECT_EQ(rxType(*handle), ZRPOS);
        EXPECT_EQ(rxPosition(*handle), 0x12345678u);
        handle->huntState = hsIdle;
        huntHeader(handle);  // CR, LF and XON left behind are dropped
        EXPECT_EQ(commStatus, ST_HUNTING);
        // An empty ring shows that the second hunt used up the header's trailer.
        EXPECT_EQ(port->rxCount, 0);
    }
}

TEST_F(ZmodemFramingTest, BinaryHeaderWithAZdleAtTheEndOfAStepIsAssembled) {
    const std::string header = wire::binaryHeader(ZDATA, 0x00181000);
    const size_t zdle = header.find('\x18', 3);  // the first escape inside the header
    ASSERT_NE(zdle, std::string::npos);
    handle->huntState = hsIdle;
    // The step ends right after a ZDLE, so `zdlePending` must carry the escape into the next step.
    deliver(header.substr(0, zdle + 1));
    huntHeader(handle);
    EXPECT_EQ(commStatus, ST_HUNTING);
    EXPECT_EQ(handle->zdlePending, 1);
    deliver(header.substr(zdle + 1));
    huntHeader(handle);
    EXPECT_EQ(commStatus, ST_HEADER_READY);
    EXPECT_EQ(rxPosition(*handle), 0x00181000u);
    // One byte at a time, CRC-16 form.
    EXPECT_EQ(huntInPieces(wire::binaryHeader(ZEOF, 77, false), 1), ST_HEADER_READY);
    EXPECT_EQ(rxType(*handle), ZEOF);
    EXPECT_EQ(rxPosition(*handle), 77u);
}

// Hex headers use lower-case digits; upper-case ones fail the CRC, are counted as one error and
// put the hunt back to idle.
TEST_F(ZmodemFramingTest, UpperCaseHexDigitsFailTheCrcAndAreCounted) {
    std::string header = wire::hexHeader(ZRPOS, 0xABCDEF);
    for (char& c : header)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    EXPECT_EQ(huntInPieces(header, header.size()), ST_BAD_CRC);
    EXPECT_EQ(record().errorCount, 1);
    EXPECT_EQ(handle->huntState, hsIdle);
}

// The CAN count outlives `huntInPieces` resetting `huntState`: four CANs leave the hunt going, and
// one more cancels.
TEST_F(ZmodemFramingTest, FiveCansBetweenFramesCancel) {
    EXPECT_EQ(huntInPieces("\x18\x18\x18\x18", 4), ST_HUNTING);
    EXPECT_EQ(huntInPieces("\x18", 1), ST_CANCEL);
}

class ZmodemSubpacketTest : public ZmodemFramingTest {
protected:
    // Reads one subpacket that arrives `chunk` bytes at a time.
    bool readInPieces(const std::string& bytes, size_t chunk = 1 << 20) {
        // Flushing keeps bytes left over from an earlier read from joining this subpacket.
        comms::portFlushRx(port);
        handle->dataLength = 0;
        handle->subpacketPhase = 0;
        handle->readCrc32 = 1;
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            deliver(bytes.substr(at, chunk));
            // `readDataSubpacket` returns true once a frame end is found, also when the CRC or the
            // length check fails; `commStatus` tells which.
            if (readDataSubpacket(handle, handle->dataBuffer)) return true;
            if (commStatus == ST_CANCEL) return false;
        }
        return false;
    }
    std::string data() const { return std::string(reinterpret_cast<char*>(handle->dataBuffer), handle->dataLength); }
};

TEST_F(ZmodemSubpacketTest, FrameEndsAreReportedAndSplitEscapesJoined) {
    struct Case {
        uint8_t end;
        StatusCode status;
    };
    const Case cases[] = {{ZCRCE, ST_GOT_CRCE}, {ZCRCG, ST_GOT_CRCG}, {ZCRCQ, ST_GOT_CRCQ}, {ZCRCW, ST_GOT_CRCW}};
    // The payload begins with bytes that must be escaped, so a chunk size of 7 splits escape pairs
    // at several points.
    const std::string payload = "\x18\x10\x7f\xff" + patternBytes(300);
    for (const Case& c : cases) {
        for (size_t chunk : {size_t(1), size_t(7), size_t(4096)}) {
            ASSERT_TRUE(readInPieces(wire::subpacket(payload, c.end), chunk));
            EXPECT_EQ(commStatus, c.status);
            EXPECT_EQ(data(), payload);
        }
    }
    ASSERT_TRUE(readInPieces(wire::subpacket("", ZCRCE)));  // an empty subpacket
    EXPECT_EQ(commStatus, ST_GOT_CRCE);
    EXPECT_EQ(handle->dataLength, 0);
    // ZRUB0 and ZRUB1 stand for 7Fh and FFh.
    std::string rub = wire::subpacket("\x7f\xff", ZCRCE);
    // Only the encoding of the two bytes changes, so the decoded data and its CRC stay the same.
    rub.replace(0, 2, "\x18l\x18m");
    ASSERT_TRUE(readInPieces(rub));
    EXPECT_EQ(commStatus, ST_GOT_CRCE);
    EXPECT_EQ(data(), "\x7f\xff");
}

TEST_F(ZmodemSubpacketTest, LengthLimitIsTheBlockSize) {
    ASSERT_TRUE(readInPieces(wire::subpacket(patternBytes(1024), ZCRCG)));
    EXPECT_EQ(commStatus, ST_GOT_CRCG);
    // An oversized subpacket still ends the read (true) but reports `ST_LONG_PACKET` and counts
    // one error.
    ASSERT_TRUE(readInPieces(wire::subpacket(patternBytes(1025), ZCRCG)));
    EXPECT_EQ(commStatus, ST_LONG_PACKET);
    EXPECT_EQ(record().errorCount, 1);
}

TEST_F(ZmodemSubpacketTest, CorruptDataFailsTheCrc) {
    std::string bytes = wire::subpacket(patternBytes(500), ZCRCG);
    // A single flipped bit in the data is enough to fail the CRC.
    bytes[100] ^= 0x01;
    ASSERT_TRUE(readInPieces(bytes));
    EXPECT_EQ(commStatus, ST_BAD_CRC);
    EXPECT_EQ(record().errorCount, 1);
}

TEST_F(ZmodemSubpacketTest, CanRunsInsideData) {
    // Six CANs pass as three escaped CANs; the seventh cancels.
    EXPECT_FALSE(readInPieces("ab" + std::string(7, '\x18')));
    EXPECT_EQ(commStatus, ST_CANCEL);
    // Exactly five, then other bytes: data, and the CRC fails.
    ASSERT_TRUE(readInPieces("ab" + std::string(5, '\x18') + "xyz" + wire::subpacket("", ZCRCG)));
    EXPECT_EQ(commStatus, ST_BAD_CRC);
    // The cancel sequence of any sender cancels.
    EXPECT_FALSE(readInPieces(patternBytes(10) + CANCEL_SEQUENCE));
    EXPECT_EQ(commStatus, ST_CANCEL);
}

TEST_F(ZmodemFramingTest, CancelSequenceGoesOutAfterQueuedOutputIsDropped) {
    sendCancel(handle);
    EXPECT_EQ(commStatus, ST_CANCEL);
    // Eight CANs go out, followed by ten backspaces.
    EXPECT_EQ(sent(), std::string(8, '\x18') + std::string(10, '\b'));
}

TEST_F(ZmodemFramingTest, AttentionStringSendsBytesBreaksAndPauses) {
    // One of 0xDD and 0xDE sends a break and the other pauses. The test needs at least 18 ticks to
    // pass and exactly one break to reach the far end, and "bc" coming out adjacent shows that
    // 0xDE itself is not sent.
    const char attention[] = {'a', char(0xDD), 'b', char(0xDE), 'c', 0};
    std::memcpy(handle->attention, attention, sizeof attention);
    const uint32_t before = comms::tickCount();
    sendAttention(handle);
    EXPECT_GE(comms::tickCount() - before, 18u);
    EXPECT_EQ(far->breaks(), 1u);
    const std::string out = sent();
    EXPECT_NE(out.find('a'), std::string::npos);
    EXPECT_NE(out.find("bc"), std::string::npos);
}

}  // namespace
}  // namespace transfer
