// The engine's rate reaches its recorder and its player: a recording's header carries the device's
// rate, and a file plays at its own speed whatever the device runs at, also when the rate changes
// while it plays.
#include "host/binding/engine/SpecPlugInHost.h"
#include "support/Soxi.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

TEST(LumohostRecorderRate, RecordingsAndPlayedFilesFollowTheDevicesRate)
{
    namespace fs = std::filesystem;
    testsupport::TempHome home;
    CSpecPlugInHost engine(nullptr);
    engine.SetSampleRate(48000);
    CRecorder& recorder = engine.Recorder();
    EXPECT_EQ(recorder.Format().samplesPerSec, 48000u);
    EXPECT_EQ(recorder.Format().bitsPerSample, 16);
    const fs::path take = home.path() / "take.wav";
    ASSERT_TRUE(recorder.SetFileName(take.string()) || !recorder.FileName().empty());
    ASSERT_TRUE(recorder.Record());
    std::vector<float> left(480, 0.25f), right(480, 0.25f);
    float* channels[] = {left.data(), right.data()};
    for (int block = 0; block < 100; ++block)
        recorder.ProcessAdd(channels, 2, 480);
    ASSERT_TRUE(recorder.Stop());
    EXPECT_EQ(recorder.GetFileSampleRate(), 48000u);
    EXPECT_EQ(recorder.FormatTime(true), "1.000");
    recorder.CloseFile();
    EXPECT_EQ(testsupport::soxi("-r", take.string()), "48000");
    EXPECT_EQ(testsupport::soxi("-s", take.string()), "48000");

    // A CD-rate file on devices of other rates.
    const fs::path tone = home.path() / "cd.wav";
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + tone.string() + "' synth 1 sine 441").c_str()),
              0);
    CRecorder& player = engine.Player();
    ASSERT_TRUE(player.SetFileName(tone.string()));
    ASSERT_TRUE(player.Play(1));
    EXPECT_DOUBLE_EQ(player.GetSpeed(), 44100.0 / 48000.0);
    for (const double rate : {96000.0, 44100.0, 22050.0}) {
        engine.SetSampleRate(rate);
        EXPECT_DOUBLE_EQ(player.GetSpeed(), 44100.0 / rate) << rate;
        EXPECT_EQ(recorder.Format().samplesPerSec, static_cast<uint32_t>(rate));
    }
    // A rate the engine refuses changes nothing.
    engine.SetSampleRate(0);
    EXPECT_EQ(player.Format().samplesPerSec, 22050u);
    // Played at 22,050 Hz the one-second file ends after 22,050 frames.
    std::vector<float> out(2205);
    float* outputs[] = {out.data(), out.data()};
    for (int block = 0; block < 11 && player.GetState() != CRecorder::kStopped; ++block)
        player.ProcessAdd(outputs, 2, 2205);
    EXPECT_EQ(player.GetState(), CRecorder::kStopped);
}
