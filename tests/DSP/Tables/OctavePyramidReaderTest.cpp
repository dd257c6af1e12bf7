/*
 * Checks how a reader turns a phase and a step into a sample from an octave pyramid. A test builds
 * a pyramid from a known sine, attaches a reader and selects a starting level; each later read
 * passes its step, and a step that calls for another level starts a cross-fade. The reader carries
 * level, scale, base pointer and fade counter from read to read, so the order of reads matters.
 * The per-sample read is the reference for the block read, and a reader with no loop history is
 * the reference for looped reads.
 */
#include "source/DSP/Tables/OctavePyramidReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(OctavePyramidReader, StartsInItsDefaultState)
{
    OctavePyramidReader reader;
    EXPECT_EQ(reader.step, 1.0f);
    EXPECT_EQ(reader.crossfade, 0);
    EXPECT_EQ(reader.scale, 1.0);
    EXPECT_EQ(reader.base, nullptr);
    EXPECT_EQ(reader.previousScale, 1.0);
    EXPECT_EQ(reader.previousBase, nullptr);
    EXPECT_EQ(reader.pyramid, nullptr);
    EXPECT_EQ(reader.level, 0);
    EXPECT_EQ(reader.levelCount, 0);
    // With nothing attached a read gives silence instead of following the null base pointer.
    EXPECT_EQ(reader.advance(0.5, 0.01f), 0.0f);
}

// Three sine cycles in a periodic frame of 2048 samples. So low a partial is still present on the
// levels the tests read, so the same sine is the expected value on each of them.
struct SineFrame
{
    SineFrame() : frame(2048)
    {
        for (int t = 0; t < 2048; ++t)
            frame[t] = float(std::sin(2.0 * kPi * 3 * t / 2048.0));
        buildOctavePyramid(builder, pyramid, 2048, frame.data(), true, 1.0f);
    }
    std::vector<float> frame;
    OctavePyramidBuilder builder;
    OctavePyramid pyramid;
};

TEST(OctavePyramidReader, SelectsLevelsByStepAndReadsTheFrame)
{
    SineFrame sine;
    OctavePyramidReader reader;
    // The scale at level 0 is 2048 * 2^9 = 2^20, and each further level halves it along with the
    // level's length.
    EXPECT_EQ(reader.attach(&sine.pyramid), std::ldexp(1.0, 20));
    EXPECT_EQ(reader.levelCount, 11);
    // The level is the power of two that covers the step in frame samples, rounded up and held
    // within 0 to 11. For 0.01 that is 20.48 samples, between 2^4 and 2^5, so level 5; 4.0 would
    // need level 13 and stops at 11. The sign is ignored, and denormal and huge steps must land on
    // the end levels.
    const std::pair<float, int> steps[] = {{1.0f / 2048, 0}, {1.5f / 2048, 1}, {2.0f / 2048, 1}, {0.01f, 5},
                                           {0.5f, 10},       {4.0f, 11},       {1e-6f, 0},       {-0.01f, 5},
                                           {1e-40f, 0},      {3.0e38f, 11},    {0.75f, 11}};
    for (auto [step, level] : steps) {
        reader.selectLevel(step);
        EXPECT_EQ(reader.level, level) << step;
        EXPECT_EQ(reader.scale, std::ldexp(1.0, 11 - level + 9)) << step;
    }
    for (float step : {1.0f / 2048, 0.01f}) {
        reader.selectLevel(step);
        for (double phase : {0.0, 0.1234, 0.5, 0.77777, 0.999}) {
            EXPECT_NEAR(reader.advance(phase, step), std::sin(2.0 * kPi * 3 * phase), 0.005) << phase;
        }
    }
}

TEST(OctavePyramidReader, LevelChangeCrossFadesOverSixtyFourSamples)
{
    SineFrame sine;
    OctavePyramidReader reader;
    reader.attach(&sine.pyramid);
    reader.selectLevel(1.0f / 2048);
    // The phase stays fixed, so the two levels' values are constants and the blend weight alone
    // changes the output.
    const double phase = 0.3;
    const float oldValue = reader.advance(phase, 1.0f / 2048);

    OctavePyramidReader fresh;
    fresh.attach(&sine.pyramid);
    // Choosing the level through selectLevel switches at once, with no fade, so this reader gives
    // the pure value of level 6 (0.02 * 2048 = 40.96 samples).
    fresh.selectLevel(0.02f);
    const float newValue = fresh.advance(phase, 0.02f);

    // The first read after the change is all old level, then the old level fades out.
    EXPECT_FLOAT_EQ(reader.advance(phase, 0.02f), oldValue);
    EXPECT_EQ(reader.crossfade, 63);
    for (int i = 1; i < 64; ++i) {
        // The old level's weight falls by 1/64 per read: at i = 32 the output lies halfway between
        // the two values. Read 64 brings the counter to 0, and from then on the new level plays
        // alone.
        float expected = newValue + (oldValue - newValue) * float(64 - i) / 64.0f;
        EXPECT_FLOAT_EQ(reader.advance(phase, 0.02f), expected) << i;
    }
    EXPECT_EQ(reader.crossfade, 0);
    EXPECT_EQ(reader.advance(phase, 0.02f), newValue);
}

// The block read on both paths, through level changes and their cross-fades, gives the samples of
// the per-sample read within the rounding of the wide path's summation order.
TEST(OctavePyramidReader, BlockReadPathsAgreeWithThePerSampleRead)
{
    SineFrame sine;
    constexpr int kCount = 300;
    std::vector<double> phases(kCount);
    std::vector<float> steps(kCount);
    for (int i = 0; i < kCount; ++i) {
        phases[i] = std::fmod(i * 0.0137, 1.0);
        // The steps call for level 0, then level 6 from sample 100, then level 3 from sample 200,
        // so two fades run, over samples 100 to 163 and 200 to 263.
        steps[i] = i < 100 ? 1.0f / 2048 : i < 200 ? 0.02f : 0.003f;
    }
    auto fresh = [&](OctavePyramidReader& reader) {
        reader.attach(&sine.pyramid);
        reader.selectLevel(steps[0]);
    };
    OctavePyramidReader single;
    fresh(single);
    std::vector<float> expected(kCount);
    for (int i = 0; i < kCount; ++i)
        expected[i] = single.advance(phases[i], steps[i]);

    std::vector<CpuPath> paths = {CpuPath::Baseline};
    // The AVX2 path is tried just where the CPU has it, since its instructions would fault
    // elsewhere.
    if (detectedCpuPath() == CpuPath::Avx2)
        paths.push_back(CpuPath::Avx2);
    for (CpuPath path : paths) {
        OctavePyramidReader reader;
        fresh(reader);
        std::vector<float> out(kCount);
        // The split at 150 falls inside the first fade, so the second call has to pick up the fade
        // counter and the previous level where the first call left them.
        reader.readBlock(path, phases.data(), steps.data(), out.data(), 150);
        reader.readBlock(path, phases.data() + 150, steps.data() + 150, out.data() + 150, kCount - 150);
        for (int i = 0; i < kCount; ++i) {
            // The baseline path has to match the per-sample read exactly; the tolerance is for the
            // wide path.
            if (path == CpuPath::Baseline) {
                EXPECT_EQ(out[i], expected[i]) << i;
            } else
                EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
        }
        EXPECT_EQ(reader.level, single.level);
    }
}

TEST(OctavePyramidReader, AttachingAnEmptyPyramidReadsSilence)
{
    OctavePyramidBuilder builder;
    OctavePyramid empty;
    // A length of 0 builds a pyramid with no levels. Attaching it has to leave the reader with a
    // null base and a level count of 0, and reads then give 0.
    buildOctavePyramid(builder, empty, 0, nullptr, true, 1.0f);
    OctavePyramidReader reader;
    reader.attach(&empty);
    EXPECT_EQ(reader.levelCount, 0);
    EXPECT_EQ(reader.base, nullptr);
    EXPECT_EQ(reader.advance(0.25, 0.001f), 0.0f);
}

#if defined(NORVA_READER_WIDE)
// The attribute lets the compiler use AVX2 and FMA in this one function while the rest of the file
// keeps the default target, so a caller must first have checked that the CPU supports them.
__attribute__((target("avx2,fma"))) float readLoopedWide(OctavePyramidReader& reader, double phase,
                                                         float step, const OctavePyramidReader::Loop& loop)
{
    return reader.advanceLoopedOn<true>(phase, step, loop);
}
#endif

// Reads inside loops that change from read to read, across a level change and its cross-fade,
// equal those of a reader that meets each loop for the first time (a loop's rounded bounds are
// never those of the loop before), with the taps past a wrapping bound read from the loop's
// other end; the AVX2 path gives the same within the rounding of its summation order.
TEST(OctavePyramidReader, LoopedReadsFollowEachLoopAndLevel)
{
    SineFrame sine;
    // The first and third loops are equal with another between them, so bounds kept from the loop
    // before would show. The last is 0.0004 of the frame long, about 0.8 of a sample at level 0,
    // so a read's taps reach beyond it.
    const OctavePyramidReader::Loop loops[] = {{0.25, 0.5, false, true},
                                               {0.2, 0.45, true, true},
                                               {0.25, 0.5, false, true},
                                               {0.3, 0.3004, true, false}};
    OctavePyramidReader kept;
    kept.attach(&sine.pyramid);
    kept.selectLevel(1.0f / 2048);
#if defined(NORVA_READER_WIDE)
    OctavePyramidReader wide;
    wide.attach(&sine.pyramid);
    wide.selectLevel(1.0f / 2048);
    const bool hasWide = detectedCpuPath() == CpuPath::Avx2;
#endif
    int wrappedReads = 0;
    for (int i = 0; i < 400; ++i) {
        // Each loop is held for seven reads before the next takes over, so both repeated and
        // changed loops are met; after 28 reads the cycle starts again.
        const OctavePyramidReader::Loop& loop = loops[(i / 7) % 4];
        // The level changes from 0 to 6 at read 150, and the 64 reads of the fade run across
        // several loop changes.
        const float step = i < 150 ? 1.0f / 2048 : 0.02f;
        // Even reads lie within 0.0012 of the loop's end, where taps cross it; odd reads lie 0.2
        // lower. Read 14 uses the third loop at 0.5 - 0.0001 = 0.4999, and read 15 the same loop
        // at 0.5 - 0.0002 - 0.2 = 0.2998.
        const double phase = loop.end - 0.0001 * (i % 13) - (i % 2 == 0 ? 0.0 : 0.2);
        // A reader in the kept one's state that has read no loop yet.
        const auto stateOfKept = [&] {
            OctavePyramidReader r;
            r.attach(&sine.pyramid);
            // selectLevel sets the level and scale itself, so it has to run before the assignments
            // that restore the kept reader's values, which may be in mid-fade.
            r.selectLevel(kept.step);
            r.crossfade = kept.crossfade;
            r.level = kept.level;
            r.scale = kept.scale;
            r.base = kept.base;
            r.previousScale = kept.previousScale;
            r.previousBase = kept.previousBase;
            return r;
        };
        // Both snapshots are taken before the kept reader makes this read; taken later they would
        // be one fade step ahead.
        OctavePyramidReader fresh = stateOfKept();
        OctavePyramidReader unlooped = stateOfKept();
        const float expected = fresh.advanceLooped(phase, step, loop);
        // Counts the reads that the loop really altered. The check after the run asks for more
        // than 20, so the test can't pass with the loop ignored.
        wrappedReads += expected != unlooped.advance(phase, step) ? 1 : 0;
        EXPECT_EQ(kept.advanceLooped(phase, step, loop), expected) << i;
#if defined(NORVA_READER_WIDE)
        if (hasWide) {
            EXPECT_NEAR(readLoopedWide(wide, phase, step, loop), expected, 1e-6) << i;
        }
#endif
    }
    EXPECT_GT(wrappedReads, 20);
}

}  // namespace
