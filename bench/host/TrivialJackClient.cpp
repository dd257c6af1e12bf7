// The yardstick of the idle-cost measurement (bench/host/idle_cost.sh): the least a JACK client
// does, two outputs that play a quiet sine from a table, connected to the server's playback
// ports. It runs until SIGINT or SIGTERM.
//
//   trivial_jack_client [client name]
#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// A sine table filled once is played by a JACK callback while the main thread sleeps. main
// completes the Client before it activates the callback, because process reads the ports and the
// table from the first block on. After that the phase belongs to the callback alone, and a signal
// handler ends the program through one atomic flag. One cycle takes 200 frames, so the tone is 240
// Hz at 48 kHz.
constexpr size_t kTableSize = 200;
constexpr float kLevel = 0.1f;

std::atomic<bool> running{true};

struct Client
{
    std::array<jack_port_t*, 2> ports{};
    std::array<float, kTableSize> table{};
    size_t phase = 0;
};

// JACK calls this on its realtime thread, so it must not block, allocate or print. Returning 0
// keeps the client running.
int process(jack_nframes_t frames, void* data)
{
    auto& client = *static_cast<Client*>(data);
    auto* left = static_cast<float*>(jack_port_get_buffer(client.ports[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(client.ports[1], frames));
    size_t phase = client.phase;
    for (jack_nframes_t i = 0; i < frames; ++i) {
        left[i] = right[i] = client.table[phase];
        phase = phase + 1 == kTableSize ? 0 : phase + 1;
    }
    // Stored back so that the next block continues the wave where this one ended; restarting at 0
    // would click.
    client.phase = phase;
    return 0;
}

void stop(int)
{
    running.store(false);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "trivial";
    jack_status_t status{};
    // With this option the open fails when no server is running, instead of launching one.
    jack_client_t* jack = jack_client_open(name, JackNoStartServer, &status);
    if (!jack) {
        std::fprintf(stderr, "trivial_jack_client: no JACK server (status 0x%x)\n", unsigned(status));
        return 1;
    }
    Client client;
    for (size_t i = 0; i < kTableSize; ++i)
        client.table[i] = kLevel * std::sin(2.0 * M_PI * double(i) / double(kTableSize));
    client.ports[0] = jack_port_register(jack, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    client.ports[1] = jack_port_register(jack, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    // The tests short-circuit in order: the callback is installed only once both ports exist, and
    // activation comes last.
    if (!client.ports[0] || !client.ports[1] || jack_set_process_callback(jack, process, &client) != 0 ||
        jack_activate(jack) != 0) {
        std::fprintf(stderr, "trivial_jack_client: the client does not start\n");
        jack_client_close(jack);
        return 1;
    }
    // Connecting requires an active client, so this follows jack_activate. The null patterns match
    // any name and type, and the flags select hardware playback ports. With none found the client
    // runs unconnected; with a single one only the left port is connected.
    if (const char** playback =
            jack_get_ports(jack, nullptr, nullptr, JackPortIsPhysical | JackPortIsInput)) {
        for (size_t i = 0; i < 2 && playback[i]; ++i)
            jack_connect(jack, jack_port_name(client.ports[i]), playback[i]);
        jack_free(playback);
    }
    std::signal(SIGINT, stop);
    std::signal(SIGTERM, stop);
    while (running.load())
        pause();
    // Closing stops the callback before client, a local of main that process points to, goes out
    // of scope.
    jack_client_close(jack);
    return 0;
}
