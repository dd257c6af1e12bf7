// The noise slot's sample: copied clean, read from files that sox writes, restored from every
// form a state or a first-generation preset holds it in, refused without losing what it has.
#include "tests/support/ScratchDir.h"

#include "source/Modules/Wavetable/NoiseOscState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// A sine file made by sox: `channels` channels of `frames` frames at `rate`.
std::string soxFile(const std::string& name, int rate, int channels, int frames)
{
    // noisesFolder() asks scratchDir for the same prefix, so both must yield the same directory. A
    // name that begins with "Samples/Factory Non-Tonal/Noises/" then lies inside the noises
    // folder.
    const auto path = testsupport::scratchDir("norva_noise_") / name;
    // sox does not create folders, so nested names such as "elsewhere/stereo.wav" need theirs
    // first.
    std::filesystem::create_directories(path.parent_path());
    // The "s" after the length makes sox count samples instead of seconds, so the file holds
    // exactly `frames` frames. The quotes keep the space in "Factory Non-Tonal" within one
    // argument.
    const std::string command = "sox -r " + std::to_string(rate) + " -n -c " + std::to_string(channels) +
                                " -b 16 '" + path.string() + "' synth " + std::to_string(frames) +
                                "s sine 441 vol 0.5 2>/dev/null";
    // An ASSERT would not compile here because it needs a function returning void. A failed run is
    // therefore recorded with its command and the caller goes on.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path.string();
}

std::string noisesFolder()
{
    return (testsupport::scratchDir("norva_noise_") / "Samples/Factory Non-Tonal/Noises").string();
}

// Cleaning happens during the copy: out-of-range and non-finite samples are replaced, and a
// refused call must leave the earlier sample in place.
TEST(NoiseOscState, SetSampleDataCopiesCleanSamples)
{
    NoiseOscState state(3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One value for each path: 3.0 is held to 1.0, -5.0 to -1.0 and NaN becomes 0.0, while -1.0
    // and 1.0 sit on the limits and pass unchanged.
    const std::vector<float> left = {0.5f, 3.0f, -5.0f, nan, -1.0f, 1.0f};
    const float* channels[] = {left.data()};
    // The 2 is the loop point. The two zeros behind it leave the length at all 6 frames and the
    // playback step at 1.0.
    ASSERT_TRUE(state.setSampleData(1, 6, channels, 2, 0, 0, "- LFO -", false));
    const std::vector<float> expected = {0.5f, 1.0f, -1.0f, 0.0f, -1.0f, 1.0f};
    EXPECT_EQ(std::vector<float>(state.channel(0), state.channel(0) + 6), expected);
    EXPECT_EQ(state.channels(), 1);
    EXPECT_EQ(state.loopPoint(), 2);
    EXPECT_EQ(state.length(), 6);
    EXPECT_EQ(state.playbackStep(), 1.0);
    EXPECT_STREQ(state.displayInfo().name.read(), "- LFO -");
    // A mono sample leaves the second channel's display pointer null, and pyramid(1) below empty
    // too.
    EXPECT_EQ(state.displayInfo().channel2.load(), nullptr);
    EXPECT_FALSE(state.pyramid(0).empty());
    EXPECT_TRUE(state.pyramid(1).empty());

    // Three channels, none, or no frames: refused, the sample stays.
    const float* three[] = {left.data(), left.data(), left.data()};
    // All three pointers are valid and each call breaks only one count, so each refusal can come
    // only from that count.
    EXPECT_FALSE(state.setSampleData(3, 6, three, 0, 0, 0, "three", false));
    EXPECT_FALSE(state.setSampleData(0, 6, three, 0, 0, 0, "none", false));
    EXPECT_FALSE(state.setSampleData(1, 0, three, 0, 0, 0, "empty", false));
    EXPECT_EQ(state.channels(), 1);
    EXPECT_EQ(state.sampleName(), "- LFO -");

    // Names are cut at 47 bytes on a character boundary.
    const std::string name = std::string(46, 'n') + "\xE2\x82\xAC";
    // The name is 46 bytes plus a three-byte character, 49 in all. A plain cut at 47 would keep
    // one byte of that character, so the whole character goes and 46 remain.
    ASSERT_TRUE(state.setSampleData(1, 6, channels, 0, 0, 0, name, false));
    EXPECT_EQ(state.sampleName(), std::string(46, 'n'));
}

// Each form is loaded into a new state, then one state is taken through a file, its saved
// reference and an old preset.
TEST(NoiseOscState, RestoresEveryFormOfTheSample)
{
    const std::string relativeFile =
        soxFile("Samples/Factory Non-Tonal/Noises/Organics/hum.wav", 44100, 1, 500);
    const std::string absoluteFile = soxFile("elsewhere/stereo.wav", 48000, 2, 300);
    // An installed pack's sample, named from the noises folder as packs name it.
    soxFile("Samples/Packs/Ann/Dusk/hiss.wav", 44100, 2, 200);
    // `effect` sets both the state's variant and the load argument. `step` is the file's rate over
    // 44100, so a 48000 Hz file advances about 1.088 frames per output sample at that rate.
    struct Case
    {
        const char* what;
        json node;
        bool effect;
        int channels;
        int64_t frames;
        double step;
        bool input;
    };
    // The pack path climbs two levels, from Noises to Samples, before going down into Packs.
    // Embedded data holds one inner array for each channel. The audio input forms load no sample,
    // hence 0 channels and 0 frames with success.
    const Case cases[] = {
        {"relative path", {{"relativePathToNoiseSample", "Organics/hum.wav"}}, false, 1, 500, 1.0, false},
        {"absolute path", {{"pathToNoiseSample", absoluteFile}}, false, 2, 300, 48000.0 / 44100.0, false},
        {"pack path",
         {{"relativePathToNoiseSample", "../../Packs/Ann/Dusk/hiss.wav"}},
         false,
         2,
         200,
         1.0,
         false},
        {"embedded mono", {{"embeddedNoiseData", {{0.1, 0.2, 0.3}}}}, false, 1, 3, 1.0, false},
        {"embedded stereo", {{"embeddedNoiseData", {{0.1, 0.2}, {0.3, 0.4}}}}, false, 2, 2, 1.0, false},
        {"audio input", {{"pathToNoiseSample", "Audio In"}}, true, 0, 0, 1.0, true},
        {"first-generation input", {{"sampleFromAudioInput", true}}, true, 0, 0, 1.0, true},
    };
    for (const Case& c : cases) {
        // A new state for each case keeps a sample left by the case before from passing the
        // checks.
        NoiseOscState state(3);
        // The folder has to be set before loading, since relative paths are resolved against it.
        state.noisesFolder = noisesFolder();
        state.effectVariant = c.effect;
        EXPECT_TRUE(state.loadSampleFromJson(c.node, c.effect, -1)) << c.what;
        EXPECT_EQ(state.channels(), c.channels) << c.what;
        EXPECT_EQ(state.frames(), c.frames) << c.what;
        EXPECT_DOUBLE_EQ(state.playbackStep(), c.step) << c.what;
        EXPECT_EQ(state.usesInput, c.input) << c.what;
    }

    // The file round-trips by reference: relative inside the noises folder, absolute elsewhere.
    NoiseOscState state(3);
    state.noisesFolder = noisesFolder();
    ASSERT_TRUE(state.loadSampleFile(relativeFile));
    // The display name is the file's name without folder or extension.
    EXPECT_STREQ(state.displayInfo().name.read(), "hum");
    json parent;
    state.toJson(parent, false);
    EXPECT_EQ(parent.at("NoiseOsc3").at("relativePathToNoiseSample"), "Organics/hum.wav");
    EXPECT_FALSE(parent.at("NoiseOsc3").contains("embeddedNoiseData"));

    // First-generation keys set the loop, the length and the detune.
    json old = {{"embeddedNoiseData", {{0.1, 0.2, 0.3, 0.4, 0.5}}},
                {"loopback64", 2},
                {"boundary64", 4},
                {"detuneFactor", -0.5},
                {"oldNorva1Preset", true}};
    // The state still holds hum.wav here, so the embedded data must replace it. Boundary 4 then
    // shortens the five embedded frames to a length of 4, with the loop point at 2.
    ASSERT_TRUE(state.loadSampleFromJson(old, false, 3));
    EXPECT_EQ(state.length(), 4);
    EXPECT_EQ(state.loopPoint(), 2);
    EXPECT_EQ(state.detune(), -0.5);
    EXPECT_TRUE(state.isFirstGenerationSample());
}

// A refused node must fail before it touches the two-frame sample loaded first.
TEST(NoiseOscState, RefusedFormsKeepTheSample)
{
    NoiseOscState state(3);
    state.noisesFolder = noisesFolder();
    ASSERT_TRUE(state.loadSampleFromJson({{"embeddedNoiseData", {{0.25, -0.25}}}}, false, -1));
    // The embedded cases cover no channel, three channels, channels of unequal length, a text
    // among the numbers and data that is no array. The paths with "../../../" climb one level
    // above Samples, where an accepted pack path stops at Samples.
    const json refused[] = {
        {{"embeddedNoiseData", json::array()}},
        {{"embeddedNoiseData", {{0.1}, {0.2}, {0.3}}}},
        {{"embeddedNoiseData", {{0.1, 0.2}, {0.3}}}},
        {{"embeddedNoiseData", {{0.1, "loud"}}}},
        {{"embeddedNoiseData", "data"}},
        {{"relativePathToNoiseSample", "../../../etc/passwd"}},
        {{"relativePathToNoiseSample", "/etc/passwd"}},
        {{"relativePathToNoiseSample", "../../../Presets/x.wav"}},
        {{"relativePathToNoiseSample", ""}},
        {{"pathToNoiseSample", "Audio In"}},  // an instrument has no audio input
        json::array(),
    };
    // One state goes through every case, so a sample lost in one of them also fails those that
    // follow.
    for (const json& node : refused) {
        EXPECT_FALSE(state.loadSampleFromJson(node, false, -1)) << node.dump();
        EXPECT_EQ(state.frames(), 2) << node.dump();
        EXPECT_FLOAT_EQ(state.channel(0)[1], -0.25f) << node.dump();
    }
    // A missing file keeps its reference for saving and reports itself missing.
    EXPECT_FALSE(state.loadSampleFromJson({{"pathToNoiseSample", "/no/such/noise.wav"}}, false, -1));
    EXPECT_EQ(state.displayInfo().missing.load(), 1);
    // Loading returned false, yet the path must still be written, or saving while the file is
    // absent would lose the reference.
    json parent;
    state.toJson(parent, false);
    EXPECT_EQ(parent.at("NoiseOsc3").at("pathToNoiseSample"), "/no/such/noise.wav");
}

}  // namespace
