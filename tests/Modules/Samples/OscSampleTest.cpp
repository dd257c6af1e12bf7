/*
 * Exercises the sample an oscillator plays: its block size, gain, trims, edge fades, reversal,
 * loop and root note, followed by the detection of slice markers. Most edits are checked by
 * copying level 0 of a channel's pyramid and comparing it with the source audio, often exactly,
 * since undoing an edit has to bring back the same samples. Trims, fades and reversal are also
 * combined, because each must respect the edges left by the others. The detection tests run on
 * synthetic clicks over repeatable noise.
 */
#include "source/Modules/Samples/OscSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Each sample differs from its neighbours and none is 0, so a shift by one frame, a reversal or a
// faded edge shows in a comparison. The last value is `scale` itself.
std::vector<float> ramp(int n, float scale = 1.0f)
{
    std::vector<float> samples((size_t)n);
    for (int i = 0; i < n; ++i)
        samples[(size_t)i] = scale * (float)(i + 1) / (float)n;
    return samples;
}

// Level 0 is the one the tests compare with the source at full resolution. It is copied because
// later edits change the channel.
std::vector<float> levelZero(const OctavePyramid& channel)
{
    return std::vector<float>(channel.data(0), channel.data(0) + channel.length(0));
}

// A decaying 1 kHz click starting at its full level.
void addClick(std::vector<float>& signal, int at, float level)
{
    // Adds to what is there, so clicks can lie on noise or overlap, and stops at the signal's end.
    // After 2000 frames the decay has reached e^-10, so cutting it there leaves no audible step.
    for (int i = 0; i < 2000 && at + i < (int)signal.size(); ++i)
        signal[(size_t)(at + i)] += level * std::cos(2.0f * 3.14159265f * 1000.0f * (float)i / 44100.0f) *
                                    std::exp(-(float)i / 200.0f);
}

// Quiet noise of a fixed seed.
std::vector<float> noise(int n, float level)
{
    std::vector<float> signal((size_t)n);
    uint32_t state = 12345;
    for (float& value : signal) {
        // Unsigned arithmetic wraps, which makes the sequence the same on each platform. The upper
        // 24 bits, divided by 2^23, give 0 to just under 2, and so -1 to just under 1 after the
        // subtraction.
        state = state * 1664525u + 1013904223u;
        value = level * ((float)(state >> 8) / 8388608.0f - 1.0f);
    }
    return signal;
}

}  // namespace

TEST(OscSample, BlockSizes)
{
    struct Case
    {
        int frames;
        double block;
    };
    // The block is the smallest power of two that holds the frames: 1024 fits exactly and 1025
    // needs 2048. Zero frames still give 1, so the reciprocal stays finite.
    for (const Case& c : {Case{1000, 1024}, Case{1024, 1024}, Case{1025, 2048}, Case{1, 1}, Case{0, 1}}) {
        // At least one sample is allocated, so the pointer is valid in the case with no frames as
        // well.
        const std::vector<float> audio((size_t)std::max(c.frames, 1), 0.5f);
        OscSample sample(audio.data(), nullptr, c.frames, 44100.0);
        EXPECT_EQ(sample.blockSize(), c.block) << c.frames;
        // Exact comparison works because the reciprocal of a power of two has an exact binary
        // form.
        EXPECT_EQ(sample.blockSizeReciprocal(), 1.0 / c.block) << c.frames;
        EXPECT_EQ(sample.framesOverBlockSize(), c.frames / c.block) << c.frames;
    }
    const std::vector<float> audio(10, 0.25f);
    OscSample stereo(audio.data(), audio.data(), 10, 48000.7);
    EXPECT_EQ(stereo.channels(), 2);
    // The rate is cut to a whole number and not rounded, so 48000.7 gives 48000.
    EXPECT_EQ(stereo.sampleRate(), 48000);
    EXPECT_EQ(stereo.rootNote, -1);
    EXPECT_EQ(stereo.gain(), 1.0);
    // Without a left channel there is no audio, whatever frame count is passed.
    OscSample none(nullptr, nullptr, 10, 48000.0);
    EXPECT_EQ(none.channels(), 0);
    EXPECT_TRUE(none.left.empty());
}

TEST(OscSample, GainsMultiplyAndBadRatiosChangeNothing)
{
    const std::vector<float> audio = ramp(1000);
    OscSample sample(audio.data(), audio.data(), 1000, 44100.0);
    const uint64_t before = sample.generation();
    // The result is the total gain so far and not the ratio passed in: 0.5, then 0.5 * 2.0 = 1.0.
    EXPECT_EQ(sample.applyGain(0.5), 0.5);
    EXPECT_NE(sample.generation(), before);
    EXPECT_FLOAT_EQ(levelZero(sample.left)[999], 0.5f);
    EXPECT_EQ(sample.applyGain(2.0), 1.0);
    // Halving and doubling lose nothing in floating point, so the samples must match exactly.
    EXPECT_EQ(levelZero(sample.left), audio);
    EXPECT_EQ(levelZero(sample.right), audio);
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        const uint64_t generation = sample.generation();
        EXPECT_EQ(sample.applyGain(bad), 1.0) << bad;
        // An unchanged generation shows that a refused ratio does not announce new audio.
        EXPECT_EQ(sample.generation(), generation);
        EXPECT_EQ(levelZero(sample.left), audio);
    }
}

TEST(OscSample, TrimsMoveSliceMarkers)
{
    // Markers are fractions of the current length, so a trim has to rescale them as well as drop
    // those that were cut off.
    struct Case
    {
        const char* name;
        int64_t head, tail;
        std::vector<double> markers, expected;
        int frames;
    };
    // A marker at 0.55 is frame 550. Without 100 frames of head it is 450 of 900, so 0.5, while
    // 0.05 lay in the cut part and goes. A list that is not empty always starts with 0 afterwards.
    // Trims that would leave no audio are refused whole, markers included, and a negative count
    // does not stop the other end from being cut.
    const Case cases[] = {
        {"head of 100", 100, 0, {0.0, 0.05, 0.55}, {0.0, 0.5}, 900},
        {"marker 0 inserted", 100, 0, {0.55, 0.9}, {0.0, 0.5, 8.0 / 9.0}, 900},
        {"tail", 0, 500, {0.0, 0.25, 0.75}, {0.0, 0.5}, 500},
        {"no markers stay none", 10, 10, {}, {}, 980},
        {"everything", 600, 400, {0.5}, {0.5}, 1000},
        {"more than everything", 0, 1000, {0.5}, {0.5}, 1000},
        {"negative counts read as 0", -5, 100, {0.5}, {0.0, 0.5 * 1000 / 900}, 900},
    };
    const std::vector<float> audio = ramp(1000);
    for (const Case& c : cases) {
        OscSample sample(audio.data(), nullptr, 1000, 44100.0);
        sample.sliceMarkers = c.markers;
        sample.trim(c.head, c.tail);
        EXPECT_EQ(sample.currentFrames(), c.frames) << c.name;
        // frames() keeps the original length, and only currentFrames() follows the trims.
        EXPECT_EQ(sample.frames(), 1000) << c.name;
        ASSERT_EQ(sample.sliceMarkers.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(sample.sliceMarkers[i], c.expected[i], 1e-12) << c.name;
    }

    OscSample sample(audio.data(), nullptr, 1000, 44100.0);
    sample.trim(100, 50);
    // Trims add up: this one counts from the head left by the first, giving 100 + 10 = 110.
    sample.trim(10, 0);
    EXPECT_EQ(sample.trimHead(), 110);
    EXPECT_EQ(sample.trimTail(), 50);
    EXPECT_EQ(levelZero(sample.left), std::vector<float>(audio.begin() + 110, audio.end() - 50));
    EXPECT_EQ(sample.blockSize(), 1024.0);
}

TEST(OscSample, EdgeFadeFadesAndRestores)
{
    const int n = 48000;
    const std::vector<float> audio(n, 0.8f);
    OscSample sample(audio.data(), audio.data(), n, 48000.0);
    sample.setEdgeFadeMs(10.0);
    for (const OctavePyramid* channel : {&sample.left, &sample.right}) {
        const std::vector<float> faded = levelZero(*channel);
        EXPECT_EQ(faded[0], 0.0f);
        EXPECT_EQ(faded[n - 1], 0.0f);
        // 10 ms at 48000 Hz are 480 frames, so index 479 is the last one under the fade and 480
        // the first at full level. The tail mirrors this.
        EXPECT_LT(faded[479], 0.8f);
        EXPECT_GT(faded[479], 0.79f);
        EXPECT_EQ(faded[480], 0.8f);
        EXPECT_EQ(faded[n - 481], 0.8f);
        EXPECT_NEAR(faded[240], 0.4f, 1e-3f);  // sin² at half the fade
        EXPECT_EQ(faded[240], faded[n - 1 - 240]);
    }
    sample.setEdgeFadeMs(0.0);
    // Removing the fade restores the saved samples bit for bit. Dividing by the fade curve could
    // not do that, as the edge samples are 0.
    EXPECT_EQ(levelZero(sample.left), audio);

    // Longer than the saved 128 ms: the fade stops at the end of the saved samples.
    sample.setEdgeFadeMs(500.0);
    const std::vector<float> long_ = levelZero(sample.left);
    // 128 ms at 48000 Hz are 6144 frames, which makes 6143 the last faded index.
    EXPECT_LT(long_[6143], 0.8f);
    EXPECT_EQ(long_[6144], 0.8f);

    // The first bad value arrives while the 500 ms fade is still on, so it must count as 0 and
    // remove that fade, not merely be ignored.
    for (double bad : {-5.0, std::nan("")}) {
        sample.setEdgeFadeMs(bad);
        EXPECT_EQ(sample.edgeFadeMs(), 0.0);
        EXPECT_EQ(levelZero(sample.left), audio);
    }
}

TEST(OscSample, TrimUnderAFadeKeepsTheFadeAtTheNewEdges)
{
    const std::vector<float> audio = ramp(48000);
    OscSample sample(audio.data(), nullptr, 48000, 48000.0);
    sample.setEdgeFadeMs(10.0);
    sample.trim(1000, 2000);
    const std::vector<float> trimmed = levelZero(sample.left);
    ASSERT_EQ(trimmed.size(), 45000u);
    EXPECT_EQ(trimmed[0], 0.0f);
    EXPECT_EQ(trimmed[44999], 0.0f);
    // The first frame behind the new fade has its original value, at 1000 + 480 in the source.
    EXPECT_EQ(trimmed[480], audio[1480]);
    sample.setEdgeFadeMs(0.0);
    // Neither the old fade nor the new one may leave a trace in the audio between the trims.
    EXPECT_EQ(levelZero(sample.left), std::vector<float>(audio.begin() + 1000, audio.end() - 2000));
}

TEST(OscSample, ReversingTwiceRestores)
{
    // The right channel is the left one negated, so mixing up the channels would show.
    const std::vector<float> left = ramp(5000), right = ramp(5000, -1.0f);
    OscSample sample(left.data(), right.data(), 5000, 44100.0);
    sample.trim(100, 300);
    sample.setEdgeFadeMs(5.0);
    const std::vector<float> before = levelZero(sample.left);
    sample.setReversed(true);
    // The trims swap along with the audio, since the head is always the end that plays first.
    EXPECT_EQ(sample.trimHead(), 300);
    EXPECT_EQ(sample.trimTail(), 100);
    std::vector<float> reversed = levelZero(sample.left);
    // The faded edges match as well, because the fade is symmetrical.
    EXPECT_EQ(std::vector<float>(reversed.rbegin(), reversed.rend()), before);
    // A trim after reversal cuts the reversed audio's head, which was the original tail.
    sample.setEdgeFadeMs(0.0);
    sample.trim(50, 0);
    EXPECT_EQ(sample.trimHead(), 350);
    // 300 frames were already cut from the original tail and 50 more go now, so playback starts at
    // the original frame 4649.
    EXPECT_EQ(levelZero(sample.left).front(), left[5000 - 300 - 50 - 1]);
    sample.setReversed(false);
    EXPECT_EQ(sample.trimHead(), 100);
    EXPECT_EQ(sample.trimTail(), 350);
    EXPECT_EQ(levelZero(sample.left), std::vector<float>(left.begin() + 100, left.end() - 350));
    EXPECT_EQ(levelZero(sample.right), std::vector<float>(right.begin() + 100, right.end() - 350));
}

// The file's loop stays on the same audio through reversal, trimmed or not.
TEST(OscSample, ReversalMirrorsTheFileLoop)
{
    const std::vector<float> left = ramp(5000);
    OscSample sample(left.data(), nullptr, 5000, 44100.0);
    sample.trim(100, 400);
    // The loop is set after the trim and counts in frames of the 4500 that remain.
    sample.loopStart = 1000;
    sample.loopEnd = 3000;
    const std::vector<float> before = levelZero(sample.left);
    sample.setReversed(true);
    const std::vector<float> reversed = levelZero(sample.left);
    // The end is exclusive, so the loop from 1000 to 3000 becomes 1500 to 3500: the old end gives
    // the new start. This is fatal because both values are used as indexes below.
    ASSERT_EQ(sample.loopStart, 4500 - 3000);
    ASSERT_EQ(sample.loopEnd, 4500 - 1000);
    // The loop's first and last frames are the original's last and first.
    EXPECT_EQ(reversed[size_t(sample.loopStart)], before[2999]);
    EXPECT_EQ(reversed[size_t(sample.loopEnd - 1)], before[1000]);
    sample.setReversed(false);
    EXPECT_EQ(sample.loopStart, 1000);
    EXPECT_EQ(sample.loopEnd, 3000);
}

TEST(OscSample, RootNoteFromTheName)
{
    struct Case
    {
        const char* name;
        int32_t root;
    };
    // The number is the note within the octave plus 12 * (octave + 2), so C-2 is 0, C3 is 60 and
    // F#-1 is 6 + 12 = 18. Results outside 0 to 127 give -1: G9 would be 139 and C-3 would be -12.
    // The note has to end the name and follow a space or underscore with some text before it,
    // which is why "C3", "_C3" and a trailing space fail.
    const Case cases[] = {
        {"Piano_C3", 60}, {"Bass A#2", 58}, {"Pad_C10", -1},   {"Pad_X3", -1},   {"Lead a3", 69},
        {"Sub_C-2", 0},   {"Keys Db4", 73}, {"Low_C-3", -1},   {"Hi_G9", -1},    {"C3", -1},
        {"_C3", -1},      {"Piano C", -1},  {"Piano_C3 ", -1}, {"Piano_C#", -1}, {"Pad_Cx", -1},
        {"Str_F#-1", 18}, {"", -1},
    };
    for (const Case& c : cases) {
        const std::vector<float> audio(4, 0.0f);
        OscSample sample(audio.data(), nullptr, 4, 44100.0);
        sample.displayName = c.name;
        sample.rootNoteFromName();
        EXPECT_EQ(sample.rootNote, c.root) << c.name;
    }
}

TEST(SliceMarkers, ClickTrain)
{
    const int n = 44100 * 2;
    std::vector<float> signal = noise(n, 0.001f);
    struct Click
    {
        int at;
        float level;
    };
    // Two pairs lie within 75 ms: a weak click before a strong one, and a strong one before a
    // weak one. Only the stronger of each stays.
    const Click clicks[] = {{5000, 0.6f},  {15000, 0.6f}, {26000, 0.6f},  {40000, 0.05f},
                            {41000, 0.9f}, {60000, 0.9f}, {61500, 0.05f}, {80000, 0.6f}};
    for (const Click& click : clicks)
        addClick(signal, click.at, click.level);
    const std::vector<int32_t> markers = detectSliceMarkers(signal.data(), nullptr, n, 44100.0f, 25.0f);
    const int kept[] = {5000, 15000, 26000, 41000, 60000, 80000};
    ASSERT_EQ(markers.size(), std::size(kept)) << ::testing::PrintToString(markers);
    for (size_t i = 0; i < markers.size(); ++i) {
        // A marker may lie up to 500 frames, about 11 ms, ahead of its click but never behind it,
        // so that a slice keeps its attack.
        EXPECT_LE(markers[i], kept[i]) << i;
        EXPECT_GE(markers[i], kept[i] - 500) << i;
    }
    // Without thinning the weak clicks would be found too.
    const std::vector<int32_t> unthinned = detectSliceMarkers(signal.data(), nullptr, n, 1.0f, 25.0f);
    EXPECT_EQ(unthinned.size(), std::size(clicks)) << ::testing::PrintToString(unthinned);

    // Two channels are read as their mean.
    const std::vector<float> silent(n, 0.0f);
    std::vector<float> doubled(signal);
    for (float& value : doubled)
        value *= 2.0f;
    // The mean of twice the signal and silence is the signal itself, so the markers must be
    // identical.
    EXPECT_EQ(detectSliceMarkers(doubled.data(), silent.data(), n, 44100.0f, 25.0f), markers);
}

TEST(SliceMarkers, SilenceAndEdges)
{
    const std::vector<float> silent(10000, 0.0f);
    // Silence, no frames and no data all give the single marker 0, so the result is never empty in
    // these cases.
    EXPECT_EQ(detectSliceMarkers(silent.data(), nullptr, 10000, 44100.0f, 25.0f), std::vector<int32_t>{0});
    EXPECT_EQ(detectSliceMarkers(silent.data(), nullptr, 0, 44100.0f, 25.0f), std::vector<int32_t>{0});
    EXPECT_EQ(detectSliceMarkers(nullptr, nullptr, 100, 44100.0f, 25.0f), std::vector<int32_t>{0});

    // A click at the very start and one at the very end stay inside the signal.
    std::vector<float> edges(3000, 0.0f);
    addClick(edges, 0, 0.5f);
    edges[2999] = 0.7f;
    const std::vector<int32_t> markers = detectSliceMarkers(edges.data(), nullptr, 3000, 1000.0f, 1.0f);
    ASSERT_FALSE(markers.empty());
    EXPECT_EQ(markers.front(), 0);
    // A marker is a frame index, so 3000, one past the end, would already be outside the signal.
    for (int32_t marker : markers)
        EXPECT_LT(marker, 3000);
}
