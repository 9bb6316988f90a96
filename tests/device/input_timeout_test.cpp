// The input time-out on its own: off never falls due, a wait never outlasts
// the limit, and once due it is entered and left exactly once.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "device/input_timeout.h"

using namespace tessaly::device;

namespace {

TEST(DeviceInputTimeout, OffNeverFallsDue) {
    for (const int limit : {0, -5}) {
        InputTimeout timeout(limit);
        timeout.restart();
        EXPECT_EQ(timeout.waitMs(), -1) << limit;
        EXPECT_FALSE(timeout.isDue()) << limit;
        EXPECT_FALSE(timeout.leave()) << limit;
        EXPECT_FALSE(timeout.isTimedOut()) << limit;
    }
}

TEST(DeviceInputTimeout, AWaitNeverOutlastsTheLimit) {
    InputTimeout timeout(60000);
    timeout.restart();
    EXPECT_FALSE(timeout.isDue());
    const int wait = timeout.waitMs();
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 60000);
}

TEST(DeviceInputTimeout, EnteredOnceAndLeftOnce) {
    InputTimeout timeout(1);
    timeout.restart();
    // Waits for the clock, asserts nothing about how long it took.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!timeout.isDue() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(timeout.isDue());
    timeout.enter();
    EXPECT_TRUE(timeout.isTimedOut());
    EXPECT_FALSE(timeout.isDue()) << "entered already";
    EXPECT_EQ(timeout.waitMs(), -1) << "nothing to wait for while timed out";
    EXPECT_TRUE(timeout.leave());
    EXPECT_FALSE(timeout.isTimedOut());
    EXPECT_FALSE(timeout.leave()) << "left once";
    EXPECT_GE(timeout.waitMs(), 0);
    EXPECT_LE(timeout.waitMs(), 1);
}

}  // namespace
