/*
 * Checks a wrapper that owns a file descriptor, closes it when destroyed, hands it over on a move,
 * and can count through an eventfd.
 */
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

TEST(FileDescriptor, ClosesWhatItHoldsOnceAndAMoveHandsItOver)
{
    const int raw = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(raw, 0);
    {
        platform::FileDescriptor first(raw);
        const platform::FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(second.get(), raw);
    }
    // fcntl() gives -1 for a number that is not open, which shows that the close took place.
    EXPECT_EQ(fcntl(raw, F_GETFD), -1) << "still open";
}

TEST(FileDescriptor, CounterMovesWholeCountsAndSaysWhenItCannot)
{
    const platform::FileDescriptor counter(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    ASSERT_TRUE(counter.isOpen());
    EXPECT_FALSE(counter.takeCounter()) << "nothing counted yet";
    EXPECT_TRUE(counter.addToCounter(2));
    EXPECT_TRUE(counter.addToCounter(3));
    EXPECT_EQ(counter.takeCounter(), 5U);
    EXPECT_FALSE(counter.takeCounter()) << "taking resets it";
    // An eventfd counts to 2^64 - 2 at most and rejects a write of 2^64 - 1 even when it stands at
    // 0.
    EXPECT_FALSE(counter.addToCounter(std::numeric_limits<std::uint64_t>::max()));

    const platform::FileDescriptor none(-1);
    EXPECT_FALSE(none.isOpen());
    EXPECT_FALSE(none.takeCounter());
}

}  // namespace
