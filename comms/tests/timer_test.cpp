// Tick timers, including the restart of the tick count at midnight.
#include <gtest/gtest.h>

#include "comms/timer.h"
#include "pc/clock.h"

namespace comms {
namespace {

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { pc::setClock(&clock); }
    void TearDown() override { pc::setClock(nullptr); }
    // Moves the clock to `ticks` (a smaller value means midnight passed).
    void at(uint32_t ticks) {
        const uint32_t now = pc::biosTicks();
        clock.advanceTicks(ticks >= now ? ticks - now : TICKS_PER_DAY - now + ticks);
        ASSERT_EQ(pc::biosTicks(), ticks);
    }
    pc::ManualClock clock;
};

TEST_F(TimerTest, ExpiryAcrossMidnight) {
    struct Case {
        uint32_t setAt;
        int32_t duration;
        uint32_t endExpected;
        uint32_t checkAt;
        bool expired;
    };
    const Case cases[] = {
        {1000, 0, 1000, 1000, false},           // 0 ticks: not at once
        {1000, 0, 1000, 1001, true},            // but at the first tick after
        {1000, 10, 1010, 1010, false},
        {1000, 10, 1010, 1011, true},
        {1572990, 100, 1573090, 1573039, false},
        {1572990, 100, 1573090, 50, false},     // 50 + 1573040 = end
        {1572990, 100, 1573090, 51, true},
        {1000, 2000000, 1000 + TICKS_PER_DAY, 1001, false},  // cut to one day
        {1000, -5, 1000, 1001, true},           // a negative duration counts as 0
    };
    for (const Case& c : cases) {
        at(c.setAt);
        Timer timer;
        timerSet(timer, c.duration);
        EXPECT_EQ(timer.start, c.setAt);
        EXPECT_EQ(timer.end, c.endExpected);
        at(c.checkAt);
        EXPECT_EQ(timerExpired(timer), c.expired)
            << "set at " << c.setAt << " for " << c.duration << ", checked at " << c.checkAt;
    }
}

TEST_F(TimerTest, ElapsedCountsAcrossMidnight) {
    at(1573000);
    Timer timer;
    timerSet(timer, 100);
    at(1573030);
    EXPECT_EQ(timerElapsed(timer), 30u);
    at(20);
    EXPECT_EQ(timerElapsed(timer), 60u);
}

}  // namespace
}  // namespace comms
