// A main slot's sample: loaded from files that sox writes, edited through copies swapped in,
// described in the sample type state's JSON (read back by jq), and refused without losing it.
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Realtime/SpinFlag.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "support/CommandOutput.h"
#include "support/SamplerLoopChunk.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The tests need the same directory from each call within a test, because samplesFolder() is built
// from it in the fixture and compared again after a load or an import.
std::filesystem::path scratch()
{
    return testsupport::scratchDir("norva_sample_slot_");
}

// A 16-bit file made by sox: format options (rate, channels), then "synth" and the effects.
// Lengths in samples ("1000s") count at 48 kHz whatever the rate.
std::string soxFile(const std::string& name, const std::string& formatAndEffects)
{
    const auto path = scratch() / name;
    // Names may carry folders, as in "Samples/User/Loop.wav", and sox does not create missing
    // directories itself.
    std::filesystem::create_directories(path.parent_path());
    // The string is split at "synth": what stands before it goes ahead of the output file as
    // format options, the rest goes after the file as effects. A string without "synth" makes the
    // second substr throw std::out_of_range.
    const size_t synth = formatAndEffects.find("synth");
    // The quotes keep names such as "Bass A#2.wav" in one piece for the shell, so a name must not
    // contain a single quote itself. The text before "synth" has to end in a space, or "-b 16"
    // would stick to the last option.
    const std::string command = "sox -n " + formatAndEffects.substr(0, synth) + "-b 16 '" + path.string() +
                                "' " + formatAndEffects.substr(synth) + " 2>/dev/null";
    // ASSERT_EQ cannot be used in a function that returns a value, so a failing sox is only
    // recorded here and the test goes on with the path. Its error text is discarded, which is why
    // the command is printed.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path.string();
}

// What sox decodes from a file, as floats, channels interleaved.
std::vector<float> soxDecode(const std::string& path)
{
    const std::string raw = testsupport::commandOutput("sox '" + path + "' -t raw -e floating-point -b 32 -");
    // The raw stream has no header, so the byte count divided by four is the number of values over
    // all channels. Output that is no multiple of four bytes loses its tail.
    std::vector<float> samples(raw.size() / sizeof(float));
    // Copying the bytes avoids reading floats through a char pointer, which would break the
    // aliasing rules.
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

// Copies level 0 of the channel's pyramid, so the result stays valid after the record is replaced
// or released. Channel 0 is the left one, and any other number reads the right one.
std::vector<float> channel(const OscSample& s, int c)
{
    const OctavePyramid& p = c == 0 ? s.left : s.right;
    return std::vector<float>(p.data(0), p.data(0) + p.length(0));
}

// Largest absolute value over the channels the record really has, and 0 for a record without
// channels.
float peak(const OscSample& s)
{
    float m = 0.0f;
    for (int c = 0; c < s.channels(); ++c)
        for (float x : channel(s, c))
            m = std::max(m, std::abs(x));
    return m;
}

// The root that relative sample paths are measured from. The shared state and the JSON calls get
// the same string, so a file made under "Samples/" counts as inside and one beside it as outside.
std::string samplesFolder()
{
    return (scratch() / "Samples").string();
}

// GoogleTest builds a new fixture for each test, so a test starts with a slot that has no sample
// yet.
struct SampleSlot : ::testing::Test
{
    // Declared before the slot because the slot is built with a pointer to it. Members are
    // destroyed in reverse order, so the slot goes first.
    OscSharedState shared{samplesFolder(), (scratch() / "Tables").string(), {}};
    OscState slot{0, &shared};

    void SetUp() override { slot.setParamPlain(OscState::kParamType, 2.0); }
};

TEST_F(SampleSlot, MainSlotsOwnASampleStateThatFollowsEveryChange)
{
    // Slots from kNumMainSlots upwards must return null for this state, so code that walks over
    // all the slots has to check the pointer.
    for (int32_t index = 0; index < OscState::kNumSlots; ++index) {
        OscState other(index, &shared);
        EXPECT_EQ(other.typeState("SampleOsc") != nullptr, index < OscState::kNumMainSlots) << index;
    }
    SampleOscState& state = *slot.sampleState();
    EXPECT_EQ(state.numParams(), SampleOscState::kNumParams);
    EXPECT_EQ(state.currentSample(), nullptr);
    // -1 is the value at rest. It returns after an edit further down.
    EXPECT_EQ(state.startPosition.load(), -1.0);
    EXPECT_FALSE(state.takeChanged());

    const std::string file = soxFile("one.wav", "-r 48000 -c 2 synth 1000s sine 300 vol 0.5");
    ASSERT_TRUE(slot.loadSample(kOsc_Sample, file, false, false, nullptr));
    EXPECT_EQ(state.currentSample(), slot.currentSample());
    EXPECT_TRUE(state.takeChanged());
    // Reading the flag clears it: one load gives one true, then false until the next change.
    EXPECT_FALSE(state.takeChanged());

    // The display voice moved; an edit points the state at the new record and resets it.
    state.playPosition = 500.0;
    // Any value other than -1 will do here, so that the reset by the edit can be seen.
    state.startPosition = 0.25;
    ASSERT_TRUE(slot.setSampleReversed(true, nullptr));
    EXPECT_EQ(state.currentSample(), slot.currentSample());
    EXPECT_EQ(state.playPosition.load(), 0.0);
    EXPECT_EQ(state.startPosition.load(), -1.0);
    EXPECT_TRUE(state.takeChanged());

    // The slot and its sample state must let go together, or the state would keep a pointer to a
    // record that the slot no longer owns.
    slot.resetToDefaults(0);
    EXPECT_EQ(slot.currentSample(), nullptr);
    EXPECT_EQ(state.currentSample(), nullptr);
}

TEST_F(SampleSlot, LoadsWhatSoxDecodes)
{
    // Two frequencies give each channel its own tone, so swapped or doubled channels would fail
    // the comparison below.
    const std::string stereo = soxFile("stereo.wav", "-r 48000 -c 2 synth 1000s sine 300 sine 700 vol 0.5");
    ASSERT_TRUE(slot.loadSample(kOsc_Granular, stereo, false, false, nullptr));
    const OscSample& s = *slot.currentSample();
    EXPECT_EQ(s.channels(), 2);
    EXPECT_EQ(s.frames(), 1000);
    EXPECT_EQ(s.sampleRate(), 48000);
    EXPECT_TRUE(s.fromFile);
    EXPECT_EQ(s.path, stereo);
    EXPECT_EQ(s.displayName, "stereo");
    const std::vector<float> decoded = soxDecode(stereo);
    // 1000 frames of two channels. This is an ASSERT because the loop indexes up to 1999.
    ASSERT_EQ(decoded.size(), 2000u);
    const std::vector<float> left = channel(s, 0), right = channel(s, 1);
    for (size_t i = 0; i < 1000; ++i) {
        // Frame i sits at 2i for the left and 2i + 1 for the right: frame 3 is read from 6 and 7.
        // The ASSERT stops at the first mismatch instead of reporting a thousand.
        ASSERT_FLOAT_EQ(left[i], decoded[2 * i]) << i;
        ASSERT_FLOAT_EQ(right[i], decoded[2 * i + 1]) << i;
    }

    // A note name at the end of the file name gives the root note.
    ASSERT_TRUE(slot.loadSample(kOsc_Sample, soxFile("Piano_C3.wav", "-r 44100 -c 1 synth 100s sine 261"),
                                false, false, nullptr));
    // Octaves are counted so that C3 is 60. The same rule gives 58 for the "A#2" in a later test.
    EXPECT_EQ(slot.currentSample()->rootNote, 60);
    EXPECT_EQ(slot.currentSample()->channels(), 1);
}

TEST_F(SampleSlot, RefusedLoadsKeepTheSampleAndReport)
{
    const std::string good = soxFile("good.wav", "-r 44100 -c 1 synth 500s sine 441");
    ASSERT_TRUE(slot.loadSample(kOsc_Sample, good, false, false, nullptr));
    // The generation stands for the identity of the record. A bare pointer would prove less, since
    // a new record may be placed at a freed address.
    const uint64_t generation = slot.currentSample()->generation();
    // Takes the flag raised by the good load, so that the last check of the test sees only what
    // the refused loads did.
    slot.sampleState()->takeChanged();

    const std::string garbage = (scratch() / "garbage.wav").string();
    std::ofstream(garbage) << "not a sound file at all, only some text";
    // One and two channels load in the other tests; three are refused, though sox writes a valid
    // file.
    const std::string three = soxFile("three.wav", "-r 44100 -c 3 synth 500s sine 441");
    const struct
    {
        int32_t kind;
        std::string path;
    } cases[] = {
        {kOsc_Sample, (scratch() / "missing.wav").string()},
        {kOsc_Spectral, garbage},
        {kOsc_Sample, three},
        {kOsc_MultiSample, good},  // a sound file is no SFZ instrument
        {kOsc_WT, good},           // not a sample kind: nothing happens
    };
    // The order does not matter, because each case must leave the slot as it found it.
    for (const auto& c : cases) {
        EXPECT_FALSE(slot.loadSample(c.kind, c.path, false, false, nullptr)) << c.path;
        EXPECT_EQ(slot.currentSample()->generation(), generation) << c.path;
    }
    EXPECT_FALSE(slot.sampleState()->takeChanged());
}

TEST_F(SampleSlot, OnsetsBecomeSliceMarkers)
{
    // Three bursts of 0.2 s, each after 0.3 s of silence: onsets at 0.3, 0.8 and 1.3 s.
    const std::string bursts =
        soxFile("bursts.wav", "-r 44100 -c 1 synth 0.2 sine 440 vol 0.5 pad 0.3 0 repeat 2");
    // The fourth argument is true only in this test, and the slice markers come from it.
    ASSERT_TRUE(slot.loadSample(kOsc_Sample, bursts, false, true, nullptr));
    ASSERT_EQ(slot.sliceMarkerCount(), 3);
    // Each pass is 0.3 s of silence and 0.2 s of tone, and "repeat 2" adds two more passes: 1.5 s
    // at 44100 Hz is 66150 frames.
    const double frames = 66150.0;
    for (int32_t i = 0; i < 3; ++i) {
        // Markers are fractions of the whole length. The first onset is 0.3 s or 13230 frames, and
        // the next ones follow every 0.5 s or 22050 frames, so the second is 35280 / 66150, about
        // 0.533.
        const double onset = (13230.0 + 22050.0 * i) / frames;
        EXPECT_LE(slot.sliceMarker(i), onset + 1.0 / frames) << i;
        // The window is lopsided: a marker may come up to 500 frames (about 11 ms) early but only
        // one frame late, since a late slice would cut into the attack.
        EXPECT_GE(slot.sliceMarker(i), onset - 500.0 / frames) << i;
    }
    EXPECT_EQ(slot.currentSample()->sliceMarkers.size(), 3u);
}

TEST_F(SampleSlot, EditsReplaceACopyAndLeaveTheOldRecordAlone)
{
    const std::string file = soxFile("edit.wav", "-r 48000 -c 2 synth 1000s sine 100 vol 0.25");
    ASSERT_TRUE(slot.loadSample(kOsc_Sample, file, false, false, nullptr));
    // This raw pointer is read again after the edit. That holds only until releaseRetiredSamples()
    // is called.
    const OscSample* original = slot.currentSample();
    const std::vector<float> originalLeft = channel(*original, 0);
    const uint64_t originalGeneration = original->generation();

    // Normalising brings the peak from about 0.25 to 1. It is passed no lock, so the old record
    // has to be kept rather than freed.
    ASSERT_TRUE(slot.normalizeSample(nullptr));
    const OscSample* normalized = slot.currentSample();
    EXPECT_NE(normalized, original);
    EXPECT_NE(normalized->generation(), originalGeneration);
    EXPECT_NEAR(peak(*normalized), 1.0f, 1e-6f);
    // Without a lock the replaced record lives on until released: voices may still read it.
    EXPECT_EQ(channel(*original, 0), originalLeft);
    EXPECT_EQ(original->generation(), originalGeneration);
    // From here on "original" must not be touched any more.
    slot.releaseRetiredSamples();

    // With the processing lock the swap happens under it, and the lock is free afterwards.
    SpinFlag lock;
    // One step of the sequence: the call, the values the slot must report afterwards, and whether
    // the call returns true and swaps in a new record.
    struct Edit
    {
        const char* what;
        std::function<bool(OscState&, SpinFlag*)> apply;
        SampleEditValues expected;
        bool changes;
    };
    // The steps run in this order on one slot, so each expectation includes what the earlier steps
    // left. Inserting or moving a step means adjusting the rows after it.
    const Edit edits[] = {
        {"gain",
         [](OscState& s, SpinFlag* l) { return s.setSampleGain(0.5, l); },
         {0, 0, 0.5, 0, false},
         true},
        {"same gain",
         [](OscState& s, SpinFlag* l) { return s.setSampleGain(0.5, l); },
         {0, 0, 0.5, 0, false},
         false},
        {"zero gain",
         [](OscState& s, SpinFlag* l) { return s.setSampleGain(0.0, l); },
         {0, 0, 0.5, 0, false},
         false},
        {"NaN gain",
         [](OscState& s, SpinFlag* l) {
             // NaN compares unequal to everything, so a test for "same gain as before" would not
             // stop it; it needs a refusal of its own.
             return s.setSampleGain(std::numeric_limits<double>::quiet_NaN(), l);
         },
         {0, 0, 0.5, 0, false},
         false},
        {"trim",
         [](OscState& s, SpinFlag* l) { return s.trimSample(100, 50, l); },
         {100, 50, 0.5, 0, false},
         true},
        {"NaN and negative trims",
         [](OscState& s, SpinFlag* l) {
             // Neither value may count as a trim: the head stays 100 and the tail 50, and no new
             // record is made.
             return s.trimSample(std::numeric_limits<double>::quiet_NaN(), -5, l);
         },
         {100, 50, 0.5, 0, false},
         false},
        {"trim past the end",
         [](OscState& s, SpinFlag* l) { return s.trimSample(500, 350, l); },
         {100, 50, 0.5, 0, false},
         false},
        {"fade",
         [](OscState& s, SpinFlag* l) { return s.setSampleEdgeFade(10.0, l); },
         {100, 50, 0.5, 10, false},
         true},
        {"negative fade",
         [](OscState& s, SpinFlag* l) { return s.setSampleEdgeFade(-3.0, l); },
         {100, 50, 0.5, 0, false},
         true},
        {"reverse",
         [](OscState& s, SpinFlag* l) { return s.setSampleReversed(true, l); },
         {50, 100, 0.5, 0, true},
         true},
        {"reverse again",
         [](OscState& s, SpinFlag* l) { return s.setSampleReversed(true, l); },
         {50, 100, 0.5, 0, true},
         false},
    };
    // Trims add to those already made. With 850 frames left, 500 + 350 would leave nothing and is
    // refused. A fade of -3 is taken as 0, which changes the earlier 10 and so returns true.
    // Reversing swaps the trims from 100 and 50 to 50 and 100, because they follow the ends of the
    // audio as it now plays.
    for (const Edit& e : edits) {
        const OscSample* before = slot.currentSample();
        EXPECT_EQ(e.apply(slot, &lock), e.changes) << e.what;
        // A refused or needless edit must keep the very same record, not an equal copy.
        EXPECT_EQ(slot.currentSample() != before, e.changes) << e.what;
        // Taking the lock succeeds only if the edit has given it back, also on the paths that
        // refuse. It is released at once so that the next edit finds it free.
        EXPECT_TRUE(lock.tryTake()) << e.what;
        lock.release();
        const SampleEditValues v = slot.getSampleEditValues();
        EXPECT_EQ(v.head, e.expected.head) << e.what;
        EXPECT_EQ(v.tail, e.expected.tail) << e.what;
        EXPECT_DOUBLE_EQ(v.gain, e.expected.gain) << e.what;
        EXPECT_EQ(v.edgeFadeMs, e.expected.edgeFadeMs) << e.what;
        EXPECT_EQ(v.reversed, e.expected.reversed) << e.what;
    }
    // 1000 - 100 - 50: the refused trims took nothing, and reversing keeps the length.
    EXPECT_EQ(slot.currentSample()->currentFrames(), 850);
    // The total gain counts the normalising too: the file's peak 0.25 times 0.5.
    EXPECT_NEAR(peak(*slot.currentSample()), 0.125f, 1e-3f);

    // No sample: every edit is refused.
    slot.resetToDefaults(0);
    EXPECT_FALSE(slot.normalizeSample(&lock));
    EXPECT_FALSE(slot.setSampleReversed(true, &lock));
    EXPECT_FALSE(slot.trimSample(1, 1, &lock));
}

// The slot's whole JSON as jq reads one path of it.
std::string jqRead(const json& document, const std::string& filter)
{
    // Each call overwrites the same file, so a result has to be used as the returned string.
    const auto path = scratch() / "state.json";
    // The temporary stream is closed at the end of this statement, which puts the whole text on
    // disk before jq opens it.
    std::ofstream(path) << document.dump();
    // The filter stands in single quotes for the shell and must not contain one. With -c an array
    // comes back on one line and can be compared as text.
    std::string out = testsupport::commandOutput("jq -c '" + filter + "' '" + path.string() + "'");
    // jq ends its output with a newline, which the expected strings leave out.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST_F(SampleSlot, FileSampleRoundTripsWithItsEdits)
{
    // The file lies below samplesFolder(), so the slot saves a relative path and neither an
    // absolute one nor the audio.
    const std::string file =
        soxFile("Samples/User/Bass A#2.wav", "-r 48000 -c 2 synth 2000s sine 110 sine 220 vol 0.5");
    ASSERT_TRUE(slot.loadSample(kOsc_Sample, file, false, false, nullptr));
    // Trimmed before reversing, so the 200 and 100 given here are saved as head 100 and tail 200.
    // The frame count becomes 2000 - 300 = 1700.
    ASSERT_TRUE(slot.trimSample(200, 100, nullptr));
    ASSERT_TRUE(slot.setSampleReversed(true, nullptr));
    ASSERT_TRUE(slot.setSampleGain(0.75, nullptr));
    ASSERT_TRUE(slot.setSampleEdgeFade(5.0, nullptr));
    // A parameter away from its default, so that the comparison of the two JSON documents also
    // covers parameters.
    slot.sampleState()->setParamPlain(SampleOscState::kParamWarpMenu, 18.0);

    json saved;
    slot.toJson(saved, false);
    EXPECT_EQ(jqRead(saved,
                     ".Oscillator0.SampleOsc0 | [.samplePathRelative, .numChannels, .numFrames, "
                     ".sampleRate, .edgeFadeMs, .table_name, .baseNote, .trimHead, .trimTail, .reversed, "
                     ".sampleGain, has(\"embedded_audio\"), has(\"samplePath\")]"),
              R"(["User/Bass A#2.wav",2,1700,48000,5,"Bass A#2",58,100,200,true,0.75,false,false])");

    OscState restored(0, &shared);
    ASSERT_TRUE(restored.fromJson(saved));
    json again;
    restored.toJson(again, false);
    // Saving the restored slot must give the same document, so repeated saving and loading does
    // not drift.
    EXPECT_EQ(again, saved);
    ASSERT_NE(restored.currentSample(), nullptr);
    // The JSON holds no audio, so these samples come from reading the file again and repeating the
    // edits on it.
    for (int c = 0; c < 2; ++c) {
        const std::vector<float> a = channel(*slot.currentSample(), c),
                                 b = channel(*restored.currentSample(), c);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], 1e-6f) << c << " " << i;
    }
    EXPECT_EQ(restored.sampleState()->currentSample(), restored.currentSample());
}

TEST_F(SampleSlot, FileSampleKeepsItsFilesLoopWhenReloaded)
{
    const std::string file = soxFile("Samples/User/Loop.wav", "-r 48000 -c 1 synth 3000s sine 441 vol 0.5");
    // The file names the last frame inside the loop while loopEnd is one past it: 1000 to 2599
    // becomes 1000 to 2600, and trimming 400 frames off the head moves it to 600 and 2200.
    testsupport::appendSamplerLoop(file, 1000, 2599);  // the last frame inside the loop
    ASSERT_TRUE(slot.loadSample(kOsc_Sample, file, false, false, nullptr));
    ASSERT_TRUE(slot.trimSample(400, 0, nullptr));
    ASSERT_EQ(std::make_pair(slot.currentSample()->loopStart, slot.currentSample()->loopEnd),
              std::make_pair(int64_t(600), int64_t(2200)));

    json saved;
    slot.toJson(saved, false);
    OscState restored(0, &shared);
    ASSERT_TRUE(restored.fromJson(saved));
    ASSERT_NE(restored.currentSample(), nullptr);
    // The head trim must shift the loop once on reloading. Shifting it twice would give 200 and
    // 1800.
    EXPECT_EQ(std::make_pair(restored.currentSample()->loopStart, restored.currentSample()->loopEnd),
              std::make_pair(int64_t(600), int64_t(2200)));
}

TEST_F(SampleSlot, EmbeddedSampleRoundTripsWithoutItsFile)
{
    // "elsewhere/" is outside the samples folder, so the path is saved in full under samplePath.
    const std::string file = soxFile("elsewhere/loop.wav", "-r 48000 -c 1 synth 3000s sine 441 vol 0.5");
    testsupport::appendSamplerLoop(file, 1000, 2599);  // the last frame inside the loop
    // The third argument asks for embedding, which puts the audio itself into the JSON.
    ASSERT_TRUE(slot.loadSample(kOsc_Sample, file, true, false, nullptr));
    ASSERT_TRUE(slot.trimSample(500, 0, nullptr));
    ASSERT_TRUE(slot.setSampleEdgeFade(20.0, nullptr));

    std::vector<std::pair<int64_t, bool>> info;
    slot.getEmbedInfo(info);
    ASSERT_EQ(info.size(), 1u);
    // The size is in bytes: 2500 frames remain of 3000 after the trim, with one channel of
    // four-byte floats, so 10000.
    EXPECT_EQ(info[0], std::make_pair(int64_t(4 * 2500), true));

    json saved;
    slot.toJson(saved, false);
    // The embedded audio is the trimmed one, with one array per channel. Its loop is counted from
    // the new start: 1000 - 500 = 500 and 2600 - 500 = 2100.
    EXPECT_EQ(jqRead(saved, ".Oscillator0.SampleOsc0 | [.samplePath, .embedded_audio.sampleRate, "
                            "(.embedded_audio.data | length), (.embedded_audio.data[0] | length), "
                            ".embedded_audio.loopStart, .embedded_audio.loopEnd]"),
              "[\"" + file + "\",48000,1,2500,500,2100]");
    // With the file gone, the restored slot can only get its audio from the JSON.
    std::filesystem::remove(file);

    OscState restored(0, &shared);
    ASSERT_TRUE(restored.fromJson(saved));
    const OscSample& s = *restored.currentSample();
    EXPECT_TRUE(s.embedded);
    EXPECT_EQ(s.edgeFadeMs(), 20.0);
    EXPECT_EQ(std::make_pair(s.loopStart, s.loopEnd), std::make_pair(int64_t(500), int64_t(2100)));
    const std::vector<float> a = channel(*slot.currentSample(), 0), b = channel(s, 0);
    // Equal lengths show that the 500 trimmed frames are not cut a second time from audio that
    // already lacks them.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-6f) << i;

    // Embedding only concerns samples from user files; switching it off writes the path only.
    slot.sampleState()->setContentFlag(false);
    json pathOnly;
    slot.toJson(pathOnly, false);
    EXPECT_EQ(jqRead(pathOnly, ".Oscillator0.SampleOsc0 | has(\"embedded_audio\")"), "false");
}

TEST_F(SampleSlot, RefusedDescriptorsKeepTheSample)
{
    ASSERT_TRUE(slot.loadSample(kOsc_Sample, soxFile("kept.wav", "-r 44100 -c 1 synth 300s sine 441"), false,
                                false, nullptr));
    const uint64_t generation = slot.currentSample()->generation();
    // In order: no object, text for audio, three channels, channels of unequal length, a value
    // that is no number, a negative rate, no rate, a path that is no text, and a relative path
    // that climbs out of the samples folder.
    const json cases[] = {
        json::array(),
        {{"embedded_audio", "text"}},
        {{"embedded_audio", {{"sampleRate", 44100}, {"data", {{0.1, 0.2}, {0.1, 0.2}, {0.1, 0.2}}}}}},
        {{"embedded_audio", {{"sampleRate", 44100}, {"data", {{0.1, 0.2}, {0.1}}}}}},
        {{"embedded_audio", {{"sampleRate", 44100}, {"data", {{0.1, "x"}}}}}},
        {{"embedded_audio", {{"sampleRate", -1}, {"data", {{0.1, 0.2}}}}}},
        {{"embedded_audio", {{"data", {{0.1, 0.2}}}}}},
        {{"samplePath", 12}},
        {{"samplePathRelative", "../../outside.wav"}},
    };
    for (const json& descriptor : cases) {
        EXPECT_FALSE(slot.sampleFromJson(descriptor, samplesFolder())) << descriptor;
        EXPECT_EQ(slot.currentSample()->generation(), generation) << descriptor;
    }
    // Embedded values out of range are cleaned, not refused.
    ASSERT_TRUE(slot.sampleFromJson(
        {{"embedded_audio", {{"sampleRate", 44100}, {"data", {{0.5, 3.0, -7.0}}}}}, {"edgeFadeMs", "x"}},
        samplesFolder()));
    // Values are limited to -1 and 1, so 3.0 and -7.0 end at the borders and 0.5 is kept. The text
    // given for edgeFadeMs does not refuse the descriptor either.
    EXPECT_EQ(channel(*slot.currentSample(), 0), (std::vector<float>{0.5f, 1.0f, -1.0f}));
    // Loops of embedded audio (three frames here): kept inside the audio, or no loop, written as 0 and 0.
    const struct
    {
        // Kept as JSON so that the table can also hold text, null and 1.5e300, which fits no
        // 64-bit integer.
        json start, end;
        const char* written;
    } loops[] = {
        {1, 2, "[1,2]"},       {0, 9, "[0,3]"},       {2, 1, "[0,0]"},
        {3, 9, "[0,0]"},       {-1, 2, "[0,0]"},      {"x", 2, "[0,0]"},
        {nullptr, 2, "[0,0]"}, {1.5e300, 2, "[0,0]"}, {json(), json(), "[0,0]"},
    };
    // Only an end past the audio is pulled back, 9 to 3. A start that is negative, at or behind
    // the end, or at the length of the audio drops the loop altogether.
    for (const auto& loop : loops) {
        json audio = {{"sampleRate", 44100}, {"data", {{0.1, 0.2, 0.3}}}};
        // Both keys are left out only when both are null. The row with one null writes an explicit
        // null, which is a different input from a missing key.
        if (!loop.start.is_null() || !loop.end.is_null()) {
            audio["loopStart"] = loop.start;
            audio["loopEnd"] = loop.end;
        }
        ASSERT_TRUE(slot.sampleFromJson({{"embedded_audio", audio}}, samplesFolder())) << audio;
        json written;
        slot.sampleToJson(written, samplesFolder());
        EXPECT_EQ(jqRead(written, "[.embedded_audio.loopStart, .embedded_audio.loopEnd]"), loop.written)
            << audio;
    }
    // A file that is gone: reported, silent, but its descriptor survives a save.
    EXPECT_FALSE(slot.sampleFromJson({{"samplePathRelative", "missing.wav"}, {"table_name", "missing"}},
                                     samplesFolder()));
    // Unlike the malformed descriptors above, a missing file does replace the sample: the slot now
    // holds a record with no channels, so a sample pointer that is not null does not promise
    // audio.
    EXPECT_EQ(slot.currentSample()->channels(), 0);
    EXPECT_FALSE(slot.normalizeSample(nullptr));
    json saved;
    slot.sampleToJson(saved, samplesFolder());
    EXPECT_EQ(saved.value("samplePathRelative", ""), "missing.wav");
    EXPECT_FALSE(saved.contains("embedded_audio"));
    std::vector<std::pair<int64_t, bool>> info;
    slot.getEmbedInfo(info);
    // The record still counts as one entry, with no bytes and not embedded.
    EXPECT_EQ(info, (std::vector<std::pair<int64_t, bool>>{{0, false}}));
    // An object without a descriptor leaves the slot without a sample.
    ASSERT_TRUE(slot.sampleFromJson(json::object(), samplesFolder()));
    EXPECT_EQ(slot.currentSample(), nullptr);
}

TEST_F(SampleSlot, SampleStateJsonFollowsItsOwner)
{
    const std::string file = soxFile("state.wav", "-r 44100 -c 1 synth 300s sine 441");
    ASSERT_TRUE(slot.loadSample(kOsc_Sample, file, false, false, nullptr));
    SampleOscState& state = *slot.sampleState();
    const uint64_t generation = slot.currentSample()->generation();

    // No module object: parameters at their defaults, false.
    state.setParamPlain(SampleOscState::kParamWarpVar, 0.5);
    // False does not mean untouched here: the 0.5 set before is gone afterwards.
    EXPECT_FALSE(state.fromJson(json::object()));
    EXPECT_EQ(state.param(SampleOscState::kParamWarpVar).plain, 0.0);

    // A claimed state takes the parameters and keeps the slot's sample.
    state.setParamOwner(2, false);
    // The JSON names no sample, yet the record stays, because the state has an owner at this
    // moment.
    EXPECT_TRUE(state.fromJson({{"SampleOsc0", {{"plainParams", {{"kParamWarpVar", 0.25}}}}}}));
    EXPECT_EQ(state.param(SampleOscState::kParamWarpVar).plain, 0.25);
    EXPECT_EQ(slot.currentSample()->generation(), generation);
    // Gives the claim up again. The next call, also without a descriptor, then clears the slot.
    state.setParamOwner(0, false);

    // Unclaimed, the descriptor decides: none means no sample.
    EXPECT_TRUE(state.fromJson({{"SampleOsc0", {{"plainParams", "default"}}}}));
    EXPECT_EQ(slot.currentSample(), nullptr);
}

TEST_F(SampleSlot, ImportsAnOutsideFileIntoTheUserSamples)
{
    const std::string outside = soxFile("outside/drum.wav", "-r 44100 -c 1 synth 300s sine 441");
    // Loaded with embedding on, so that the import can be seen to switch it off.
    ASSERT_TRUE(slot.loadSample(kOsc_Sample, outside, true, false, nullptr));
    const OscSample* record = slot.currentSample();
    ASSERT_TRUE(slot.importExternalSampleFile(samplesFolder()));
    // An import changes the path in the existing record, while the audio edits swap in a new one.
    // Pointers to the record stay valid.
    EXPECT_EQ(slot.currentSample(), record);  // the audio is the same: only the path moved
    EXPECT_EQ(record->path, samplesFolder() + "/User/drum.wav");
    EXPECT_FALSE(record->embedded);
    EXPECT_TRUE(std::filesystem::exists(record->path));
    // The first import moved the path below the samples folder, so there is nothing left to do and
    // the answer is false.
    EXPECT_FALSE(slot.importExternalSampleFile(samplesFolder()));  // already inside
}

TEST_F(SampleSlot, CopyAndSwapMoveTheSampleStateParameters)
{
    // Index 2 is oscillator C. It has to be a main slot, since sampleState() is used without a
    // check.
    OscState other(2, &shared);
    // Oscillator A's "FM (B)" (17) names B; seen from C, B is the second other slot: "FM (B)" = 18.
    slot.sampleState()->setParamPlain(SampleOscState::kParamWarpMenu, 17.0);
    slot.sampleState()->setParamPlain(SampleOscState::kParamWarpVar, 0.3);
    other.copyFrom(slot);
    // The menu number is relative to the slot that holds it, so a plain copy of 17 would make C
    // point at A instead of B.
    EXPECT_EQ(other.sampleState()->param(SampleOscState::kParamWarpMenu).plain, 18.0);
    EXPECT_NEAR(other.sampleState()->param(SampleOscState::kParamWarpVar).plain, 0.3, 1e-12);

    // The two slots need different values here: after the copy both hold 0.3, and a swap of equal
    // values would show nothing.
    other.sampleState()->setParamPlain(SampleOscState::kParamWarpVar, 0.9);
    OscState::swapOscillators(slot, other);
    EXPECT_NEAR(slot.sampleState()->param(SampleOscState::kParamWarpVar).plain, 0.9, 1e-12);
    // Checking both sides tells a swap from a one-way copy, which would leave 0.9 in both.
    EXPECT_NEAR(other.sampleState()->param(SampleOscState::kParamWarpVar).plain, 0.3, 1e-12);
}

}  // namespace
