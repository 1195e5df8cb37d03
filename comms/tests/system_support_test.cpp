// Memory and disk helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "comms/system_support.h"

namespace comms {
namespace {

TEST(SystemSupport, MoveBytesHandlesOverlapBothWays) {
    char up[] = "abcdefgh";
    moveBytes(up, up + 2, 5);  // destination above the source
    EXPECT_STREQ(up, "ababcdeh");
    char down[] = "abcdefgh";
    moveBytes(down + 2, down, 5);
    EXPECT_STREQ(down, "cdefgfgh");
}

TEST(SystemSupport, AllocIntoAndFreeAndClear) {
    uint8_t* block = nullptr;
    ASSERT_TRUE(allocInto(64, block));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, 64);
    freeAndClear(block);
    EXPECT_EQ(block, nullptr);
    freeAndClear(block);  // an empty place is fine
}

TEST(SystemSupport, DiskFreeBytes) {
    EXPECT_EQ(diskFreeBytes(27), NO_DRIVE);
    EXPECT_GT(diskFreeBytes(0), 0u);
    EXPECT_EQ(diskFreeBytes(3), diskFreeBytes(0));  // one file system behind every letter
}

}  // namespace
}  // namespace comms
