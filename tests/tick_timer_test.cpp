// The window's wake-up timer: never before its tick, once per arming, and silent once stopped.
#include "app/tick_timer.h"

#include "platform/clock.h"
#include "support/watchdog.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Expiries {
    explicit Expiries(TickTimer& timer)
    {
        QObject::connect(&timer, &TickTimer::timeout, &timer,
                         [this] { ticks.push_back(platform::systemClock().milliseconds()); });
    }
    std::vector<std::uint32_t> ticks;
};

TEST(TickTimer, ExpiresOnceAndNeverBeforeItsTick)
{
    const Watchdog watchdog(10s, "tick timer");
    TickTimer timer;
    const Expiries expiries(timer);
    for (const std::int32_t wait : {1, 7, 23, 300}) {
        const std::uint32_t armed = platform::systemClock().milliseconds();
        timer.start(wait);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); }, 2000));
        ASSERT_FALSE(expiries.ticks.empty());
        EXPECT_GE(static_cast<std::int32_t>(expiries.ticks.back() - armed), wait);
    }
    QTest::qWait(50);
    EXPECT_EQ(expiries.ticks.size(), 4u);
}

TEST(TickTimer, StopAndRearmingReplaceTheExpiry)
{
    const Watchdog watchdog(10s, "tick timer");
    TickTimer timer;
    const Expiries expiries(timer);
    timer.start(20);
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    QTest::qWait(60);
    EXPECT_TRUE(expiries.ticks.empty());

    timer.start(200);
    timer.start(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); }, 2000));
    QTest::qWait(300);
    EXPECT_EQ(expiries.ticks.size(), 1u);
}

}  // namespace
