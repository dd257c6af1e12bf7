// The program's session against what happens around it: a signal that ends it while a modal
// dialog is open, a JACK server that dies and comes back while it plays and takes MIDI, and a MIDI
// port that goes and returns under another name.
#include "LumohostProgramRun.h"
#include "LumohostTake.h"
#include "host/app/lumohost/FatalErrors.h"
#include "support/JackMidiPorts.h"
#include "support/JackPortProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using LumohostSession = lumohostrun::ProgramRun;

namespace {

// A JACK server under a name of its own with a MIDI source "keys" and a sink "sink" on it: the
// server can die (its clients leave first: a client may only close once its server is gone) and
// come back under the same name with both.
struct JackMidiRig
{
    JackMidiRig(std::filesystem::path dir, std::string name) : home(std::move(dir)), prefix(std::move(name))
    {}

    std::filesystem::path home;
    std::string prefix;
    std::unique_ptr<testsupport::JackServer> server;
    std::unique_ptr<testsupport::JackMidiSource> keys;
    std::unique_ptr<testsupport::JackMidiSink> sink;

    bool start()
    {
        server = std::make_unique<testsupport::JackServer>(home, prefix);
        if (!server->Running())
            return false;
        keys = std::make_unique<testsupport::JackMidiSource>(server->Name(), "keys");
        sink = std::make_unique<testsupport::JackMidiSink>(server->Name(), "sink");
        return true;
    }
    void kill()
    {
        keys.reset();
        sink.reset();
        server->Kill();
    }
    bool connected() const { return keys->connected() && sink->connected(); }
    // A4 sent from the source reaches the sink by the program's MIDI thru.
    bool passesThrough()
    {
        using namespace std::chrono_literals;
        if (!keys->send(0x90, 69, 100))
            return false;
        return testsupport::waitFor(
            [&] {
                for (const auto& message : sink->received())
                    if (message[0] == 0x90 && message[1] == 69 && message[2] == 100)
                        return true;
                return false;
            },
            10s);
    }
};

}  // namespace

// Whatever dialog is open, a signal that asks the program to end ends it with its settings saved.
TEST_F(LumohostSession, ASignalEndsTheSessionWithAModalDialogOpen)
{
    using namespace std::chrono_literals;
    namespace run = lumohostrun;
    struct Case
    {
        int signal;
        const char* keys;  // open the dialog from the menus
        const char* title;
    };
    // A dialog of the window layer, the toolkit's file chooser, a dialog box made by the program.
    for (const Case& c : {Case{SIGTERM, "alt+f Right Right g", "^Wave Recorder Configuration$"},
                          Case{SIGINT, "alt+f Right d", "^Open$"}, Case{SIGHUP, "alt+h a", "^About "}}) {
        SCOPED_TRACE(c.title);
        seed("");
        auto program = start({"-noaudio", "-nomidi"}, "signal.txt");
        const std::string window = run::waitForWindow(run::kMainTitle);
        ASSERT_FALSE(window.empty()) << program->Output();
        ASSERT_TRUE(run::waitForEditor(window)) << program->Output();
        run::menuKeys(window, c.keys);
        ASSERT_FALSE(run::waitForWindow(c.title, 20s).empty()) << program->Output();
        program->Signal(c.signal);
        EXPECT_EQ(program->WaitForExit(30s), 0) << program->Output();
        const std::string settings = stored();
        EXPECT_NE(settings.find("MainPos = 2C000000"), std::string::npos) << settings;
        EXPECT_NE(settings.find("FX_Program = 0"), std::string::npos) << settings;
    }
}

// The program's MIDI goes with its server and comes back with it: the device list opens while the
// server is gone and again once it is back, and a note played on the new server passes through.
TEST_F(LumohostSession, MidiOnJackSurvivesItsServerAndComesBackWithIt)
{
    using namespace std::chrono_literals;
    namespace run = lumohostrun;
    JackMidiRig rig(home_.path(), "norva_lumohost_back_");
    if (!rig.start())
        GTEST_SKIP() << "jackd does not start here: " << rig.server->Log();
    const std::string name = rig.server->Name();
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    ASSERT_TRUE(rig.keys->ready() && rig.sink->ready());
    // The program without audio, on its block clock: its MIDI client is the one the server's end
    // reaches.
    seed("MidiIn=JACK: keys:out\nMidiOut=JACK: sink:in\nMidiThru=1\n");
    auto program = start({"-noaudio"}, "back.txt");
    ::unsetenv("JACK_DEFAULT_SERVER");
    const std::string window = run::waitForWindow(run::kMainTitle);
    ASSERT_FALSE(window.empty()) << program->Output();
    ASSERT_TRUE(testsupport::waitFor([&] { return rig.connected(); }, 30s)) << program->Output();

    // The server dies.
    rig.kill();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(program->Running()) << program->Output();
    run::menuKeys(window, "alt+d m");
    std::string dialog = run::waitForWindow("^Select MIDI Devices$", 20s);
    ASSERT_FALSE(dialog.empty()) << program->Output();
    testsupport::commandOutput("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key Escape");
    ASSERT_TRUE(testsupport::waitFor([&] { return run::findWindow("^Select MIDI Devices$").empty(); }, 10s));
    ASSERT_TRUE(program->Running()) << program->Output();

    // The server is back under its name, and so are the ports.
    ASSERT_TRUE(rig.start()) << rig.server->Log();
    ASSERT_EQ(rig.server->Name(), name);
    ASSERT_TRUE(testsupport::waitFor([&] { return rig.connected(); }, 30s)) << program->Output();
    run::menuKeys(window, "alt+d m");
    dialog = run::waitForWindow("^Select MIDI Devices$", 20s);
    ASSERT_FALSE(dialog.empty()) << program->Output();
    testsupport::commandOutput("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key Escape");
    ASSERT_TRUE(testsupport::waitFor([&] { return run::findWindow("^Select MIDI Devices$").empty(); }, 10s));

    EXPECT_TRUE(rig.passesThrough()) << program->Output();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(30s), 0) << program->Output();
}

// OK in the device list while the server is away keeps the stored ports, which are connected again
// when the server and their programs are back, and a note played then passes through.
TEST_F(LumohostSession, PortsKeptByOkWhileTheServerIsAwayComeBackWithIt)
{
    using namespace std::chrono_literals;
    namespace run = lumohostrun;
    JackMidiRig rig(home_.path(), "norva_lumohost_ok_");
    if (!rig.start())
        GTEST_SKIP() << "jackd does not start here: " << rig.server->Log();
    const std::string name = rig.server->Name();
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    ASSERT_TRUE(rig.keys->ready() && rig.sink->ready());
    seed("MidiIn=JACK: keys:out\nMidiOut=JACK: sink:in\nMidiThru=1\n");
    auto program = start({"-noaudio"}, "ok.txt");
    ::unsetenv("JACK_DEFAULT_SERVER");
    const std::string window = run::waitForWindow(run::kMainTitle);
    ASSERT_FALSE(window.empty()) << program->Output();
    ASSERT_TRUE(testsupport::waitFor([&] { return rig.connected(); }, 30s)) << program->Output();

    rig.kill();
    std::this_thread::sleep_for(1s);
    run::menuKeys(window, "alt+d m");
    const std::string dialog = run::waitForWindow("^Select MIDI Devices$", 20s);
    ASSERT_FALSE(dialog.empty()) << program->Output();
    // OK, clicked where the dialog's layout puts it (x 109..159, y 104..118 of 220 x 124 units).
    const run::Geometry box = run::windowGeometry(dialog);
    testsupport::commandOutput("xdotool mousemove --window " + dialog + " " +
                               std::to_string(box.width * 134 / 220) + " " +
                               std::to_string(box.height * 111 / 124) + " click 1 2>/dev/null");
    ASSERT_TRUE(testsupport::waitFor([&] { return run::findWindow("^Select MIDI Devices$").empty(); }, 30s))
        << program->Output();
    ASSERT_TRUE(program->Running()) << program->Output();

    ASSERT_TRUE(rig.start()) << rig.server->Log();
    ASSERT_EQ(rig.server->Name(), name);
    ASSERT_TRUE(testsupport::waitFor([&] { return rig.connected(); }, 30s)) << program->Output();
    // A note played on the stored input passes through to the stored output.
    EXPECT_TRUE(rig.passesThrough()) << program->Output();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(30s), 0) << program->Output();
    EXPECT_NE(stored().find("MidiIn = JACK: keys:out"), std::string::npos) << stored();
    EXPECT_NE(stored().find("MidiOut = JACK: sink:in"), std::string::npos) << stored();
}

// The recorder bar's Stop button ends a recording and offers its file, as Engine > Recorder > Stop
// does: the button is enabled whatever the recorder does.
TEST_F(LumohostSession, TheRecorderBarsStopOffersTheRecording)
{
    using namespace std::chrono_literals;
    namespace run = lumohostrun;
    seed("SampleRate=48000\nWaveOutBufSize=256\n");
    auto program = start({"-noaudio", "-nomidi"}, "stop.txt");
    const std::string window = run::waitForWindow(run::kMainTitle);
    ASSERT_FALSE(window.empty()) << program->Output();
    ASSERT_TRUE(run::waitForEditor(window)) << program->Output();
    const run::Geometry view = run::editorWindow(window);
    lumohosttake::startRecording(window);
    std::this_thread::sleep_for(1s);
    // The recorder bar lies on the view: its fourth button (23 pixels each after 2) is Stop. The
    // bar's states follow the idle updates: a click before the first one is tried again.
    std::string question;
    for (int click = 0; click < 4 && question.empty(); ++click) {
        testsupport::commandOutput("xdotool mousemove " + std::to_string(view.x + 2 + 3 * 23 + 11) + " " +
                                   std::to_string(view.y - 13) + " click 1 2>/dev/null");
        question = run::waitForWindow("^LumoHost$", 10s);
    }
    EXPECT_FALSE(question.empty()) << program->Output();
    if (!question.empty())
        testsupport::commandOutput("xdotool windowfocus --sync " + question +
                                   " 2>/dev/null; xdotool key Escape");
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(30s), 0) << program->Output();
}

// A MIDI port that goes and comes back under another name: the program keeps running, its device
// list opens, and the chosen port is opened again when its own name is back.
TEST_F(LumohostSession, AMidiPortThatGoesAndReturnsRenamedLeavesTheHostRunning)
{
    using namespace std::chrono_literals;
    namespace run = lumohostrun;
    testsupport::JackServer server(home_.path(), "norva_lumohost_rename_");
    if (!server.Running())
        GTEST_SKIP() << "jackd does not start here: " << server.Log();
    const std::string name = server.Name();
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    auto keys = std::make_unique<testsupport::JackMidiSource>(name, "keys");
    ASSERT_TRUE(keys->ready());
    seed("MidiIn=JACK: keys:out\n");
    auto program = start({"-noaudio"}, "rename.txt");
    ::unsetenv("JACK_DEFAULT_SERVER");
    const std::string window = run::waitForWindow(run::kMainTitle);
    ASSERT_FALSE(window.empty()) << program->Output();
    ASSERT_TRUE(testsupport::waitFor([&] { return keys->connected(); }, 30s)) << program->Output();

    keys.reset();
    auto renamed = std::make_unique<testsupport::JackMidiSource>(name, "keys2");
    ASSERT_TRUE(renamed->ready());
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(program->Running()) << program->Output();
    run::menuKeys(window, "alt+d m");
    const std::string dialog = run::waitForWindow("^Select MIDI Devices$", 20s);
    ASSERT_FALSE(dialog.empty()) << program->Output();
    testsupport::commandOutput("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key Escape");
    ASSERT_TRUE(testsupport::waitFor([&] { return run::findWindow("^Select MIDI Devices$").empty(); }, 10s));
    ASSERT_TRUE(program->Running()) << program->Output();

    renamed.reset();
    keys = std::make_unique<testsupport::JackMidiSource>(name, "keys");
    EXPECT_TRUE(testsupport::waitFor([&] { return keys->connected(); }, 30s)) << program->Output();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(30s), 0) << program->Output();
}

// The program's audio and MIDI go with their server and come back with it: after the server's
// restart the wave restart opens the device again, its output ports are wired to the server's
// playback ports as at the start, the device list opens, and a note played on the new server's
// MIDI port is heard at its pitch in the host's own recording.
TEST_F(LumohostSession, AudioAndMidiOnJackComeBackWithTheirServer)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a real-time server test of the optimised tree";
#endif
    using namespace std::chrono_literals;
    namespace run = lumohostrun;
    auto server = std::make_unique<testsupport::JackServer>(home_.path(), "norva_lumohost_audio_");
    if (!server->Running())
        GTEST_SKIP() << "jackd does not start here: " << server->Log();
    const std::string name = server->Name();
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    auto keys = std::make_unique<testsupport::JackMidiSource>(name, "keys");
    ASSERT_TRUE(keys->ready());
    seed("WaveOut=JACK: " + name + "\nSampleRate=48000\nWaveOutBufSize=256\nMidiIn=JACK: keys:out\n");
    auto program = start({}, "audio.txt");
    ::unsetenv("JACK_DEFAULT_SERVER");
    const auto playing = [&] {
        const std::string wiring =
            testsupport::commandOutput("JACK_DEFAULT_SERVER=" + name + " jack_lsp -c 2>/dev/null");
        return wiring.find("LumoHost:out_1\n   system:playback_1") != std::string::npos &&
               wiring.find("LumoHost:out_2\n   system:playback_2") != std::string::npos &&
               testsupport::portTakesConnections(name, "LumoHost:out_1");
    };
    ASSERT_TRUE(testsupport::waitFor(playing, 60s)) << program->Output();
    ASSERT_TRUE(testsupport::waitFor([&] { return keys->connected(); }, 30s)) << program->Output();
    const std::string window = run::waitForWindow(run::kMainTitle);
    ASSERT_FALSE(window.empty()) << program->Output();
    // One client carries the audio and the MIDI ports.
    const std::string clients =
        testsupport::commandOutput("JACK_DEFAULT_SERVER=" + name + " jack_lsp 2>/dev/null");
    EXPECT_EQ(clients.find("LumoHost MIDI:"), std::string::npos) << clients;

    // The server dies (the test's client leaves first: a client may only close once its server is
    // gone); the device list opens meanwhile.
    keys.reset();
    server->Kill();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(program->Running()) << program->Output();
    const auto openAndCloseDevices = [&] {
        run::menuKeys(window, "alt+d m");
        const std::string dialog = run::waitForWindow("^Select MIDI Devices$", 20s);
        if (dialog.empty())
            return false;
        testsupport::commandOutput("xdotool windowfocus --sync " + dialog +
                                   " 2>/dev/null; xdotool key Escape");
        return testsupport::waitFor([&] { return run::findWindow("^Select MIDI Devices$").empty(); }, 10s);
    };
    ASSERT_TRUE(openAndCloseDevices()) << program->Output();
    ASSERT_TRUE(program->Running()) << program->Output();

    // The server is back under its name, and so is the port.
    server = std::make_unique<testsupport::JackServer>(home_.path(), "norva_lumohost_audio_");
    ASSERT_TRUE(server->Running()) << server->Log();
    ASSERT_EQ(server->Name(), name);
    keys = std::make_unique<testsupport::JackMidiSource>(name, "keys");
    EXPECT_TRUE(testsupport::waitFor(playing, 60s)) << program->Output();
    ASSERT_TRUE(testsupport::waitFor([&] { return keys->connected(); }, 30s)) << program->Output();
    ASSERT_TRUE(openAndCloseDevices()) << program->Output();

    // A4 played through the new server's port, into the host's recording.
    lumohosttake::startRecording(window);
    ASSERT_TRUE(keys->send(0x90, 69, 100));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(testsupport::waitFor([&] { return keys->send(0x80, 69, 0); }, 5s));
    std::this_thread::sleep_for(800ms);
    const std::filesystem::path take = home_.path() / "back.wav";
    EXPECT_TRUE(lumohosttake::stopAndSave(window, take)) << program->Output();
    ASSERT_TRUE(program->Running()) << program->Output();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(30s), 0) << program->Output();
    ASSERT_TRUE(std::filesystem::exists(take));
    const testsupport::SoxStereo sound = testsupport::soxStereoSamples(take.string());
    const lumohosttake::Note note = lumohosttake::noteFrom(sound, 0, 48000);
    ASSERT_GT(note.end - note.begin, 48000 / 2) << note.begin << " " << note.end;
    EXPECT_NEAR(lumohosttake::centsFrom(lumohosttake::pitchOf(sound, note, 48000), 440.0), 0.0, 1.0);
}

// A fault's report names the function it happened in and gives the backtrace: a call through a
// null function pointer (the report once said only "address 0x0, instruction 0x0").
TEST(LumohostFaultReport, NamesTheCallerOfANullFunctionAndItsBacktrace)
{
    namespace fs = std::filesystem;
    testsupport::TempHome home;
    const fs::path report = home.path() / "LumoHost crash report.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallFatalErrorHandlers(report.string());
        volatile auto nothing = reinterpret_cast<void (*)()>(0);
        nothing();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string text = lumohostrun::readText(report);
    EXPECT_NE(text.find("SIGSEGV"), std::string::npos) << text;
    // The caller is this test's function: its module is named (the suite's own symbols are not
    // exported), then the frames of the handler's thread.
    EXPECT_NE(text.find("In: ? in "), std::string::npos) << text;
    EXPECT_NE(text.find("(called a null function)"), std::string::npos) << text;
    const auto at = text.find("Backtrace:");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string frames = text.substr(at);
    EXPECT_NE(frames.find("[0x"), std::string::npos) << text;
}
