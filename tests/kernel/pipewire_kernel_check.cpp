// Runs inside the PipeWire test VM, beside PipeWire's ALSA MIDI bridge: lists the ports the
// window would offer, and sends the image to the serial MIDI port the way the window does. The
// wire itself (its bytes and their times) is checked on the host.
// Usage: pipewire_kernel_check list | send rawmidi|sequencer IMAGE BYTES
// BYTES 0 sends the whole image, else its first BYTES.
#include "kernel/kernel_port.h"
#include "kernel/kernel_transfer.h"
#include "platform/midi/alsa/alsa_output_service.h"
#include "support/watchdog.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* serialPort = "Serial MIDI 1";
// Compared whole with the sequencer's client names while a transfer is under way: the sequencer
// scenario needs this client present, the rawmidi scenario needs it absent.
constexpr const char* ownClient = "Tessaro Updater";

// Prints the result and hands it back. Callers write check(...) && ok, in that order, so that the
// check runs and prints even after an earlier one has failed.
bool check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    return ok;
}

// Every port of every client, with what the bridge's ports call themselves.
void printPorts(snd_seq_t* seq)
{
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // Queries move on to the next number above the one set, so -1 lets client 0 come first; the
    // port scan below is reset the same way for each client.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0)
            std::printf("port %d:%d \"%s\" of \"%s\": capability 0x%x, type 0x%x\n",
                        snd_seq_port_info_get_client(port), snd_seq_port_info_get_port(port),
                        snd_seq_port_info_get_name(port), snd_seq_client_info_get_name(client),
                        snd_seq_port_info_get_capability(port), snd_seq_port_info_get_type(port));
    }
}

bool listPorts()
{
    snd_seq_t* seq = nullptr;
    if (!check(snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) == 0, "the sequencer opens"))
        return false;
    printPorts(seq);
    snd_seq_close(seq);
    midi::AlsaOutputService service;
    std::vector<std::string> offered;
    const std::uint32_t count = service.deviceCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        midi::DeviceCaps caps;
        if (service.deviceCaps(index, caps) == midi::success &&
            caps.technology == midi::Technology::hardwarePort)
            offered.push_back(caps.name);
    }
    for (const auto& name : offered)
        std::printf("offered: %s\n", name.c_str());
    // Compares the whole list, so a missing port, an additional one or the same name twice all
    // fail.
    return check(offered == std::vector<std::string>{serialPort},
                 std::string("\"") + serialPort + "\" is the only port offered");
}

// Who, besides the serial port, receives from the program's own port; and whether another
// client could subscribe to it.
bool ownPortIsPrivate(const KernelPort& target)
{
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return false;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    bool found = false;
    // The loop stops on the match, which leaves `client` describing the program's own client for
    // the port query below.
    while (!found && snd_seq_query_next_client(seq, client) >= 0)
        found = std::string(snd_seq_client_info_get_name(client)) == ownClient;
    bool ok = check(found, "the program's sequencer client is there");
    // Port 0 of that client is taken as the program's port; failing to read it fails the whole
    // check.
    if (found &&
        snd_seq_get_any_port_info(seq, snd_seq_client_info_get_client(client), 0, port) == 0) {
        const unsigned int capability = snd_seq_port_info_get_capability(port);
        ok = check((capability & SND_SEQ_PORT_CAP_SUBS_READ) == 0,
                   "no other client may subscribe to the program's port (capability 0x" +
                       std::to_string(capability) + ")") &&
             ok;
        snd_seq_query_subscribe_t* query = nullptr;
        snd_seq_query_subscribe_alloca(&query);
        const snd_seq_addr_t root{static_cast<unsigned char>(snd_seq_port_info_get_client(port)),
                                  0};
        snd_seq_query_subscribe_set_root(query, &root);
        // Asks for the ports that read from the root, that is, the receivers of the program's
        // output.
        snd_seq_query_subscribe_set_type(query, SND_SEQ_QUERY_SUBS_READ);
        snd_seq_query_subscribe_set_index(query, 0);
        int others = 0;
        int toTarget = 0;
        // Subscribers come one per index. The index goes up by one each round and the query fails
        // past the last: with a single subscriber, index 0 answers and index 1 ends the loop.
        while (snd_seq_query_port_subscribers(seq, query) >= 0) {
            const snd_seq_addr_t* to = snd_seq_query_subscribe_get_addr(query);
            std::printf("the program's port sends to %d:%d\n", to->client, to->port);
            if (to->client == target.client && to->port == target.port)
                ++toTarget;
            else
                ++others;
            snd_seq_query_subscribe_set_index(query, snd_seq_query_subscribe_get_index(query) + 1);
        }
        // Needs exactly one link to the target and none elsewhere; having no subscriber at all
        // fails too.
        ok = check(toTarget == 1 && others == 0,
                   "the program's port is connected to the serial port alone") &&
             ok;
    } else {
        ok = false;
    }
    snd_seq_close(seq);
    return ok;
}

// A limit of 0 means no limit: of a 1000-byte file, 300 gives the first 300 bytes, while 0 or 5000
// gives all 1000.
std::vector<std::uint8_t> readImage(const char* path, std::size_t limit)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    if (limit != 0 && image.size() > limit)
        image.resize(limit);
    return image;
}

// `throughSequencer` only selects what to expect; the transfer is started the same way in both
// cases and is not told of it.
bool send(bool throughSequencer, const std::vector<std::uint8_t>& image)
{
    midi::AlsaOutputService service;
    const auto port = findPort(service, serialPort);
    if (!check(port.has_value(), std::string("the port \"") + serialPort + "\" is found"))
        return false;
    KernelTransfer transfer(service);
    const auto started = std::chrono::steady_clock::now();
    if (!check(transfer.start(port->index, image).empty(), "the transfer starts"))
        return false;
    bool ok = true;
    if (throughSequencer) {
        // Asked once the bridge has had the time to see the new port.
        auto asked = std::async(std::launch::async, [&port] {
            std::this_thread::sleep_for(2s);
            return ownPortIsPrivate(*port);
        });
        // The 5 s limit the silence between events, not the length of the transfer.
        ok = check(transfer.run(5s) == KernelTransfer::End::success,
                   "the transfer succeeds " + transfer.failure());
        // get() comes first so that the second thread's result is collected even when the transfer
        // failed.
        ok = asked.get() && ok;
    } else {
        // Has to come before run(): the output is exclusive, so -EBUSY shows it in use only while
        // the transfer has it open. The absent sequencer client rules out the other route.
        ok = check(!sequencerClientExists(ownClient) && tryRawmidiOutput(*port) == -EBUSY,
                   "the port was opened as its rawmidi device");
        ok = check(transfer.run(5s) == KernelTransfer::End::success,
                   "the transfer succeeds " + transfer.failure()) &&
             ok;
    }
    // Taken before Close(), so the time spent closing is not counted.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    transfer.transmitter().Close();
    std::printf("sent %zu bytes in %.3f s, Update to completion\n", image.size(), seconds);
    return ok;
}

// Returning false makes a wrong command line end as FAIL with exit code 1.
bool usage()
{
    std::fprintf(stderr,
                 "usage: pipewire_kernel_check list | send rawmidi|sequencer IMAGE BYTES\n");
    return false;
}

bool run(int argc, char** argv)
{
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "list" && argc == 2)
        return listPorts();
    if (scenario == "send" && argc == 5)
        return send(std::string(argv[2]) == "sequencer", readImage(argv[3], std::stoul(argv[4])));
    return usage();
}

}  // namespace

int main(int argc, char** argv)
{
    // A whole image takes about 140 s.
    const Watchdog watchdog(240s, "pipewire_kernel_check");
    const bool ok = run(argc, argv);
    std::printf("%s: pipewire_kernel_check%s%s\n", ok ? "PASS" : "FAIL", argc > 1 ? " " : "",
                argc > 1 ? argv[1] : "");
    return ok ? 0 : 1;
}
