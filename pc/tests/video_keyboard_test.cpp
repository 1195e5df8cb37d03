// Text video memory with the BIOS video services, and the BIOS keyboard
// buffer.
#include <gtest/gtest.h>

#include "pc/keyboard.h"
#include "pc/video.h"

namespace {

namespace kb = pc::keyboard;
namespace video = pc::video;

// Resets the keyboard before and after each test, so keys left in the buffer by one test never
// reach the next.
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { kb::resetKeyboard(); }
    void TearDown() override { kb::resetKeyboard(); }
};

// Each key reads back as its scan code in the high byte and its character in the low one: 'a'
// (0x61) with scan 0x1E gives 0x1E61, and Alt-X, with no character, gives 0x2D00.
TEST_F(KeyboardTest, KeysComeOutInOrderAsScanAndAscii) {
    EXPECT_FALSE(kb::keyReady());
    EXPECT_EQ(kb::bufferedKeys(), 0);
    ASSERT_TRUE(kb::pushKey('a', 0x1E));
    ASSERT_TRUE(kb::pushKey(0x1B, 0x01));  // Esc
    ASSERT_TRUE(kb::pushKey(0, 0x2D));     // Alt-X
    EXPECT_EQ(kb::bufferedKeys(), 3);
    ASSERT_TRUE(kb::keyReady());
    EXPECT_EQ(kb::peekKey(), 0x1E61);
    EXPECT_EQ(kb::bufferedKeys(), 3) << "peeking takes nothing";
    EXPECT_EQ(kb::readKey(), 0x1E61);
    EXPECT_EQ(kb::readKey(), 0x011B);
    EXPECT_EQ(kb::readKey(), 0x2D00);
    EXPECT_FALSE(kb::keyReady());
}

TEST_F(KeyboardTest, FullBufferRefusesKeysAndKeepsOrderAcrossTheWrap) {
    // Start part-way round the ring so that the full buffer wraps.
    for (int i = 0; i < 7; ++i) kb::pushKey('x', 0x2D);
    // Seven pushes then seven reads leave the buffer empty but moved round, so the fill below
    // crosses the ring's end.
    for (int i = 0; i < 7; ++i) kb::readKey();

    int accepted = 0;
    while (kb::pushKey(static_cast<uint8_t>('A' + accepted), static_cast<uint8_t>(accepted))) ++accepted;
    // The buffer takes fifteen keys before pushKey starts returning false.
    EXPECT_EQ(accepted, 15);
    EXPECT_EQ(kb::bufferedKeys(), 15);
    EXPECT_FALSE(kb::pushKey('z', 0x2C));
    EXPECT_EQ(kb::readKey(), ('A' | 0 << 8));
    EXPECT_TRUE(kb::pushKey('z', 0x2C)) << "room again after a key is read";
    for (int i = 1; i < 15; ++i) EXPECT_EQ(kb::readKey(), ('A' + i) | i << 8);
    // The 'z' pushed once room was made comes out after the fifteen: 0x7A with scan 0x2C.
    EXPECT_EQ(kb::readKey(), 0x2C7A);
    EXPECT_EQ(kb::bufferedKeys(), 0);
}

class VideoTest : public ::testing::Test {
protected:
    // Puts back the colour adapter and a fresh screen, so a monochrome case cannot leak into the
    // next test.
    void TearDown() override {
        video::setMonochrome(false);
        video::resetVideo();
    }
};

TEST_F(VideoTest, ModeSegmentAndCursorFollowTheAdapter) {
    struct Case {
        bool mono;
        uint8_t mode;
        uint16_t segment;
        uint8_t cursorStart, cursorEnd;
    };
    // The last case switches back to colour, so mode, segment and cursor shape must follow the
    // adapter in both directions.
    const Case cases[] = {{false, 3, 0xB800, 6, 7}, {true, 7, 0xB000, 11, 12}, {false, 3, 0xB800, 6, 7}};
    for (const Case& c : cases) {
        video::setMonochrome(c.mono);
        video::resetVideo();
        EXPECT_EQ(video::monochrome(), c.mono);
        EXPECT_EQ(video::getMode(), c.mode);
        EXPECT_EQ(video::segment(), c.segment);
        uint8_t start = 0, end = 0;
        video::getCursorType(start, end);
        EXPECT_EQ(start, c.cursorStart);
        EXPECT_EQ(end, c.cursorEnd);
    }
}

TEST_F(VideoTest, ResetBlanksTheScreenAndHomesTheCursor) {
    video::setCursorPosition(10, 20);
    video::memory()[0] = 'X';
    video::memory()[video::BYTES - 1] = 0x4F;
    video::resetVideo();
    // Cells are character and attribute byte pairs; a reset fills every one with a space on
    // attribute 0x07.
    for (int i = 0; i < video::BYTES; i += 2) {
        ASSERT_EQ(video::memory()[i], ' ');
        ASSERT_EQ(video::memory()[i + 1], 0x07);
    }
    // Seeded with non-zero values, so a getter that wrote nothing would fail the checks.
    uint8_t row = 9, column = 9;
    video::getCursorPosition(row, column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
}

TEST_F(VideoTest, ChangeCounterGrowsOnRealChangesOnly) {
    video::resetVideo();
    uint32_t count = video::changeCount();
    // A reset homes the cursor, so moving it to (0, 0) is no change and the counter must stay put.
    video::setCursorPosition(0, 0);
    EXPECT_EQ(video::changeCount(), count) << "the cursor did not move";
    video::setCursorPosition(5, 7);
    EXPECT_GT(video::changeCount(), count);
    uint8_t row = 0, column = 0;
    video::getCursorPosition(row, column);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(column, 7);

    count = video::changeCount();
    video::setCursorType(0x20, 0);  // hidden
    EXPECT_GT(video::changeCount(), count);
    uint8_t start = 0, end = 0;
    video::getCursorType(start, end);
    EXPECT_EQ(start, 0x20);
    EXPECT_EQ(end, 0);
    count = video::changeCount();
    // Setting the same cursor shape again is no change either.
    video::setCursorType(0x20, 0);
    EXPECT_EQ(video::changeCount(), count);

    // noteChange adds exactly one, even with nothing else changed.
    video::noteChange();
    EXPECT_EQ(video::changeCount(), count + 1);
}

}  // namespace
