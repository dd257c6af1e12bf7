// The host program plays for real on a dummy JACK server: the demo phrase comes in through a JACK
// MIDI port of the test, and the program's JACK outputs are recorded with jack_rec.
#include "LumohostProgramHome.h"
#include "support/JackPortProbe.h"
#include "support/JackTestServer.h"
#include "support/SoxRead.h"
#include "support/SoxStats.h"
#include "support/Soxi.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lumohostjacktest {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct PhraseEvent
{
    jack_nframes_t frame;
    uint8_t bytes[3];
};

// The note events of a csvmidi text at its tempo, in frames from the phrase's start.
std::vector<PhraseEvent> readPhrase(const fs::path& path, double rate)
{
    std::ifstream in(path);
    std::string line;
    double ticksPerQuarter = 480;
    double microsecondsPerQuarter = 500000;
    std::vector<PhraseEvent> events;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::vector<std::string> parts;
        for (std::string part; std::getline(fields, part, ',');)
            parts.push_back(part.substr(part.find_first_not_of(' ')));
        if (parts.size() >= 6 && parts[2] == "Header")
            ticksPerQuarter = std::stod(parts[5]);
        else if (parts.size() >= 4 && parts[2] == "Tempo")
            microsecondsPerQuarter = std::stod(parts[3]);
        else if (parts.size() >= 6 && (parts[2] == "Note_on_c" || parts[2] == "Note_off_c")) {
            const double seconds = std::stod(parts[1]) * microsecondsPerQuarter / ticksPerQuarter / 1e6;
            const auto status =
                static_cast<uint8_t>((parts[2] == "Note_on_c" ? 0x90 : 0x80) | std::stoi(parts[3]));
            events.push_back({static_cast<jack_nframes_t>(seconds * rate),
                              {status, static_cast<uint8_t>(std::stoi(parts[4])),
                               static_cast<uint8_t>(std::stoi(parts[5]))}});
        }
    }
    return events;
}

// A JACK client of the test with one MIDI output that plays the phrase once it is told to.
class PhrasePlayer : public testsupport::JackMidiTestClient
{
public:
    PhrasePlayer(const std::string& server, std::vector<PhraseEvent> events)
        : JackMidiTestClient(server, "phraseplayer", true), events_(std::move(events))
    {
        activate();
    }
    ~PhrasePlayer() override { close(); }
    void play() { playing_.store(true); }
    bool done() const { return next_.load() >= events_.size(); }
    // Whether another client's port is connected to a port of the client named (the program's
    // outputs to the recorder's inputs).
    bool portConnectedTo(const std::string& name, const std::string& client) const
    {
        jack_port_t* port = jack_port_by_name(client_, name.c_str());
        const char** connections = port != nullptr ? jack_port_get_all_connections(client_, port) : nullptr;
        bool found = false;
        for (size_t i = 0; connections != nullptr && connections[i] != nullptr; ++i) {
            found = found || std::string(connections[i]).rfind(client + ":", 0) == 0;
        }
        if (connections != nullptr)
            jack_free(connections);
        return found;
    }

private:
    int cycle(jack_nframes_t frames) override
    {
        void* buffer = jack_port_get_buffer(port_, frames);
        jack_midi_clear_buffer(buffer);
        if (!playing_.load())
            return 0;
        if (!started_) {
            started_ = true;
            start_ = jack_last_frame_time(client_);
        }
        const jack_nframes_t now = jack_last_frame_time(client_) - start_;
        size_t next = next_.load();
        while (next < events_.size() && events_[next].frame < now + frames) {
            const jack_nframes_t offset = events_[next].frame > now ? events_[next].frame - now : 0;
            jack_midi_event_write(buffer, offset, events_[next].bytes, 3);
            ++next;
        }
        next_.store(next);
        return 0;
    }

    std::vector<PhraseEvent> events_;
    std::atomic<bool> playing_{false};
    bool started_ = false;
    jack_nframes_t start_ = 0;
    std::atomic<size_t> next_{0};
};

}  // namespace lumohostjacktest

TEST(LumohostPlaysOnJack, DemoPhraseFromAMidiPortComesOutAtItsPitches)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a real-time server test of the optimised tree";
#endif
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    testsupport::TempHome home;
    const fs::path dir = home.path();
    testsupport::JackServer server(dir, "norva_lumohost_");
    if (!server.Running())
        GTEST_SKIP() << "jackd does not start here: " << server.Log();
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);

    lumohostjacktest::PhrasePlayer player(
        server.Name(),
        lumohostjacktest::readPhrase(fs::path(NORVA_SOURCE_DIR) / "tests/data/render/phrase.csv", 48000));
    ASSERT_TRUE(player.ready());

    const fs::path link = lumohosthome::installProgram(dir, NORVA_BUNDLE_DIR, "Norva2");
    const fs::path settings = lumohosthome::settingsFolder(dir);
    std::ofstream(settings / "Norva2.ini") << "[Settings]\nFX_GUID={4B545257-6A67-6841-6C6F-736B20370000}\n"
                                           << "WaveOut=JACK: " << server.Name() << "\nSampleRate=48000\n"
                                           << "WaveOutBufSize=256\nMidiIn=JACK: phraseplayer:out\n";

    testsupport::Child program({link.string()}, dir / "lumohost.txt");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return testsupport::portTakesConnections(server.Name(), "LumoHost:out_1") &&
                   testsupport::portTakesConnections(server.Name(), "LumoHost:out_2");
        },
        60000ms))
        << program.Output();

    const std::string wav = (dir / "phrase.wav").string();
    testsupport::Child recorder(
        {"jack_rec", "-f", wav, "-d", "4", "-b", "32", "LumoHost:out_1", "LumoHost:out_2"}, dir / "rec.txt");
    // jack_rec records a fixed 4 s from when it has connected its inputs ("jackrec:input1" and
    // "_2"; the program's outputs also go to the server's playback ports): the phrase (3 s) starts
    // once both are connected and the program takes the phrase's port, not after a fixed wait that
    // a loaded machine outlasts (jack_rec then missed the first note).
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return player.connected() && player.portConnectedTo("LumoHost:out_1", "jackrec") &&
                   player.portConnectedTo("LumoHost:out_2", "jackrec");
        },
        10000ms))
        << recorder.Output() << program.Output();
    player.play();
    ASSERT_TRUE(testsupport::waitFor([&] { return !recorder.Running(); }, 10000ms)) << recorder.Output();
    EXPECT_TRUE(player.done()) << recorder.Output();
    program.Terminate();

    EXPECT_EQ(testsupport::soxi("-r", wav), "48000");
    EXPECT_EQ(testsupport::soxi("-c", wav), "2");
    const auto stats = testsupport::soxStats(wav);
    ASSERT_TRUE(stats.count("Pk lev dB")) << recorder.Output() << program.Output();
    EXPECT_GT(stats.at("Pk lev dB"), -30.0) << program.Output();

    // The four notes sound in their order, each for at least 0.2 s at its pitch. Found by sliding
    // windows rather than at fixed times from the first sound: jack_rec drops frames when its disk
    // thread falls behind on a loaded machine, which shifts the later notes in the file.
    const testsupport::SoxStereo sound = testsupport::soxStereoSamples(wav);
    const int64_t onset = sound.firstSound(0.01f);
    ASSERT_LT(onset, static_cast<int64_t>(sound.left.size()));
    const double expected[] = {220.0, 261.63, 329.63, 440.0};
    constexpr int64_t kWindow = 4800;  // 0.1 s
    constexpr int64_t kHop = 2400;
    constexpr int kWindowsPerNote = 3;  // 0.2 s
    std::vector<double> pitches;
    for (int64_t begin = onset; begin + kWindow <= static_cast<int64_t>(sound.left.size()); begin += kHop)
        pitches.push_back(
            testsupport::zeroCrossingFrequency(sound.left, sound.right, begin, begin + kWindow, 48000));
    std::string measured;
    for (const double pitch : pitches)
        measured += std::to_string(static_cast<int>(pitch)) + " ";
    size_t at = 0;
    for (int note = 0; note < 4; ++note) {
        int run = 0;
        while (at < pitches.size() && run < kWindowsPerNote) {
            run = std::abs(pitches[at] - expected[note]) <= expected[note] * 0.02 ? run + 1 : 0;
            ++at;
        }
        EXPECT_EQ(run, kWindowsPerNote) << "note " << note << " at " << expected[note]
                                        << " Hz not found in order; pitches every 50 ms: " << measured;
    }
}
