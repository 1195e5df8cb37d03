// Port operations: partial and all-or-nothing writes, the ring's wrap,
// waiting for the transmitter, resizing, options.
#include <gtest/gtest.h>

#include <cstring>

#include "comms/tests/comms_fixture.h"
#include "pc/machine.h"

namespace comms {
namespace {

class PortOpsTest : public CommsTest {
protected:
    // Each test starts on an open COM1 with nothing left at the far end and RTS/CTS flow control
    // on, so dropping CTS can hold the transmitter.
    void SetUp() override {
        CommsTest::SetUp();
        port = openPort();
        ASSERT_NE(port, nullptr);
        far->take();
        portSetHwFlow(port, 1500, 100, FLOW_RTS | FLOW_CTS);
    }
    // Holds the transmitter and fills the ring until `free` bytes are left.
    void holdWithFree(uint16_t free) {
        // With CTS down nothing leaves, so the ring fill stays exactly as written while the test
        // checks free space.
        setCts(*far, false);
        const std::string fill = bytesOf(port->txSize - free);
        ASSERT_EQ(portPutBlockFast(port, reinterpret_cast<const uint8_t*>(fill.data()),
                                   static_cast<uint16_t>(fill.size())),
                  fill.size());
        ASSERT_EQ(portTxFree(port), free);
    }
    Port* port = nullptr;
};

enum class Write { String, Block, BlockFast };

// This returns how many bytes were queued. portPutString returns no count, so for it the count is
// the rise in the pending count. The final return 0 covers any value outside the three
// enumerators.
uint16_t write(Write how, Port* port, const char* text) {
    const uint16_t before = portTxPending(port);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const auto length = static_cast<uint16_t>(std::strlen(text));
    switch (how) {
        case Write::String: portPutString(port, text); return portTxPending(port) - before;
        case Write::Block: return portPutBlock(port, bytes, length);
        case Write::BlockFast: return portPutBlockFast(port, bytes, length);
    }
    return 0;
}

TEST_F(PortOpsTest, WritesQueueWhatFitsOrNothing) {
    struct Case {
        Write how;
        bool partial;
        bool strip;
        uint16_t free;
        uint16_t queued;
        StatusCode status;
    };
    // The text is 9 bytes. With 5 free, a partial write queues 5 and an all-or-nothing write
    // queues 0. With 9 free, both fit. A partial BlockFast that falls short is not an error, not
    // even with 0 free.
    const Case cases[] = {
        {Write::String, true, false, 5, 5, reported(STATUS_NO_ROOM)},
        {Write::String, true, true, 5, 5, STATUS_NO_ROOM},
        {Write::String, false, false, 5, 0, reported(STATUS_NO_ROOM)},
        {Write::String, false, false, 9, 9, STATUS_OK},
        {Write::Block, true, false, 5, 5, reported(STATUS_NO_ROOM)},
        {Write::Block, false, false, 5, 0, reported(STATUS_NO_ROOM)},
        {Write::BlockFast, true, false, 5, 5, STATUS_OK},
        {Write::BlockFast, true, false, 0, 0, STATUS_OK},
        {Write::BlockFast, false, false, 5, 0, reported(STATUS_NO_ROOM)},
        {Write::BlockFast, false, false, 9, 9, STATUS_OK},
    };
    for (const Case& c : cases) {
        // Flushing first puts each case on an empty ring, so holdWithFree can reach exactly
        // c.free.
        portFlushTx(port);
        port->options = c.partial ? DEFAULT_OPTIONS : DEFAULT_OPTIONS & ~OPT_PARTIAL_WRITES;
        // With stripClass set, the status is the plain code (STATUS_NO_ROOM) instead of
        // reported(STATUS_NO_ROOM).
        port->stripClass = c.strip;
        holdWithFree(c.free);
        EXPECT_EQ(write(c.how, port, "123456789"), c.queued) << static_cast<int>(c.how);
        EXPECT_EQ(commStatus, c.status) << static_cast<int>(c.how);
    }
}

TEST_F(PortOpsTest, EmptyBlocksAreProgrammingErrors) {
    const uint8_t byte = 0;
    // A zero length queues nothing and counts as a programming error for both block writes.
    EXPECT_EQ(portPutBlock(port, &byte, 0), 0);
    EXPECT_EQ(commStatus, reported(STATUS_PROGRAMMING));
    EXPECT_EQ(portPutBlockFast(port, &byte, 0), 0);
    EXPECT_EQ(commStatus, reported(STATUS_PROGRAMMING));
}

TEST_F(PortOpsTest, BlockFastSplitsAtTheEndOfTheRing) {
    // Put the write position 40 bytes before the end.
    const std::string first = bytesOf(port->txSize - 40);
    portPutBlockFast(port, reinterpret_cast<const uint8_t*>(first.data()),
                     static_cast<uint16_t>(first.size()));
    settle(*far);
    ASSERT_EQ(far->take(), first);
    ASSERT_EQ(port->txHead, port->txEnd - 40);
    setCts(*far, false);
    const std::string block = bytesOf(100, 7);
    // Of 100 bytes, 40 fill the ring up to txEnd and 60 wrap to txStart. They still leave in order
    // once CTS returns.
    EXPECT_EQ(portPutBlockFast(port, reinterpret_cast<const uint8_t*>(block.data()), 100), 100);
    EXPECT_EQ(port->txHead, port->txStart + 60);
    EXPECT_EQ(std::memcmp(port->txEnd - 40, block.data(), 40), 0);
    EXPECT_EQ(std::memcmp(port->txStart, block.data() + 40, 60), 0);
    EXPECT_EQ(port->txCount, 100);
    setCts(*far, true);
    EXPECT_EQ(far->take(), block);
}

TEST_F(PortOpsTest, WaitForDrainTimesOutOrReturnsOnceEmpty) {
    clock.setAutoAdvance(10000);
    holdWithFree(port->txSize - 3);
    const uint32_t start = tickCount();
    // A 1-tick limit gives up at the first tick past the end, which is 2 ticks after start. The 3
    // held bytes stay queued.
    portWaitTxDrain(port, 1);
    EXPECT_EQ(commStatus, reported(STATUS_TIMED_OUT));
    EXPECT_EQ(port->txCount, 3);
    EXPECT_EQ(tickCount() - start, 2u);  // ended at the first tick past the end

    port->abortCheck = [] { return true; };
    portWaitTxDrain(port, 100);
    EXPECT_EQ(commStatus, reported(STATUS_USER_ABORT));
    // The abort check is removed so that the last wait can finish normally.
    portSetAbortCheck(port, nullptr);

    setCts(*far, true);
    portWaitTxDrain(port, 1);
    EXPECT_EQ(commStatus, STATUS_OK);
    EXPECT_EQ(port->txCount, 0);
}

TEST_F(PortOpsTest, PollingThePendingCountLetsTheOutputGo) {
    holdWithFree(port->txSize - 50);
    // setLines without settle changes CTS at the far end only. Polling portTxPending is what gives
    // the pending interrupt a chance to run, and the 100000-poll cap keeps a failure from hanging.
    far->setLines(lines(true));  // CTS returns; only interrupt points can tell
    int polls = 0;
    while (portTxPending(port) != 0 && polls < 100000) ++polls;
    EXPECT_EQ(portTxPending(port), 0);
    EXPECT_EQ(portTxFree(port), port->txSize);
    settle(*far);
    EXPECT_EQ(far->take(), bytesOf(50));
}

TEST_F(PortOpsTest, ResizeAcceptsSizesFrom10To65521) {
    struct Case {
        uint16_t rx, tx;
        StatusCode status;
    };
    // Sizes from 10 to 65521 are accepted. A size of 0 keeps that ring as it was. A rejected call
    // changes neither ring.
    const Case cases[] = {
        {9, 0, reported(STATUS_PROGRAMMING)},     {65522, 0, reported(STATUS_PROGRAMMING)},
        {0, 9, reported(STATUS_PROGRAMMING)},     {100, 65522, reported(STATUS_PROGRAMMING)},
        {10, 0, STATUS_OK},   {65521, 0, STATUS_OK}, {0, 10, STATUS_OK}, {0, 65521, STATUS_OK},
        {0, 0, STATUS_OK},
    };
    for (const Case& c : cases) {
        const uint16_t rxBefore = port->rxSize, txBefore = port->txSize;
        portResizeBuffers(port, c.rx, c.tx);
        EXPECT_EQ(commStatus, c.status) << c.rx << " " << c.tx;
        const bool ok = c.status == STATUS_OK;
        EXPECT_EQ(port->rxSize, ok && c.rx ? c.rx : rxBefore);
        EXPECT_EQ(port->txSize, ok && c.tx ? c.tx : txBefore);
    }
    port->buffered = false;
    portResizeBuffers(port, 100, 0);
    // An unbuffered port refuses to resize.
    EXPECT_EQ(commStatus, reported(STATUS_UNBUFFERED));
}

TEST_F(PortOpsTest, ResizedRingsStartEmptyAndThePortGoesOn) {
    far->send("old");
    settle(*far);
    setCts(*far, false);
    portPutString(port, "kept");
    // The new 4096-byte receive ring is empty, so "old" is lost and the next character read is
    // from "new". A size of 0 leaves the transmit ring and "kept" untouched.
    portResizeBuffers(port, 4096, 0);
    EXPECT_EQ(port->rxCount, 0);
    EXPECT_EQ(port->rxEnd - port->rxStart, 4096);
    setCts(*far, true);
    EXPECT_EQ(far->take(), "kept");  // the transmit ring was not replaced
    far->send("new");
    settle(*far);
    uint8_t c = 0;
    deviceLayer.getChar(port, c);
    EXPECT_EQ(c, 'n');
}

TEST_F(PortOpsTest, ClearOptionsKeepsTheSlavePicBit) {
    port->options = 0x1077;
    // 0x1077 with 0x1030 cleared would be 0x0047, but the 0x1000 bit survives even though the mask
    // names it, giving 0x1047.
    portClearOptions(port, 0x1030);
    EXPECT_EQ(port->options, 0x1047);
}

TEST_F(PortOpsTest, DtrAndRtsEachKeepTheOther) {
    portSetRts(port, false);
    EXPECT_TRUE(far->dtr());
    EXPECT_FALSE(far->rts());
    portSetDtr(port, false);
    portSetRts(port, true);
    EXPECT_FALSE(far->dtr());
    EXPECT_TRUE(far->rts());
    bool dtr = true, rts = false;
    deviceLayer.getModemControl(port, dtr, rts);
    EXPECT_FALSE(dtr);
    EXPECT_TRUE(rts);
}

// The hook gets the installed context and a pointer to the code. A 50 bps request is refused as
// STATUS_BAD_BAUD.
TEST_F(PortOpsTest, ErrorsGoThroughTheErrorHookWhenOneIsInstalled) {
    static StatusCode seen = 0;
    port->errorHook = [](void* context, StatusCode* code) {
        EXPECT_EQ(context, &seen);
        seen = *code;
    };
    port->errorHookContext = &seen;
    portSetBaud(port, 50);
    EXPECT_EQ(seen, reported(STATUS_BAD_BAUD));
    port->stripClass = true;
    // reportError returns 1 here, and with stripClass set commStatus keeps only the plain code.
    EXPECT_EQ(deviceLayer.reportError(port, reported(STATUS_TIMED_OUT)), 1);
    EXPECT_EQ(commStatus, STATUS_TIMED_OUT);
}

TEST(NullLayer, EveryOperationReportsThatNoLayerIsInstalled) {
    pc::resetMachine();
    resetCommunications();
    commStartup();
    // The library is started without a device layer, so each call below sets STATUS_NO_LAYER and
    // opening leaves the port pointer null.
    Port* port = nullptr;
    portOpen(&port, 0, 9600);
    EXPECT_EQ(commStatus, STATUS_NO_LAYER);
    EXPECT_EQ(port, nullptr);
    // commStatus is zeroed before each call so that each check sees only that call's status.
    commStatus = 0;
    portFlushRx(nullptr);
    EXPECT_EQ(commStatus, STATUS_NO_LAYER);
    commStatus = 0;
    deviceLayer.reportError(nullptr, reported(STATUS_PROGRAMMING));
    EXPECT_EQ(commStatus, STATUS_NO_LAYER);
    commStatus = 0;
    EXPECT_FALSE(deviceLayer.charReady(nullptr));
    EXPECT_EQ(commStatus, STATUS_NO_LAYER);
    resetCommunications();
}

}  // namespace
}  // namespace comms
