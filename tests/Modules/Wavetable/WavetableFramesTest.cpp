/*
 * Takes a wavetable's frame store through editing, normalising, growth, capture and replacement.
 * Each frame exists in two forms that have to agree, its samples and an octave pyramid built from
 * them, and readers hold pointers into the pyramid. In-place edits must therefore reuse its
 * arrays, while a replacement by exchange must keep the former ones alive. A successful edit
 * raises the version by one, which tells readers to look again. Captures need prepareCapture
 * first; a single frame is written at once, whereas several frames wait until applyPendingCapture
 * brings them in under a lock.
 */
#include "SpectrumProbe.h"

#include "source/DSP/Realtime/SpinFlag.h"
#include "source/DSP/Tables/OctavePyramidReader.h"
#include "source/Modules/Wavetable/WavetableFrames.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kN = WavetableFrames::kFrameSize;

// The harmonic is the number of whole periods in the cycle, so the end joins the start without a
// jump. For harmonic 1 the crest lies at a quarter of the length, index 512 of 2048, which later
// checks rely on.
std::vector<float> sineCycle(int length, double amplitude, int harmonic = 1)
{
    std::vector<float> v(static_cast<size_t>(length));
    for (int t = 0; t < length; ++t)
        v[size_t(t)] = float(amplitude * std::sin(2.0 * kPi * harmonic * t / length));
    return v;
}

// A NaN does not show in the result: its comparison is false, so std::max keeps the running peak.
// Tests that feed NaN therefore look at the cleaned samples by index as well.
float peakOf(const float* x, int n)
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

TEST(WavetableFrames, EveryEditAdvancesTheVersionByOne)
{
    auto table = std::make_unique<WavetableFrames>();
    const auto frame = sineCycle(kN, 0.5);
    // The edits run in this order on one table, each on the state the last one left. Appending
    // brings the count from 1 to 2, so the copy into frame 1 has a target within the table, and
    // replacing at the end brings it from 7 back to 1.
    const std::pair<const char*, std::function<bool(WavetableFrames&)>> edits[] = {
        {"setFrame", [&](WavetableFrames& t) { return t.setFrame(0, frame.data()); }},
        {"addFrame", [&](WavetableFrames& t) { return t.addFrame(-1, frame.data(), true); }},
        {"normalize current", [&](WavetableFrames& t) { return t.normalizeFrames(false, false, 0); }},
        {"normalize all", [&](WavetableFrames& t) { return t.normalizeFrames(true, true, 0); }},
        {"copy", [&](WavetableFrames& t) { return t.copyFrame(0, 1); }},
        {"frame count", [&](WavetableFrames& t) { return t.setFrameCount(7); }},
        {"replace", [&](WavetableFrames& t) { return t.replaceFrames(frame.data(), 1); }},
    };
    for (const auto& [name, edit] : edits) {
        // Reading the version before each edit keeps the checks independent of its starting value.
        // An edit that touches many frames still has to count once, not once per frame.
        const int32_t before = table->version();
        EXPECT_TRUE(edit(*table)) << name;
        EXPECT_EQ(table->version(), before + 1) << name;
    }
}

TEST(WavetableFrames, WritesCleanAndNormaliseAsEachOperationSays)
{
    auto table = std::make_unique<WavetableFrames>();
    // The sine peaks at 2, with one NaN and one infinity among its samples. Both have to become 0
    // before the peak is measured, because an infinite peak would scale the whole frame to
    // nothing.
    auto loud = sineCycle(kN, 2.0);
    loud[5] = std::numeric_limits<float>::quiet_NaN();
    loud[6] = std::numeric_limits<float>::infinity();

    ASSERT_TRUE(table->setFrame(0, loud.data()));
    EXPECT_FLOAT_EQ(peakOf(table->frame(0), kN), 1.0f);  // peak 2 -> 1
    EXPECT_EQ(table->frame(0)[5], 0.0f);
    EXPECT_EQ(table->frame(0)[6], 0.0f);
    EXPECT_NEAR(table->frame(0)[512], 1.0f, 1e-6f);

    const auto quiet = sineCycle(kN, 0.5);
    ASSERT_TRUE(table->setFrame(1, quiet.data()));
    EXPECT_FLOAT_EQ(peakOf(table->frame(1), kN), 0.5f);  // setFrame leaves peaks below 1 alone

    // Index 400 tells clamping from scaling: the input there is about 1.88, so clamping gives 1
    // while halving would give about 0.94.
    ASSERT_TRUE(table->addFrame(2, loud.data(), false));
    EXPECT_FLOAT_EQ(peakOf(table->frame(2), kN), 1.0f);  // clamped, not scaled
    EXPECT_FLOAT_EQ(table->frame(2)[400], 1.0f);
    ASSERT_TRUE(table->addFrame(3, quiet.data(), true));
    EXPECT_FLOAT_EQ(peakOf(table->frame(3), kN), 1.0f);  // normalised on request

    // Frames 0 and 1 are set anew so that the four peaks are known before normalising: 0.25, 0.5,
    // 1 and 1.
    ASSERT_TRUE(table->setFrame(1, quiet.data()));
    const auto third = sineCycle(kN, 0.25);
    ASSERT_TRUE(table->setFrame(0, third.data()));
    // The loudest frame is already at 1, so the shared gain is 1 and frame 0 keeps its peak of
    // 0.25. When each frame gets its own gain, frame 0 is raised by 4 and frame 1 by 2.
    ASSERT_TRUE(table->normalizeFrames(true, true, 0));  // one gain: the loudest frame reaches 1
    EXPECT_FLOAT_EQ(peakOf(table->frame(0), kN), 0.25f / 1.0f);
    ASSERT_TRUE(table->normalizeFrames(true, false, 0));  // each by itself
    EXPECT_FLOAT_EQ(peakOf(table->frame(0), kN), 1.0f);
    EXPECT_FLOAT_EQ(peakOf(table->frame(1), kN), 1.0f);
}

TEST(WavetableFrames, GrowsToTwoHundredFiftySixFramesAndNoFurther)
{
    auto table = std::make_unique<WavetableFrames>();
    const auto frame = sineCycle(kN, 0.5);
    // The third harmonic makes this frame differ from the other one at a glance, so the copies
    // made during growth can be traced to their source.
    const auto other = sineCycle(kN, 0.5, 3);
    // Index -1 appends after the last frame, so this becomes frame 1 and the count goes from 1 to
    // 2.
    ASSERT_TRUE(table->addFrame(-1, other.data(), false));
    EXPECT_EQ(table->frameCount(), 2);

    // Writing at index 255 raises the count from 2 to 256 in one step, and the frames between have
    // to be filled.
    ASSERT_TRUE(table->addFrame(255, frame.data(), false));
    EXPECT_EQ(table->frameCount(), 256);
    // The frames the count grew over start as copies of the former last frame.
    EXPECT_EQ(std::vector<float>(table->frame(100), table->frame(100) + kN), other);

    // Each call below is out of range, or has no free slot left as with -1 on a full table. A
    // refused edit must leave both count and version alone, or readers would react to a change
    // that never happened.
    const int32_t version = table->version();
    EXPECT_FALSE(table->addFrame(256, frame.data(), false));
    EXPECT_FALSE(table->addFrame(-1, frame.data(), false));
    EXPECT_FALSE(table->setFrame(256, frame.data()));
    EXPECT_FALSE(table->setFrame(-2, frame.data()));
    EXPECT_FALSE(table->copyFrame(0, 300));
    EXPECT_FALSE(table->setFrameCount(0));
    EXPECT_FALSE(table->setFrameCount(257));
    EXPECT_EQ(table->frameCount(), 256);
    EXPECT_EQ(table->version(), version);
}

TEST(WavetableFrames, PositionsChooseTheCurrentFrame)
{
    struct Case
    {
        double position;
        int frames;
        int expected;
    };
    // Within 0 to 1 the index is position * (frames - 1) rounded down: 0.5 of 256 frames is 127.5,
    // so 127, and 0.5 of 7 is 3. Positions above 1 stay on the last frame, and -1 also gives the
    // last frame, not the first.
    const Case cases[] = {
        {0.0, 1, 0},   {0.5, 1, 0},     {1.0, 1, 0},     {0.0, 7, 0},      {0.5, 7, 3}, {1.0, 7, 6},
        {0.0, 256, 0}, {0.5, 256, 127}, {1.0, 256, 255}, {-1.0, 256, 255}, {1.5, 7, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WavetableFrames::currentFrame(c.position, c.frames), c.expected)
            << c.position << " of " << c.frames;
}

TEST(WavetableFrames, ReadersKeepTheirPointersWhenAFrameIsRebuilt)
{
    auto table = std::make_unique<WavetableFrames>();
    const auto first = sineCycle(kN, 0.5);
    ASSERT_TRUE(table->setFrame(0, first.data()));
    OctavePyramidReader reader;
    // The reader is bound once and stays bound across the second setFrame, so it can only see the
    // new values if they are written into the same arrays.
    reader.attach(&table->pyramid(0));
    reader.selectLevel(float(1.0 / kN));
    std::array<const float*, OctavePyramid::kLevels> levels{};
    for (int i = 0; i < OctavePyramid::kLevels; ++i)
        levels[size_t(i)] = table->pyramid(0).data(i);
    // Phase 0.25 is the crest of the sine, so the value read is the amplitude: 0.5 now and 0.9
    // after the rebuild. The tolerance leaves room for interpolation in the reader.
    const float before = reader.advance(0.25, float(1.0 / kN));
    EXPECT_NEAR(before, 0.5f, 5e-3f);

    const auto second = sineCycle(kN, 0.9);
    ASSERT_TRUE(table->setFrame(0, second.data()));
    for (int i = 0; i < OctavePyramid::kLevels; ++i)
        EXPECT_EQ(table->pyramid(0).data(i), levels[size_t(i)]) << "level " << i;
    // Equal pointers alone would not prove that the contents were rebuilt; this reads the new
    // amplitude through the old binding.
    EXPECT_NEAR(reader.advance(0.25, float(1.0 / kN)), 0.9f, 5e-3f);
}

// The comparison with zero is exact, so even a tiny residue counts as sound.
bool silent(const WavetableFrames& table, int index)
{
    const float* f = table.frame(index);
    return std::all_of(f, f + kN, [](float v) { return v == 0.0f; });
}

bool silentPyramid(const OctavePyramid& pyramid)
{
    for (const std::vector<float>& level : pyramid.levels)
        if (!std::all_of(level.begin(), level.end(), [](float v) { return v == 0.0f; }))
            return false;
    // The loop finds nothing wrong in a pyramid without levels, so this test keeps missing storage
    // from passing as silence.
    return !pyramid.empty();
}

TEST(WavetableFrames, FramesAreMadeWhenWrittenOrGrownOverAndReadAsSilenceBefore)
{
    auto table = std::make_unique<WavetableFrames>();
    // A new table starts with frame 0 made. The others can be read without being made, and reading
    // them does not fail.
    EXPECT_TRUE(table->isMade(0));
    for (int i : {1, 2, 100, 255}) {
        EXPECT_FALSE(table->isMade(i)) << i;
        EXPECT_TRUE(silent(*table, i)) << i;
    }
    const auto sine = sineCycle(kN, 0.5);
    ASSERT_TRUE(table->setFrame(0, sine.data()));
    // Growing from 1 to 3 makes frames 1 and 2 as copies of frame 0, pyramids included, and stops
    // there: frame 3 stays unmade.
    ASSERT_TRUE(table->setFrameCount(3));
    for (int i : {1, 2}) {
        EXPECT_TRUE(table->isMade(i)) << i;
        EXPECT_EQ(std::memcmp(table->frame(i), sine.data(), sizeof(float) * kN), 0) << i;
        EXPECT_EQ(table->pyramid(i).levels, table->pyramid(0).levels) << i;
    }
    EXPECT_FALSE(table->isMade(3));

    // A frame written past the count is made by itself; the frames before it stay as they were.
    ASSERT_TRUE(table->setFrame(10, sine.data()));
    EXPECT_TRUE(table->isMade(10));
    EXPECT_FALSE(table->isMade(9));
    EXPECT_EQ(table->frameCount(), 3);

    // Copying a frame not made silences the target in place: a reader attached to it keeps its
    // arrays.
    const float* attached = table->pyramid(1).data(0);
    // Frame 50 was never written, and copying it still succeeds, with silence as its content. The
    // pointer check below would fail if the target's arrays were dropped and allocated again.
    ASSERT_TRUE(table->copyFrame(50, 1));
    EXPECT_TRUE(silent(*table, 1));
    EXPECT_TRUE(silentPyramid(table->pyramid(1)));
    EXPECT_EQ(table->pyramid(1).data(0), attached);

    // A copy of a table reads as the table, frames not made included.
    auto copy = std::make_unique<WavetableFrames>();
    // Frame 20 is made in the copy but not in the source, so copyContent has to clear it instead
    // of leaving the old sine. Its array has to survive, as a reader may be bound to it.
    ASSERT_TRUE(copy->setFrame(20, sine.data()));
    const float* kept = copy->pyramid(20).data(0);
    copy->copyContent(*table);
    for (int i = 0; i < WavetableFrames::kMaxFrames; ++i) {
        ASSERT_EQ(std::memcmp(copy->frame(i), table->frame(i), sizeof(float) * kN), 0) << i;
        // Sample data is compared for every index, but pyramids only where the source has made the
        // frame.
        if (table->isMade(i)) {
            EXPECT_EQ(copy->pyramid(i).levels, table->pyramid(i).levels) << i;
        }
    }
    EXPECT_TRUE(silentPyramid(copy->pyramid(20)));
    EXPECT_EQ(copy->pyramid(20).data(0), kept);

    // A table ready to capture has every frame made, also after an exchange.
    copy->prepareCapture();
    for (int i = 0; i < WavetableFrames::kMaxFrames; ++i)
        ASSERT_TRUE(copy->isMade(i)) << i;
    // The other table still has unmade frames, such as 100. After the exchange this one must hold
    // its content and yet have every frame made, or a capture would need memory at the time it
    // writes.
    copy->swapContent(*table);
    for (int i = 0; i < WavetableFrames::kMaxFrames; ++i)
        ASSERT_TRUE(copy->isMade(i)) << i;
    EXPECT_TRUE(silent(*copy, 100));
    EXPECT_TRUE(silentPyramid(copy->pyramid(100)));
}

TEST(WavetableFrames, ACapturedCycleOfAnyLengthBecomesOneFrame)
{
    auto table = std::make_unique<WavetableFrames>();
    // Without prepareCapture the write is refused, even though index, count and length are all in
    // range.
    EXPECT_FALSE(table->writeFrames(false, 0, 1, 400, sineCycle(400, 0.8).data()));  // not prepared
    table->prepareCapture();
    // One length is shorter than a frame, one equal to it and one longer, so stretching, plain
    // copying and shrinking are each covered.
    for (int length : {400, 2048, 5000}) {
        const auto cycle = sineCycle(length, 0.8);
        ASSERT_TRUE(table->writeFrames(false, 0, 1, length, cycle.data())) << length;
        const auto amplitudes = binAmplitudes(table->frame(0), kN);
        // A clean conversion keeps the 0.8 in bin 1 and leaves every higher harmonic under -60 dB;
        // a seam or aliasing from the length change would raise them.
        EXPECT_NEAR(amplitudes[1], 0.8, 0.01) << length;
        for (size_t k = 2; k < amplitudes.size(); ++k)
            ASSERT_LT(decibels(amplitudes[k]), -60.0) << length << " harmonic " << k;
    }
    const auto cycle = sineCycle(400, 0.8);
    // Lengths of 7 and 16385 are refused, and so is a start index of 256. In the last call each
    // number fits by itself, but 200 + 57 is 257, one frame over the limit.
    EXPECT_FALSE(table->writeFrames(false, 0, 1, 7, cycle.data()));
    std::vector<float> longCycle(16385, 0.0f);
    EXPECT_FALSE(table->writeFrames(false, 0, 1, 16385, longCycle.data()));
    EXPECT_FALSE(table->writeFrames(false, 256, 1, 400, cycle.data()));
    EXPECT_FALSE(table->writeFrames(true, 200, 57, 400, cycle.data()));
}

TEST(WavetableFrames, AMultiFrameCaptureWaitsForTheMessageThread)
{
    auto table = std::make_unique<WavetableFrames>();
    table->prepareCapture();
    // Frames of 512 samples have to be stretched by four. Frame f peaks at (f + 1) / 256, so each
    // frame is known by its level.
    constexpr int kFrames = 256, kSize = 512;
    std::vector<float> samples(size_t(kFrames) * kSize);
    for (int f = 0; f < kFrames; ++f)
        for (int t = 0; t < kSize; ++t)
            samples[size_t(f) * kSize + t] = float((f + 1) / 256.0 * std::sin(2.0 * kPi * t / kSize));

    // The write only hands the samples over. Count and version stay as they were until the capture
    // is applied, so readers see none of it early.
    const int32_t version = table->version();
    ASSERT_TRUE(table->writeFrames(true, 0, kFrames, kSize, samples.data()));
    EXPECT_TRUE(table->hasPendingCapture());
    EXPECT_EQ(table->frameCount(), 1);
    EXPECT_EQ(table->version(), version);
    EXPECT_FALSE(table->writeFrames(true, 0, 2, kSize, samples.data()));  // one hand-over at a time

    SpinFlag lock;
    // The lock is passed in free and must be free again on return. All 256 frames then appear
    // together as a single version step.
    ASSERT_TRUE(table->applyPendingCapture(lock));
    EXPECT_FALSE(lock.isTaken());
    EXPECT_FALSE(table->hasPendingCapture());
    EXPECT_EQ(table->frameCount(), 256);
    EXPECT_EQ(table->version(), version + 1);
    for (int f : {0, 100, 255}) {
        EXPECT_NEAR(peakOf(table->frame(f), kN), (f + 1) / 256.0, 1e-4) << f;
        // The pyramid's top level is the frame itself.
        for (int t = 0; t < kN; t += 97)
            ASSERT_NEAR(table->pyramid(f).data(0)[t], table->frame(f)[t], 1e-5) << f;
    }
    // The capture has been used up, so a second call finds nothing to apply.
    EXPECT_FALSE(table->applyPendingCapture(lock));

    // Appending after the current frames keeps the count growing, never shrinking.
    ASSERT_TRUE(table->writeFrames(false, 10, 2, kSize, samples.data()));
    ASSERT_TRUE(table->applyPendingCapture(lock));
    EXPECT_EQ(table->frameCount(), 256);
}

}  // namespace

// A table prepared away from the lock equals one replaced in place, frame and pyramid bit for
// bit; the table's former pyramids stay alive in the prepared object, so a reader still bound
// to them reads valid memory until the version makes it bind again.
TEST(WavetableFrames, PreparedFramesReplaceTheTableByExchange)
{
    constexpr int kCount = 5;
    std::vector<float> samples(size_t(kCount) * kN);
    // Frames differ in both harmonic and amplitude, from 0.2 up to 1.0, so swapped or misplaced
    // frames would not compare equal.
    for (int f = 0; f < kCount; ++f) {
        const auto cycle = sineCycle(kN, 0.2 * (f + 1), f + 1);
        std::copy(cycle.begin(), cycle.end(), samples.begin() + ptrdiff_t(f) * kN);
    }
    // One NaN goes into frame 0 at index 7 and one value of 3 into frame 1 at index 3. Building
    // has to turn them into 0 and 1, the same cleaning that replacing in place does.
    samples[7] = std::numeric_limits<float>::quiet_NaN();
    samples[kN + 3] = 3.0f;

    auto inPlace = std::make_unique<WavetableFrames>();
    ASSERT_TRUE(inPlace->replaceFrames(samples.data(), kCount));
    auto exchanged = std::make_unique<WavetableFrames>();
    // The pointer and value are taken before the exchange, to be read again afterwards as a reader
    // that has not yet bound again would do.
    const float* formerLevel = exchanged->pyramid(0).data(3);
    const float formerValue = formerLevel[5];
    const int32_t version = exchanged->version();

    PreparedFrames prepared;
    EXPECT_FALSE(exchanged->replaceFrames(prepared));  // nothing built
    // Counts of 0 and 257 lie just outside the valid range, and a failed build leaves nothing that
    // could be exchanged.
    EXPECT_FALSE(prepared.build(samples.data(), 0));
    EXPECT_FALSE(prepared.build(samples.data(), 257));
    ASSERT_TRUE(prepared.build(samples.data(), kCount));
    ASSERT_TRUE(exchanged->replaceFrames(prepared));
    // The exchange empties the count, so the same prepared object cannot be applied twice; its
    // storage now holds the table's former pyramids.
    EXPECT_EQ(prepared.count(), 0);
    EXPECT_FALSE(exchanged->replaceFrames(prepared));  // taken once
    EXPECT_EQ(exchanged->version(), version + 1);
    EXPECT_EQ(exchanged->frameCount(), kCount);
    // This reads the former pyramid through the old pointer. It holds only while the prepared
    // object lives, so that object must not be destroyed or built again before readers have moved
    // on.
    EXPECT_EQ(formerLevel[5], formerValue);

    for (int f = 0; f < kCount; ++f) {
        // memcmp asks for identical bits, not just close values, so both routes have to clean and
        // store the samples in the same way.
        EXPECT_EQ(std::memcmp(exchanged->frame(f), inPlace->frame(f), sizeof(float) * kN), 0) << f;
        for (int level = 0; level < OctavePyramid::kLevels; ++level)
            EXPECT_EQ(exchanged->pyramid(f).levels[size_t(level)], inPlace->pyramid(f).levels[size_t(level)])
                << f << " " << level;
    }
    EXPECT_EQ(exchanged->frame(0)[7], 0.0f);
    EXPECT_EQ(exchanged->frame(1)[3], 1.0f);
}
