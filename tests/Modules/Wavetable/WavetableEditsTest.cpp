/*
 * Runs wavetable edits, spectrum conversions, undo and warp rendering on small synthetic tables
 * and compares the results with values worked out from the input. The helpers at the top build
 * frames whose harmonics are known by formula, so a check can name an exact amplitude or source
 * frame. Edits are selected by action number and applied either straight to a table or through an
 * oscillator state, which the undo, file and warp tests need. Each test builds its own table or
 * state, and within a test the steps often build on the previous result, so their order matters.
 * Generators get fixed seeds to make a failure repeatable.
 */
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WTUndoHistory.h"
#include "source/Modules/Wavetable/WavetableComment.h"
#include "source/Modules/Wavetable/WavetableEdits.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Modules/Wavetable/WavetableSpectrum.h"
#include "support/CommandOutput.h"
#include "support/ScratchDir.h"
#include "WavetableTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFrame = WavetableFrames::kFrameSize;
using Frame = std::vector<float>;
using wavetabletest::harmonic;

// Takes the largest absolute sample, so a negative excursion counts as much as a positive one. The
// pointer must lead to at least kFrame readable samples.
float peak(const float* s)
{
    float p = 0.0f;
    for (int i = 0; i < kFrame; ++i)
        p = std::max(p, std::fabs(s[i]));
    return p;
}

// Sums in double because the tests compare the result with zero to 1e-6, and rounding over a whole
// frame of floats could use up much of that tolerance.
double mean(const float* s)
{
    double sum = 0.0;
    for (int i = 0; i < kFrame; ++i)
        sum += s[i];
    return sum / kFrame;
}

// Returns the worst single-sample error rather than an average, so one wrong sample cannot hide
// among many right ones.
double maxDifference(const float* a, const float* b)
{
    double d = 0.0;
    for (int i = 0; i < kFrame; ++i)
        d = std::max(d, double(std::fabs(a[i] - b[i])));
    return d;
}

Frame sineFrame(int harmonicNumber, float amplitude)
{
    Frame f(kFrame);
    for (int i = 0; i < kFrame; ++i)
        f[size_t(i)] = amplitude * float(std::sin(2.0 * M_PI * harmonicNumber * i / kFrame));
    return f;
}

// Adds 63 sine partials of amplitude 0.5 / k, so harmonic 1 is 0.5 and harmonic 2 is 0.25; the
// morph test relies on these two numbers. The overshoot of such a sum stays near 0.93, which
// leaves the frame inside full scale.
Frame sawFrame()
{
    Frame f(kFrame, 0.0f);
    for (int k = 1; k < 64; ++k)
        for (int i = 0; i < kFrame; ++i)
            f[size_t(i)] += float(0.5 / k * std::sin(2.0 * M_PI * k * i / kFrame));
    return f;
}

// Eight frames of known harmonics: DC 0.1, a fundamental that falls from frame to frame and one
// partial (harmonic f + 2) that grows.
std::vector<float> fixtureFrames()
{
    // The amplitudes of frame f add up to 0.1 + (0.45 - 0.03 f) + 0.05 (f + 1) = 0.6 + 0.02 f, at
    // most 0.74 in frame 7, so the fixture lies within full scale. Changing these constants
    // changes the sort orders and amplitudes expected further down.
    std::vector<float> frames(size_t(8) * kFrame);
    for (int f = 0; f < 8; ++f)
        for (int i = 0; i < kFrame; ++i) {
            const double x = 2.0 * M_PI * i / kFrame;
            frames[size_t(f) * kFrame + size_t(i)] =
                float(0.1 + (0.45 - 0.03 * f) * std::sin(x) + 0.05 * (f + 1) * std::sin((f + 2) * x));
        }
    return frames;
}

// Copies the samples out, so the result stays valid as a "before" picture while the table is
// edited. It covers samples only; marks, mode and version have to be compared separately.
std::vector<float> tableBytes(const WavetableFrames& table)
{
    return std::vector<float>(table.data(), table.data() + size_t(table.frameCount()) * kFrame);
}

}  // namespace

TEST(WavetableSpectrum, HarmonicsRoundTripAndDisplayForm)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> magnitudes(kNumHarmonicBars, 0.0f), phases(kNumHarmonicBars, 0.0f);
    // Harmonic h goes to index h - 1, because the arrays have no slot for DC. The loop stops one
    // short, which leaves the last bar at zero.
    for (int h = 1; h < kNumHarmonicBars; ++h) {
        // Above the analysis's floor (|X| / 2048 > 1e-6), where phases are kept.
        magnitudes[size_t(h - 1)] = 0.003f + 0.017f * unit(random);
        phases[size_t(h - 1)] = 0.999f * unit(random);
    }
    Frame frame(kFrame);
    harmonicsToFrame(magnitudes.data(), phases.data(), frame.data());
    ASSERT_LE(peak(frame.data()), 1.0f);
    std::vector<float> m2(kNumHarmonicBars), p2(kNumHarmonicBars);
    frameToHarmonics(frame.data(), m2.data(), p2.data());
    Frame again(kFrame);
    harmonicsToFrame(m2.data(), p2.data(), again.data());
    // The comparison is made between waves, not between bars: synthesis, analysis and a second
    // synthesis must reproduce the first frame.
    EXPECT_LT(maxDifference(frame.data(), again.data()), 1e-5);

    // A DC offset is not part of the analysis.
    Frame offset = frame;
    // Halving before adding 0.25 keeps the samples between -0.25 and 0.75, given the peak of at
    // most 1 asserted above, so the offset pushes nothing past full scale.
    for (float& s : offset)
        s = 0.5f * s + 0.25f;
    frameToHarmonics(offset.data(), m2.data(), p2.data());
    harmonicsToFrame(m2.data(), p2.data(), again.data());
    EXPECT_NEAR(mean(again.data()), 0.0, 1e-6);
    for (int i = 0; i < kFrame; ++i)
        ASSERT_NEAR(again[size_t(i)], offset[size_t(i)] - 0.25f, 1e-5);

    const Frame third = sineFrame(3, 1.0f);
    frameToHarmonics(third.data(), m2.data(), p2.data());
    // Bar 2 stands for harmonic 3. A sine of amplitude 1 reads as 0.7071 there, not as 1, and its
    // sine phase reads as 0.5, so neither array can be taken as a plain amplitude or an angle in
    // radians.
    EXPECT_NEAR(m2[2], 0.7071, 1e-4);
    EXPECT_NEAR(p2[2], 0.5, 1e-4);
    for (int k = 0; k < kNumHarmonicBars; ++k) {
        if (k != 2) {
            ASSERT_LT(m2[size_t(k)], 0.002f) << k;
        }
    }
}

// One row of the action table: what to apply, which frames to mark as selected, and what must hold
// afterwards. The check gets the edited table together with the untouched fixture samples, so it
// can express its expectation relative to the input.
struct EditCase
{
    int32_t action;
    double value;
    std::vector<int> selected;
    int frames;  // frame count afterwards
    std::function<void(const WavetableFrames& after, const std::vector<float>& before)> check;
};

// Applies each row to a fresh copy of the eight-frame fixture with frame 0 as the current frame. A
// failed ASSERT inside a check leaves only that lambda, so later rows still run, whereas a refused
// edit ends the whole test.
TEST(WavetableEdits, EachActionOnAKnownTable)
{
    const auto at = [](const std::vector<float>& frames, int f) {
        return frames.data() + size_t(f) * kFrame;
    };
    // Builds a check that result frame i equals source frame order[i]. The list is captured by
    // value because the returned lambda is stored in the table and outlives this call. Only the
    // listed positions are compared, so a long result can be described by its first few frames.
    const auto sameFrames = [at](std::vector<int> order) {
        return [at, order](const WavetableFrames& after, const std::vector<float>& before) {
            for (size_t i = 0; i < order.size(); ++i)
                ASSERT_LT(maxDifference(after.frame(int(i)), at(before, order[i])), 1e-7) << i;
        };
    };
    // The sort rows follow from the fixture's amplitudes. For action 402 the larger harmonic of
    // frames 0 to 7 is 0.45, 0.42, 0.39, 0.36, 0.33, 0.30, 0.35 and 0.40; ascending, that gives 5,
    // 4, 6, 3, 2, 7, 1, 0. Action 1000 adds or removes frames at the end: added ones repeat frame
    // 7, and huge values stop at 256 frames or at 1.
    const std::vector<EditCase> cases = {
        {0, 0, {}, 8, [](const auto& t, const auto&) { EXPECT_NEAR(peak(t.frame(0)), 1.0f, 1e-6); }},
        {1, 0, {}, 8, [](const auto& t, const auto&) { EXPECT_NEAR(mean(t.frame(0)), 0.0, 1e-6); }},
        {2,
         0,
         {},
         8,
         [at](const auto& t, const auto& b) {
             for (int i = 0; i < kFrame; ++i)
                 ASSERT_EQ(t.frame(0)[i], -at(b, 0)[i]);
         }},
        {3,
         0,
         {},
         8,
         [at](const auto& t, const auto& b) {
             for (int i = 0; i < kFrame; ++i)
                 ASSERT_EQ(t.frame(0)[i], at(b, 0)[kFrame - 1 - i]);
         }},
        {5, 0, {}, 8, [](const auto& t, const auto&) { EXPECT_EQ(peak(t.frame(0)), 0.0f); }},
        {8,
         128,
         {},
         8,
         [](const auto& t, const auto&) {
             // Grid 128 keeps harmonics up to 1024 / 128 = 8: frame 7's harmonic 9 is gone.
             EXPECT_LT(harmonic(t.frame(7), 9), 0.5);  // frame 7 is not the current frame
             EXPECT_LT(harmonic(t.frame(0), 9), 1e-5);
             // Frame 0 holds only harmonics 1 and 2, both within the limit of 8, so its
             // fundamental has to come through at the full 0.45.
             EXPECT_NEAR(harmonic(t.frame(0), 1), 0.45, 1e-4);
         }},
        {108,
         256,
         {},
         8,
         [](const auto& t, const auto&) {
             // Grid 256 keeps harmonics up to 1024 / 256 = 4. Frames 3 to 7 carry their partial at
             // harmonics 5 to 9 and must lose it, while every fundamental stays as it was.
             for (int f = 0; f < 8; ++f) {
                 EXPECT_NEAR(harmonic(t.frame(f), 1), 0.45 - 0.03 * f, 1e-4);
                 for (int k = 5; k < 12; ++k)
                     ASSERT_LT(harmonic(t.frame(f), k), 1e-5) << f << " " << k;
             }
         }},
        {100,
         0,
         {},
         8,
         [](const auto& t, const auto&) {
             for (int f = 0; f < 8; ++f)
                 EXPECT_NEAR(peak(t.frame(f)), 1.0f, 1e-6);
         }},
        {101,
         0,
         {},
         8,
         [at](const auto& t, const auto& b) {
             float most = 0.0f;
             for (int f = 0; f < 8; ++f)
                 most = std::max(most, peak(t.frame(f)));
             EXPECT_NEAR(most, 1.0f, 1e-6);
             // An equal ratio of peaks before and after shows that one common gain was used;
             // scaling each frame by itself, as action 100 does, would make the ratio 1.
             EXPECT_NEAR(peak(t.frame(0)) / peak(t.frame(7)), peak(at(b, 0)) / peak(at(b, 7)), 1e-5);
         }},
        {113,
         0,
         {},
         16,
         [](const auto& t, const auto&) {
             // Half a cycle of frame 0 stretched: its fundamental becomes half a cycle.
             EXPECT_GT(mean(t.frame(0)), 0.2);
             // The first half of frame 0 averages 0.1 + 0.45 * 2 / pi = 0.39 and the second half
             // 0.1 - 0.29 = -0.19, which is why neighbouring result frames have means of opposite
             // sign.
             EXPECT_LT(mean(t.frame(1)), 0.0);
         }},
        {114,
         0,
         {},
         4,
         [](const auto& t, const auto&) {
             // Source frames 0 and 1 side by side would give harmonic 2 an amplitude near (0.45 +
             // 0.42) / 2 = 0.435, so the tolerance has to allow for the falling fundamental.
             EXPECT_NEAR(harmonic(t.frame(0), 2), 0.45, 0.02);  // two cycles in one frame
             EXPECT_LT(harmonic(t.frame(0), 1), 0.02);
         }},
        {302, 0, {}, 7, sameFrames({1, 2, 3, 4, 5, 6, 7})},
        {303, 0, {1, 3}, 6, sameFrames({0, 2, 4, 5, 6, 7})},
        {306, 0, {1, 3}, 2, sameFrames({1, 3})},
        {305, 0, {}, 1, sameFrames({0})},
        {301, 0, {}, 9, sameFrames({0, 0, 1, 2, 3, 4, 5, 6, 7})},
        {405, 0, {}, 8, sameFrames({7, 6, 5, 4, 3, 2, 1, 0})},  // fundamental, ascending
        {404, 0, {}, 8, sameFrames({0, 1, 2, 3, 4, 5, 6, 7})},  // highest partial grows already
        {400, 0, {}, 8, sameFrames({0, 1, 2, 3, 4, 5, 6, 7})},
        {401, 0, {}, 8, sameFrames({0, 1, 2, 3, 4, 5, 6, 7})},  // 0.5 + 0.02 f in all
        {402,
         0,
         {},
         8,
         sameFrames(
             {5, 4, 6, 3, 2, 7, 1, 0})},  // the larger of the two harmonics  // the fundamental is every peak
        {407, 0, {}, 8, sameFrames({7, 6, 5, 4, 3, 2, 1, 0})},
        {700, 0, {}, 4, sameFrames({0, 2, 4, 6})},
        {702, 0, {}, 1, sameFrames({0})},
        {1000, 1, {}, 9, sameFrames({0, 1, 2, 3, 4, 5, 6, 7, 7})},
        {1000, -1, {}, 7, sameFrames({0, 1, 2, 3, 4, 5, 6})},
        {1000, 1e9, {}, 256, sameFrames({0, 1, 2, 3, 4, 5, 6, 7, 7, 7})},
        {1000, -1e9, {}, 1, sameFrames({0})},
        {1008, 0, {}, 1, sameFrames({0})},
        {1002,
         5,
         {},
         8,
         [at](const auto& t, const auto& b) {
             // Sample i comes from i - 5, a shift to the right. Adding kFrame keeps the index from
             // going negative for the first five samples, which wrap round from the end of the
             // frame.
             for (int i = 0; i < kFrame; ++i)
                 ASSERT_EQ(t.frame(0)[i], at(b, 0)[(i - 5 + kFrame) % kFrame]);
         }},
        {1001,
         0.5,
         {},
         8,
         [at](const auto& t, const auto& b) {
             // The upper limit is really reached here: a quarter of the way through, frame 0 is at
             // 0.55, and adding 0.5 gives 1.05, which must come out as 1.
             for (int i = 0; i < kFrame; ++i)
                 ASSERT_EQ(t.frame(0)[i], std::min(1.0f, at(b, 0)[i] + 0.5f));
         }},
    };
    const std::vector<float> fixture = fixtureFrames();
    for (const EditCase& c : cases) {
        SCOPED_TRACE("action " + std::to_string(c.action) + " value " + std::to_string(c.value));
        WavetableFrames table;
        table.replaceFrames(fixture.data(), 8);
        // The selection is one byte per possible frame, 256 in all, with a nonzero byte meaning
        // selected.
        std::vector<uint8_t> selection(256, 0);
        for (int s : c.selected)
            selection[size_t(s)] = 1;
        std::mt19937 random(1);
        // Read after the fixture is loaded, so that only the edit itself is counted. A successful
        // edit must raise the version by exactly one, however many frames it touches.
        const int32_t version = table.version();
        ASSERT_TRUE(applyWavetableEdit(table, c.action, c.value, selection.data(), 0, random));
        EXPECT_EQ(table.frameCount(), c.frames);
        EXPECT_EQ(table.version(), version + 1);
        for (int f = 0; f < table.frameCount(); ++f)
            ASSERT_LE(peak(table.frame(f)), 1.0f);
        c.check(table, fixture);
    }
}

namespace {

// sox's RMS level (dB) of what lies above `hz` in one second of the frame played at 44.1 kHz
// (the middle half, away from the filter's start and end).
double levelAbove(const float* frame, int hz, const std::string& name)
{
    std::vector<float> second(44100);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = frame[i % kFrame];
    const std::string path = (testsupport::scratchDir("norva_wtedits_") / name).string();
    wavetabletest::writeMono(path, second, kSampleFloat32LE);
    // A single frequency makes sinc a high-pass, and -t 100 sets its transition width to 100 Hz.
    // The stats effect prints to stderr, hence the redirection.
    const std::string text = testsupport::commandOutput("sox '" + path + "' -n sinc -t 100 " +
                                                        std::to_string(hz) + " trim 0.25 0.5 stats 2>&1");
    const size_t at = text.find("RMS lev dB");
    // The label is ten characters long, so parsing starts right behind it and stod skips the
    // padding. Without the label the result is 999, which fails the upper limit placed on the
    // filtered level.
    return at == std::string::npos ? 999.0 : std::stod(text.substr(at + 10));
}

}  // namespace

TEST(WavetableEdits, FilterLeavesNothingAboveTheGridHarmonicForSox)
{
    // One frame at 44.1 kHz plays at 21.5 Hz: grid 128 keeps harmonics up to 8 (172 Hz).
    const Frame saw = sawFrame();
    WavetableFrames table;
    table.replaceFrames(saw.data(), 1);
    // Harmonics are 21.5 Hz apart, so 400 Hz falls between harmonics 18 and 19. That is well clear
    // of the highest kept harmonic at 172 Hz, even with the transition band, and the saw still has
    // plenty of partials above it to remove.
    const double before = levelAbove(table.frame(0), 400, "saw.wav");
    std::mt19937 random(1);
    ASSERT_TRUE(applyWavetableEdit(table, 8, 128, nullptr, 0, random));
    const double after = levelAbove(table.frame(0), 400, "filtered.wav");
    EXPECT_GT(before, -30.0);
    EXPECT_LT(after, -80.0);
}

// A refused edit must return false and leave both samples and version alone. The rows cover
// unknown action numbers, values that are not finite, an empty selection, frame counts already at
// the limit of 1 or 256, and morphs with fewer than two key frames.
TEST(WavetableEdits, RefusedActionsChangeNothing)
{
    const std::vector<float> fixture = fixtureFrames();
    struct Refusal
    {
        int32_t action;
        double value;
        int frames;
    };
    const Refusal refusals[] = {
        {999, 0, 8},
        {-1, 0, 8},
        {0, std::nan(""), 8},
        {1002, INFINITY, 8},
        {302, 0, 1},
        {303, 0, 8},
        {306, 0, 8},
        {1000, 0, 8},
        {1000, 1, 256},
        {1000, -1, 1},
        {301, 0, 256},
        {200, 0, 1},
        {201, 0, 8 /* marks all set below */},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.action);
        WavetableFrames table;
        std::vector<float> frames(size_t(r.frames) * kFrame);
        // Fills tables longer than the fixture by repeating it: frame 8 is a copy of frame 0, and
        // so on up to 256.
        for (int f = 0; f < r.frames; ++f)
            std::copy(fixture.begin() + ptrdiff_t(f % 8) * kFrame,
                      fixture.begin() + ptrdiff_t(f % 8 + 1) * kFrame,
                      frames.begin() + ptrdiff_t(f) * kFrame);
        table.replaceFrames(frames.data(), r.frames);
        if (r.action == 201)
            for (int f = 1; f < r.frames; ++f)
                table.setInterpolated(f, true);  // one key frame only
        // Taken after the marks are set, so that preparing the table cannot be mistaken for a
        // change made by the refused edit.
        const std::vector<float> before = tableBytes(table);
        const int32_t version = table.version();
        std::vector<uint8_t> none(256, 0);
        std::mt19937 random(1);
        EXPECT_FALSE(applyWavetableEdit(table, r.action, r.value, none.data(), 0, random));
        EXPECT_EQ(table.version(), version);
        EXPECT_EQ(tableBytes(table), before);
    }
}

// Each morph action must stretch two key frames to 256, with the keys at frames 0 and 255 and
// marked frames between them. Action 204 then has to drop the marked frames and give the two keys
// back, so it runs on the result of the morph.
TEST(WavetableEdits, MorphsSpreadTwoKeysOverTheTable)
{
    const Frame sine = sineFrame(1, 0.8f);
    const Frame saw = sawFrame();
    std::vector<float> keys(sine);
    keys.insert(keys.end(), saw.begin(), saw.end());
    for (int32_t action : {200, 201, 202, 203}) {
        SCOPED_TRACE(action);
        WavetableFrames table;
        table.replaceFrames(keys.data(), 2);
        std::mt19937 random(1);
        ASSERT_TRUE(applyWavetableEdit(table, action, 0, nullptr, 0, random));
        ASSERT_EQ(table.frameCount(), 256);
        // The stored modes are 1 to 4 for actions 200 to 203; 0 means that no morph is in place.
        EXPECT_EQ(table.interpolationMode(), action - 199);
        EXPECT_LT(maxDifference(table.frame(0), sine.data()), 1e-6);
        EXPECT_LT(maxDifference(table.frame(255), saw.data()), 1e-6);
        EXPECT_FALSE(table.isInterpolated(0));
        EXPECT_TRUE(table.isInterpolated(128));
        // Action 200 blends sample by sample, so frame k is the sine plus k / 255 of the way to
        // the saw. The other actions are checked by their harmonics instead.
        if (action == 200) {
            for (int k : {1, 100, 254}) {
                Frame expected(kFrame);
                for (int i = 0; i < kFrame; ++i)
                    expected[size_t(i)] =
                        sine[size_t(i)] + (saw[size_t(i)] - sine[size_t(i)]) * float(k) / 255.0f;
                EXPECT_LT(maxDifference(table.frame(k), expected.data()), 1e-6) << k;
            }
        } else {
            // Magnitudes move in a straight line: harmonic 2 of frame 51 is a fifth of the saw's.
            EXPECT_NEAR(harmonic(table.frame(51), 2), 0.25 * 51 / 255.0, 2e-3);
            // Frame 51 lies 51 / 255 = 0.2 of the way along, so the fundamental should be 0.8 -
            // 0.3 * 0.2 = 0.74.
            EXPECT_NEAR(harmonic(table.frame(51), 1), 0.8 + (0.5 - 0.8) * 51 / 255.0, 2e-3);
        }
        ASSERT_TRUE(applyWavetableEdit(table, 204, 0, nullptr, 0, random));
        ASSERT_EQ(table.frameCount(), 2);
        EXPECT_EQ(table.interpolationMode(), 0);
        EXPECT_LT(maxDifference(table.frame(0), sine.data()), 1e-6);
        EXPECT_LT(maxDifference(table.frame(1), saw.data()), 1e-6);
    }
}

TEST(WavetableEdits, AMorphedTableFileHoldsItsKeysAndRebuildsTheMorph)
{
    const Frame sine = sineFrame(1, 0.8f);
    const Frame saw = sawFrame();
    WTOscState state(0);
    std::vector<float> keys(sine);
    keys.insert(keys.end(), saw.begin(), saw.end());
    state.table().replaceFrames(keys.data(), 2);
    ASSERT_TRUE(state.performEditAction(201, 0, nullptr));
    // The table writer stores the key frames and the interpolation digit.
    std::vector<float> written;
    // Skipping the marked frames leaves just the two keys. The other 254 have to be computed again
    // on loading, from the mode kept in the file's comment.
    for (int f = 0; f < state.frameCount(); ++f)
        if (!state.table().isInterpolated(f))
            written.insert(written.end(), state.table().frame(f), state.table().frame(f) + kFrame);
    ASSERT_EQ(written.size(), size_t(2) * kFrame);
    const std::string path = (testsupport::scratchDir("norva_wtedits_") / "morph.wav").string();
    wavetabletest::writeMono(path, written, kSampleFloat32LE,
                             makeWavetableComment(state.table().interpolationMode()));

    WTOscState loaded(1);
    ASSERT_EQ(loaded.importWavetable(path, 0, classifyWavetableFile(path)), 0);
    ASSERT_EQ(loaded.frameCount(), 256);
    EXPECT_EQ(loaded.table().interpolationMode(), 2);
    double worst = 0.0;
    for (int f = 0; f < 256; ++f)
        worst = std::max(worst, maxDifference(loaded.table().frame(f), state.table().frame(f)));
    // Comparing all 256 frames shows that the import rebuilds the same morph, not merely the right
    // frame count and mode.
    EXPECT_LT(worst, 1e-6);
}

TEST(WavetableEdits, SpectraFromAnotherTable)
{
    WavetableFrames table, other;
    // A cosine is at its peak at sample 0 while a sine is at zero, so that one sample tells which
    // phase the frame has after each transfer.
    const Frame cosine = [] {
        Frame f(kFrame);
        for (int i = 0; i < kFrame; ++i)
            f[size_t(i)] = 0.3f * float(std::cos(2.0 * M_PI * 2 * i / kFrame));
        return f;
    }();
    const Frame sine2 = sineFrame(2, 0.6f);
    table.replaceFrames(cosine.data(), 1);
    other.replaceFrames(sine2.data(), 1);
    ASSERT_TRUE(transferSpectrum(table, other, false));  // magnitudes of the other, own phase
    EXPECT_NEAR(harmonic(table.frame(0), 2), 0.6, 1e-4);
    EXPECT_NEAR(table.frame(0)[0], 0.6f, 1e-4);         // still a cosine
    ASSERT_TRUE(transferSpectrum(table, other, true));  // phases of the other: a sine
    EXPECT_NEAR(table.frame(0)[0], 0.0f, 1e-4);
    // By now both magnitude and phase match the other table, so the subtraction should leave
    // silence. It depends on the two transfers before it.
    ASSERT_TRUE(subtractSpectrum(table, other));
    EXPECT_LT(peak(table.frame(0)), 1e-4f);
}

TEST(WTUndoHistory, UndoRestoresEveryByteAndRedoReappliesTheEdit)
{
    WTOscState state(0);
    const std::vector<float> fixture = fixtureFrames();
    state.table().replaceFrames(fixture.data(), 8);
    ASSERT_TRUE(state.performEditAction(200, 0, nullptr));  // marks and a mode to restore
    state.setTableName("/tables/Keys.wav");
    // Cleared after the morph, so that undo has a definite unmodified state to return to.
    state.setTableModified(false);
    const std::vector<float> before = tableBytes(state.table());
    const auto marksBefore = state.table().interpolatedMarks();

    WTUndoHistory history;
    EXPECT_EQ(history.undoSlot(), -1);
    // The snapshot must come before the edit, since it holds what undo brings back.
    history.addSnapshot(state, 0, true);
    ASSERT_TRUE(state.performEditAction(702, 0, nullptr));  // keep 1/8 of the frames
    const std::vector<float> after = tableBytes(state.table());
    ASSERT_EQ(state.frameCount(), 32);

    ASSERT_EQ(history.undoSlot(), 0);
    ASSERT_TRUE(history.undo(state));
    EXPECT_EQ(state.frameCount(), 256);
    EXPECT_EQ(tableBytes(state.table()), before);
    EXPECT_EQ(state.table().interpolationMode(), 1);
    EXPECT_EQ(state.table().interpolatedMarks(), marksBefore);
    EXPECT_EQ(state.tableName(), "Keys");
    EXPECT_FALSE(state.isTableModified());

    ASSERT_EQ(history.redoSlot(), 0);
    // The history was not given the edited table when the snapshot was added; it first meets it in
    // undo, which therefore has to keep it for redo.
    ASSERT_TRUE(history.redo(state));
    EXPECT_EQ(tableBytes(state.table()), after);
    EXPECT_TRUE(state.isTableModified());
    EXPECT_EQ(history.redoSlot(), -1);

    // One frame only, twice: each undo brings back the current frame before its edit.
    const std::vector<float> single = tableBytes(state.table());
    // Both edits work on the current frame, so a snapshot of one frame is enough. Comparing the
    // whole table also shows that undo leaves the other frames alone.
    history.addSnapshot(state, 0, false);
    ASSERT_TRUE(state.performEditAction(2, 0, nullptr));
    const std::vector<float> once = tableBytes(state.table());
    history.addSnapshot(state, 0, false);
    ASSERT_TRUE(state.performEditAction(3, 0, nullptr));
    ASSERT_EQ(history.undoSlot(), 0);
    ASSERT_TRUE(history.undo(state));
    EXPECT_EQ(tableBytes(state.table()), once);
    ASSERT_EQ(history.undoSlot(), 0);
    ASSERT_TRUE(history.undo(state));
    EXPECT_EQ(tableBytes(state.table()), single);
    ASSERT_EQ(history.redoSlot(), 0);
    ASSERT_TRUE(history.redo(state));
    EXPECT_EQ(tableBytes(state.table()), once);
}

// Checks the two limits separately. Small snapshots run into the record count, then, after a
// clear, full tables run into the byte limit first.
TEST(WTUndoHistory, KeepsItsSizeCappedOldestFirst)
{
    WTOscState state(2);
    WTUndoHistory history;
    for (int i = 0; i < WTUndoHistory::kMaxRecords + 5; ++i)
        history.addSnapshot(state, 2, false);
    EXPECT_EQ(history.size(), WTUndoHistory::kMaxRecords);
    EXPECT_EQ(history.position(), WTUndoHistory::kMaxRecords);
    history.clear();
    std::vector<float> full(size_t(256) * kFrame, 0.25f);
    state.table().replaceFrames(full.data(), 256);
    for (int i = 0; i < 40; ++i)
        history.addSnapshot(state, 2, true);
    EXPECT_LE(history.bytes(), WTUndoHistory::kMaxBytes);
    // A full table takes 256 * 2048 * 4 bytes, or 2 MiB, and the number kept must be as many whole
    // snapshots as fit under the limit.
    EXPECT_EQ(history.size(), int(WTUndoHistory::kMaxBytes / (size_t(256) * kFrame * sizeof(float))));
}

// Rendering must write into the table what the warp would do to the phase, then switch both menus
// off; a menu left on would warp the already warped frame again.
TEST(WTOscStateEdits, WarpRenderBakesThePhaseWarpAndTurnsTheMenusOff)
{
    WTOscState state(0);
    const Frame saw = sawFrame();
    state.table().replaceFrames(saw.data(), 1);
    // Parameters are set as normalized values, so the mode number is converted with the
    // parameter's own spec rather than a fixed scale.
    const auto menuValue = [&state](int32_t index, int32_t mode) {
        return plainToNormalized(double(mode), state.param(index).spec);
    };
    state.setParamNormalized(WTOscState::kParamWarpMenu,
                             menuValue(WTOscState::kParamWarpMenu, warp::kBendPos), 1);
    state.setParamNormalized(WTOscState::kParamWarp, 0.5, 1);
    ASSERT_EQ(int(state.param(WTOscState::kParamWarpMenu).plain + 0.5), int(warp::kBendPos));
    ASSERT_TRUE(state.renderWarpToTable());
    const float amount = warp::warpModeAmount(0.5f, warp::kBendPos);
    double worst = 0.0;
    for (int i = 0; i < kFrame; ++i) {
        double phase = double(i) / kFrame;
        warp::phaseWarp(state.remapTable(), phase, amount, warp::kBendPos);
        // Brings the warped phase back into one cycle. A tiny negative phase can round to exactly
        // 1 here, which is why the index j below is also taken modulo kFrame.
        phase -= std::floor(phase);
        const double position = phase * kFrame;
        const int j = int(position);
        const double t = position - j;
        // Linear interpolation between neighbouring samples, with the last sample followed by the
        // first because the frame is periodic.
        const double expected =
            saw[size_t(j % kFrame)] + (saw[size_t((j + 1) % kFrame)] - saw[size_t(j % kFrame)]) * t;
        worst = std::max(worst, std::fabs(double(state.table().frame(0)[i]) - expected));
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_EQ(state.param(WTOscState::kParamWarpMenu).normalized, 0.0);
    EXPECT_EQ(state.param(WTOscState::kParamWarpMenu2).normalized, 0.0);
    EXPECT_FALSE(state.renderWarpToTable());  // both off now: nothing to render
}
