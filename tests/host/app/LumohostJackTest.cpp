// The host program plays for real on a dummy JACK server: the demo phrase comes in through a JACK
// MIDI port of the test, and another client of the test records the program's JACK outputs.
#include "LumohostProgramHome.h"
#include "support/JackPortProbe.h"
#include "support/JackTestServer.h"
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

// A JACK client of the test with one MIDI output that plays the phrase each time it is told to.
class PhrasePlayer : public testsupport::JackMidiTestClient
{
public:
    PhrasePlayer(const std::string& server, std::vector<PhraseEvent> events)
        : JackMidiTestClient(server, "phraseplayer", true), events_(std::move(events))
    {
        activate();
    }
    ~PhrasePlayer() override { close(); }
    void play() { requests_.fetch_add(1); }
    bool done() const { return served_.load() == requests_.load() && next_.load() >= events_.size(); }
    // The frame of the cycle the phrase last started in; -1 until it starts.
    int64_t startFrame() const { return startFrame_.load(); }
    jack_nframes_t lastFrame() const { return events_.empty() ? 0 : events_.back().frame; }

private:
    int cycle(jack_nframes_t frames) override
    {
        void* buffer = jack_port_get_buffer(port_, frames);
        jack_midi_clear_buffer(buffer);
        const unsigned requested = requests_.load();
        if (requested == 0)
            return 0;
        if (requested != served_.load()) {
            start_ = jack_last_frame_time(client_);
            next_.store(0);
            startFrame_.store(start_);
            served_.store(requested);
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
    std::atomic<unsigned> requests_{0};
    std::atomic<unsigned> served_{0};
    jack_nframes_t start_ = 0;
    std::atomic<size_t> next_{0};
    std::atomic<int64_t> startFrame_{-1};
};

// A JACK client of the test that records the program's two outputs from the cycle the phrase
// starts in, each cycle at its frame from that start: a cycle the server ran late leaves a flaw
// where it happened instead of moving everything after it (as a recorder counting the frames it
// was given does), and nothing before the first note is missed.
class PhraseRecorder
{
public:
    PhraseRecorder(const std::string& server, const PhrasePlayer& player, jack_nframes_t frames)
        : player_(player), left_(frames, 0.0f), right_(frames, 0.0f)
    {
        jack_status_t status{};
        client_ = jack_client_open("phraserecorder",
                                   static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                   server.c_str());
        if (client_ == nullptr)
            return;
        inputs_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        inputs_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(
            client_,
            [](jack_nframes_t count, void* self) { return static_cast<PhraseRecorder*>(self)->cycle(count); },
            this);
        // A phrase that started before the recorder (the last one) is not recorded.
        made_ = jack_last_frame_time(client_);
        if (inputs_[0] == nullptr || inputs_[1] == nullptr || jack_activate(client_) != 0)
            return;
        jack_connect(client_, "LumoHost:out_1", jack_port_name(inputs_[0]));
        jack_connect(client_, "LumoHost:out_2", jack_port_name(inputs_[1]));
    }
    ~PhraseRecorder()
    {
        if (client_ == nullptr)
            return;
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    PhraseRecorder(const PhraseRecorder&) = delete;
    PhraseRecorder& operator=(const PhraseRecorder&) = delete;

    bool connected() const
    {
        return client_ != nullptr && inputs_[1] != nullptr && jack_port_connected(inputs_[0]) > 0 &&
               jack_port_connected(inputs_[1]) > 0;
    }
    bool full() const { return full_.load(); }
    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }

private:
    int cycle(jack_nframes_t frames)
    {
        const int64_t start = player_.startFrame();
        if (start < 0 || static_cast<int32_t>(static_cast<jack_nframes_t>(start) - made_) < 0 || full_.load())
            return 0;
        const auto at =
            static_cast<int32_t>(jack_last_frame_time(client_) - static_cast<jack_nframes_t>(start));
        const auto* left = static_cast<const float*>(jack_port_get_buffer(inputs_[0], frames));
        const auto* right = static_cast<const float*>(jack_port_get_buffer(inputs_[1], frames));
        const auto size = static_cast<int64_t>(left_.size());
        for (int64_t i = 0; i < frames; ++i) {
            const int64_t frame = at + i;
            if (frame >= 0 && frame < size) {
                left_[static_cast<size_t>(frame)] = left[i];
                right_[static_cast<size_t>(frame)] = right[i];
            }
        }
        if (at + static_cast<int64_t>(frames) >= size)
            full_.store(true);
        return 0;
    }

    const PhrasePlayer& player_;
    std::vector<float> left_;
    std::vector<float> right_;
    jack_client_t* client_ = nullptr;
    jack_nframes_t made_ = 0;
    jack_port_t* inputs_[2] = {nullptr, nullptr};
    std::atomic<bool> full_{false};
};

// Whether the four notes sound in their order, each for at least 0.2 s at its pitch (found by
// sliding windows, after however long the program takes to answer); the pitches every 50 ms are
// added to `measured`.
bool notesInOrder(const PhraseRecorder& sound, std::string& measured)
{
    const double expected[] = {220.0, 261.63, 329.63, 440.0};
    constexpr int64_t kWindow = 4800;  // 0.1 s
    constexpr int64_t kHop = 2400;
    constexpr int kWindowsPerNote = 3;  // 0.2 s
    std::vector<double> pitches;
    const auto size = static_cast<int64_t>(sound.left().size());
    for (int64_t begin = 0; begin + kWindow <= size; begin += kHop)
        pitches.push_back(
            testsupport::medianCrossingFrequency(sound.left(), sound.right(), begin, begin + kWindow, 48000));
    for (const double pitch : pitches)
        measured += std::to_string(static_cast<int>(pitch)) + " ";
    size_t at = 0;
    for (const double pitch : expected) {
        int run = 0;
        while (at < pitches.size() && run < kWindowsPerNote) {
            run = std::abs(pitches[at] - pitch) <= pitch * 0.02 ? run + 1 : 0;
            ++at;
        }
        if (run < kWindowsPerNote) {
            measured += "(no " + std::to_string(static_cast<int>(pitch)) + " Hz in order)";
            return false;
        }
    }
    return true;
}

}  // namespace lumohostjacktest

// The server's period, which the program's buffer matches.
class LumohostPlaysOnJack : public ::testing::TestWithParam<int>
{};

// The plug-in is loaded before the output opens: at every buffer size it plays at the server's rate.
INSTANTIATE_TEST_SUITE_P(Periods, LumohostPlaysOnJack, ::testing::Values(512, 1024),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param);
                         });

TEST_P(LumohostPlaysOnJack, DemoPhraseFromAMidiPortComesOutAtItsPitches)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a real-time server test of the optimised tree";
#endif
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    testsupport::TempHome home;
    const fs::path dir = home.path();
    // Cycles of 512 frames or more: a loaded machine runs fewer of them late than of 256.
    const int period = GetParam();
    testsupport::JackServer server(dir, "norva_lumohost_", period);
    if (!server.Running())
        GTEST_SKIP() << "jackd does not start here: " << server.Log();
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);

    lumohostjacktest::PhrasePlayer player(
        server.Name(),
        lumohostjacktest::readPhrase(fs::path(NORVA_SOURCE_DIR) / "tests/data/render/phrase.csv", 48000));
    ASSERT_TRUE(player.ready());

    const fs::path link = lumohosthome::installProgram(dir, NORVA_BUNDLE_DIR, "Norva2");
    const fs::path settings = lumohosthome::settingsFolder(dir);
    std::ofstream(settings / "Norva2.ini")
        << "[Settings]\nFX_GUID={4B545257-6A67-6841-6C6F-736B20370000}\n"
        << "WaveOut=JACK: " << server.Name() << "\nSampleRate=48000\n"
        << "WaveOutBufSize=" << period << "\nMidiIn=JACK: phraseplayer:out\n";

    testsupport::Child program({link.string()}, dir / "lumohost.txt");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return testsupport::portTakesConnections(server.Name(), "LumoHost:out_1") &&
                   testsupport::portTakesConnections(server.Name(), "LumoHost:out_2");
        },
        60000ms))
        << program.Output();

    // The phrase (2.9 s) and the last note's release. A cycle the server runs late drops the MIDI
    // of that cycle before any client reads it (and on a loaded machine many are): a phrase that
    // lost a note is played again only when the server reported late cycles while it played.
    const auto frames = static_cast<jack_nframes_t>(player.lastFrame() + 48000 * 6 / 10);
    std::string attempts;
    bool heard = false;
    for (int attempt = 1; attempt <= 4 && !heard; ++attempt) {
        lumohostjacktest::PhraseRecorder recorder(server.Name(), player, frames);
        ASSERT_TRUE(testsupport::waitFor([&] { return player.connected() && recorder.connected(); }, 10000ms))
            << program.Output();
        const int lateBefore = player.xruns();
        player.play();
        ASSERT_TRUE(testsupport::waitFor([&] { return recorder.full(); }, 20000ms)) << program.Output();
        EXPECT_TRUE(player.done());
        const int late = player.xruns() - lateBefore;
        attempts += "attempt " + std::to_string(attempt) + ", " + std::to_string(late) +
                    " late cycles; pitches every 50 ms: ";
        heard = lumohostjacktest::notesInOrder(recorder, attempts);
        attempts += "\n";
        if (late == 0)
            break;
    }
    EXPECT_TRUE(heard) << attempts << program.Output();
    program.Terminate();
}
