// The window's wake-up timer: never before its tick, once per arming, and silent once stopped.
#include "app/tick_timer.h"

#include "platform/clock.h"
#include "support/watchdog.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Lets every expiry due by `tick` of the system clock arrive: a timer descriptor is readable from
// its tick on, so one pass of the event loop after it delivers what is due.
void PassTick(std::uint32_t tick)
{
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return static_cast<std::int32_t>(platform::systemClock().milliseconds() - tick) > 0;
        },
        2000));
    QCoreApplication::processEvents();
}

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
    std::int32_t last = 0;
    for (const std::int32_t wait : {1, 7, 23, 300}) {
        const std::uint32_t armed = platform::systemClock().milliseconds();
        timer.start(wait);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); }, 2000));
        ASSERT_FALSE(expiries.ticks.empty());
        EXPECT_GE(static_cast<std::int32_t>(expiries.ticks.back() - armed), wait);
        last = wait;
    }
    // A timer that repeated would expire again one wait later.
    PassTick(expiries.ticks.back() + static_cast<std::uint32_t>(last));
    EXPECT_EQ(expiries.ticks.size(), 4u);
}

TEST(TickTimer, StopAndRearmingReplaceTheExpiry)
{
    const Watchdog watchdog(10s, "tick timer");
    TickTimer timer;
    const Expiries expiries(timer);
    const std::uint32_t stopped = platform::systemClock().milliseconds();
    timer.start(20);
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    PassTick(stopped + 20);
    EXPECT_TRUE(expiries.ticks.empty());

    const std::uint32_t rearmed = platform::systemClock().milliseconds();
    timer.start(200);
    timer.start(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); }, 2000));
    PassTick(rearmed + 200);
    EXPECT_EQ(expiries.ticks.size(), 1u);
}

}  // namespace
