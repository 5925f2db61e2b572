/*
 * Simulates a MIDI output where only time matters: prepare records a piece's length, longMessage
 * sleeps for that length and calls the listener on the caller's own thread, and unprepare clears
 * the flags. The data bytes are not read. open must come before longMessage, which uses the stored
 * listener, and prepare before longMessage and unprepare, which dereference the header's record.
 */
#include "bench/realtime_midi_services.h"

#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Each completed wait takes the flag down under the mutex, so one set lets one wait through and
// two sets before a wait count as one. A set that comes before the wait is kept in the flag, not
// lost.
class Event final : public midi::WinmmSignal {
public:
    void set() noexcept override
    {
        {
            std::lock_guard lock(mutex);
            flag = true;
        }
        changed.notify_all();
    }

    void wait() override
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return flag; });
        flag = false;
    }

    bool waitFor(std::uint32_t milliseconds) override
    {
        std::unique_lock lock(mutex);
        // The result is the predicate's last value: a spurious wake-up does not end the wait, and
        // false means the time ran out with the flag still down.
        const bool set = changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                          [this] { return flag; });
        flag = false;
        return set;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool flag = false;
};

}  // namespace

midi::Result RealtimeMidiServices::deviceCaps(std::uint32_t deviceId, midi::DeviceCaps& caps)
{
    caps = {deviceId == midi::winmmMapper ? "Mapper" : "Unit",
            deviceId == midi::winmmMapper ? midi::Technology::mapper
                                          : midi::Technology::hardwarePort};
    return midi::success;
}

midi::Result RealtimeMidiServices::open(std::uint32_t, Listener& reports, Handle& handle)
{
    listener = &reports;
    handle = this;
    return midi::success;
}

midi::Result RealtimeMidiServices::prepare(Handle, midi::WinmmHeader& header, const std::uint8_t*,
                                           std::uint32_t length)
{
    // A header prepared again without a release in between keeps its record, and both fields are
    // overwritten.
    if (header.native == nullptr)
        header.native = &natives.emplace_back();
    *static_cast<Native*>(header.native) = {length, midi::winmmHeaderPrepared};
    return midi::success;
}

midi::Result RealtimeMidiServices::longMessage(Handle, midi::WinmmHeader& header)
{
    // 320 us a byte at 31,250 baud: the service returns once the driver has written the piece.
    const auto* held = static_cast<const Native*>(header.native);
    // A byte on the wire is 10 bits with its start and stop bits, so a 256-byte piece sleeps
    // 81,920 us.
    std::this_thread::sleep_for(std::chrono::microseconds(held->length * 320));
    // The listener runs while the caller is still inside longMessage, so a caller must not hold a
    // lock that onDone also takes.
    listener->onDone(header);
    return midi::success;
}

midi::Result RealtimeMidiServices::unprepare(Handle, midi::WinmmHeader& header)
{
    static_cast<Native*>(header.native)->flags = 0;
    return midi::success;
}

std::uint32_t RealtimeMidiServices::flags(const midi::WinmmHeader& header)
{
    return header.native != nullptr ? static_cast<const Native*>(header.native)->flags : 0;
}

void RealtimeMidiServices::release(midi::WinmmHeader& header)
{
    header.native = nullptr;
}

std::unique_ptr<midi::WinmmSignal> RealtimeMidiServices::makeSignal()
{
    return std::make_unique<Event>();
}

std::uint64_t RealtimeMidiServices::milliseconds()
{
    return platform::systemClock().microseconds() / 1000;
}

void RealtimeMidiServices::pause(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
