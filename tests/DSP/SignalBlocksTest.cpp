/*
 * Tests the small building blocks of the signal path one by one: curve tables, the half-band up-
 * and downsampler, the latency delay and the load meter. The curve and upsampler results are held
 * against simple models or hand-worked values. The filters and the delay keep state between calls,
 * so several tests feed them in pieces, clear them or change their length, and the order of calls
 * within a test matters. The timer test goes on filling one ring of records from start to end.
 */
#include "source/Core/Math/CurveRamp.h"
#include "source/DSP/Tables/CurveTable.h"
#include "source/DSP/Resampling/HalfbandDecimator.h"
#include "source/DSP/Resampling/HalfbandUpsampler.h"
#include "source/DSP/Resampling/LatencyDelay.h"
#include "source/DSP/ProcessTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Takes one more point than bends, as each bend belongs to the segment between two points. The
// table starts at -7, so an entry left unwritten shows up in the comparison.
std::vector<float> render(int entries, std::vector<double> x, std::vector<double> y,
                          std::vector<double> bends)
{
    std::vector<float> table(size_t(entries), -7.0f);
    renderCurveToTable(table.data(), entries, x.data(), y.data(), bends.data(), int32_t(bends.size()));
    return table;
}

// Cascade of first-order allpass sections y[n] = a (x[n] - y[n-1]) + x[n-1], a = 0 being a delay.
class AllpassPath
{
public:
    // a_ is declared first and so is filled before x_ and y_ take their size from it. Both start
    // at zero, the state of a silent filter.
    explicit AllpassPath(std::vector<double> coefficients)
        : a_(std::move(coefficients)), x_(a_.size()), y_(a_.size())
    {}
    double process(double in)
    {
        for (size_t s = 0; s < a_.size(); ++s) {
            // With a = 0 this returns the stored input, a delay of one sample. Each section's
            // output is the next one's input.
            const double out = a_[s] * (in - y_[s]) + x_[s];
            x_[s] = in;
            y_[s] = out;
            in = out;
        }
        return in;
    }

private:
    std::vector<double> a_, x_, y_;
};

}  // namespace

// Heights are one minus y, so points falling from 1 to 0 give a table rising from 0 to 1. A bend
// of 0.5 is a straight line.
TEST(CurveTable, StraightLineOfFiveEntries)
{
    EXPECT_EQ(render(5, {0, 1}, {1, 0}, {0.5}), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST(CurveTable, SegmentsShareTheTable)
{
    // The middle segment rounds to no entries; the last one continues where the first stopped.
    const auto table = render(11, {0, 0.5, 0.52, 1}, {1, 0, 1, 0.5}, {0.5, 0.5, 0.5});
    // The first segment climbs by 0.2 and its end, 1.0, stays in entry 5 although the last segment
    // starts from 0. That one then climbs by 0.1 to reach 0.5 in entry 10.
    const std::vector<float> expected = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    ASSERT_EQ(table.size(), expected.size());
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_NEAR(table[i], expected[i], 1e-6) << i;
}

TEST(CurveTable, BentSegmentFollowsTheRampAndHeightsAreClamped)
{
    const auto table = render(9, {0, 1}, {1, 0}, {0.2});
    CurveSegment ramp;
    // Nine entries span eight steps, and entry j is compared with the ramp after j advances.
    ramp.init(0.2, 8);
    for (int j = 1; j < 8; ++j) {
        ramp.advance();
        EXPECT_NEAR(table[size_t(j)], ramp.progress(), 1e-6) << j;
    }
    EXPECT_EQ(table[8], 1.0f);

    // Points outside 0..1 clamp inside the table but not at its two ends.
    const auto outside = render(5, {0, 1}, {-0.5, 1.5}, {0.5});
    // A y of -0.5 gives the height 1.5 in the first entry, and a y of 1.5 gives -0.5 in the last.
    EXPECT_FLOAT_EQ(outside[0], 1.5f);
    EXPECT_FLOAT_EQ(outside[1], 1.0f);
    EXPECT_FLOAT_EQ(outside[3], 0.0f);
    EXPECT_FLOAT_EQ(outside[4], -0.5f);
}

TEST(HalfbandUpsampler, ImpulseGivesBothAllpassPathsInterleaved)
{
    constexpr int kInput = 64;
    std::vector<float> in(kInput, 0.0f), out(2 * kInput);
    in[0] = 1.0f;
    HalfbandUpsampler upsampler;
    upsampler.process(out.data(), in.data(), kInput);

    // Each path holds two zero coefficients, which are plain delays. The impulse therefore first
    // appears at n = 2, in outputs 4 and 5.
    AllpassPath pathA({0.10558304190635681, 0.600052535533905, 0.9610100388526917, 0.0, 0.34803858399391174,
                       0.8007591366767883, 0.0});
    AllpassPath pathB({0.027840647846460342, 0.4787413477897644, 0.8834961652755737, 0.0, 0.2183702141046524,
                       0.7073687314987183, 0.0});
    EXPECT_EQ(out[0], 0.0f);  // two input samples late
    EXPECT_EQ(out[3], 0.0f);
    // The models carry state, so each must be run exactly once per input sample, in order.
    for (int n = 0; n < kInput; ++n) {
        const double x = n == 0 ? 1.0 : 0.0;
        EXPECT_NEAR(out[size_t(2 * n)], pathB.process(x), 2e-6) << "path B, sample " << n;
        EXPECT_NEAR(out[size_t(2 * n + 1)], pathA.process(x), 2e-6) << "path A, sample " << n;
    }
}

TEST(HalfbandUpsampler, PassesDirectCurrentAndClears)
{
    HalfbandUpsampler upsampler;
    std::vector<float> in(256, 1.0f), out(512);
    upsampler.process(out.data(), in.data(), 256);
    // Even and odd outputs come from different paths, so both of the last two are checked once the
    // filter has settled.
    EXPECT_NEAR(out[510], 1.0f, 1e-5);
    EXPECT_NEAR(out[511], 1.0f, 1e-5);

    upsampler.clear();
    std::vector<float> again(512);
    upsampler.process(again.data(), in.data(), 256);
    // Exact equality holds only if clear() removes every trace of the first run.
    EXPECT_EQ(again, out);
}

// The filter state carries over from one block to the next exactly.
TEST(HalfbandUpsampler, BlocksOfAnySizeGiveTheSameSamples)
{
    std::vector<float> in(300), whole(600), pieces(600);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(std::sin(double(i) * 0.37) + 0.2 * std::cos(double(i) * 2.9));
    HalfbandUpsampler one, many;
    one.process(whole.data(), in.data(), 300);
    int32_t done = 0;
    // The sizes add up to 300 and include an empty block, which must leave the state alone. The
    // output offset is twice the input's.
    for (int32_t size : {1, 7, 0, 64, 228}) {
        many.process(pieces.data() + 2 * done, in.data() + done, size);
        done += size;
    }
    EXPECT_EQ(pieces, whole);
}

// Each output is the mean of the two continued lanes; upsampling and decimating a band-limited
// signal gives it back, delayed and with unity gain.
TEST(HalfbandDecimator, OutputIsTheMeanOfTheContinuedLanesAndUndoesTheUpsampler)
{
    HalfbandDecimator section;
    for (int i = 0; i < 40; ++i) {
        const float x0 = float(std::sin(i * 0.3)), x1 = float(std::cos(i * 0.7));
        const float y = section.process(x0, x1);
        const auto lanes = section.outputLanes();
        ASSERT_EQ(y, 0.5f * (lanes[2] + lanes[3])) << i;
    }
    section.clear();
    EXPECT_TRUE(section.isClear());

    constexpr int kLength = 2000;
    std::vector<float> in(kLength), up(2 * kLength);
    for (int i = 0; i < kLength; ++i)
        in[size_t(i)] = float(std::sin(2.0 * M_PI * 0.05 * i));
    HalfbandUpsampler upsampler;
    upsampler.process(up.data(), in.data(), kLength);
    HalfbandDecimator decimator;
    double peak = 0.0;
    for (int i = 0; i < kLength; ++i) {
        const float y = decimator.process(up[size_t(2 * i)], up[size_t(2 * i + 1)]);
        // Only the second half counts, which leaves out the start-up. Taking the peak avoids
        // having to line up the filters' delay.
        if (i > kLength / 2)
            peak = std::max(peak, double(std::fabs(y)));
    }
    EXPECT_NEAR(peak, 1.0, 0.01);
}

// Room is made off the audio thread; moving within it never allocates and cuts at the room.
TEST(LatencyDelay, MovesWithinTheReservedRoom)
{
    LatencyDelay line;
    line.reserve(300);
    // A reserve of 300 is rounded up to 512 slots. The longest delay is one less, 511.
    EXPECT_EQ(line.room(), 511);
    // A request of 600 is cut to 511 and one of -3 becomes 0, while the buffer keeps its 512 slots
    // throughout.
    for (const auto& [asked, set] :
         std::vector<std::pair<int32_t, int32_t>>{{80, 80}, {0, 0}, {511, 511}, {600, 511}, {-3, 0}}) {
        EXPECT_EQ(line.moveDelay(asked), set) << asked;
        EXPECT_EQ(line.size(), 512);
    }
    // With a delay of 2 the inputs 1, 2, 3, 4 come out as 0, 0, 1, 2.
    line.moveDelay(2);
    float out[4];
    for (int i = 0; i < 4; ++i) {
        float left = float(i + 1), right = 0.0f;
        line.process(left, right);
        out[i] = left;
    }
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 2.0f);
}

TEST(LatencyDelay, ResizingFollowsTheDelay)
{
    struct Step
    {
        int32_t delay;
        int32_t size;
    };
    LatencyDelay line;
    // The size is the smallest power of two above the delay: 1023 fits in 1024, but 1024 needs
    // 2048. Shorter delays shrink the buffer again, and zero or less leaves none.
    for (const Step& s :
         {Step{3, 4}, Step{2, 4}, Step{1, 2}, Step{1024, 2048}, Step{1024, 2048}, Step{1000, 1024},
          Step{1023, 1024}, Step{2048, 4096}, Step{0, 0}, Step{1000, 1024}, Step{-4, 0}}) {
        line.setDelay(s.delay);
        EXPECT_EQ(line.size(), s.size) << "delay " << s.delay;
        EXPECT_EQ(line.delay(), std::max(s.delay, 0));
    }
}

TEST(LatencyDelay, DelaysByExactlyTheSetSamples)
{
    LatencyDelay line;
    for (int32_t delay : {3, 2, 1, 5}) {
        line.setDelay(delay);  // also clears what the previous delay left behind
        for (int i = 0; i < 20; ++i) {
            // The right channel carries the negated signal, so swapped or mixed channels would
            // fail.
            float left = float(i + 1), right = -float(i + 1);
            line.process(left, right);
            const float expected = i < delay ? 0.0f : float(i + 1 - delay);
            EXPECT_EQ(left, expected) << "delay " << delay << " sample " << i;
            EXPECT_EQ(right, -expected);
        }
    }
    line.setDelay(0);
    float left = 0.5f, right = 0.25f;
    line.process(left, right);
    EXPECT_EQ(left, 0.5f);
    EXPECT_EQ(right, 0.25f);
}

TEST(ProcessTimer, LoadAndHistory)
{
    ProcessLoad load;
    // The block took 5 of its 10 ms, a load of 0.5. The average moves a tenth of the way there
    // from 0, to 0.05.
    load.record(480, 48000.0, 5000);  // half of the block's 10 ms
    EXPECT_DOUBLE_EQ(load.averageLoad(), 0.05);
    load.record(0, 48000.0, 100);  // an empty block keeps the load
    EXPECT_DOUBLE_EQ(load.averageLoad(), 0.05);
    // 2^40 microseconds does not fit the 32-bit field and is held at INT32_MAX.
    load.record(480, 48000.0, int64_t(1) << 40);
    EXPECT_EQ(load.entry(2).microseconds, INT32_MAX);
    // The empty block left the average alone but still took an entry in the ring.
    EXPECT_EQ(load.entry(1).frames, 0);
    EXPECT_EQ(load.entry(1).microseconds, 100);
    load.record(64, 48000.0, -5);  // a clock that went back counts as no time
    EXPECT_EQ(load.entry(3).frames, 64);
    EXPECT_EQ(load.entry(3).microseconds, 0);
    EXPECT_EQ(load.writeIndex(), 4);
    // Four records plus 252 make 256, the ring's length, so the write index returns to 0.
    for (int i = 0; i < 252; ++i)
        load.record(64, 48000.0, 1);
    EXPECT_EQ(load.writeIndex(), 0);
    EXPECT_EQ(load.entry(-1).frames, 64) << "negative indices count back from the ring's end";

    ProcessCallRecord& call = currentProcessCall();
    call.inProcess = true;
    call.processData = &load;
    {
        // The timer records its block when the scope ends and also resets the current call. Its
        // record replaces entry 0, which held 480 frames.
        ProcessTimer timer(load, 64, 48000.0);
    }
    EXPECT_FALSE(call.inProcess);
    EXPECT_EQ(call.processData, nullptr);
    EXPECT_EQ(load.writeIndex(), 1);
    EXPECT_EQ(load.entry(0).frames, 64);
}
