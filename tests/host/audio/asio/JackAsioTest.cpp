// The driver layer on a real JACK server (the dummy backend: no sound card), with the engine
// running the third-party gain at unity between the server's ports.

#include "host/audio/AudioBlockEngine.h"
#include "host/audio/HostAppLink.h"
#include "host/audio/WorkThread.h"
#include "host/audio/asio/JackAsioDriver.h"
#include "host/audio/asio/SpecAsioHost.h"
#include "host/audio/guard/SEHandler.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "support/JackTestServer.h"
#include "support/ScratchDir.h"
#include "support/SoxStats.h"
#include "support/Soxi.h"
#include "support/WaitFor.h"

#include "CommandLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace jackasiotest {

using namespace std::chrono_literals;

// The engine block followed by the output routing of the application: the plug-in's outputs go
// back to the driver.
class RoutedEngine : public IAudioBlockEngine
{
public:
    RoutedEngine(CSpecPlugInHost& engine, CSpecAsioHost& host) : engine_(engine), host_(host) {}
    void Process(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp) override
    {
        engine_.Process(inputs, frames, channels, timeStamp);
        if (auto* plugIF = static_cast<CSpecPlugIF*>(engine_.GetAt(0)))
            host_.SetOutputBuffers(plugIF->Outputs().Channels(), plugIF->Outputs().FloatPointers());
        lastFrames.store(frames);
        blocks.fetch_add(1);
    }
    std::atomic<int> blocks{0};
    std::atomic<int> lastFrames{0};

private:
    CSpecPlugInHost& engine_;
    CSpecAsioHost& host_;
};

// Runs a JACK tool to its end (at most three seconds).
bool runTool(std::vector<std::string> arguments, const std::filesystem::path& output)
{
    testsupport::Child tool(std::move(arguments), output);
    return testsupport::waitFor([&] { return !tool.Running(); }, 3000ms);
}

// The first audio output port of a client, empty while it has none.
std::string outputPortOf(const std::string& server, const std::string& client)
{
    jack_status_t status{};
    jack_client_t* probe =
        jack_client_open("portprobe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                         &status, server.c_str());
    if (probe == nullptr)
        return {};
    std::string name;
    const char** ports =
        jack_get_ports(probe, ("^" + client + ":").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    if (ports != nullptr && ports[0] != nullptr)
        name = ports[0];
    jack_free(static_cast<void*>(ports));
    jack_client_close(probe);
    return name;
}

}  // namespace jackasiotest

using namespace jackasiotest;

TEST(JackAsioDriver, TheEnginePlaysThroughTheServerAndReopensAtItsNewSize)
{
    const std::string gainBundle =
        std::string(std::getenv("BINDING_MODULES") ? std::getenv("BINDING_MODULES") : "") + "/DpfGain.vst3";
    if (!std::filesystem::exists(gainBundle + "/Contents/x86_64-linux/DpfGain.so"))
        GTEST_SKIP() << "no DPF gain (dpf-source is not installed)";
    const std::filesystem::path dir = testsupport::scratchDir("norva_asio_jack_");
    testsupport::JackServer server(dir, "norva_asio_test_");
    if (!server.Running())
        GTEST_SKIP() << "jackd does not start: " << server.Log();
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
    asiotest::CommandLink link;
    CSEHandler::PrepareThread();

    JackDriverRegistry registry;
    CSpecAsioHost host(registry, nullptr);
    ASSERT_EQ(host.LoadDriverList(true), 1);
    const AsioDriverInfo& info = *host.DriverInfos()[0];
    EXPECT_EQ(info.name, server.Name());
    EXPECT_EQ(info.sampleRates, std::vector<uint32_t>{48000});
    EXPECT_EQ(info.preferredSize, 256);
    EXPECT_EQ(info.granularity, 0);
    EXPECT_EQ(info.outputs, 2) << "the dummy backend's playback ports";

    CSpecPlugInHost engine;
    engine.SetSampleRate(48000);
    engine.SetBlockSize(256);
    auto* plugIF = static_cast<CSpecPlugIF*>(engine.Load(gainBundle.c_str(), nullptr));
    ASSERT_NE(plugIF, nullptr);
    plugIF->StartProcess();
    RoutedEngine routed(engine, host);
    CWorkThread worker(&routed);
    host.SetWorker(&worker);

    int32_t size = 0;
    int32_t rate = 48000;
    ASSERT_TRUE(host.Open(server.Name().c_str(), &size, &rate, nullptr, nullptr, false));
    EXPECT_EQ(size, 256);
    EXPECT_EQ(rate, 48000);
    ASSERT_TRUE(host.CreateBuffers(size, nullptr, nullptr));
    host.ClearOutputBuffers();
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(testsupport::waitFor([&] { return routed.blocks.load() > 4; }));

    // Clicks of 0.5 on the left input come out on the left output only (jack_rec records whole
    // seconds; the clicks start while it runs).
    const std::string wav = (dir / "out.wav").string();
    const std::string client = JackAsioDriver::kClientName;
    testsupport::Child recorder(
        {"jack_rec", "-f", wav, "-d", "1", "-b", "32", client + ":out_1", client + ":out_2"},
        dir / "rec.txt");
    testsupport::Child metro({"jack_metro", "-b", "1200", "-A", "0.5", "-D", "10"}, dir / "metro.txt");
    std::string click;
    ASSERT_TRUE(
        testsupport::waitFor([&] { return !(click = outputPortOf(server.Name(), "metro")).empty(); }));
    ASSERT_TRUE(runTool({"jack_connect", click, client + ":in_1"}, dir / "connect.txt"));
    ASSERT_TRUE(testsupport::waitFor([&] { return !recorder.Running(); }, 3000ms));
    EXPECT_EQ(testsupport::soxi("-D", wav).substr(0, 4), "1.00");
    EXPECT_EQ(testsupport::soxi("-r", wav), "48000");
    EXPECT_EQ(testsupport::soxi("-c", wav), "2");
    EXPECT_NEAR(testsupport::soxStats(wav, "remix 1")["Pk lev dB"], -6.02, 0.2);
    EXPECT_LT(testsupport::soxStats(wav, "remix 2")["Pk lev dB"], -200) << "the right input is silent";

    // A new server size asks for a reset; the old host runs no block of the new size.
    const int resets = link.Count(CSpecAsioHost::kResetCommand);
    ASSERT_TRUE(runTool({"jack_bufsize", "128"}, dir / "bufsize.txt"));
    ASSERT_TRUE(testsupport::waitFor([&] { return link.Count(CSpecAsioHost::kResetCommand) > resets; }));
    std::this_thread::sleep_for(20ms);
    const int before = routed.blocks.load();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(routed.blocks.load(), before) << "cycles of 128 frames run no 256-frame block";
    EXPECT_EQ(routed.lastFrames.load(), 256);

    // The reopen takes the new size.
    ASSERT_TRUE(host.Close());
    size = 0;
    ASSERT_TRUE(host.Open(server.Name().c_str(), &size, &rate, nullptr, nullptr, false));
    EXPECT_EQ(size, 128);
    ASSERT_TRUE(host.CreateBuffers(size, nullptr, nullptr));
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(testsupport::waitFor([&] { return routed.blocks.load() > before + 4; }));
    EXPECT_EQ(routed.lastFrames.load(), 128);

    // The server going away asks for a reset too; the host closes cleanly.
    std::this_thread::sleep_for(std::chrono::milliseconds(CSpecAsioHost::kResetIntervalMs + 5));
    const int beforeKill = link.Count(CSpecAsioHost::kResetCommand);
    server.Kill();
    EXPECT_TRUE(testsupport::waitFor([&] { return link.Count(CSpecAsioHost::kResetCommand) > beforeKill; }));
    EXPECT_TRUE(host.Close());
    host.SetWorker(nullptr);
    plugIF->StopProcess();
    ::unsetenv("JACK_DEFAULT_SERVER");
}

// A server that does not run is listed (by its name) but neither detected nor opened; no server
// is started for it.
TEST(JackAsioDriver, AServerThatDoesNotRunStaysClosed)
{
    ::setenv("JACK_DEFAULT_SERVER", "norva_asio_nowhere", 1);
    JackDriverRegistry registry;
    CSpecAsioHost host(registry, nullptr);
    ASSERT_EQ(host.GetCount(), 1);
    EXPECT_EQ(host.LoadDriverList(true), 0);
    int32_t size = 256;
    int32_t rate = 48000;
    EXPECT_FALSE(host.Open("norva_asio_nowhere", &size, &rate, nullptr, nullptr, true));
    EXPECT_FALSE(host.Driver().IsLoaded());
    CAsioDriver driver(registry);
    ASSERT_EQ(driver.Load("norva_asio_nowhere"), kAsioOk);
    EXPECT_EQ(driver.Init(nullptr), kAsioNotPresent);
    EXPECT_STREQ(driver.Information().errorMessage, "The JACK server \"norva_asio_nowhere\" is not running");
    EXPECT_FALSE(driver.IsLoaded());
    EXPECT_TRUE(outputPortOf("norva_asio_nowhere", "system").empty()) << "no server was started";
    ::unsetenv("JACK_DEFAULT_SERVER");
}
