// Runs inside the test VM: proves the ALSA output service against the kernel's own MIDI stack,
// with a serial MIDI port whose Out is cabled back to its In.
// Usage: alsa_kernel_check list | rawmidi IMAGE BYTES | fallback IMAGE BYTES | cancel IMAGE
//        | unplug IMAGE (rawmidi|sequencer)
#include "platform/midi/alsa_output_service.h"
#include "tests/kernel/kernel_transfer.h"
#include "tests/kernel/loopback_reader.h"
#include "tests/support/watchdog.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* unbindPath = "/sys/bus/platform/drivers/snd_serial_u16550/unbind";
constexpr const char* serialDevice = "snd_serial_u16550.0";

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

struct SerialPort {
    std::uint32_t index = 0;  // in the service's list
    std::string name;
    int client = 0;
    int port = 0;
    int card = 0;
};

// The one port the window would offer, and where it lives in the sequencer.
std::optional<SerialPort> findSerialPort(midi::OutputService& service)
{
    std::optional<SerialPort> found;
    const std::uint32_t count = service.deviceCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        midi::DeviceCaps caps;
        if (service.deviceCaps(index, caps) == midi::success &&
            caps.technology == midi::Technology::hardwarePort && !found)
            found = SerialPort{index, caps.name};
    }
    if (!found)
        return found;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return std::nullopt;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    bool located = false;
    while (!located && snd_seq_query_next_client(seq, client) >= 0) {
        snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
        snd_seq_port_info_set_port(port, -1);
        while (!located && snd_seq_query_next_port(seq, port) >= 0)
            if (found->name == snd_seq_port_info_get_name(port)) {
                found->client = snd_seq_port_info_get_client(port);
                found->port = snd_seq_port_info_get_port(port);
                found->card = snd_seq_client_info_get_card(client);
                located = true;
            }
    }
    snd_seq_close(seq);
    return located ? found : std::nullopt;
}

std::string rawmidiName(const SerialPort& serial)
{
    return "hw:" + std::to_string(serial.card) + "," + std::to_string(serial.port / 32) + "," +
           std::to_string(serial.port % 32);
}

// Whether the rawmidi output can be had right now (it is exclusive).
int tryRawmidiOutput(const SerialPort& serial)
{
    snd_rawmidi_t* output = nullptr;
    const int opened = snd_rawmidi_open(nullptr, &output, rawmidiName(serial).c_str(), SND_RAWMIDI_NONBLOCK);
    if (opened == 0)
        snd_rawmidi_close(output);
    return opened;
}

bool sequencerClientExists(const char* name)
{
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return false;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_client_info_set_client(client, -1);
    bool exists = false;
    while (!exists && snd_seq_query_next_client(seq, client) >= 0)
        exists = std::string(snd_seq_client_info_get_name(client)) == name;
    snd_seq_close(seq);
    return exists;
}

// Another program's connection to the port: it holds the port's rawmidi device.
class SequencerHolder {
public:
    explicit SequencerHolder(const SerialPort& serial)
    {
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
            seq = nullptr;
            return;
        }
        snd_seq_set_client_name(seq, "Holder");
        const int own = snd_seq_create_simple_port(seq, "hold", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                   SND_SEQ_PORT_TYPE_APPLICATION);
        connected = own >= 0 && snd_seq_connect_to(seq, own, serial.client, serial.port) == 0;
    }
    ~SequencerHolder()
    {
        if (seq != nullptr)
            snd_seq_close(seq);
    }
    SequencerHolder(const SequencerHolder&) = delete;
    SequencerHolder& operator=(const SequencerHolder&) = delete;

    bool connected = false;

private:
    snd_seq_t* seq = nullptr;
};

std::vector<std::uint8_t> readImage(const char* path, std::size_t limit)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (limit != 0 && image.size() > limit)
        image.resize(limit);
    return image;
}

bool sameBytes(const std::vector<std::uint8_t>& sent, const std::vector<std::uint8_t>& received)
{
    if (sent == received)
        return true;
    std::size_t at = 0;
    while (at < sent.size() && at < received.size() && sent[at] == received[at])
        ++at;
    std::printf("sent %zu bytes, received %zu; first difference at %zu", sent.size(), received.size(), at);
    if (at < received.size())
        std::printf(" (received 0x%02x", received[at]);
    if (at < sent.size())
        std::printf(", sent 0x%02x)", sent[at]);
    std::printf("\n");
    return false;
}

bool listPorts()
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
        std::printf("device %u: %s (%s)\n", index, caps.name.c_str(), technologyName(caps.technology));
        // The window offers hardware ports and the mapper.
        const bool offer = caps.technology == midi::Technology::hardwarePort ||
                           caps.technology == midi::Technology::mapper;
        if (offer)
            offered.push_back(caps.name);
        through = through || (caps.name.find("Midi Through") != std::string::npos && !offer);
        virmidi = virmidi || (caps.name.rfind("VirMIDI", 0) == 0 && !offer);
    }
    bool ok = check(offered.size() == 1 && offered[0].find("Serial MIDI") != std::string::npos,
                    "the serial MIDI port is the only one offered");
    ok = check(through, "Midi Through is listed and not offered") && ok;
    return check(virmidi, "the virmidi ports are listed and not offered") && ok;
}

// Sends the image and compares what came back on the cable's other end.
bool loopBack(const std::vector<std::uint8_t>& image, bool heldByAnother)
{
    midi::AlsaOutputService service;
    const auto serial = findSerialPort(service);
    if (!check(serial.has_value(), "the serial port is found"))
        return false;
    std::optional<SequencerHolder> holder;
    if (heldByAnother) {
        holder.emplace(*serial);
        if (!check(holder->connected && tryRawmidiOutput(*serial) == -EBUSY,
                   "another program's connection holds the rawmidi device"))
            return false;
    }
    std::string error;
    LoopbackReader reader(rawmidiName(*serial), error);
    if (!check(error.empty(), "the MIDI In side opens " + error))
        return false;
    KernelTransfer transfer(service);
    const auto started = Clock::now();
    if (!check(transfer.start(serial->index, image).empty(), "the transfer starts"))
        return false;
    bool ok = true;
    if (heldByAnother)
        ok = check(sequencerClientExists("Tessaro Updater"), "the port was opened through the sequencer");
    else
        ok = check(!sequencerClientExists("Tessaro Updater") && tryRawmidiOutput(*serial) == -EBUSY,
                   "the port was opened as its rawmidi device");
    const KernelTransfer::End end = transfer.run(5s);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    ok = check(end == KernelTransfer::End::success, "the transfer succeeds " + transfer.failure()) && ok;
    transfer.transmitter().Close();
    std::printf("sent %zu bytes in %.2f s (%.1f bytes/s)\n", image.size(), seconds, image.size() / seconds);
    const auto received = reader.collect(image.size() + 1, 2000);
    return check(sameBytes(image, received), "what came back is the image, byte for byte") && ok;
}

// Fills the cable while the host holds it up, so that the device's buffers stay full.
bool jamTheCable(const SerialPort& serial)
{
    std::printf("@@STALL\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(1s);
    snd_rawmidi_t* output = nullptr;
    if (snd_rawmidi_open(nullptr, &output, rawmidiName(serial).c_str(), SND_RAWMIDI_NONBLOCK) < 0)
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

bool cancelStuck(const std::vector<std::uint8_t>& image)
{
    midi::AlsaOutputService service;
    const auto serial = findSerialPort(service);
    if (!check(serial.has_value(), "the serial port is found"))
        return false;
    bool ok = check(jamTheCable(*serial), "the device's buffers are full");
    KernelTransfer transfer(service);
    ok = check(transfer.start(serial->index, image).empty(), "the transfer starts") && ok;
    ok = check(transfer.run(1500ms) == KernelTransfer::End::idle, "a chunk is stuck at the device") && ok;
    const auto closing = Clock::now();
    transfer.transmitter().Close();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closing);
    std::printf("cancel took %lld ms\n", static_cast<long long>(took.count()));
    // The kernel itself would wait 10 s for a stuck buffer on close.
    ok = check(took < 2s, "cancelling a stuck chunk ends at once") && ok;
    ok = check(tryRawmidiOutput(*serial) == 0, "the device is free again") && ok;
    std::printf("@@RESUME\n");
    std::fflush(stdout);
    return ok;
}

bool unplug(const std::vector<std::uint8_t>& image, bool throughSequencer)
{
    midi::AlsaOutputService service;
    const auto serial = findSerialPort(service);
    if (!check(serial.has_value(), "the serial port is found"))
        return false;
    std::optional<SequencerHolder> holder;
    if (throughSequencer)
        holder.emplace(*serial);
    KernelTransfer transfer(service);
    if (!check(transfer.start(serial->index, image).empty(), "the transfer starts"))
        return false;
    // Unbinding waits until every handle on the card is closed, so it runs beside the pump.
    auto unbound = std::async(std::launch::async, [] {
        std::this_thread::sleep_for(1s);
        std::ofstream(unbindPath) << serialDevice << std::flush;
    });
    const KernelTransfer::End end = transfer.run(10s);
    bool ok = check(end == KernelTransfer::End::failed && transfer.failure() == "Failed to transmit MIDI data",
                    "unplugging the device fails the transfer: " + transfer.failure());
    std::printf("the transfer had reached %d%%\n", transfer.percent());
    holder.reset();
    ok = check(unbound.wait_for(10s) == std::future_status::ready, "the device goes away once released") && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const Watchdog watchdog(180s, "alsa_kernel_check");
    const std::string scenario = argc > 1 ? argv[1] : "";
    bool ok = false;
    if (scenario == "list")
        ok = listPorts();
    else if ((scenario == "rawmidi" || scenario == "fallback") && argc == 4)
        ok = loopBack(readImage(argv[2], std::stoul(argv[3])), scenario == "fallback");
    else if (scenario == "cancel" && argc == 3)
        ok = cancelStuck(readImage(argv[2], 0));
    else if (scenario == "unplug" && argc == 4)
        ok = unplug(readImage(argv[2], 0), std::string(argv[3]) == "sequencer");
    else
        std::fprintf(stderr, "usage: alsa_kernel_check list | rawmidi|fallback IMAGE BYTES | cancel IMAGE | unplug IMAGE rawmidi|sequencer\n");
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", scenario.c_str());
    return ok ? 0 : 1;
}
