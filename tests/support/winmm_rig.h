#pragma once

#include "platform/midi/winmm/winmm_output_service.h"
#include "support/fake_winmm.h"
#include "support/notice_queue.h"
#include "transmit/syx_transmitter.h"
#include "transmit/transfer_pump.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A transmitter on the WinMM backend over a stand-in driver, listed as the window lists it.
struct WinmmRig {
    enum class Outcome { success, failure, running };

    explicit WinmmRig(FakeWinmm& fake)
        : driver(fake), outputs(fake), transmitter(outputs, fake.clock)
    {
        static_cast<void>(outputs.deviceCount());
        transmitter.SetNotify(&notices, WM_TRANSMIT_NOTIFY);
    }

    // Plays the window's part on the driver's clock until the transfer ends or `limit` ms
    // pass, and keeps the longest time one Service call took on it.
    Outcome drive(std::uint32_t limit)
    {
        const std::uint64_t end = driver.milliseconds() + limit;
        while (driver.milliseconds() < end) {
            if (!notices.tryTake()) {
                driver.advance(1);
                continue;
            }
            if (const std::int32_t wait = transmitter.TimeToWait(); wait > 0)
                driver.advance(static_cast<std::uint32_t>(wait));
            const std::uint64_t called = driver.clock.microseconds();
            try {
                static_cast<void>(transmitter.Service());
            } catch (const SYXTransmitter::Success&) {
                return Outcome::success;
            } catch (const SYXTransmitter::Except& thrown) {
                failure = thrown.message;
                return Outcome::failure;
            }
            longestService = std::max(longestService, driver.clock.microseconds() - called);
        }
        return Outcome::running;
    }

    FakeWinmm& driver;
    midi::WinmmOutputService outputs;
    NoticeQueue notices;
    SYXTransmitter transmitter;
    std::string failure;
    std::uint64_t longestService = 0;  // us
};

// A driver that keeps headers it was given outlives the test, as its memory would: what the
// port left it stays reachable.
inline FakeWinmm& keptFakeWinmm(FakeWinmm::Driver behaviour)
{
    static auto* const kept = new std::vector<std::unique_ptr<FakeWinmm>>;
    return *kept->emplace_back(
        std::make_unique<FakeWinmm>(std::vector<std::string>{"Unit"}, behaviour));
}
