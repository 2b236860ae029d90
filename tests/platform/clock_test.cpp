/*
 * Checks that a fake sleep moves both clocks: 20 ms after 23:59:59.990, local time has wrapped
 * past midnight to 00:00:00.010.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

TEST(FakeClock, SleepAdvancesAndLocalTimeFollows) {
    platform::ScopedFakeClock fake(5000);
    platform::LocalTime t;
    t.hour = 23;
    t.minute = 59;
    t.second = 59;
    t.millisecond = 990;
    fake.clock.SetLocal(t);
    platform::SleepMs(20);
    EXPECT_EQ(platform::NowMs(), 5020u);
    const auto now = platform::GetClock().Local();
    EXPECT_EQ(now.hour, 0);
    EXPECT_EQ(now.second, 0);
    EXPECT_EQ(now.millisecond, 10);
}
