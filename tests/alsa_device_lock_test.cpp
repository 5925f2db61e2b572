/*
 * Checks that a device lock has one holder at a time, also between processes, and is free again
 * once the holder resets it or is killed. The fixture supplies a temporary file as the node, and
 * the byte passed to take() selects the device within it.
 */
#include "platform/midi/alsa/alsa_device_lock.h"

#include "support/watchdog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

// A stand-in for a device node: locks are on its inode, whoever opens it.
class DeviceLockTest : public testing::Test {
protected:
    DeviceLockTest() { std::ofstream{node}; }
    ~DeviceLockTest() override { unlink(node.c_str()); }

    midi::Result take(off_t byte, std::optional<midi::DeviceLock>& lock)
    {
        midi::SystemError error;
        const midi::Result taken = midi::DeviceLock::take({node, byte}, lock, error);
        lastError = error;
        return taken;
    }

    // The process id keeps test programs running side by side off each other's node.
    const std::string node =
        testing::TempDir() + "device_lock_test_" + std::to_string(getpid()) + "_controlC1";
    midi::SystemError lastError;
};

TEST_F(DeviceLockTest, OneHolderPerDeviceUntilItLetsGo)
{
    std::optional<midi::DeviceLock> first;
    ASSERT_EQ(take(0, first), midi::success);
    ASSERT_TRUE(first.has_value());

    std::optional<midi::DeviceLock> second;
    EXPECT_EQ(take(0, second), midi::errorAllocated);
    EXPECT_FALSE(second.has_value());
    EXPECT_EQ(lastError.text, "another program is sending to this device");

    std::optional<midi::DeviceLock> otherDevice;
    EXPECT_EQ(take(1, otherDevice), midi::success) << "another device of the card is free";

    first.reset();
    EXPECT_EQ(take(0, second), midi::success);
}

TEST_F(DeviceLockTest, AKilledHolderLetsGo)
{
    const Watchdog watchdog(10s, "a killed holder lets go");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    // The child reports through the pipe once it has tried the lock, so the parent cannot get
    // there first. It leaves by _exit or SIGKILL, so the fixture's destructor does not unlink the
    // node from there.
    if (holder == 0) {
        std::optional<midi::DeviceLock> lock;
        const bool held = take(3, lock) == midi::success;
        if (write(ready[1], &held, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking.
    close(ready[1]);
    bool held = false;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_TRUE(held);

    std::optional<midi::DeviceLock> lock;
    EXPECT_EQ(take(3, lock), midi::errorAllocated) << "another process holds it";
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    int status = 0;
    // kill() returns before the process is gone; waiting for its end makes sure that its lock has
    // been released.
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_EQ(take(3, lock), midi::success);
}

TEST_F(DeviceLockTest, AMissingNodeIsAGoneDeviceAndIsNotCreated)
{
    unlink(node.c_str());
    std::optional<midi::DeviceLock> lock;
    EXPECT_EQ(take(0, lock), midi::errorBadDevice);
    EXPECT_FALSE(lock.has_value());
    struct stat created {};
    EXPECT_NE(stat(node.c_str(), &created), 0);
}

}  // namespace
