// One SFZ region played by its player: rate from the key centre, gains from velocity, key
// tracking and pan, the three loop types with their cross-fade, the envelope's stages and the
// start offsets, and regions with bad values that must stay bounded and silent.
#include "source/DSP/Modulation/VellModSource.h"
#include "source/DSP/Oscillators/SfzRegionPlayer.h"
#include "source/Modules/Samples/SfzRegion.h"
#include "source/Modules/Samples/SfzSample.h"
#include "source/DSP/Tables/LoopLevelPatches.h"
#include "tests/support/ToneDeparture.h"
#include "tests/support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
// The gain of a region at full velocity, volume 0 and the centre pan, on either side.
const float kCentreGain = 4.0f * std::sqrt(0.5f);

struct Instrument
{
    libsfz::Sample sample;
    libsfz::Region region;

    explicit Instrument(const std::vector<float>& frames, int32_t rate = 44100)
    {
        OctavePyramidBuilder builder;
        buildOctavePyramid(builder, sample.left, int(frames.size()), frames.data(), false, 1.0f);
        sample.channels = 1;
        sample.frames = int32_t(frames.size());
        sample.frames64 = int64_t(frames.size());
        sample.sampleRate = rate;
        region.sample = &sample;
        region.ampeg_release = 0.0f;
        region.prepare();
    }
    void loop(int64_t start, int64_t end, int32_t type, float crossfade = 0.0f)
    {
        region.loopMode = libsfz::kLoopContinuous;
        region.loop_start = start;
        region.loop_end = end - 1;  // the opcode names the last frame inside the loop
        region.loopType = type;
        region.loop_crossfade = crossfade;
        region.prepare();
    }
};

std::vector<float> sine(double hz, int frames, double rate = 44100.0)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (int t = 0; t < frames; ++t)
        s[size_t(t)] = float(0.5 * std::sin(2.0 * M_PI * hz * t / rate));
    return s;
}

// Band-limited material with no short period.
std::vector<float> material(int frames)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (int t = 0; t < frames; ++t)
        s[size_t(t)] = float(0.3 * std::sin(0.0131 * t) + 0.2 * std::sin(0.171 * t + 1.0));
    return s;
}

std::vector<float> play(SfzRegionPlayer& p, int n)
{
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
        out.push_back(p.renderPlain());
    return out;
}

SfzRegionPlayer started(const Instrument& in, int note = 60, float velocity = 1.0f, float timeOffset = 0.0f)
{
    SfzRegionPlayer p;
    p.start(note, velocity, &in.region, kRate, 0.0f, timeOffset, std::nullopt, std::nullopt, 1.0f);
    return p;
}

struct Counter : VoiceDeallocateNotifier
{
    int calls = 0;
    int32_t last = -1;
    void checkDeallocate(int32_t source) override
    {
        ++calls;
        last = source;
    }
};

TEST(SfzRegionPlayer, KeyCentrePlaysAtRecordedSpeed)
{
    Instrument in(sine(440.0, 44100));
    in.region.pitch_keycenter = 69;
    for (int note : {69, 81, 57}) {
        SfzRegionPlayer p = started(in, note);
        const std::vector<float> out = play(p, 20000);
        const double hz = testsupport::zeroCrossingFrequency(out, out, 100, 20000, kRate);
        EXPECT_NEAR(1200.0 * std::log2(hz / (440.0 * std::exp2((note - 69) / 12.0))), 0.0, 1.0) << note;
    }
}

TEST(SfzRegionPlayer, GainsFollowVelocityKeyAndPan)
{
    Instrument in(std::vector<float>(1000, 0.25f));
    struct Case
    {
        float veltrack, keytrack, pan;
        int note;
        float velocity;
        float left, right;
    };
    const float g = 4.0f;
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {100.0f, 0.0f, 0.0f, 60, 1.0f, g * h, g * h},
        {100.0f, 0.0f, 0.0f, 60, 0.5f, g * h * 0.25f, g * h * 0.25f},      // velocity squared
        {0.0f, 0.0f, 0.0f, 60, 0.5f, g * h, g * h},                        // independent of velocity
        {0.0f, 6.0f, 0.0f, 61, 1.0f, g * h * 1.99526f, g * h * 1.99526f},  // +6 dB one key up
        {0.0f, 0.0f, -100.0f, 60, 1.0f, g, 0.0f},
        {0.0f, 0.0f, 100.0f, 60, 1.0f, 0.0f, g},
    };
    for (const Case& c : cases) {
        in.region.amp_veltrack = c.veltrack;
        in.region.amp_keytrack = c.keytrack;
        in.region.amp_keycenter = 60;
        in.region.pan = c.pan;
        SfzRegionPlayer p = started(in, c.note, c.velocity);
        EXPECT_NEAR(p.leftGain(), c.left, 1e-4f * g);
        EXPECT_NEAR(p.rightGain(), c.right, 1e-4f * g);
    }
}

TEST(SfzRegionPlayer, LoopTypesRepeatSampleExactly)
{
    const int s = 4000, e = 6000, length = e - s;
    const std::vector<float> frames = material(10000);
    struct Case
    {
        int32_t type;
        int period;
    };
    for (const Case& c : {Case{libsfz::kLoopForward, length}, Case{libsfz::kLoopBackward, length},
                          Case{libsfz::kLoopAlternate, 2 * length}}) {
        Instrument in(frames);
        in.loop(s, e, c.type, 0.0f);
        SfzRegionPlayer p = started(in);
        const std::vector<float> out = play(p, 30000);
        // Within the kernel's reach of a forward loop's wrap the reads hear the loop's other end,
        // which this material does not meet.
        const int reach = c.type == libsfz::kLoopForward ? 8 : 1;
        for (int t = 16; t < e - reach; ++t)
            ASSERT_NEAR(out[size_t(t)] / kCentreGain, frames[size_t(t)], 0.004f) << t;
        if (c.type == libsfz::kLoopForward) {
            for (int k = reach; k < length - reach; ++k)
                ASSERT_NEAR(out[size_t(e + k)] / kCentreGain, frames[size_t(s + k)], 0.004f) << k;
        }
        for (int t = 15000; t < 15000 + c.period; ++t)
            ASSERT_NEAR(out[size_t(t)], out[size_t(t + c.period)], 1e-5f) << c.type << " " << t;
        EXPECT_TRUE(p.playing());
    }
}

// A sine loop of whole cycles with loud noise after its end, played 12 to 36 semitones above
// the key centre with the oscillator's loop patches: the wraps hear only the loop at every level
// of the pyramid the speed reads.
TEST(SfzRegionPlayer, TransposedLoopsHearNothingBeyondTheirEnd)
{
    constexpr int kLoopStart = 4000, kLoopEnd = kLoopStart + 64 * 100;  // 64 cycles of 441 Hz
    std::vector<float> frames = sine(441.0, 20000);
    uint32_t noise = 777u;
    for (int t = kLoopEnd; t < 20000; ++t) {
        noise = noise * 1664525u + 1013904223u;
        frames[size_t(t)] = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
    }
    Instrument in(frames);
    in.region.pitch_keycenter = 48;
    in.loop(kLoopStart, kLoopEnd, libsfz::kLoopForward, 0.0f);
    LoopLevelPatches patches;
    for (const int semitones : {12, 18, 24, 30, 36}) {
        SfzRegionPlayer p;
        p.loopPatches = &patches;
        p.start(48 + semitones, 1.0f, &in.region, kRate, 0.0f, 0.0f, std::nullopt, std::nullopt, 1.0f);
        const std::vector<float> out = play(p, 60000);
        const double cycles = 441.0 * std::exp2(semitones / 12.0) / kRate;
        const double db = testsupport::toneDepartureDb(out, 1024, out.size(), cycles);
        std::printf("zone loop +%d semitones: largest departure from the tone %.1f dB\n", semitones, db);
        EXPECT_LT(db, -60.0) << semitones;
    }
}

TEST(SfzRegionPlayer, LoopCrossfadeIsAtLeastOneFrameAndAtMostTheLoop)
{
    // A loop whose ends do not meet: even without a cross-fade the one-frame fade softens the
    // jump, and a cross-fade longer than the loop keeps the output bounded.
    const std::vector<float> frames = sine(97.0, 20000);
    for (float crossfade : {0.0f, 0.05f, 10.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f}) {
        Instrument in(frames);
        in.loop(3000, 9111, libsfz::kLoopForward, crossfade);
        SfzRegionPlayer p = started(in);
        for (float v : play(p, 40000))
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 4.0f) << crossfade;
    }
    Instrument soft(frames);
    soft.loop(3000, 9111, libsfz::kLoopForward, 0.05f);
    SfzRegionPlayer p = started(soft);
    const std::vector<float> out = play(p, 40000);
    double largest = 0.0;
    for (size_t t = 20; t < out.size(); ++t)
        largest = std::max(largest, std::fabs(double(out[t]) - out[t - 1]));
    EXPECT_LT(largest, 4.0 * 0.5 * 2.0 * M_PI * 97.0 / 44100.0 * 1.5);
}

TEST(SfzRegionPlayer, EnvelopeStagesAndRelease)
{
    Instrument in(std::vector<float>(200000, 0.25f));
    in.loop(1000, 2000, libsfz::kLoopForward);
    // Attack 0 and decay with sustain 100 skipped: full level at once.
    SfzRegionPlayer a = started(in);
    play(a, 2);
    EXPECT_EQ(a.stage(), SfzRegionPlayer::kSustain);
    EXPECT_NEAR(a.envelopeOutput(), 1.0f, 1e-6f);
    // Attack rises linearly, decay falls to the sustain level.
    in.region.ampeg_attack = 0.01f;
    in.region.ampeg_decay = 0.1f;
    in.region.ampeg_sustain = 50.0f;
    SfzRegionPlayer b = started(in);
    play(b, 221);
    EXPECT_NEAR(b.envelopeOutput(), 0.5f, 0.01f);
    EXPECT_EQ(b.stage(), SfzRegionPlayer::kAttack);
    play(b, 8000);
    EXPECT_NEAR(b.envelopeOutput(), 0.5f, 0.02f);
    // A release of 0 becomes 10 ms; the player finishes inside its loop and tells its voice once.
    Counter voice;
    b.notifier = &voice;
    b.sourceCode = 5;
    b.release();
    play(b, 441 + 44100 + 10);
    EXPECT_FALSE(b.playing());
    EXPECT_EQ(voice.calls, 1);
    EXPECT_EQ(voice.last, 5);
}

TEST(SfzRegionPlayer, NegativeTimeOffsetDelaysTheSound)
{
    Instrument in(std::vector<float>(20000, 0.25f));
    SfzRegionPlayer p = started(in, 60, 1.0f, -0.01f);
    const std::vector<float> out = play(p, 1000);
    for (int t = 0; t < 440; ++t)
        ASSERT_EQ(out[size_t(t)], 0.0f) << t;
    EXPECT_GT(out[460], 0.5f);
    // The envelope waited: the attack starts with the sound.
}

TEST(SfzRegionPlayer, BadRegionsStayBoundedAndSilent)
{
    struct Case
    {
        int frames;
        int32_t transpose;
        int32_t keycenter;
        int64_t offset;
    };
    const Case cases[] = {{1, 0, 60, 0},         {2, 0, 60, 0},          {3000, 100000, 60, 0},
                          {3000, 0, -100000, 0}, {3000, 0, 60, 1 << 20}, {3000, -100000, 60, 0}};
    for (const Case& c : cases) {
        Instrument in(material(c.frames));
        in.region.transpose = c.transpose;
        in.region.pitch_keycenter = c.keycenter;
        in.region.offset = c.offset;
        in.loop(0, c.frames, libsfz::kLoopAlternate, std::numeric_limits<float>::quiet_NaN());
        SfzRegionPlayer p = started(in);
        EXPECT_LE(p.baseStep(), 1.0);
        for (float v : play(p, 5000))
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 4.0f);
    }
    // Disabled or empty regions leave the player idle.
    Instrument off(material(100));
    off.region.endMinusOne = true;
    EXPECT_FALSE(started(off).playing());
    SfzRegionPlayer none;
    none.start(60, 1.0f, nullptr, kRate, 0.0f, 0.0f, std::nullopt, std::nullopt, 1.0f);
    EXPECT_FALSE(none.playing());
}

}  // namespace
