// Runs inside the test VM: proves the ALSA output service against the kernel's own MIDI stack,
// on a serial MIDI port whose Out is cabled back to its In, and on a USB MIDI device that a
// gadget on the kernel's software USB controller makes (what is sent arrives at the gadget).
// Usage: alsa_kernel_check serial|usb SCENARIO, with SCENARIO one of
//        list | rawmidi IMAGE BYTES | fallback IMAGE BYTES | cancel IMAGE | unplug IMAGE
//        rawmidi|sequencer | unplug-last IMAGE BYTES rawmidi|sequencer DELAY_US | two-programs
//        IMAGE BYTES
// BYTES 0 sends the whole image, else the messages that end within BYTES. `second` and `hold`
// are the other program of two-programs.
#include "kernel/kernel_port.h"
#include "kernel/kernel_transfer.h"
#include "kernel/rawmidi_reader.h"
#include "kernel/sequencer_holder.h"
#include "platform/midi/alsa/alsa_output_service.h"
#include "support/pacing_schedule.h"
#include "support/watchdog.h"

#include <alsa/asoundlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the update history will keep of a transfer's end.
void printCause(const char* whose, const FailureCause& cause)
{
    std::printf("%s: port \"%s\" at %s (%s), path %s, bytes %lu/%lu, step %s, result %lu, "
                "system %ld \"%s\"\n",
                whose, cause.detail.port.name.c_str(), cause.detail.port.address.c_str(),
                cause.detail.port.device.c_str(), cause.detail.port.path.c_str(),
                static_cast<unsigned long>(cause.delivered),
                static_cast<unsigned long>(cause.total), StepName(cause.step),
                static_cast<unsigned long>(cause.result), cause.detail.error.code,
                cause.detail.error.text.c_str());
}

struct TestDevice {
    const char* kind;
    const char* portName;
    // Where the sent bytes come out; null for the port's own input (the loop-back cable).
    const char* farEnd;
    // Writing `unplugValue` to `unplugFile` takes the device away.
    const char* unplugFile;
    const char* unplugValue;
};

constexpr TestDevice devices[] = {
    {"serial", "Serial MIDI 1", nullptr, "/sys/bus/platform/drivers/snd_serial_u16550/unbind",
     "snd_serial_u16550.0"},
    {"usb", "Tessaro USB MIDI 1", "hw:Gadget", "/sys/kernel/config/usb_gadget/tessaro/UDC", "\n"},
};

// Larger than the image: nothing may be lost while the reader is slow.
constexpr std::size_t readerBuffer = 1u << 20;

bool check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    return ok;
}

const char* technologyName(midi::Technology technology)
{
    switch (technology) {
    case midi::Technology::hardwarePort:
        return "hardware port";
    case midi::Technology::synthesizer:
        return "synthesizer";
    case midi::Technology::mapper:
        return "mapper";
    case midi::Technology::other:
        break;
    }
    return "other";
}

std::optional<KernelPort> findDevicePort(midi::OutputService& service, const TestDevice& device)
{
    auto port = findPort(service, device.portName);
    check(port.has_value(), std::string("the port \"") + device.portName + "\" is found");
    return port;
}

std::unique_ptr<RawmidiReader> openFarEnd(const TestDevice& device, const KernelPort& port)
{
    std::string error;
    auto reader = std::make_unique<RawmidiReader>(
        device.farEnd != nullptr ? device.farEnd : rawmidiName(port), readerBuffer, error);
    if (!check(error.empty(), "the receiving end opens " + error))
        reader.reset();
    return reader;
}

// With a limit, the image is cut after its last message that ends within it: USB MIDI holds
// back the bytes of an unfinished message.
std::vector<std::uint8_t> readImage(const char* path, std::size_t limit)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    if (limit != 0 && image.size() > limit) {
        const auto end = std::find(
            std::make_reverse_iterator(image.begin() + static_cast<std::ptrdiff_t>(limit)),
            image.rend(), std::uint8_t{0xF7});
        image.resize(static_cast<std::size_t>(image.rend() - end));
    }
    return image;
}

// Says where `received` first differs from `sent`, or that it is all of it or a beginning of it.
void describeDifference(const std::vector<std::uint8_t>& sent,
                        const std::vector<std::uint8_t>& received)
{
    const auto [at, ignored] =
        std::mismatch(sent.begin(), sent.end(), received.begin(), received.end());
    const auto offset = static_cast<std::size_t>(at - sent.begin());
    std::printf("sent %zu bytes, received %zu", sent.size(), received.size());
    if (offset < received.size()) {
        std::printf("; first difference at %zu (received 0x%02x", offset, received[offset]);
        if (offset < sent.size())
            std::printf(", sent 0x%02x", sent[offset]);
        std::printf(")");
    }
    std::printf("\n");
}

// No byte may arrive before the transmitter's schedule lets its chunk go. A byte may come later
// than its chunk (USB MIDI holds a chunk's last one or two bytes for the next).
bool neverAhead(const std::vector<RawmidiReader::Arrival>& arrivals, Clock::time_point started,
                std::size_t size)
{
    std::vector<double> earliest;     // ms after the start, by chunk
    std::vector<std::size_t> sentBy;  // bytes sent once that chunk has gone
    for (const ScheduledChunk& chunk : PacingSchedule(size)) {
        earliest.push_back(static_cast<double>(chunk.earliest));
        sentBy.push_back(chunk.offset + chunk.length);
    }
    std::ptrdiff_t worst = 0;  // bytes arrived minus bytes the schedule allowed
    std::size_t beforeSecondChunk = 0;
    for (const auto& arrival : arrivals) {
        // One millisecond of slack: the transmitter's clock counts whole milliseconds.
        const double elapsed =
            std::chrono::duration<double, std::milli>(arrival.at - started).count() + 1;
        const auto chunks =
            std::upper_bound(earliest.begin(), earliest.end(), elapsed) - earliest.begin();
        const std::size_t allowed = chunks == 0 ? 0 : sentBy[static_cast<std::size_t>(chunks - 1)];
        worst = std::max(worst, static_cast<std::ptrdiff_t>(arrival.total) -
                                    static_cast<std::ptrdiff_t>(allowed));
        if (chunks == 1)
            beforeSecondChunk = arrival.total;
    }
    std::printf("%zu bytes arrived before the second chunk could go; at worst %td bytes ahead of "
                "the schedule\n",
                beforeSecondChunk, worst);
    // The pause the unit gets after the first chunk, where it arrives: before the read that
    // brought the second chunk's first byte (USB MIDI brings the first chunk's last bytes with it).
    const auto second =
        std::find_if(arrivals.begin(), arrivals.end(), [](const RawmidiReader::Arrival& arrival) {
            return arrival.total > firstChunkSize;
        });
    if (second != arrivals.begin() && second != arrivals.end())
        std::printf(
            "after the first chunk nothing arrived for %.1f ms\n",
            std::chrono::duration<double, std::milli>(second->at - std::prev(second)->at).count());
    return worst <= 0;
}

bool listPorts(const TestDevice& device)
{
    midi::AlsaOutputService service;
    const std::uint32_t count = service.deviceCount();
    std::vector<std::string> offered;
    bool through = false;
    bool virmidi = false;
    for (std::uint32_t index = 0; index < count; ++index) {
        midi::DeviceCaps caps;
        if (service.deviceCaps(index, caps) != midi::success)
            continue;
        std::printf("device %u: %s (%s)\n", index, caps.name.c_str(),
                    technologyName(caps.technology));
        // The window offers hardware ports and the mapper.
        const bool offer = caps.technology == midi::Technology::hardwarePort ||
                           caps.technology == midi::Technology::mapper;
        if (offer)
            offered.push_back(caps.name);
        through = through || (caps.name.find("Midi Through") != std::string::npos && !offer);
        virmidi = virmidi || (caps.name.rfind("VirMIDI", 0) == 0 && !offer);
    }
    bool ok = check(offered == std::vector<std::string>{device.portName},
                    std::string("\"") + device.portName + "\" is the only port offered");
    ok = check(through, "Midi Through is listed and not offered") && ok;
    return check(virmidi, "the virmidi ports are listed and not offered") && ok;
}

// The device's port, with another program's sequencer connection holding it where asked, and a
// reader at its far end.
struct PortUnderTest {
    bool open(midi::OutputService& service, const TestDevice& device, bool throughSequencer)
    {
        port = findDevicePort(service, device);
        if (!port)
            return false;
        if (throughSequencer) {
            holder.emplace(*port);
            if (!check(holder->connected() && tryRawmidiOutput(*port) == -EBUSY,
                       "another program's connection holds the rawmidi device"))
                return false;
        }
        reader = openFarEnd(device, *port);
        return reader != nullptr;
    }

    std::optional<KernelPort> port;
    std::optional<SequencerHolder> holder;
    std::unique_ptr<RawmidiReader> reader;
};

// Sends the image and compares what came out at the far end.
bool sendThrough(const TestDevice& device, const std::vector<std::uint8_t>& image,
                 bool heldByAnother)
{
    midi::AlsaOutputService service;
    PortUnderTest under;
    if (!under.open(service, device, heldByAnother))
        return false;
    const KernelPort& port = *under.port;
    KernelTransfer transfer(service);
    const auto started = Clock::now();
    if (!check(transfer.start(port.index, image).empty(), "the transfer starts"))
        return false;
    bool ok = true;
    if (heldByAnother)
        ok = check(sequencerClientExists("Tessaro Updater"),
                   "the port was opened through the sequencer");
    else
        ok = check(!sequencerClientExists("Tessaro Updater") && tryRawmidiOutput(port) == -EBUSY,
                   "the port was opened as its rawmidi device");
    // What the update history will say of the port.
    const midi::PortAddress address = transfer.transmitter().Cause().detail.port;
    std::printf("the record names port \"%s\" at %s (%s), path %s\n", address.name.c_str(),
                address.address.c_str(), address.device.c_str(), address.path.c_str());
    ok = check(address.path == (heldByAnother ? "sequencer" : "raw MIDI") &&
                   !address.address.empty(),
               "the record names the path taken") &&
         ok;
    const KernelTransfer::End end = transfer.run(5s);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    ok =
        check(end == KernelTransfer::End::success, "the transfer succeeds " + transfer.failure()) &&
        ok;
    transfer.transmitter().Close();
    std::printf("sent %zu bytes in %.2f s (%.1f bytes/s)\n", image.size(), seconds,
                image.size() / seconds);
    const auto received = under.reader->collect(image.size() + 1, 2s);
    describeDifference(image, received);
    ok = check(received == image, "what arrived is the image, byte for byte") && ok;
    return check(neverAhead(under.reader->arrivals(), started, image.size()),
                 "no byte arrived ahead of the pacing") &&
           ok;
}

// Fills the cable while the host holds it up, so that the device's buffers stay full.
bool jamTheCable(const KernelPort& port)
{
    std::printf("@@STALL\n");
    std::fflush(stdout);
    // The host answers on the console once its end of the cable has stopped.
    std::string answer;
    while (answer.rfind("@@STOPPED", 0) != 0) {
        if (!std::getline(std::cin, answer))
            return false;
    }
    snd_rawmidi_t* output = nullptr;
    if (snd_rawmidi_open(nullptr, &output, rawmidiName(port).c_str(), SND_RAWMIDI_NONBLOCK) < 0)
        return false;
    const std::vector<std::uint8_t> filler(4096, 0xFE);
    std::size_t written = 0;
    auto lastProgress = Clock::now();
    while (Clock::now() - lastProgress < 1s && written < (8u << 20)) {
        const ssize_t got = snd_rawmidi_write(output, filler.data(), filler.size());
        if (got > 0) {
            written += static_cast<std::size_t>(got);
            lastProgress = Clock::now();
        } else {
            std::this_thread::sleep_for(20ms);
        }
    }
    snd_rawmidi_drop(output);
    snd_rawmidi_close(output);
    std::printf("the cable took %zu bytes before it jammed\n", written);
    return Clock::now() - lastProgress >= 1s;
}

bool cancelStuck(const TestDevice& device, const std::vector<std::uint8_t>& image)
{
    midi::AlsaOutputService service;
    const auto port = findDevicePort(service, device);
    if (!port)
        return false;
    bool ok = check(jamTheCable(*port), "the device's buffers are full");
    KernelTransfer transfer(service);
    ok = check(transfer.start(port->index, image).empty(), "the transfer starts") && ok;
    ok = check(transfer.run(1500ms) == KernelTransfer::End::idle,
               "a chunk is stuck at the device") &&
         ok;
    const auto closing = Clock::now();
    transfer.transmitter().Close();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closing);
    std::printf("cancel took %lld ms\n", static_cast<long long>(took.count()));
    // The kernel itself would wait 10 s for a stuck buffer on close.
    ok = check(took < 2s, "cancelling a stuck chunk ends at once") && ok;
    ok = check(tryRawmidiOutput(*port) == 0, "the device is free again") && ok;
    std::printf("@@RESUME\n");
    std::fflush(stdout);
    // The filler comes back once the cable moves again; it must not reach the next check's reader.
    std::string error;
    RawmidiReader drain(rawmidiName(*port), readerBuffer, error);
    const auto filler = drain.collect(SIZE_MAX, 1s);
    std::printf("%zu bytes of filler came back\n", filler.size());
    return check(error.empty(), "the cable is empty again " + error) && ok;
}

bool unplug(const TestDevice& device, const std::vector<std::uint8_t>& image, bool throughSequencer)
{
    midi::AlsaOutputService service;
    PortUnderTest under;
    if (!under.open(service, device, throughSequencer))
        return false;
    const KernelPort& port = *under.port;
    KernelTransfer transfer(service);
    if (!check(transfer.start(port.index, image).empty(), "the transfer starts"))
        return false;
    const auto unplugAt = Clock::now() + 1s;
    // Taking a device away can wait until every handle on it is closed, so it runs beside the pump.
    auto unplugged = std::async(std::launch::async, [&device, unplugAt] {
        std::this_thread::sleep_until(unplugAt);
        std::ofstream(device.unplugFile) << device.unplugValue << std::flush;
    });
    const KernelTransfer::End end = transfer.run(10s);
    const auto failedAfter =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - unplugAt);
    bool ok = check(end == KernelTransfer::End::failed &&
                        transfer.failure() == "Failed to transmit MIDI data",
                    "unplugging the device fails the transfer: " + transfer.failure());
    std::printf("the transfer had reached %d%%; it failed %lld ms after the unplug\n",
                transfer.percent(), static_cast<long long>(failedAfter.count()));
    // What the update history keeps of it.
    const FailureCause cause = transfer.transmitter().Cause();
    printCause("the record", cause);
    ok = check(cause.step != TransferStep::none && cause.result == midi::errorDeviceGone &&
                   cause.detail.port.path == (throughSequencer ? "sequencer" : "raw MIDI") &&
                   (throughSequencer || cause.detail.error.code == -ENODEV),
               "the record says the device went, and on which path") &&
         ok;
    under.holder.reset();
    const auto received = under.reader->collect(image.size(), 500ms);
    under.reader->close();
    describeDifference(image, received);
    ok = check(received.size() < image.size() &&
                   std::equal(received.begin(), received.end(), image.begin()),
               "what arrived is a beginning of the image") &&
         ok;
    return check(unplugged.wait_for(10s) == std::future_status::ready,
                 "the device goes away once released") &&
           ok;
}

// The bytes the card's driver has taken from the output buffer of `port`, from the kernel's
// text about the device; nullopt where it does not say (the device is gone).
std::optional<unsigned long> driverTookBytes(const KernelPort& port)
{
    std::ifstream file("/proc/asound/card" + std::to_string(port.card) + "/midi" +
                       std::to_string(port.port / 32));
    std::string line;
    bool inOutput = false;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != ' ')
            inOutput = line == "Output " + std::to_string(port.port % 32);
        const auto colon = line.find(':');
        if (inOutput && colon != std::string::npos && line.find("Tx bytes") != std::string::npos)
            return std::stoul(line.substr(colon + 1));
    }
    return std::nullopt;
}

// Whether the card is still there, as a program opening it now sees it.
bool cardPresent(int card)
{
    snd_ctl_t* control = nullptr;
    if (snd_ctl_open(&control, ("hw:" + std::to_string(card)).c_str(), SND_CTL_NONBLOCK) < 0)
        return false;
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_alloca(&info);
    const bool present = snd_ctl_card_info(control, info) >= 0;
    snd_ctl_close(control);
    return present;
}

// Unplugs the device `delay` after its driver has taken every byte before the last chunk, so
// that it goes around the time the last chunk is written and drains. Either the unit got the
// whole image and the box says so, or the transfer fails.
bool unplugAtLastChunk(const TestDevice& device, const std::vector<std::uint8_t>& image,
                       bool throughSequencer, std::chrono::microseconds delay)
{
    midi::AlsaOutputService service;
    PortUnderTest under;
    if (!under.open(service, device, throughSequencer))
        return false;
    const KernelPort& port = *under.port;
    const std::size_t beforeLast = PacingSchedule(image.size()).back().offset;
    KernelTransfer transfer(service);
    if (!check(transfer.start(port.index, image).empty(), "the transfer starts"))
        return false;
    std::atomic<bool> ended{false};
    std::atomic<long long> noticedAfterUs{-1};
    auto unplugged = std::async(std::launch::async, [&] {
        while (!ended && driverTookBytes(port).value_or(0) < beforeLast)
            std::this_thread::sleep_for(100us);
        if (ended)
            return;
        std::this_thread::sleep_for(delay);
        const auto unplugAt = Clock::now();
        auto writing = std::async(std::launch::async, [&device] {
            std::ofstream(device.unplugFile) << device.unplugValue << std::flush;
        });
        while (cardPresent(port.card) && Clock::now() - unplugAt < 5s)
            std::this_thread::sleep_for(100us);
        noticedAfterUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - unplugAt).count();
    });
    const KernelTransfer::End end = transfer.run(10s);
    ended = true;
    transfer.transmitter().Close();
    under.holder.reset();
    const auto received = under.reader->collect(image.size() + 1, 500ms);
    // Taking the gadget away waits for its reader.
    under.reader->close();
    const bool wentAway = unplugged.wait_for(10s) == std::future_status::ready;
    describeDifference(image, received);
    std::printf(
        "@@RESULT %s delay %lld us: %s, %zu of %zu bytes arrived%s; the kernel saw the device go "
        "%lld us after the unplug\n",
        throughSequencer ? "sequencer" : "rawmidi", static_cast<long long>(delay.count()),
        end == KernelTransfer::End::success ? "Update Complete" : transfer.failure().c_str(),
        received.size(), image.size(), received == image ? " (the image)" : "",
        static_cast<long long>(noticedAfterUs));
    bool ok = check(end == KernelTransfer::End::success
                        ? received == image
                        : transfer.failure() == "Failed to transmit MIDI data",
                    "the transfer succeeds with the whole image there, or fails to transmit");
    ok = check(std::equal(received.begin(), received.end(), image.begin()) &&
                   received.size() <= image.size(),
               "what arrived is a beginning of the image") &&
         ok;
    return check(wentAway && noticedAfterUs >= 0,
                 "the device was unplugged inside the last chunk") &&
           ok;
}

// Runs this program again as the other program of two-programs; returns its exit status.
int runOther(const char* role, pid_t* started = nullptr, int* output = nullptr)
{
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        if (pipe(pipeFds) != 0)
            return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    char self[] = "/proc/self/exe";
    char usb[] = "usb";
    std::string roleText = role;
    char* argv[] = {self, usb, roleText.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        close(pipeFds[1]);
        *output = pipeFds[0];
    }
    if (spawned != 0)
        return -1;
    if (started != nullptr) {
        *started = pid;
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The second program: Update on the port another program is sending to.
bool secondProgram(const TestDevice& device)
{
    midi::AlsaOutputService service;
    const auto port = findDevicePort(service, device);
    if (!port)
        return false;
    KernelTransfer transfer(service);
    // Whole messages, which a USB MIDI driver passes on, so that any of them that got through
    // would show in what the unit received.
    std::vector<std::uint8_t> messages;
    for (int message = 0; message < 16; ++message)
        messages.insert(messages.end(), {0xF0, 0x7D, 0x55, 0xF7});
    const std::string failure = transfer.start(port->index, messages);
    std::printf("the second program's Update: %s\n", failure.empty() ? "started" : failure.c_str());
    // Where it was let in, it sends beside the first, as two windows would.
    if (failure.empty())
        static_cast<void>(transfer.run(2s));
    const midi::PortDetail detail = transfer.transmitter().Cause().detail;
    printCause("its record", transfer.transmitter().Cause());
    return check(failure == "Failed to open MIDI output",
                 "the second program cannot open the port") &&
           check(!detail.error.text.empty(), "its record says why: " + detail.error.text);
}

// A program that opens the port and is then killed.
bool holdingProgram(const TestDevice& device)
{
    midi::AlsaOutputService service;
    const auto port = findDevicePort(service, device);
    if (!port)
        return false;
    std::unique_ptr<midi::OutputPort> opened;
    const midi::Result result = service.open(
        port->index, [](midi::OutputMessage, void*, midi::BufferHeader*) {}, nullptr, opened);
    std::printf("@@HELD %u\n", result);
    std::fflush(stdout);
    pause();
    return false;
}

// Two programs on one port reached through the sequencer: the second is refused at open while
// the first sends, and the first's transfer is untouched. A killed holder leaves the port free.
bool twoPrograms(const TestDevice& device, const std::vector<std::uint8_t>& image)
{
    midi::AlsaOutputService service;
    PortUnderTest under;
    if (!under.open(service, device, true))
        return false;
    const KernelPort& port = *under.port;
    KernelTransfer transfer(service);
    if (!check(transfer.start(port.index, image).empty(), "the first program's transfer starts"))
        return false;
    bool ok = check(transfer.transmitter().Cause().detail.port.path == "sequencer",
                    "it goes through the sequencer");
    auto second = std::async(std::launch::async, [] { return runOther("second"); });
    ok = check(transfer.run(5s) == KernelTransfer::End::success,
               "the first transfer succeeds " + transfer.failure()) &&
         ok;
    transfer.transmitter().Close();
    ok = check(second.get() == 0, "the second program was refused at open while the first sent") &&
         ok;
    const auto received = under.reader->collect(image.size() + 1, 2s);
    describeDifference(image, received);
    ok = check(received == image,
               "the unit got the first program's image, byte for byte, and nothing else") &&
         ok;

    pid_t holding = 0;
    int output = -1;
    if (!check(runOther("hold", &holding, &output) == 0, "a third program starts"))
        return false;
    FILE* lines = fdopen(output, "r");
    char line[256] = {};
    while (std::fgets(line, sizeof line, lines) != nullptr && std::strncmp(line, "@@HELD", 6) != 0)
        std::fputs(line, stdout);
    std::fclose(lines);
    const bool held = std::strcmp(line, "@@HELD 0\n") == 0;
    ok = check(held, "it opens the port") && ok;
    KernelTransfer refused(service);
    ok = check(refused.start(port.index, image) == "Failed to open MIDI output",
               "while it holds the port, Update fails") &&
         ok;
    kill(holding, SIGKILL);
    waitpid(holding, nullptr, 0);
    KernelTransfer after(service);
    ok =
        check(after.start(port.index, image).empty(), "once it is killed, Update opens the port") &&
        ok;
    after.transmitter().Close();
    return ok;
}

bool usage()
{
    std::fprintf(
        stderr,
        "usage: alsa_kernel_check serial|usb list | rawmidi|fallback IMAGE BYTES | cancel IMAGE"
        " | unplug IMAGE rawmidi|sequencer | unplug-last IMAGE BYTES rawmidi|sequencer DELAY_US"
        " | two-programs IMAGE BYTES\n");
    return false;
}

const TestDevice* findDevice(const std::string& kind)
{
    for (const auto& device : devices)
        if (kind == device.kind)
            return &device;
    return nullptr;
}

bool run(const TestDevice& device, const std::string& scenario, int argc, char** argv)
{
    if (scenario == "list" && argc == 0)
        return listPorts(device);
    if ((scenario == "rawmidi" || scenario == "fallback") && argc == 2)
        return sendThrough(device, readImage(argv[0], std::stoul(argv[1])), scenario == "fallback");
    if (scenario == "cancel" && argc == 1)
        return cancelStuck(device, readImage(argv[0], 0));
    if (scenario == "unplug" && argc == 2)
        return unplug(device, readImage(argv[0], 0), std::string(argv[1]) == "sequencer");
    if (scenario == "unplug-last" && argc == 4)
        return unplugAtLastChunk(device, readImage(argv[0], std::stoul(argv[1])),
                                 std::string(argv[2]) == "sequencer",
                                 std::chrono::microseconds(std::stol(argv[3])));
    if (scenario == "two-programs" && argc == 2)
        return twoPrograms(device, readImage(argv[0], std::stoul(argv[1])));
    if (scenario == "second" && argc == 0)
        return secondProgram(device);
    if (scenario == "hold" && argc == 0)
        return holdingProgram(device);
    return usage();
}

}  // namespace

int main(int argc, char** argv)
{
    // A whole image takes about 140 s; every scenario's own waits are far shorter.
    const Watchdog watchdog(240s, "alsa_kernel_check");
    const TestDevice* device = argc > 2 ? findDevice(argv[1]) : nullptr;
    const std::string scenario = argc > 2 ? argv[1] + std::string(" ") + argv[2] : "";
    const bool ok = device != nullptr ? run(*device, argv[2], argc - 3, argv + 3) : usage();
    // The other program of two-programs is judged by its exit status, not as a check of its own.
    const bool other =
        argc > 2 && (std::string(argv[2]) == "second" || std::string(argv[2]) == "hold");
    std::printf("%s%s: %s\n", other ? "the other program: " : "", ok ? "PASS" : "FAIL",
                scenario.c_str());
    return ok ? 0 : 1;
}
