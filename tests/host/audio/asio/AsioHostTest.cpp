/*
 * Drives the ASIO driver list and the two host classes with scripted drivers in place of hardware.
 * Typically a test adds a DriverScript to a ScriptedRegistry and opens it by name through a host.
 * It then reads what the driver was told from the registry's log, and plays the driver's part by
 * calling the stored callbacks or the host's own methods. The registry is declared ahead of the
 * host, so the logs outlive the driver writing to them. Only one host in the process may own
 * buffers, so tests rely on earlier hosts having let go of theirs.
 */
#include "host/audio/AudioBlockEngine.h"
#include "host/audio/HostAppLink.h"
#include "host/audio/WorkThread.h"
#include "host/audio/asio/AsioHost.h"
#include "host/audio/asio/SpecAsioHost.h"
#include "platform/SettingsStore.h"
#include "support/ScratchDir.h"
#include "support/WaitFor.h"

#include "AsioDriverDouble.h"
#include "CommandLink.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace asiohosttest {

using asiotest::DriverScript;
using asiotest::ScriptedRegistry;

// Records the blocks it runs and the thread they ran on.
class RecordingEngine : public IAudioBlockEngine
{
public:
    void Process(float** inputs, int32_t frames, int32_t channels, int32_t) override
    {
        thread = std::this_thread::get_id();
        lastFrames = frames;
        lastChannels = channels;
        firstSample = channels > 0 && inputs != nullptr ? inputs[0][0] : 0.0f;
        ++blocks;
    }
    std::thread::id thread;
    int32_t lastFrames = 0;
    int32_t lastChannels = 0;
    float firstSample = 0;
    int blocks = 0;
};

// One store for all tests in the process, so a test that writes a key has to remove it again or
// later tests will see it.
platform::SettingsStore& profile()
{
    static platform::SettingsStore store("asio",
                                         (testsupport::scratchDir("norva_asio_") / "profile").string());
    return store;
}

}  // namespace asiohosttest

using namespace asiohosttest;

TEST(AsioDriverList, NamesAreCutToTheBufferAndUnknownIdsRefused)
{
    ScriptedRegistry registry;
    registry.Add("Sixteen Char Drv", {});
    AsioDriverList list(registry);
    ASSERT_EQ(list.GetCount(), 1);
    char name[32];
    // Eight bytes hold four letters, three dots and the terminator; 17 hold the whole 16-character
    // name and its terminator, so nothing is cut.
    EXPECT_EQ(list.GetDriverName(0, name, 8), 0);
    EXPECT_STREQ(name, "Sixt...");
    EXPECT_EQ(list.GetDriverName(0, name, 17), 0);
    EXPECT_STREQ(name, "Sixteen Char Drv");
    EXPECT_EQ(list.GetDriverName(0, nullptr, 8), AsioDriverList::kNullBuffer);
    EXPECT_EQ(list.GetDriverName(1, name, 8), AsioDriverList::kUnknownId);
    std::string classId;
    EXPECT_EQ(list.GetDriverClsid(-1, &classId), AsioDriverList::kUnknownId);
}

// Detection drops silent drivers, falls back to the current rate, follows "ASIOForcePreferred"
// and leaves out what "ASIOIgnore" names.
TEST(AsioHost, DetectionReadsTheDriversThatCanBeUsed)
{
    ScriptedRegistry registry;
    DriverScript silent;
    silent.inputs = silent.outputs = 0;
    DriverScript odd;
    odd.rates = {};
    odd.currentRate = 32000;
    DriverScript forced;
    forced.granularity = 64;
    registry.Add("Silent", silent);
    registry.Add("Odd Rate", odd);
    registry.Add("Forced", forced);
    registry.Add("Hidden", {});
    profile().writeInt("ASIOForcePreferred", "Forced", 1);
    profile().writeInt("ASIOIgnore", "Hidden", 1);
    CAsioHost host(registry, &profile());
    // Four are registered: Silent has no channels and Hidden is on the ignore list, which leaves
    // two.
    ASSERT_EQ(host.LoadDriverList(true), 2);
    AsioDriverInfo* oddInfo = host.FindDriverInfo("Odd Rate");
    ASSERT_NE(oddInfo, nullptr);
    EXPECT_EQ(oddInfo->sampleRates, std::vector<uint32_t>{32000});
    EXPECT_EQ(oddInfo->driverVersion, 7);
    EXPECT_EQ(oddInfo->inputLatency, 32);
    AsioDriverInfo* forcedInfo = host.FindDriverInfo("Forced");
    ASSERT_NE(forcedInfo, nullptr);
    // The script says 64; the forced-preferred setting turns it into 0, the value that pins the
    // size to the preferred one.
    EXPECT_EQ(forcedInfo->granularity, 0);
    EXPECT_EQ(forcedInfo->sampleRates, (std::vector<uint32_t>{44100, 48000, 96000}));
    EXPECT_EQ(host.LoadDriverList(true), 2) << "built once";
    EXPECT_EQ(registry.Log("Odd Rate").callbacks, nullptr) << "the detection's buffers are gone";
    profile().remove("ASIOForcePreferred");
    profile().remove("ASIOIgnore");
}

TEST(AsioHost, OpenFitsTheBufferSizeToTheGranularity)
{
    struct Case
    {
        int32_t granularity;
        int32_t preferred;
        int32_t requested;
        int32_t expected;
    };
    // Granularity -1 goes up in powers of two from 64: 300 becomes 512, a preferred 300 taken for
    // a request of 0 also becomes 512, 5000 stops at the maximum 2048 and 3 at the minimum 64.
    // Granularity 64 steps through 64 and 128, so 100 becomes 128. With 0 the preferred 384 wins
    // over the request, and with 1 a request of 333 stays.
    const Case cases[] = {
        {-1, 256, 300, 512}, {-1, 256, 256, 256}, {-1, 300, 0, 512}, {-1, 256, 5000, 2048}, {-1, 256, 3, 64},
        {64, 256, 100, 128}, {0, 384, 100, 384},  {0, 384, 0, 384},  {1, 256, 333, 333},
    };
    for (const Case& c : cases) {
        ScriptedRegistry registry;
        DriverScript script;
        script.granularity = c.granularity;
        script.preferred = c.preferred;
        registry.Add("Card", script);
        CAsioHost host(registry, nullptr);
        int32_t size = c.requested;
        int32_t rate = 44100;
        ASSERT_TRUE(host.Open("Card", &size, &rate, nullptr, nullptr, false));
        EXPECT_EQ(size, c.expected) << "granularity " << c.granularity << ", requested " << c.requested;
        EXPECT_EQ(host.BlockSize(), c.expected);
    }
}

TEST(AsioHost, OpenSettlesTheRate)
{
    struct Case
    {
        double driverRate;
        int32_t requested;
        int32_t expected;
        // The rates the driver must have been told, in order; empty means setSampleRate was not
        // called.
        std::vector<double> set;
    };
    const Case cases[] = {
        {44100, 48000, 48000, {48000}},  // accepted: set
        {96000, 0, 96000, {}},           // none asked: the driver keeps its rate
        {0, 0, 44100, {44100}},          // the driver knows none: 44100
        {48000, 22050, 48000, {}},       // refused: the driver keeps its rate
        {250000, 0, 44100, {44100}},     // beyond 192 kHz: 44100
    };
    for (const Case& c : cases) {
        ScriptedRegistry registry;
        DriverScript script;
        script.currentRate = c.driverRate;
        registry.Add("Card", script);
        CAsioHost host(registry, nullptr);
        int32_t size = 256;
        int32_t rate = c.requested;
        ASSERT_TRUE(host.Open("Card", &size, &rate, nullptr, nullptr, false));
        EXPECT_EQ(rate, c.expected) << "driver at " << c.driverRate << ", asked " << c.requested;
        EXPECT_EQ(registry.Log("Card").ratesSet, c.set) << "driver at " << c.driverRate;
        // In nanoseconds and taken from the settled rate: 256 frames at 48000 Hz last about
        // 5,333,333 ns.
        EXPECT_DOUBLE_EQ(host.BlockDuration(), 256 * 1e9 / c.expected);
    }
}

TEST(AsioHost, UnknownOrUnusableDriversStayClosed)
{
    ScriptedRegistry registry;
    DriverScript failing;
    failing.initFails = true;
    DriverScript silent;
    silent.inputs = silent.outputs = 0;
    registry.Add("Failing", failing);
    registry.Add("Silent", silent);
    CAsioHost host(registry, nullptr);
    int32_t size = 256;
    int32_t rate = 44100;
    // "Silen" is a registered name cut short, so it shows that a name has to match in full;
    // "Nobody" is not registered at all.
    for (const char* name : {"Failing", "Silent", "Nobody", "Silen"}) {
        EXPECT_FALSE(host.Open(name, &size, &rate, nullptr, nullptr, true)) << name;
        EXPECT_FALSE(host.Driver().IsLoaded()) << name;
        EXPECT_EQ(CAsioHost::CurrentHost(), nullptr) << name;
    }
}

TEST(AsioHost, AnswersTheDriversMessages)
{
    ScriptedRegistry registry;
    // No driver is opened, so these answers come from the host alone.
    CAsioHost host(registry, nullptr);
    struct Case
    {
        int32_t selector;
        int32_t value;
        int32_t answer;
    };
    // With selector 1 the answer depends on the value: 9 gives 0, while 15 and 6 give 1. The same
    // 15 sent as a selector gets 0.
    const Case cases[] = {{1, 9, 0}, {1, 15, 1}, {1, 6, 1},  {2, 0, 2},  {3, 0, 1}, {4, 512, 0},
                          {7, 0, 1}, {8, 0, 1},  {10, 0, 0}, {15, 0, 0}, {99, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(host.AsioMessage(c.selector, c.value, nullptr, nullptr), c.answer)
            << c.selector << "/" << c.value;
}

// A block time not later than the last one, or half a block off the prediction, is replaced by
// the prediction rounded up to a microsecond.
TEST(AsioHost, BlockTimesThatGoBackwardsArePredicted)
{
    ScriptedRegistry registry;
    DriverScript script;
    script.currentRate = 48000;
    // Lets 480 stand; the default of -1 would turn it into 512 and the times below would not fit.
    script.granularity = 1;
    registry.Add("Card", script);
    CAsioHost host(registry, nullptr);
    int32_t size = 480;  // 10 ms
    int32_t rate = 48000;
    ASSERT_TRUE(host.Open("Card", &size, &rate, nullptr, nullptr, true));
    ASSERT_TRUE(host.Start());
    // Delivers one block stamped with ns, split into the high and low 32 bits of the driver's
    // time, and returns the time the host settled on. Each call builds on the one before, so their
    // order matters.
    auto at = [&](uint64_t ns) {
        AsioTime time;
        time.flags = AsioTime::kSystemTimeValid;
        time.systemTimeHi = static_cast<uint32_t>(ns >> 32);
        time.systemTimeLo = static_cast<uint32_t>(ns);
        host.BufferSwitchTimeInfo(&time, 0, 1);
        return host.BlockTime();
    };
    const double duration = host.BlockDuration();
    const uint64_t start = 5'000'000'123ull;
    EXPECT_DOUBLE_EQ(at(start), static_cast<double>(start));
    EXPECT_DOUBLE_EQ(at(start + 10'000'000), static_cast<double>(start + 10'000'000));
    // The last block was at 5,010,000,123; one 10 ms block later is 5,020,000,123, rounded up to
    // 5,020,001,000.
    EXPECT_DOUBLE_EQ(at(start + 9'000'000), 5'020'001'000.0) << "backwards";
    // The prediction is 5,030,001,000 and the stamp lies 6 ms past it, more than the 5 ms of half
    // a block.
    EXPECT_DOUBLE_EQ(at(static_cast<uint64_t>(5'020'001'000.0 + duration + 6'000'000)), 5'030'001'000.0)
        << "more than half a block late";
    // Predicted is 5,040,001,000; a stamp 1 ms later is close enough to be taken unchanged.
    EXPECT_DOUBLE_EQ(at(5'041'001'000ull), 5'041'001'000.0) << "within half a block";
}

TEST(AsioHost, NullMasksCreateAtMost254ChannelsEachWay)
{
    ScriptedRegistry registry;
    DriverScript script;
    script.inputs = script.outputs = 300;
    registry.Add("Big", script);
    CAsioHost host(registry, nullptr);
    int32_t size = 256;
    int32_t rate = 44100;
    ASSERT_TRUE(host.Open("Big", &size, &rate, nullptr, nullptr, true));
    EXPECT_EQ(host.CreatedInputs(), 254);
    EXPECT_EQ(host.CreatedOutputs(), 254);
    EXPECT_EQ(registry.Log("Big").created, 508);
    EXPECT_EQ(host.GetChannelNumber(false, 253), 253);
    EXPECT_EQ(host.GetChannelNumber(false, 254), -1);
    EXPECT_EQ(CAsioHost::CurrentHost(), &host);
    CAsioHost other(registry, nullptr);
    // Refused although it asks for no buffers, because the first host still holds its own.
    EXPECT_FALSE(other.Open("Big", &size, &rate, nullptr, nullptr, false)) << "one host owns buffers";
    EXPECT_TRUE(host.Close());
    EXPECT_EQ(CAsioHost::CurrentHost(), nullptr);
}

// Masks pick the driver channels; the engine gets the selected inputs and created output k is
// the k-th selected driver output.
TEST(SpecAsioHost, MasksSelectTheChannelsTheEngineSees)
{
    ScriptedRegistry registry;
    DriverScript script;
    script.inputs = script.outputs = 8;
    registry.Add("Eight", script);
    CSpecAsioHost host(registry, nullptr);
    int32_t size = 256;
    int32_t rate = 44100;
    // The last argument leaves the buffers uncreated, so that CreateBuffers can be called with
    // masks.
    ASSERT_TRUE(host.Open("Eight", &size, &rate, nullptr, nullptr, false));
    // One bit per driver channel, lowest bit first: 0x03 picks channels 0 and 1, 0x0C picks 2 and
    // 3, and the remaining bytes are zero.
    const uint8_t inputs[32] = {0x03};
    const uint8_t outputs[32] = {0x0C};
    ASSERT_TRUE(host.CreateBuffers(size, inputs, outputs));
    EXPECT_EQ(host.EngineInputs(), 2);
    EXPECT_EQ(host.EngineOutputs(), 2);
    EXPECT_EQ(host.GetChannelNumber(false, 0), 2);
    EXPECT_EQ(host.GetChannelNumber(false, 1), 3);
    AsioChannelInfo info;
    info.isInput = 0;
    // Channel 1 here counts created outputs; it stands for driver output 3, which the double names
    // "Out 4".
    info.channel = 1;
    ASSERT_TRUE(host.GetCreatedChannelInfo(&info));
    EXPECT_STREQ(info.name, "Out 4");

    // A buffer-size message sizes the engine buffers for all the driver's channels.
    const AsioCallbacks* callbacks = registry.Log("Eight").callbacks;
    ASSERT_NE(callbacks, nullptr);
    EXPECT_EQ(callbacks->asioMessage(kAsioBufferSizeChange, 512, nullptr, nullptr), 1);
    EXPECT_EQ(host.AllocatedBlockSize(), 512);
    EXPECT_EQ(host.EngineInputs(), 8);
    EXPECT_EQ(host.InputBuffers().Frames(), 512);
}

// Without a worker each input plays on the output of its number; an output-only driver leaves
// its outputs silent.
TEST(SpecAsioHost, WithoutWorkerInputsPassToTheirOutputs)
{
    for (const int32_t inputs : {2, 0}) {
        ScriptedRegistry registry;
        DriverScript script;
        script.inputs = inputs;
        script.sampleType = kAsioInt24Lsb;
        registry.Add("Card", script);
        CSpecAsioHost host(registry, nullptr);
        int32_t size = 64;
        int32_t rate = 44100;
        ASSERT_TRUE(host.Open("Card", &size, &rate, nullptr, nullptr, false));
        ASSERT_TRUE(host.CreateBuffers(size, nullptr, nullptr));
        host.ClearOutputBuffers();
        EXPECT_EQ(host.EngineInputs(), inputs);
        for (int i = 0; i < inputs; ++i) {
            // The switch below announces half 1, so the sample goes there: 0x400000 in
            // little-endian order, half of the full scale 0x800000.
            auto* bytes = static_cast<uint8_t*>(host.BufferRecord(i).buffers[1]);
            bytes[0] = 0x00, bytes[1] = 0x00, bytes[2] = 0x40;  // 0.5
        }
        registry.Log("Card").callbacks->bufferSwitch(1, 0);
        for (int i = 0; i < 2; ++i) {
            const auto* out =
                static_cast<const uint8_t*>(host.BufferRecord(host.CreatedInputs() + i).buffers[1]);
            const int sample = out[0] | out[1] << 8 | out[2] << 16;
            EXPECT_NEAR(sample, inputs > 0 ? 0x400000 : 0, 1) << "inputs " << inputs << ", output " << i;
            EXPECT_EQ(host.OutputPointer(i) != nullptr, inputs > 0);
        }
    }
}

TEST(SpecAsioHost, TheDirectFlagRunsTheEngineInTheSwitch)
{
    ScriptedRegistry registry;
    registry.Add("Card", {});
    CSpecAsioHost host(registry, nullptr);
    int32_t size = 128;
    int32_t rate = 44100;
    ASSERT_TRUE(host.Open("Card", &size, &rate, nullptr, nullptr, false));
    ASSERT_TRUE(host.CreateBuffers(size, nullptr, nullptr));
    RecordingEngine engine;
    CWorkThread worker(&engine);
    host.SetWorker(&worker);
    static_cast<float*>(host.BufferRecord(0).buffers[0])[0] = 0.25f;
    // Flag 1 lets the engine run before the call returns, so the results can be read without
    // waiting.
    registry.Log("Card").callbacks->bufferSwitch(0, 1);
    EXPECT_EQ(engine.blocks, 1);
    EXPECT_EQ(engine.thread, std::this_thread::get_id());
    EXPECT_EQ(engine.lastFrames, 128);
    EXPECT_EQ(engine.lastChannels, 2);
    EXPECT_FLOAT_EQ(engine.firstSample, 0.25f);
    // Flag 0 hands the block to the worker's thread, so the test has to wait for it.
    registry.Log("Card").callbacks->bufferSwitch(1, 0);
    ASSERT_TRUE(testsupport::waitFor([&] { return engine.blocks == 2; }));
    EXPECT_NE(engine.thread, std::this_thread::get_id()) << "the worker's thread";
    // The worker is destroyed before the host, being declared after it, so the host must let go of
    // it first.
    host.SetWorker(nullptr);
}

TEST(SpecAsioHost, ResetRequestsPostOnceIn100Ms)
{
    ScriptedRegistry registry;
    CSpecAsioHost host(registry, nullptr);
    asiotest::CommandLink link;
    // Lets the interval run out beforehand, so the first request is sure to be posted.
    std::this_thread::sleep_for(std::chrono::milliseconds(CSpecAsioHost::kResetIntervalMs + 5));
    EXPECT_EQ(host.AsioMessage(kAsioResetRequest, 0, nullptr, nullptr), 1);
    // Still answered with 1, though it falls within the interval and posts nothing.
    EXPECT_EQ(host.AsioMessage(kAsioResetRequest, 0, nullptr, nullptr), 1);
    EXPECT_EQ(link.Commands(), std::vector<uint32_t>{CSpecAsioHost::kResetCommand});
    std::this_thread::sleep_for(std::chrono::milliseconds(CSpecAsioHost::kResetIntervalMs + 5));
    host.AsioMessage(kAsioResetRequest, 0, nullptr, nullptr);
    host.AsioMessage(kAsioResyncRequest, 0, nullptr, nullptr);
    EXPECT_EQ(link.Commands(),
              (std::vector<uint32_t>{CSpecAsioHost::kResetCommand, CSpecAsioHost::kResetCommand,
                                     CSpecAsioHost::kRestartEngineCommand}));
}

// Big-endian outputs are swapped after the conversion; types without a conversion are left alone.
TEST(SpecAsioHost, OutputsAreWrittenInTheChannelsSampleType)
{
    struct Case
    {
        int32_t type;
        std::vector<uint8_t> bytes;
    };
    // A sample of 1.0 is 0x3F800000 as a float and the top value as an integer: 0x7FFF in 16 bits,
    // 0x7FFFFF in 24. In a 32-bit slot, kAsioInt32Lsb16 keeps the value in the first two bytes and
    // kAsioInt32Msb24 puts a zero byte ahead of it. Type 12 has no conversion, so the fill
    // survives.
    const Case cases[] = {
        {kAsioFloat32Msb, {0x3F, 0x80, 0x00, 0x00}},
        {kAsioFloat32Lsb, {0x00, 0x00, 0x80, 0x3F}},
        {kAsioInt16Msb, {0x7F, 0xFF}},
        {kAsioInt32Lsb16, {0xFF, 0x7F, 0x00, 0x00}},
        {kAsioInt32Msb24, {0x00, 0x7F, 0xFF, 0xFF}},
        {12, {0xAA, 0xAA, 0xAA, 0xAA}},
    };
    for (const Case& c : cases) {
        ScriptedRegistry registry;
        DriverScript script;
        // Without inputs, record 0 is the output.
        script.inputs = 0;
        script.outputs = 1;
        script.sampleType = c.type;
        registry.Add("Card", script);
        CSpecAsioHost host(registry, nullptr);
        int32_t size = 64;
        int32_t rate = 44100;
        ASSERT_TRUE(host.Open("Card", &size, &rate, nullptr, nullptr, true));
        auto* driver = static_cast<uint8_t*>(host.BufferRecord(0).buffers[0]);
        // Fills two 4-byte samples with a pattern none of the converted rows expects, so untouched
        // bytes show up.
        std::fill_n(driver, 8, 0xAA);
        std::vector<float> one(64, 1.0f);
        float* outputs[] = {one.data()};
        host.SetOutputBuffers(1, outputs);
        EXPECT_EQ(std::vector<uint8_t>(driver, driver + c.bytes.size()), c.bytes) << "type " << c.type;
    }
}
