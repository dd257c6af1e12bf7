// The system's MIDI backends for real: a JACK server of our own with a player and a monitor,
// and the ALSA sequencer where this machine has one.
#include "host/midi/devices/AlsaSequencerBackend.h"
#include "host/midi/devices/JackMidiBackend.h"
#include "host/midi/devices/SpecMidiInDevice.h"
#include "host/midi/devices/SpecMidiOutDevice.h"
#include "support/JackTestServer.h"
#include "support/CommandOutput.h"
#include "support/ScratchDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using testsupport::Child;
using testsupport::JackServer;

using namespace std::chrono_literals;

using testsupport::waitFor;

// One message as it arrived. The stamp is in milliseconds and is used as a distance from the first
// message's stamp, not as a time of its own.
struct Received
{
    std::vector<uint8_t> bytes;
    int32_t stamp;
};

// Records what the input device delivers. The lock lets a message arrive on another thread while
// the test polls Count().
class Target : public IMidiInputTarget
{
public:
    void PostKeyboardMessage(uint32_t) override {}
    bool QueueMidiMessage(CMidiMessage& message) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Copies the bytes, so the record does not depend on the message after this call.
        received.push_back({std::vector<uint8_t>(message.Bytes(), message.Bytes() + message.GetLength()),
                            message.TimeStamp()});
        return true;
    }
    // Takes the lock itself, so it must not be called by code that already holds it; std::mutex is
    // not recursive.
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return received.size();
    }
    // Public so that the test can hold it while it reads or clears the list directly.
    std::mutex lock;
    std::vector<Received> received;
};

// Turns device changes into short texts, such as "-in JACK: player:out" for an input that went
// away, which the test can wait for with Saw().
class Changes : public IMidiDeviceChangeClient
{
public:
    void OnMidiDeviceChange(bool arrived, bool input, const std::string& name) override
    {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back((arrived ? "+" : "-") + std::string(input ? "in " : "out ") + name);
    }
    bool Saw(const std::string& change)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(seen.begin(), seen.end(), change) != seen.end();
    }
    std::mutex lock;
    std::vector<std::string> seen;
};

// Compares the whole name, so a port that merely begins alike does not count.
bool hasPort(const std::vector<SMidiPortInfo>& ports, const std::string& name)
{
    return std::any_of(ports.begin(), ports.end(),
                       [&](const SMidiPortInfo& port) { return port.name == name; });
}

std::string python()
{
    return "/usr/bin/python3";
}

// The notes the player plays: a CSV text turned into a MIDI file by csvmidi.
const char* const kSongCsv = "0, 0, Header, 0, 1, 480\n"
                             "1, 0, Start_track\n"
                             "1, 0, Tempo, 500000\n"
                             "1, 0, Note_on_c, 0, 60, 100\n"
                             "1, 60, Note_off_c, 0, 60, 0\n"
                             "1, 60, Control_c, 1, 7, 90\n"
                             "1, 120, Program_c, 2, 5\n"
                             "1, 180, Pitch_bend_c, 3, 8193\n"
                             "1, 240, System_exclusive, 4, 1, 2, 3, 247\n"
                             "1, 250, Note_on_c, 9, 36, 127\n"
                             "1, 300, Note_off_c, 9, 36, 64\n"
                             "1, 300, End_track\n"
                             "0, 0, End_of_file\n";

// Sends a song from a player process through the server into our input, and by thru out to a
// monitor process. What arrives is compared with the player's own log of frames and bytes.
TEST(JackMidiBackend, PlaysThroughARealServer)
{
    const std::filesystem::path dir = testsupport::scratchDir("norva_midi_jack_");
    // Declared before the backend and the client processes, so it is destroyed after them.
    JackServer server(dir);
    if (!server.Running())
        GTEST_SKIP() << "jackd could not start a dummy server: " << server.Log();
    // Its destructor also runs when an ASSERT leaves the test early, so the server's output is
    // shown for those failures too. It is declared after the server and so goes before it.
    struct ShowServerOnFailure
    {
        const JackServer& server;
        ~ShowServerOnFailure()
        {
            if (::testing::Test::HasFailure())
                std::cerr << "jackd said:\n" << server.Output();
        }
    } showServer{server};
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);

    std::ofstream(dir / "song.csv") << kSongCsv;
    ASSERT_EQ(
        std::system(("csvmidi " + (dir / "song.csv").string() + " " + (dir / "song.mid").string()).c_str()),
        0);
    std::ofstream(dir / "player.py")
        << std::ifstream(std::string(NORVA_MIDI_TEST_DIR) + "/player.py").rdbuf();

    Changes changes;
    // Created after JACK_DEFAULT_SERVER is set, because the JACK library reads that variable to
    // find its server; the child processes inherit it.
    CJackMidiBackend backend;
    // The client is declared before the backend and outlives it, which matters when an ASSERT
    // returns before the client is taken off again at the end.
    backend.SetDeviceChangeClient(&changes);
    Child monitor({"jack_midi_dump"}, dir / "dump.txt");
    ASSERT_TRUE(waitFor([&] { return hasPort(backend.OutputPorts(), "JACK: midi-monitor:input"); }, 3000ms));
    CSpecMidiOutDevice output(backend);
    // The monitor's port is listed before its client is active, and only an active client's
    // ports can be connected.
    ASSERT_TRUE(waitFor(
        [&] {
            return output.OpenByName("JACK: midi-monitor:input", kMidiDefaultCallback, kMidiDefaultInstance,
                                     kMidiCallbackFunction);
        },
        3000ms));
    // The monitor's port shows before its client runs: wait until it prints what we send.
    ASSERT_TRUE(waitFor(
        [&] {
            // Active sensing is the single byte fe. It is sent again on each poll, since messages
            // sent before the monitor runs may be lost.
            output.ActiveSensing();
            return monitor.Output().find("fe") != std::string::npos;
        },
        3000ms));

    // A client that misses its cycle on a loaded machine loses that cycle's events in the server
    // (which says so: "was not finished"); the song is then played again, at most three times.
    Target target;
    // Declared after the target and the output it points to, so it is destroyed first.
    CSpecMidiInDevice input(backend);
    input.SetTarget(&target);
    input.SetOutput(&output);
    input.SetThru(true);
    std::unique_ptr<Child> player;
    std::string failures;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // On a retry the old player must be gone from the port list first; its successor uses the
        // same port name, and the old entry could be taken for the new one.
        if (player) {
            input.Close();
            player->Kill();
            ASSERT_TRUE(waitFor([&] { return !hasPort(backend.InputPorts(), "JACK: player:out"); }, 3000ms));
            std::lock_guard<std::mutex> guard(target.lock);
            target.received.clear();
        }
        // Remembers how much the server and the monitor had printed, so that the checks below look
        // at this attempt's output alone.
        const size_t serverSaid = server.Output().size();
        const size_t dumped = monitor.Output().size();
        // A file of its own for each attempt, so an earlier "ready" or "done" cannot end the waits
        // too soon.
        const std::filesystem::path said = dir / ("player" + std::to_string(attempt) + ".txt");
        player = std::make_unique<Child>(
            std::vector<std::string>{python(), (dir / "player.py").string(), (dir / "song.mid").string()},
            said);
        // Likewise the player's port: the player says when its client is active.
        ASSERT_TRUE(waitFor([&] { return player->Output().find("ready") != std::string::npos; }, 5000ms))
            << player->Output();
        ASSERT_TRUE(waitFor([&] { return hasPort(backend.InputPorts(), "JACK: player:out"); }, 3000ms));
        ASSERT_TRUE(input.OpenByName("JACK: player:out", kMidiDefaultCallback, kMidiDefaultInstance,
                                     kMidiCallbackFunction | kMidiIoStatus));
        EXPECT_EQ(input.GetInterfaceName(), "JACK: player:out");

        ASSERT_TRUE(waitFor([&] { return player->Output().find("done") != std::string::npos; }, 5000ms))
            << player->Output();
        // The player's log has one line per message: the frame number, then the bytes in
        // hexadecimal.
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> played;
        std::istringstream lines(player->Output());
        for (std::string line; std::getline(lines, line) && line != "done";) {
            if (line == "ready")
                continue;
            std::istringstream fields(line);
            int64_t frame = 0;
            fields >> frame;
            std::vector<uint8_t> bytes;
            for (std::string hex; fields >> hex;)
                bytes.push_back(static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
            played.emplace_back(frame, bytes);
        }
        // The song has eight channel and system exclusive messages: three for the first note and
        // the controller, two for program and bend, the dump, and two for the last note. Tempo and
        // track marks are not sent.
        ASSERT_EQ(played.size(), 8u);

        std::ostringstream found;
        // The result is not checked here, because a shortage is noted below and may lead to
        // another attempt.
        waitFor([&] { return target.Count() >= played.size(); }, 2000ms);
        {
            std::lock_guard<std::mutex> guard(target.lock);
            if (target.received.size() != played.size())
                found << target.received.size() << " of " << played.size() << " messages arrived\n";
            // Bounded by both sizes, so after a loss the messages that did arrive are still
            // compared.
            for (size_t i = 0; i < played.size() && i < target.received.size(); ++i) {
                if (target.received[i].bytes != played[i].second)
                    found << "message " << i << " arrived other than played\n";
                // Frames turned into milliseconds at 48000 a second: 3000 frames after the first
                // message give 62.5 ms. The allowance below is 256 frames, about 5.3 ms, plus 1 ms
                // for the truncation.
                const double expected = (played[i].first - played[0].first) * 1000.0 / 48000;
                const double stamped = target.received[i].stamp - target.received[0].stamp;
                // Stamped from the frame, within the milliseconds' truncation; a cycle the server
                // ran late hands an event on one block (256 frames) later.
                if (std::abs(stamped - expected) > 256 * 1000.0 / 48000 + 1.0)
                    found << "message " << i << " stamped " << stamped << " ms, played at " << expected
                          << " ms\n";
            }
        }
        // Thru reaches the monitor, the system exclusive dump whole.
        const bool thru = waitFor(
            [&] {
                // The patterns are the song's numbers in hexadecimal: channel 0, note 60, velocity
                // 100 is 90 3c 64, and channel 9, note 36, velocity 127 is 99 24 7f.
                const std::string dump = monitor.Output().substr(dumped);
                return dump.find("90 3c 64") != std::string::npos &&
                       dump.find("f0 01 02 03 f7") != std::string::npos &&
                       dump.find("99 24 7f") != std::string::npos;
            },
            2000ms);
        if (!thru)
            found << "thru did not reach the monitor whole:\n" << monitor.Output().substr(dumped);
        // Overwritten by each attempt, so the check after the loop judges the last one alone.
        failures = found.str();
        if (failures.empty())
            break;
        // Searching from serverSaid keeps a late cycle in an earlier attempt from excusing this
        // one.
        if (server.Output().find("was not finished", serverSaid) == std::string::npos)
            break;  // the server ran on time: what went missing is ours
        std::cerr << "attempt " << attempt + 1 << " lost messages in a late cycle:\n" << failures;
    }
    EXPECT_EQ(failures, "");

    {
        std::lock_guard<std::mutex> guard(changes.lock);
        changes.seen.clear();  // earlier players' going
    }
    player->Kill();
    // The server reports the lost port some time after the process ends, so this waits for the
    // notice before looking at the list.
    EXPECT_TRUE(waitFor([&] { return changes.Saw("-in JACK: player:out"); }, 3000ms));
    EXPECT_FALSE(hasPort(backend.InputPorts(), "JACK: player:out"));
    EXPECT_FALSE(input.Reopen());  // the device is gone
    output.Close();
    monitor.Kill();
    // No notices are wanted from here on, while the remaining objects are taken down.
    backend.SetDeviceChangeClient(nullptr);
}

TEST(AlsaSequencerBackend, ListsPortsWhereTheMachineHasASequencer)
{
    CAlsaSequencerBackend backend;
    // Without the sequencer device the backend must still answer: empty lists, an error for
    // opening port 0, and a plain false for opening by name.
    if (::access("/dev/snd/seq", F_OK) != 0) {
        EXPECT_TRUE(backend.InputPorts().empty());
        EXPECT_TRUE(backend.OutputPorts().empty());
        IMidiBackend::Handle handle = 0;
        EXPECT_NE(backend.OpenOutput(0, handle), kMidiNoError);
        CSpecMidiInDevice input(backend);
        EXPECT_FALSE(
            input.OpenByName("Anything", kMidiDefaultCallback, kMidiDefaultInstance, kMidiCallbackFunction));
        GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq is missing): the lists stay empty";
    }
    const std::filesystem::path dir = testsupport::scratchDir("norva_midi_alsa_");
    Child dump({"aseqdump"}, dir / "aseqdump.txt");
    std::string name;
    // The port appears some time after aseqdump starts, and its full name is not known beforehand,
    // so it is found by the client name in front of the colon.
    ASSERT_TRUE(waitFor(
        [&] {
            for (const SMidiPortInfo& port : backend.OutputPorts()) {
                if (port.name.rfind("aseqdump:", 0) == 0)
                    name = port.name;
            }
            return !name.empty();
        },
        3000ms));
    CMidiOutDevice output(backend);
    ASSERT_TRUE(
        output.OpenByName(name.c_str(), kMidiDefaultCallback, kMidiDefaultInstance, kMidiCallbackFunction));
    EXPECT_TRUE(output.NoteOn(0, 60, 100));
    // Reading the note back from the other process shows that it went through the sequencer, which
    // the return value of NoteOn alone would not.
    EXPECT_TRUE(waitFor([&] { return dump.Output().find("Note on") != std::string::npos; }, 2000ms))
        << dump.Output();
    // Searching backwards from position 0 can match only at the start of the name, so this rejects
    // inputs whose client part is the given one, not names that contain it further on.
    for (const SMidiPortInfo& port : backend.InputPorts())
        EXPECT_EQ(port.name.rfind("LumoHost:", 0), std::string::npos);
}

}  // namespace
