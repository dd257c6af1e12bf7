/*
 * Checks two chaotic oscillators, a seeded random generator and a conversion from 64-bit draws to
 * doubles. The oscillator tests set a known state, advance it and compare it with plain Euler
 * steps done here. Those comparisons are mostly exact, so the order of float operations in the
 * reference steps matters. The generator and conversion tests compare exact states and bit
 * patterns.
 */
#include "source/Core/Math/ChaoticOscillator.h"
#include "source/Core/Math/MinStdRandom.h"
#include "source/Core/Math/UnitDraw.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace {

ChaoticOscillator startingPoint()
{
    ChaoticOscillator osc;
    osc.x = 1.0f;
    osc.y = 1.5f;
    osc.z = 20.0f;
    return osc;
}

// Explicit Euler steps of the Lorenz system, written out independently.
ChaoticOscillator lorenzSteps(ChaoticOscillator osc, int steps, float dt)
{
    for (int i = 0; i < steps; ++i) {
        // The three slopes are taken from the old state before any coordinate moves; updating x
        // first would change dy and dz and break the exact match.
        const float dx = 10.0f * (osc.y - osc.x);
        const float dy = osc.x * (28.0f - osc.z) - osc.y;
        const float dz = osc.x * osc.y - 2.666f * osc.z;
        osc.x += dt * dx;
        osc.y += dt * dy;
        osc.z += dt * dz;
    }
    return osc;
}

}  // namespace

TEST(ChaoticOscillator, LorenzSubdividesLargeIncrements)
{
    struct Case
    {
        int samples;
        double increment;
        int steps;
        float dt;
    };
    // An increment that is too large is halved while the step count doubles, so the time covered
    // stays the same. For 2 samples at 0.03, two halvings give 0.0075 and 2 * 4 = 8 steps, and dt
    // is twice the increment, 0.015.
    for (const Case& c : {Case{1, 0.005, 1, 0.01f}, Case{1, 0.04, 4, 0.02f}, Case{3, 0.01, 3, 0.02f},
                          Case{2, 0.03, 8, 0.015f}}) {
        ChaoticOscillator osc = startingPoint();
        osc.total = 7;
        const float out = advanceLorenz(osc, c.samples, c.increment);
        const ChaoticOscillator expected = lorenzSteps(startingPoint(), c.steps, c.dt);
        EXPECT_FLOAT_EQ(osc.dt, c.dt);
        EXPECT_EQ(osc.x, expected.x) << c.increment;
        EXPECT_EQ(osc.y, expected.y);
        EXPECT_EQ(osc.z, expected.z);
        // The total grows by samples, not by the subdivided steps, and continues from its earlier
        // value of 7.
        EXPECT_EQ(osc.total, 7 + c.samples);
        EXPECT_FLOAT_EQ(out, std::clamp(expected.x * 0.025085f + 0.5f, 0.0f, 1.0f));
    }
}

TEST(ChaoticOscillator, ZeroSamplesKeepTheStateAndOutputsAreClamped)
{
    ChaoticOscillator osc = startingPoint();
    // With no samples the output is still computed from the current x: 1 * 0.025085 + 0.5 =
    // 0.525085.
    EXPECT_FLOAT_EQ(advanceLorenz(osc, 0, 0.01), 1.0f * 0.025085f + 0.5f);
    EXPECT_EQ(osc.x, 1.0f);
    EXPECT_EQ(osc.z, 20.0f);
    EXPECT_EQ(osc.total, 0);

    // Unclamped, this would give 100 * 0.025085 + 0.5 = 3.0085, and the Roessler case below
    // -2.8785 + 0.45 = -2.4285.
    osc.x = 100.0f;
    EXPECT_EQ(advanceLorenz(osc, 0, 0.01), 1.0f);
    osc.x = -100.0f;
    EXPECT_EQ(advanceRoessler(osc, 0, 0.01), 0.0f);
}

TEST(ChaoticOscillator, HostileIncrementsReturnWithAFiniteState)
{
    // Infinite, huge, NaN and negative increments: each call returns, and the state stays finite.
    for (double increment : {std::numeric_limits<double>::infinity(), 1e300, std::nan(""), -1.0}) {
        for (auto advance : {advanceLorenz, advanceRoessler}) {
            ChaoticOscillator osc = startingPoint();
            const float out = advance(osc, 64, increment);
            EXPECT_TRUE(std::isfinite(osc.x) && std::isfinite(osc.y) && std::isfinite(osc.z)) << increment;
            // A NaN output fails this too, because comparisons with NaN are false.
            EXPECT_TRUE(out >= 0.0f && out <= 1.0f) << increment;
            EXPECT_EQ(osc.total, 64);
        }
    }
}

TEST(ChaoticOscillator, RoesslerStepsScaleTheIncrement)
{
    ChaoticOscillator osc;
    osc.x = 1.0f;
    const float out = advanceRoessler(osc, 1, 0.02);  // halved once: one sample, two steps
    // The time step scales the halved increment: 0.01 * 2.91 * 2 = 0.0582.
    EXPECT_FLOAT_EQ(osc.dt, float(0.01 * 2.91 * 2.0));
    float x = 1.0f, y = 0.0f, z = 0.0f;
    for (int i = 0; i < 2; ++i) {
        // As in the Lorenz steps, all slopes come from the old state before the updates.
        const float dx = -(y + z), dy = x + 0.15f * y, dz = 0.2f + z * (x - 10.0f);
        x += osc.dt * dx;
        y += osc.dt * dy;
        z += osc.dt * dz;
    }
    EXPECT_EQ(osc.x, x);
    EXPECT_EQ(osc.y, y);
    EXPECT_EQ(osc.z, z);
    EXPECT_FLOAT_EQ(out, x * 0.028785f + 0.45f);
    EXPECT_EQ(osc.total, 1);
}

TEST(MinStdRandom, SeedingRestartsTheGenerator)
{
    struct Case
    {
        uint32_t seed;
        uint32_t state;
    };
    // The seed is reduced modulo 2^31 - 1 and a result of 0 is replaced by 1, since a zero state
    // would stay zero under multiplication. One step then multiplies by 48271. The largest seed,
    // 4294967295, leaves remainder 1 and so also ends at 48271.
    for (const Case& c :
         {Case{0, 48271}, Case{1, 48271}, Case{2147483647u, 48271}, Case{2, 96542},
          Case{4294967295u, uint32_t(uint64_t(4294967295u % 2147483647u) * 48271 % 2147483647u)}}) {
        MinStdRandom random;
        // Stale values are planted so that the checks below can tell whether seeding resets them.
        random.words[0] = random.words[1] = 99;
        random.cached = 5.0;
        const float first = random.seed(c.seed);
        EXPECT_EQ(random.state[0], c.state) << c.seed;
        EXPECT_EQ(random.state[1], c.state);
        EXPECT_EQ(first, float(c.state & 1023) / 1024.0f);
        EXPECT_EQ(random.output[0], first);
        EXPECT_EQ(random.output[1], first);
        EXPECT_EQ(random.words[0], 0u);
        EXPECT_EQ(random.words[1], 0u);
        EXPECT_EQ(random.cached, -1e300);
    }
    MinStdRandom random;
    // The output uses the low ten bits of the state: 48271 = 47 * 1024 + 143, hence 143 / 1024.
    EXPECT_EQ(random.seed(0), 143.0f / 1024.0f);
}

// Halfway cases round to the even neighbour: 2^54 + 2 goes down to 2^54, while 2^54 + 6 goes up to
// 2^54 + 8.
TEST(UnitDraw, EqualsTheConversionScaledBitForBit)
{
    // Ties and carries of the rounding to 53 bits, both halves' edges, and a run of real draws.
    std::vector<uint64_t> draws{0,
                                1,
                                (uint64_t(1) << 53) + 1,
                                (uint64_t(1) << 54) + 2,
                                (uint64_t(1) << 54) + 6,
                                0xffffffffu,
                                uint64_t(0xffffffffu) << 32,
                                uint64_t(1) << 63,
                                (uint64_t(1) << 63) + 1024,
                                (uint64_t(1) << 63) + 1025,
                                0xfffffffffffffbffu,
                                0xfffffffffffffc00u,
                                ~uint64_t(0)};
    // The fixed seed makes a failing draw reproducible.
    std::mt19937_64 generator(7);
    for (int i = 0; i < 100000; ++i)
        draws.push_back(generator());
    for (const uint64_t draw : draws)
        ASSERT_EQ(std::bit_cast<uint64_t>(unitFromDraw(draw)),
                  std::bit_cast<uint64_t>(static_cast<double>(draw) * 0x1p-64))
            << draw;
    // The largest draw rounds up to 2^64 before scaling, so the result range includes 1.0 and
    // callers cannot assume it stays below.
    EXPECT_EQ(unitFromDraw(~uint64_t(0)), 1.0);
}
