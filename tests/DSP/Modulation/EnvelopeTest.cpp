// The per-voice envelope's stages, its reaction to changes while it runs in both behaviours,
// its release and end notices, and the time conversions it uses.
#include "source/Core/Math/TempoDivision.h"
#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/SkEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct EndCounter : VoiceDeallocateNotifier
{
    void checkDeallocate(int32_t index) override { ended.push_back(index); }
    std::vector<int32_t> ended;
};

// The normalised value of a stage time, a hair above it so that the whole samples come out.
double timeValue(double seconds)
{
    return std::pow((seconds + 1e-9) / 32.0, 0.2);
}

// One envelope reading a values array of its own, at 48 kHz.
struct EnvFixture
{
    EnvFixture()
    {
        values[SkEnv::kDecay] = timeValue(0.01);
        values[SkEnv::kSustain] = std::sqrt(0.5);
        values[SkEnv::kRelease] = timeValue(0.01);
        values[SkEnv::kCurve1] = 0.5;
        values[SkEnv::kCurve2] = 0.5;
        values[SkEnv::kCurve3] = 0.5;
        values[SkEnv::kTimingScale] = 0.5;
        env.bind(&module, &ends, 3);
        env.live().values = values;
        transport.sampleRate = 48000.0;
    }
    void start()
    {
        env.markAllChanged();
        env.restart();
    }
    void change(int32_t index, double value)
    {
        values[index] = value;
        env.live().changedMask |= uint64_t{1} << index;
    }
    float run(int32_t samples)
    {
        for (int32_t i = 0; i < samples; ++i)
            env.step(transport);
        return env.level();
    }

    EnvState module{1};
    EndCounter ends;
    SkEnv env;
    double values[13] = {};
    TransportState transport;
};

}  // namespace

TEST(EnvelopeTest, TimeConversions)
{
    const std::vector<std::pair<int32_t, double>> lengths = {
        {0, 0.0}, {1, 1.0 / 1024}, {2, 1.0 / 768}, {3, 1.5 / 1024}, {4, 1.0 / 512}, {46, 32.0}, {-2, 0.0}};
    for (auto [n, wholeNotes] : lengths)
        EXPECT_DOUBLE_EQ(syncDivisionLength(n), wholeNotes) << n;
    EXPECT_DOUBLE_EQ(timeParamToSeconds(0, 1.0, true, 120.0), 64.0);
    EXPECT_DOUBLE_EQ(timeParamToSeconds(4, 0.0, true, 120.0), 0.0);
    EXPECT_DOUBLE_EQ(timeParamToSeconds(2, 0.5, false, 120.0), 1.0);
    EXPECT_DOUBLE_EQ(timeParamToSeconds(1, 2.0, false, 120.0), 32.0);
    EXPECT_DOUBLE_EQ(lfoTimingSnapFactor(0), 0.125);
    EXPECT_DOUBLE_EQ(lfoTimingSnapFactor(18), 8.0);
}

TEST(EnvelopeTest, StagesRunInOrderAndTheEndIsToldOnce)
{
    EnvFixture f;
    f.values[SkEnv::kAttack] = timeValue(0.01);  // 480 samples
    f.values[SkEnv::kEnd] = 0.1;
    f.start();
    EXPECT_NEAR(f.run(240), 0.5f, 0.01f);  // a straight attack from Start 0
    EXPECT_FLOAT_EQ(f.run(240), 1.0f);
    EXPECT_FLOAT_EQ(f.run(1), 1.0f);  // the one-sample hold
    EXPECT_NEAR(f.run(480), 0.5f, 1e-6f);
    EXPECT_TRUE(f.env.inSustain());
    EXPECT_FLOAT_EQ(f.run(1000), 0.5f);
    f.env.release();
    EXPECT_NEAR(f.run(240), 0.3f, 0.01f);
    EXPECT_TRUE(f.ends.ended.empty());
    f.run(240);
    EXPECT_EQ(f.ends.ended, std::vector<int32_t>{3});
    EXPECT_FLOAT_EQ(f.run(100), 0.1f);
    EXPECT_EQ(f.ends.ended.size(), 1u);

    // A count of 0 answers the level without moving on.
    EXPECT_FLOAT_EQ(f.env.process(0, &f.transport), 0.1f);
}

TEST(EnvelopeTest, ZeroTimesHoldOneSampleThenSustain)
{
    EnvFixture f;
    f.values[SkEnv::kDecay] = 0.0;
    f.start();
    EXPECT_FLOAT_EQ(f.run(1), 1.0f);
    EXPECT_NEAR(f.run(1), 0.5f, 1e-6f);
    EXPECT_TRUE(f.env.inSustain());
}

TEST(EnvelopeTest, ReleaseTimeZeroToldAtOnce)
{
    EnvFixture f;
    f.values[SkEnv::kRelease] = 0.0;
    f.start();
    f.run(10);
    f.env.release();
    EXPECT_EQ(f.ends.ended, std::vector<int32_t>{3});
    // Told once: neither the steps after it nor a second release tell it again.
    f.run(10);
    f.env.release();
    f.run(10);
    EXPECT_EQ(f.ends.ended, std::vector<int32_t>{3});
    EXPECT_FALSE(f.env.isSounding());

    // Setting the release to 0 while the note is held keeps the sustain.
    EnvFixture g;
    g.start();
    g.run(1000);
    g.change(SkEnv::kRelease, 0.0);
    EXPECT_NEAR(g.run(100), 0.5f, 1e-6f);
}

TEST(EnvelopeTest, AttackChangeKeepsTheLevelContinuous)
{
    EnvFixture f;
    f.values[SkEnv::kAttack] = timeValue(0.02);
    f.values[SkEnv::kCurve1] = 0.8;
    f.start();
    const float before = f.run(300);
    f.change(SkEnv::kAttack, timeValue(0.04));
    const float after = f.run(1);
    EXPECT_NEAR(after, before, 0.01f);
    EXPECT_GT(after, before);
    // The longer attack now needs more of its own steps to reach the top.
    EXPECT_LT(f.run(600), 1.0f);
    EXPECT_NEAR(f.run(2000), 0.5f, 1e-6f);
}

TEST(EnvelopeTest, FirstGenerationDecayChangeScalesWhatRemains)
{
    EnvFixture f;
    f.module.n1Compatibility = true;
    f.values[SkEnv::kDecay] = timeValue(0.02);  // 960 samples
    f.start();
    f.run(1 + 480);  // hold, then half the decay
    const float level = f.env.level();
    f.change(SkEnv::kDecay, timeValue(0.04));
    // The remaining 480 samples become 960, falling from the current level.
    EXPECT_NEAR(f.run(1), level, 0.01f);
    f.run(900);
    EXPECT_GT(f.env.level(), 0.5f);
    EXPECT_NEAR(f.run(100), 0.5f, 1e-6f);
}

TEST(EnvelopeTest, TimingScaleStretchesEveryStage)
{
    EnvFixture f;
    f.values[SkEnv::kAttack] = timeValue(0.01);
    f.values[SkEnv::kTimingScale] = 0.5 + std::log10(2.0) / 2.0;  // factor 2
    f.start();
    EXPECT_NEAR(f.run(480), 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(f.run(480), 1.0f);
}

TEST(EnvelopeTest, CopyStateKeepsItsOwnBindings)
{
    EnvFixture a;
    EnvFixture b;
    a.start();
    a.run(10);
    b.env.copyStateFrom(a.env);
    EXPECT_EQ(b.env.level(), a.env.level());
    b.values[SkEnv::kEnd] = 0.25;
    b.env.release();
    b.run(2000);
    EXPECT_EQ(b.ends.ended, std::vector<int32_t>{3});
    EXPECT_TRUE(a.ends.ended.empty());
    EXPECT_FLOAT_EQ(b.env.level(), 0.25f);
}

// A held sustain with nothing changed or pending only counts its samples; a flat decay (from 1
// to a sustain of 1) only moves its ramp. Every event that moves or ends either must give what an
// envelope that takes its changes on every sample gives, in both behaviours; the latter is told
// each sample of a change it ignores ("Legato Inverted" is read at note start only).
TEST(EnvelopeTest, AHeldSustainOrFlatDecayFollowsEveryEventAsAnEnvelopeCheckingEverySampleDoes)
{
    struct Case
    {
        const char* name;
        void (*event)(EnvFixture&);
        bool synced = false;  // stage times in note values
    };
    const Case cases[] = {
        {"sustain level", [](EnvFixture& f) { f.change(SkEnv::kSustain, 0.3); }},
        {"sustain level at once back",
         [](EnvFixture& f) {
             f.change(SkEnv::kSustain, 0.3);
             f.env.step(f.transport);
             f.change(SkEnv::kSustain, 1.0);
         }},
        {"release", [](EnvFixture& f) { f.env.release(); }},
        {"restart from Start", [](EnvFixture& f) { f.env.restart(); }},
        {"note start from the current level", [](EnvFixture& f) { f.env.start(true); }},
        {"timing scale", [](EnvFixture& f) { f.change(SkEnv::kTimingScale, 0.8); }},
        {"decay time", [](EnvFixture& f) { f.change(SkEnv::kDecay, timeValue(0.03)); }},
        {"decay curve", [](EnvFixture& f) { f.change(SkEnv::kCurve2, 0.2); }},
        {"release time, then release",
         [](EnvFixture& f) {
             f.change(SkEnv::kRelease, timeValue(0.02));
             f.env.step(f.transport);
             f.env.release();
         }},
        {"fade-out", [](EnvFixture& f) { f.env.fadeOut(100); }},
        {"every value", [](EnvFixture& f) { f.env.markAllChanged(); }},
        {"new tempo with synced times",
         [](EnvFixture& f) {
             f.transport.tempo = 90.0;
             f.transport.tempoChanged = true;
         },
         true},
    };
    struct Phase
    {
        const char* name;
        double sustain;
        double decay;  // seconds: the event comes at sample 1000
        bool inSustain;
    };
    const Phase phases[] = {
        {"held sustain", std::sqrt(0.5), 0.01, true},
        {"flat decay", 1.0, 0.1, false},
    };
    for (const bool firstGeneration : {false, true}) {
        for (const Phase& phase : phases) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " in a " + phase.name +
                             (firstGeneration ? ", first generation" : ""));
                EnvFixture held;
                EnvFixture checked;
                for (EnvFixture* f : {&held, &checked}) {
                    f->module.n1Compatibility = firstGeneration;
                    f->values[SkEnv::kBeatSync] = c.synced ? 1.0 : 0.0;
                    f->values[SkEnv::kLegatoInverted] = 1.0;
                    f->values[SkEnv::kSustain] = phase.sustain;
                    f->values[SkEnv::kDecay] = timeValue(phase.decay);
                    f->start();
                }
                for (int32_t i = 0; i < 3000; ++i) {
                    if (i == 1000) {
                        ASSERT_EQ(held.env.inSustain(), phase.inSustain);
                        for (EnvFixture* f : {&held, &checked})
                            c.event(*f);
                    }
                    checked.env.live().changedMask |= uint64_t{1} << SkEnv::kLegatoInverted;
                    for (EnvFixture* f : {&held, &checked}) {
                        f->env.step(f->transport);
                        f->transport.tempoChanged = false;
                    }
                    ASSERT_EQ(held.env.level(), checked.env.level()) << i;
                    ASSERT_EQ(held.env.soundedSamples(), checked.env.soundedSamples()) << i;
                    ASSERT_EQ(held.env.elapsed(), checked.env.elapsed()) << i;
                    ASSERT_EQ(held.env.releaseRemaining(), checked.env.releaseRemaining()) << i;
                }
                EXPECT_EQ(held.ends.ended, checked.ends.ended);
            }
        }
    }
}
