// The wave devices on ALSA without a sound card: PCMs of the file plugin over "null", made in the
// test's own ~/.asoundrc under an ALSA configuration of the test's own, and the pace that keeps a
// thread on a PCM that never blocks to the PCM's rate.
#include "host/audio/AudioBlockEngine.h"
#include "host/audio/WorkThread.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/wave/DSoundDeviceList.h"
#include "host/audio/wave/PcmPace.h"
#include "host/audio/wave/SpecDSoundDevices.h"
#include "host/audio/wave/SpecWaveDevices.h"
#include "host/audio/wave/WaveDeviceList.h"
#include "platform/SettingsStore.h"
#include "support/BinaryTempHome.h"
#include "support/CommandOutput.h"
#include "support/OwnAlsaConfiguration.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace wavedevicetest {

using namespace std::chrono_literals;

// Opens the wave and mmap devices on ALSA PCMs that need no hardware and checks which are listed,
// what reaches a file and how fast blocks come. The fixture writes the PCM definitions; capture
// devices hand each block to a CWorkThread, which runs a small engine that counts, stores or plays
// it. In tests with both directions the output is opened first and closed last, because the engine
// writes to it from another thread. Results are read after waiting on an atomic count or an empty
// queue, and files once the device has gone. The CPcmPace test needs no device, as it passes the
// time in.
constexpr unsigned kRate = 48000;
// 10 ms at kRate, so kRate / kBlock is 100 blocks, one second.
constexpr int kBlock = 480;

// The engine of the test: plays its inputs to the output device.
class ThroughEngine : public IAudioBlockEngine
{
public:
    explicit ThroughEngine(CSpecWaveOutDevice& output) : output_(output) {}
    void Process(float** inputs, int32_t frames, int32_t channels, int32_t) override
    {
        // Only the first block's sample is kept. It starts out as 1, so a 0 afterwards means that
        // the engine ran and got silence.
        if (blocks.load() == 0)
            firstSample = inputs[0][0];
        // Not atomic, so read it only after the input has been closed.
        thread = std::this_thread::get_id();
        output_.WriteOutput(channels, inputs, frames);
        // Counted last, so whoever sees the count knows the block has already been handed to the
        // output.
        blocks.fetch_add(1);
    }
    std::atomic<int> blocks{0};
    std::atomic<float> firstSample{1};
    std::thread::id thread;

private:
    CSpecWaveOutDevice& output_;
};

// Gives each test an ALSA configuration of its own in the HOME folder. No .asoundrc is written by
// default, so a test that needs the file PCMs calls WriteConfiguration first.
class WaveDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSEHandler::PrepareThread();
        dir_ = std::filesystem::path(std::getenv("HOME"));
        alsa_.emplace(dir_);
    }
    void TearDown() override
    {
        // Removed so that one test's PCMs don't appear in the next; one test expects to find null
        // alone.
        std::filesystem::remove(dir_ / ".asoundrc");
        alsa_.reset();
    }
    // The test's PCMs: a capture from `in.raw`, a playback into `out.raw`, and a null PCM.
    void WriteConfiguration()
    {
        std::ofstream rc(dir_ / ".asoundrc");
        // The file plugin copies what is played into `file` and takes captured data from `infile`,
        // while its null slave accepts any amount without waiting. The hints put the PCMs in
        // ALSA's device listing and supply the long names. The mmap PCMs reach the same files
        // through the plug plugin.
        rc << "pcm.norva_in {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \""
           << (dir_ / "in.raw").string()
           << "\"\n format \"raw\"\n hint { show on description \"Norva file input\" }\n}\n"
           << "pcm.norva_out {\n type file\n slave.pcm \"null\"\n file \"" << (dir_ / "out.raw").string()
           << "\"\n format \"raw\"\n hint { show on description \"Norva file output\" }\n}\n"
           << "pcm.norva_quiet {\n type null\n hint { show on description \"Norva quiet\" }\n}\n"
           << "pcm.norva_mmap_in {\n type plug\n slave.pcm \"norva_in\"\n hint { show on description \"Norva "
              "mmap input\" }\n}\n"
           << "pcm.norva_mmap_out {\n type plug\n slave.pcm \"norva_out\"\n hint { show on description "
              "\"Norva mmap output\" }\n}\n";
        // Closed first so that the whole text is on disk. ALSA keeps its parsed configuration in
        // memory, and freeing that makes the next use read the new file.
        rc.close();
        snd_config_update_free_global();
    }
    std::filesystem::path dir_;
    // Optional so that it can be built in SetUp, once the folder is known, and be taken down in
    // TearDown.
    std::optional<testsupport::OwnAlsaConfiguration> alsa_;
};

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> names(const CWaveDeviceList& list)
{
    std::vector<std::string> all;
    for (int i = 0; i < list.GetSize(); ++i)
        all.push_back(list.GetName(i));
    return all;
}

}  // namespace wavedevicetest

using namespace wavedevicetest;

TEST_F(WaveDevices, ListsHoldTheHintedPcmsWithoutTheIgnoredOnes)
{
    WriteConfiguration();
    platform::SettingsStore profile("wave", (dir_ / "profile").string());
    // A value of 1 under the PCM's name hides it from both wave lists.
    profile.writeInt("MMEIgnore", "norva_quiet", 1);
    CWaveInDeviceList inputs;
    CWaveOutDeviceList outputs;
    inputs.Enumerate(&profile);
    outputs.Enumerate(&profile);
    const std::vector<std::string> listed = {"null", "norva_in", "norva_out", "norva_mmap_in",
                                             "norva_mmap_out"};
    EXPECT_EQ(names(inputs), listed);
    EXPECT_EQ(names(outputs), listed);
    EXPECT_EQ(outputs.GetLongName(2), "Norva file output");
    EXPECT_EQ(outputs.GetName(5), "") << "past the end";
    EXPECT_TRUE(outputs.CanOpen(2, kRate, 16, 2));
    // The PCM itself would not object to much, but 12-bit samples are refused.
    EXPECT_FALSE(outputs.CanOpen(2, kRate, 12, 2));
    // Without a profile nothing is ignored, so norva_quiet joins the other five.
    outputs.Enumerate(nullptr);
    EXPECT_EQ(outputs.GetSize(), 6);

    // A hidden device still opens by name; unknown names and refused formats leave it closed.
    CSpecWaveOutDevice device;
    device.SetBufferLayout(4, kBlock);
    EXPECT_TRUE(device.OpenByName("norva_quiet", {kRate, 16, 2}));
    EXPECT_EQ(device.Name(), "norva_quiet");
    // The device is still open on norva_quiet here. A failed open closes that too instead of
    // keeping the old PCM.
    EXPECT_FALSE(device.OpenByName("norva_nowhere", {kRate, 16, 2}));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.OpenByName("norva_out", {kRate, 24, 2}));
    // The layout is checked when the device opens, so it has to be set before OpenByName.
    device.SetBufferLayout(4, 0);
    EXPECT_FALSE(device.OpenByName("norva_out", {kRate, 16, 2})) << "blocks of no frames";
}

// The capture thread runs the engine; what it plays reaches the file unchanged.
TEST_F(WaveDevices, TheCaptureDrivesTheEngineIntoThePlayback)
{
    WriteConfiguration();
    const std::string in = (dir_ / "in.raw").string();
    const std::string out = (dir_ / "out.raw").string();
    // A quarter of a second at 48000 Hz is 12000 stereo frames, 48000 bytes. The two channels have
    // different tones, so swapped channels would be noticed.
    ASSERT_EQ(std::system(
                  ("sox -n -r 48000 -c 2 -b 16 -e signed '" + in + "' synth 0.25 sine 440 sine 660 vol 0.25")
                      .c_str()),
              0);
    const size_t bytes = std::filesystem::file_size(in);
    CSpecWaveOutDevice output;
    // 100 buffers of 480 frames hold a full second, more than the whole test signal.
    output.SetBufferLayout(kRate / kBlock, kBlock);
    ASSERT_TRUE(output.OpenByName("norva_out", {kRate, 16, 2}));
    ASSERT_TRUE(output.AllocateBuffers(kBlock));
    EXPECT_EQ(output.BufferCount(), 100);
    ThroughEngine engine(output);
    CWorkThread worker(&engine);
    CSpecWaveInDevice input;
    input.SetBufferLayout(kRate / kBlock, kBlock);
    // The worker is set before Start, so the first captured block already has an engine to go to.
    input.SetWorker(&worker);
    ASSERT_TRUE(input.OpenByName("norva_in", {kRate, 16, 2}));
    ASSERT_TRUE(input.Start());
    // Both conditions count: the file must have grown to the input's size, and no buffer may be
    // left in the queue.
    EXPECT_TRUE(testsupport::waitFor([&] {
        std::error_code ignored;
        return std::filesystem::file_size(out, ignored) >= bytes && output.Pending() == 0;
    }));
    // The input goes first, since its blocks are what makes the engine write to the output.
    input.Close();
    output.Close();
    EXPECT_NE(engine.thread, std::this_thread::get_id());
    // A default id would mean that the engine never ran, which the comparison above would let
    // pass.
    EXPECT_NE(engine.thread, std::thread::id());
    const std::string converted = (dir_ / "out.wav").string();
    // The capture may have gone on after the test signal, so only as many frames as went in are
    // compared: 48000 bytes / 4 bytes per stereo frame = 12000.
    ASSERT_EQ(std::system(("sox -t raw -r 48000 -e signed -b 16 -c 2 '" + out + "' '" + converted +
                           "' trim 0 " + std::to_string(bytes / 4) + "s")
                              .c_str()),
              0);
    const std::string back = (dir_ / "back.raw").string();
    ASSERT_EQ(std::system(("sox '" + converted + "' -t raw '" + back + "'").c_str()), 0);
    // Compared inside EXPECT_TRUE so that a failure doesn't print both files as text.
    EXPECT_TRUE(fileText(back) == fileText(in)) << "the played samples differ from the captured ones";
}

TEST_F(WaveDevices, WithoutConfigurationOnlyNullIsOfferedAndRunsTheEngineSilently)
{
    // Drops whatever ALSA has parsed so far, so that the lists are built from a configuration
    // without .asoundrc.
    snd_config_update_free_global();
    CWaveInDeviceList inputs;
    CWaveOutDeviceList outputs;
    inputs.Enumerate(nullptr);
    outputs.Enumerate(nullptr);
    EXPECT_EQ(names(inputs), std::vector<std::string>{"null"});
    EXPECT_EQ(names(outputs), std::vector<std::string>{"null"});
    CSpecWaveOutDevice output;
    output.SetBufferLayout(4, kBlock);
    ASSERT_TRUE(output.OpenByName(nullptr, {kRate, 16, 2})) << "the first device";
    EXPECT_EQ(output.Name(), "null");
    ASSERT_TRUE(output.AllocateBuffers(kBlock));
    ThroughEngine engine(output);
    CWorkThread worker(&engine);
    CSpecWaveInDevice input;
    input.SetBufferLayout(kRate / kBlock, kBlock);
    input.SetWorker(&worker);
    ASSERT_TRUE(input.OpenByName("null", {kRate, 16, 2}));
    ASSERT_TRUE(input.Start());
    EXPECT_TRUE(testsupport::waitFor([&] { return engine.blocks.load() > 5; }));
    EXPECT_TRUE(input.Stop());
    // firstSample began as 1, so this also shows that a block arrived.
    EXPECT_EQ(engine.firstSample.load(), 0.0f);
}

// About a second of output buffers, at most 1024; 0 frees them.
TEST_F(WaveDevices, OutputBuffersHoldAboutOneSecond)
{
    struct Case
    {
        unsigned rate;
        int frames;
        int buffers;
    };
    const Case cases[] = {
        {48000, 480, 100}, {44100, 1000, 45}, {48000, 32, 1024}, {48000, 47, 1022}, {48000, 0, 0}};
    for (const Case& c : cases) {
        CSpecWaveOutDevice output;
        // This layout doesn't decide the count checked below; AllocateBuffers does.
        output.SetBufferLayout(4, 256);
        ASSERT_TRUE(output.OpenByName("null", {c.rate, 16, 2}));
        ASSERT_TRUE(output.AllocateBuffers(c.frames));
        EXPECT_EQ(output.BufferCount(), c.buffers) << c.rate << " Hz, " << c.frames << " frames";
    }
}

// Samples are clipped to +-32767 and rounded to the nearest; a block longer than a buffer takes
// several, in order; a missing right channel plays silence.
TEST_F(WaveDevices, OutputSamplesAreClippedRoundedAndKeptInOrder)
{
    WriteConfiguration();
    const std::string out = (dir_ / "out.raw").string();
    {
        CSpecWaveOutDevice output;
        // With 4 frames to a buffer, the 10 frames below need three, the last holding only 2.
        output.SetBufferLayout(4, 4);
        ASSERT_TRUE(output.OpenByName("norva_out", {kRate, 16, 2}));
        ASSERT_TRUE(output.AllocateBuffers(4));
        std::vector<float> left = {0.5f, 1.5f, -2.0f, -1.0f, 0.25f, -0.5f, 1e-6f, 0.0f, 0.75f, -0.75f};
        float* channels[] = {left.data()};
        output.WriteOutput(1, channels, static_cast<int>(left.size()));
        // The queue has to run empty before the device is destroyed at the end of the scope; the
        // file is read only after that.
        EXPECT_TRUE(testsupport::waitFor([&] { return output.Pending() == 0; }));
    }
    const std::string bytes = fileText(out);
    // 10 frames of 4 bytes: the short last buffer is written without padding.
    ASSERT_EQ(bytes.size(), 40u);
    std::vector<int16_t> samples(20);
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    // The scale is 32767: 0.5 gives 16383.5 and becomes 16384, and 0.75 gives 24575.25 and becomes
    // 24575. -1 therefore ends at -32767, and 1e-6 is too small to leave 0.
    const std::vector<int16_t> expected = {16384,  0, 32767, 0, -32767, 0, -32767, 0, 8192,   0,
                                           -16384, 0, 0,     0, 0,      0, 24575,  0, -24575, 0};
    EXPECT_EQ(samples, expected);
}

// The mmap kind: "DSoundIgnore" hides a PCM from its lists and from opening by name; the rates
// are those the PCM takes in mmap transfer.
TEST_F(WaveDevices, MmapListsFollowTheirOwnIgnoreSection)
{
    WriteConfiguration();
    platform::SettingsStore profile("mmap", (dir_ / "profile").string());
    profile.writeInt("DSoundIgnore", "norva_quiet", 1);
    CDSoundOutputList outputs;
    outputs.Enumerate(&profile, true);
    std::vector<std::string> listed;
    for (int i = 0; i < outputs.GetSize(); ++i)
        listed.push_back(outputs.GetNameAt(i));
    EXPECT_EQ(listed,
              (std::vector<std::string>{"null", "norva_in", "norva_out", "norva_mmap_in", "norva_mmap_out"}));
    EXPECT_TRUE(outputs.HasRate(4, 96000));
    EXPECT_FALSE(outputs.HasRate(4, 22050)) << "only the three queried rates";
    CSpecDSoundOutDevice device;
    // Unlike the wave devices, which open a hidden PCM by name, this kind refuses it when given
    // the profile.
    EXPECT_FALSE(device.OpenByName("norva_quiet", 256, {kRate, 16, 2}, &profile));
    EXPECT_TRUE(device.OpenByName("norva_mmap_out", 256, {kRate, 16, 2}, &profile));
    EXPECT_FALSE(device.OpenByName("norva_nowhere", 256, {kRate, 16, 2}, &profile));
}

// Each captured segment is one engine block of the captured samples.
TEST_F(WaveDevices, MmapCaptureRunsOneEngineBlockPerSegment)
{
    WriteConfiguration();
    const std::string in = (dir_ / "in.raw").string();
    ASSERT_EQ(
        std::system(("sox -n -r 48000 -c 2 -b 16 -e signed '" + in + "' synth 0.1 sine 440 sine 660 vol 0.25")
                        .c_str()),
        0);
    const std::string bytes = fileText(in);
    // Two channels of 2 bytes each: 0.1 seconds give 4800 frames, or ten blocks of 480.
    const size_t frames = bytes.size() / 4;
    std::vector<int16_t> expected(frames * 2);
    std::memcpy(expected.data(), bytes.data(), bytes.size());

    class Recorder : public IAudioBlockEngine
    {
    public:
        void Process(float** inputs, int32_t count, int32_t channels, int32_t) override
        {
            sizes.push_back(count);
            // inputs[1] is read only if there is a second channel. With another channel count
            // nothing is stored, and the size check after the capture fails.
            for (int i = 0; i < count && channels == 2; ++i) {
                left.push_back(inputs[0][i]);
                right.push_back(inputs[1][i]);
            }
            blocks.fetch_add(1);
        }
        std::vector<int> sizes;
        std::vector<float> left, right;
        std::atomic<int> blocks{0};
    } recorder;
    CWorkThread worker(&recorder);
    CSpecDSoundInDevice input;
    input.SetWorker(&worker);
    ASSERT_TRUE(input.OpenByName("norva_mmap_in", kBlock, {kRate, 16, 2}));
    ASSERT_TRUE(input.Start());
    const int wanted = static_cast<int>(frames) / kBlock;
    EXPECT_TRUE(testsupport::waitFor([&] { return recorder.blocks.load() >= wanted; }));
    // The vectors have no lock, so the capture must have ended before the test reads them.
    input.Close();
    // More than the file's frames may have arrived, as capture goes on until Close.
    ASSERT_GE(recorder.left.size(), frames);
    EXPECT_EQ(recorder.sizes.front(), kBlock);
    for (size_t i = 0; i < frames; i += 7) {
        // Captured samples are divided by 32768, so -32768 becomes exactly -1; the wave output's
        // scale is 32767. Every seventh frame is enough to show a shift or swapped channels.
        ASSERT_FLOAT_EQ(recorder.left[i], expected[2 * i] / 32768.0f) << "frame " << i;
        ASSERT_FLOAT_EQ(recorder.right[i], expected[2 * i + 1] / 32768.0f) << "frame " << i;
    }
}

// A block shorter than a segment is padded with silence; the segment reaches the PCM whole.
TEST_F(WaveDevices, MmapOutputPadsShortBlocks)
{
    WriteConfiguration();
    const std::string out = (dir_ / "out.raw").string();
    {
        CSpecDSoundOutDevice output;
        ASSERT_TRUE(output.OpenByName("norva_mmap_out", 256, {kRate, 16, 2}));
        std::vector<float> half(100, 0.5f);
        float* channels[] = {half.data()};
        // Written before Start on purpose: nothing moves segments yet, so the block is dropped
        // rather than kept for later.
        output.WriteOutput(1, channels, 100);
        EXPECT_EQ(output.Filled(), 0) << "not running: dropped";
        ASSERT_TRUE(output.Start());
        output.WriteOutput(1, channels, 100);
        // Filled drops back to 0 when the device thread has passed the segment on to the PCM.
        EXPECT_TRUE(testsupport::waitFor([&] { return output.Filled() == 0; }));
    }
    const std::string bytes = fileText(out);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    // Silent segments may have been played before the block arrived, so the search is for the
    // first sample that is not zero. The block starts with 0.5 on the left, which makes that
    // sample its beginning.
    const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, samples.end());
    const size_t at = static_cast<size_t>(first - samples.begin());
    // The samples are interleaved, so a segment of 256 frames covers 512 of them.
    EXPECT_EQ(at % (2 * 256), 0u) << "a segment's start";
    ASSERT_GE(samples.size(), at + 2 * 256);
    for (size_t i = 0; i < 256; ++i) {
        // 100 frames of 0.5 on the left, then 156 of padding; the right channel was not supplied
        // and stays silent.
        EXPECT_EQ(samples[at + 2 * i], i < 100 ? 16384 : 0) << "frame " << i;
        EXPECT_EQ(samples[at + 2 * i + 1], 0) << "frame " << i;
    }
}

namespace wavedevicetest {

double cpuSeconds()
{
    // Process time covers all threads, so work done by the device threads counts as well.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Counts the engine's blocks.
class CountingEngine : public IAudioBlockEngine
{
public:
    void Process(float**, int32_t, int32_t, int32_t) override { blocks.fetch_add(1); }
    std::atomic<int> blocks{0};
};

}  // namespace wavedevicetest

// The pace of a PCM: one that blocks is never held back, even when it takes its whole buffer at
// once; one that takes everything at once is found out and let through as the clock goes.
TEST(PcmPace, HoldsBackOnlyAPcmThatNeverBlocks)
{
    constexpr int kPeriod = 480;
    constexpr int kBuffer = 4 * kPeriod;
    // Times are in microseconds: one period of 480 frames lasts 10000.
    constexpr double kPeriodTime = 1e6 * kPeriod / kRate;
    CPcmPace blocking;
    blocking.SetLayout(kPeriod, kBuffer, kRate);
    blocking.Restart(0);
    // This puts the PCM 1920 frames ahead of the clock. From then on it takes one period per
    // period time, so the lead never grows and pacing never starts.
    blocking.Moved(kBuffer, 10);  // a playback buffer filled at the start
    for (int period = 1; period <= 1000; ++period) {
        const double now = period * kPeriodTime;
        ASSERT_TRUE(blocking.Allows(now)) << "period " << period;
        blocking.Moved(kPeriod, now);
    }
    EXPECT_FALSE(blocking.Paced());
    EXPECT_EQ(blocking.Delay(1000 * kPeriodTime), 0);

    CPcmPace null;
    null.SetLayout(kPeriod, kBuffer, kRate);
    null.Restart(0);
    double now = 0;
    int transfers = 0;
    // The clock hardly moves, so each transfer adds 480 frames to the lead. Five make 2400, just a
    // buffer and a period; the sixth goes past that and starts the pacing. The limit of 100 only
    // keeps a failure from looping for ever.
    for (; !null.Paced() && transfers < 100; ++transfers)
        null.Moved(kPeriod, now += 1);  // a period every microsecond
    EXPECT_EQ(transfers, kBuffer / kPeriod + 2) << "past a buffer and a period";
    // From there one period per period: the next waits for the clock to reach the one just moved.
    EXPECT_TRUE(null.Allows(now));
    null.Moved(kPeriod, now);
    EXPECT_FALSE(null.Allows(now + 1));
    // 1 of the period's 10000 microseconds has gone by, which leaves 9999.
    EXPECT_NEAR(null.Delay(now + 1), kPeriodTime - 1, 1e-6);
    EXPECT_TRUE(null.Allows(now + kPeriodTime));
    EXPECT_EQ(null.Delay(now + kPeriodTime), 0);
    null.Restart(now + kPeriodTime);
    EXPECT_FALSE(null.Paced()) << "a PCM that made the thread wait counts again";
}

// ALSA's "null" PCM takes and gives any number of frames at once: the devices on it run at the
// PCM's rate, not as fast as the machine can, and take a small share of a core.
TEST_F(WaveDevices, NullPcmsRunAtTheirRate)
{
    static constexpr double kSeconds = 1.5;
    const auto measure = [](const char* what, const std::function<int()>& blocks) {
        const double cpuBefore = cpuSeconds();
        // A negative count means there is no engine to count for, and the block check is skipped.
        const int blocksBefore = blocks();
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        const double cpu = cpuSeconds() - cpuBefore;
        EXPECT_LT(cpu, 0.3 * kSeconds) << what << ": CPU seconds in " << kSeconds << " s";
        if (blocksBefore >= 0) {
            // A block each 10 ms, and at most a buffer more.
            EXPECT_LE(blocks() - blocksBefore, kSeconds * kRate / kBlock + kRate / kBlock + 4) << what;
        }
    };
    {
        // Capture into the engine into playback: the wave devices as LumoHost opens them.
        CSpecWaveOutDevice output;
        output.SetBufferLayout(4, kBlock);
        ASSERT_TRUE(output.OpenByName("null", {kRate, 16, 2}));
        ASSERT_TRUE(output.AllocateBuffers(kBlock));
        ThroughEngine engine(output);
        CWorkThread worker(&engine);
        CSpecWaveInDevice input;
        input.SetBufferLayout(kRate / kBlock, kBlock);
        input.SetWorker(&worker);
        ASSERT_TRUE(input.OpenByName("null", {kRate, 16, 2}));
        ASSERT_TRUE(input.Start());
        // The input's buffer holds one second, and pacing begins only when more than that has been
        // taken, so the fast start must be over before measuring.
        std::this_thread::sleep_for(1.2s);  // past the first buffer
        measure("wave capture and playback", [&] { return engine.blocks.load(); });
        input.Close();
        output.Close();
    }
    {
        CountingEngine engine;
        CWorkThread worker(&engine);
        CSpecDSoundInDevice input;
        input.SetWorker(&worker);
        ASSERT_TRUE(input.OpenByName("null", kBlock, {kRate, 16, 2}));
        ASSERT_TRUE(input.Start());
        std::this_thread::sleep_for(0.2s);
        measure("mmap capture", [&] { return engine.blocks.load(); });
        // Closed before the next device is measured, since the CPU time is that of the whole
        // process.
        input.Close();
    }
    {
        CSpecDSoundOutDevice output;
        ASSERT_TRUE(output.OpenByName("null", kBlock, {kRate, 16, 2}));
        ASSERT_TRUE(output.Start());
        std::this_thread::sleep_for(0.2s);
        // No engine runs for playback alone, so only the CPU time is checked.
        measure("mmap playback", [] { return -1; });
        output.Close();
    }
}
