// The base of the warp-capable oscillators: rates, pitch modes, level and pan, unison shapes,
// the mix-down and the cross-modulation of the warp slots.
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/DSP/Oscillators/WarpOscillator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Exposes the base's routines; renders nothing itself.
class ProbeOscillator : public WarpOscillator
{
public:
    using WarpOscillator::WarpOscillator;
    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& e) override { return e; }
    void render(const RenderContext&, OscChannelPair, const VoiceSourceSlots&) override {}
    double liveValue() const override { return live; }

    using WarpOscillator::bindCrossModulation;
    using WarpOscillator::crossModulationValues;
    using WarpOscillator::followPitchSource;
    using WarpOscillator::mixUnisonVoices;
    using WarpOscillator::pitchOffset;
    using WarpOscillator::unisonSpanOffset;
    UnisonRecord& record(int i) { return unison_[size_t(i)]; }
    void setUnisonCount(int n) { unisonCount_ = n; }
    bool changed(int k) const { return params_->changed(k); }
    double live = -130.0;
};

struct Slot
{
    OscSharedState shared;
    OscState module;
    std::array<double, 64> values{};
    OscVoiceParams params;
    ProbeOscillator osc;

    explicit Slot(int index) : module(index, &shared), osc(&module, &params, nullptr)
    {
        for (int32_t k = 0; k < module.numParams() && k < 64; ++k)
            values[size_t(k)] = module.param(k).normalized;
        values[OscState::kParamEnable] = 1.0;
        module.setParamNormalized(OscState::kParamEnable, 1.0, 1);
        params.values = values.data();
    }
};

TEST(WarpOscillator, SetSampleRateCountsChangesOnce)
{
    Slot s(0);
    s.module.oversamplingFactor = 2;
    EXPECT_EQ(s.osc.setSampleRate(48000.0f), 2);
    s.osc.refreshPending = false;
    EXPECT_EQ(s.osc.setSampleRate(48000.0f), 0);
    EXPECT_FALSE(s.osc.refreshPending);
    s.module.oversamplingFactor = 4;
    EXPECT_EQ(s.osc.setSampleRate(48000.0f), 1);
    EXPECT_TRUE(s.osc.refreshPending);
    EXPECT_EQ(s.osc.renderFactor(), 4);
}

TEST(WarpOscillator, PitchOffsetInEachMode)
{
    struct Case
    {
        double mode, octave, pitch, fine, coarse, ratio;
        double semitones;
    };
    const double semis = 0.0, harmonics = 2.0 / 3.0 + 0.01, ratio = 1.0;
    const Case cases[] = {
        {semis, 4.5 / 9, 0.5, 0.5, 0.5, 0, 0.0},          // centre
        {semis, 5.5 / 9, 1.0, 0.5, 0.5, 0, 12.0 + 12.0},  // one octave and +12
        {semis, 4.5 / 9, 0.5, 1.0, 0.5, 0, 1.0},          // fine +1
        {semis, 4.5 / 9, 0.5, 0.5, 0.75, 0, 32.0},        // coarse
        {harmonics, 4.5 / 9, 0.5, 0.5, 0.5, 0, 0.0},      // fundamental
        {harmonics, 4.5 / 9, 1.0, 0.5, 0.5, 0, 12.0 * std::log2(48.0)},
        {harmonics, 4.5 / 9, 0.0, 0.5, 0.5, 0, -12.0 * std::log2(48.0)},
        {ratio, 0.0, 0.5, 1.0, 0.5, 1.0 / 64, 0.0},          // ratio 1: nothing, octave and fine ignored
        {ratio, 0.0, 0.5, 0.5, 0.5, 2.0 / 64, 12.0},         // ratio 2
        {ratio, 0.0, 0.5, 0.5, 0.5, 0.0, -12.0},             // ratio 0 reads 2^-1
        {ratio, 0.0, 0.5, 0.5, 0.5, 0.5 / 64, -12.0 * 0.5},  // 0.5 reads 2^-0.5
    };
    for (const Case& c : cases) {
        Slot s(0);
        s.values[OscState::kParamPitchMode] = c.mode;
        s.values[OscState::kParamOctave] = c.octave;
        s.values[OscState::kParamPitch] = c.pitch;
        s.values[OscState::kParamFine] = c.fine;
        s.values[OscState::kParamCoarsePit] = c.coarse;
        s.values[OscState::kParamPitchRatio] = c.ratio;
        s.params.changedMask = ~uint64_t(0);
        EXPECT_NEAR(s.osc.pitchOffset(-1, 0), c.semitones, 1e-9)
            << c.mode << " " << c.pitch << " " << c.ratio;
        EXPECT_FALSE(s.osc.changed(OscState::kParamPitch));
        EXPECT_FALSE(s.osc.changed(OscState::kParamPitchRatioModMode));
        EXPECT_TRUE(s.osc.changed(OscState::kParamVolume));
    }
}

TEST(WarpOscillator, PitchSourceFollowsAnEnabledSlotAndIgnoresOthers)
{
    Slot a(0), b(1);
    VoiceOscillatorLinks links;
    links.oscillators = {&a.osc, &b.osc, nullptr, nullptr, nullptr};
    links.modules = {&a.module, &b.module, nullptr, nullptr, nullptr};
    a.osc.setLinks(&links);
    b.osc.live = 9.0;
    a.osc.setNotePitch(35.0, 35.0);
    a.values[OscState::kParamPitchMode] = 1.0;  // Ratio
    auto source = [](int s) { return (s + 1) / 5.0; };
    a.values[OscState::kParamPitchSource] = source(1);
    a.osc.followPitchSource();
    EXPECT_EQ(a.osc.followedPitch(), 9.0);
    b.module.setParamNormalized(OscState::kParamEnable, 0.0, 1);
    a.osc.followPitchSource();
    EXPECT_DOUBLE_EQ(a.osc.followedPitch(), (35.0 + 61.0) / 12.0);
    // A slot without an oscillator, an out-of-range value and NaN all follow the note.
    for (double v : {source(3), 7.0, std::nan("")}) {
        a.values[OscState::kParamPitchSource] = v;
        a.osc.followPitchSource();
        EXPECT_DOUBLE_EQ(a.osc.followedPitch(), (35.0 + 61.0) / 12.0) << v;
    }
}

TEST(WarpOscillator, DisabledSlotLeavesSamplesAndLevelPanFollowTheLaw)
{
    Slot s(0);
    float l[2] = {0.5f, 0.25f}, r[2] = {-0.5f, 1.0f};
    s.values[OscState::kParamEnable] = 0.4;
    s.osc.applyLevelPan(2, 1.0f, l, r);
    EXPECT_EQ(l[0], 0.5f);
    EXPECT_EQ(r[1], 1.0f);
    s.values[OscState::kParamEnable] = 1.0;
    s.values[OscState::kParamVolume] = 1.0;
    s.values[OscState::kParamPan] = 0.5;
    s.osc.resetLevelPan(1.0f);
    EXPECT_NEAR(s.osc.panGains().left, 0.6039728921920689, 1e-6);
    EXPECT_NEAR(s.osc.panGains().right, 0.6039728921920689, 1e-6);
    s.values[OscState::kParamPan] = 0.0;
    s.osc.resetLevelPan(1.0f);
    EXPECT_EQ(s.osc.panGains().left, 1.0f);
    EXPECT_EQ(s.osc.panGains().right, 0.0f);
    // The level glides to volume squared times the gain.
    s.values[OscState::kParamVolume] = 0.5;
    float ones[1];
    for (int i = 0; i < 400; ++i) {
        ones[0] = 1.0f;
        float right[1] = {1.0f};
        s.osc.applyLevelPan(1, 1.0f, ones, right);
    }
    EXPECT_NEAR(s.osc.levelState(), 0.25f, 1e-5f);
}

// The two-sub-sample call takes shortcuts (no loop; no steps while the level stays where its
// step leaves it): it must leave the samples and the level exactly as two one-sub-sample steps
// do, zeros' signs and NaNs included, through target changes and level resets.
TEST(WarpOscillator, LevelPanOfTwoSubSamplesMatchesTwoSingleSteps)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float nearTarget = std::nextafter(0.8f, 1.0f);  // one step from 0.8 changes nothing
    struct Case
    {
        const char* name;
        float startGain;  // the level starts at volume² × this (and is reset to half of it)
        float gain;       // the target is volume² × this, then volume² × later
        float later;
    };
    const Case cases[] = {
        {"at the target", 0.8f, 0.8f, 0.8f},
        {"one ulp above the target", nearTarget, 0.8f, 0.8f},
        {"settled, then a new target", nearTarget, 0.8f, 0.3f},
        {"settled, then the neighbouring target", nearTarget, 0.8f, nearTarget},
        {"gliding up", 0.1f, 0.8f, 0.8f},
        {"gliding down", 0.8f, 0.1f, 0.2f},
        {"at +0", 0.0f, 0.0f, 0.0f},
        {"at -0", -0.0f, -0.0f, -0.0f},
        {"-0 to +0", -0.0f, 0.0f, -0.0f},
        {"+0 to -0", 0.0f, -0.0f, 0.0f},
        {"at a denormal", 1e-39f, 1e-39f, 0.0f},
        {"at infinity", inf, inf, 1.0f},
        {"infinity to 1", inf, 1.0f, inf},
        {"NaN target", 0.5f, nan, 0.5f},
    };
    for (const Case& c : cases) {
        Slot pair(0), single(0);
        for (Slot* s : {&pair, &single}) {
            s->values[OscState::kParamVolume] = 1.0;
            s->values[OscState::kParamPan] = 0.3;
            s->osc.resetLevelPan(c.startGain);
        }
        for (int block = 0; block < 9; ++block) {
            if (block == 3)  // a reset while settled: the level moves again
                for (Slot* s : {&pair, &single})
                    s->osc.resetLevelPan(c.startGain * 0.5f);
            const float gain = block < 6 ? c.gain : c.later;
            float l2[2] = {0.5f, -0.0f}, r2[2] = {-0.25f, 1.0f};
            float l1[2] = {0.5f, -0.0f}, r1[2] = {-0.25f, 1.0f};
            pair.osc.applyLevelPan(2, gain, l2, r2);
            for (int j = 0; j < 2; ++j)
                single.osc.applyLevelPan(1, gain, l1 + j, r1 + j);
            EXPECT_EQ(std::memcmp(l1, l2, sizeof l1), 0) << c.name << " block " << block;
            EXPECT_EQ(std::memcmp(r1, r2, sizeof r1), 0) << c.name << " block " << block;
            const float a = pair.osc.levelState(), b = single.osc.levelState();
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << c.name << " block " << block;
        }
    }
}

TEST(WarpOscillator, UnisonShapes)
{
    double ratios[16];
    const double randoms[16] = {};
    // One voice: ratio 2^(v t) with the rotate folded; centre rotate gives 1.
    WarpOscillator::unisonDetuneRatios(ratios, randoms, 1, 1.0f, 12.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(ratios[0], 1.0, 1e-9);
    WarpOscillator::unisonDetuneRatios(ratios, randoms, 1, 1.0f, 12.0f, 0.0f, 0.0f, 0.5f);
    EXPECT_NEAR(ratios[0], std::exp2(0.5), 1e-6);
    WarpOscillator::unisonDetuneRatios(ratios, randoms, 1, 1.0f, 12.0f, 0.0f, 0.0f, 1.5f);  // folds to 0.5
    EXPECT_NEAR(ratios[0], std::exp2(0.5), 1e-6);
    // Linear spread of 3 voices over one octave each side; "Center-12" drops the middle voice.
    WarpOscillator::unisonDetuneRatios(ratios, randoms, 3, 1.0f, 12.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(ratios[0], 0.5, 1e-6);
    EXPECT_NEAR(ratios[1], 1.0, 1e-9);
    EXPECT_NEAR(ratios[2], 2.0, 1e-6);
    WarpOscillator::unisonDetuneRatios(ratios, randoms, 3, 0.0f, 12.0f, 7.0f, 0.0f, 0.0f);
    EXPECT_NEAR(ratios[1], 0.5, 1e-9);
    EXPECT_NEAR(ratios[0], 1.0, 1e-9);
    // Stereo gains: one voice (1, 1); width 0.5 centres every voice.
    UnisonGain gains[16];
    WarpOscillator::unisonStereoGains(gains, 1, 0.5f, 1.0f);
    EXPECT_EQ(gains[0].left, 1.0f);
    EXPECT_EQ(gains[0].right, 1.0f);
    WarpOscillator::unisonStereoGains(gains, 5, 0.7f, 0.5f);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(gains[j].left, gains[j].right) << j;
    UnisonGain mirror[16];
    WarpOscillator::unisonStereoGains(gains, 6, 0.7f, 0.0f);
    WarpOscillator::unisonStereoGains(mirror, 6, 0.7f, 1.0f);
    for (int j = 0; j < 6; ++j) {
        EXPECT_FLOAT_EQ(gains[j].left, mirror[j].right) << j;
        EXPECT_NE(gains[j].left, gains[j].right) << j;
    }
    // Warp spread.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(WarpOscillator::unisonWarpAmount(i, 0.3f, 0.5f), 0.3f);
    EXPECT_FLOAT_EQ(WarpOscillator::unisonWarpAmount(1, 0.7f, 1.0f), 0.2f);
    EXPECT_EQ(WarpOscillator::unisonWarpAmount(2, 0.7f, 1.0f), 1.0f);
    EXPECT_EQ(WarpOscillator::unisonWarpAmount(2, 0.3f, 1.0f), 0.8f);
    EXPECT_FLOAT_EQ(WarpOscillator::unisonWarpAmount(3, 0.3f, 1.0f), 0.05f);
}

TEST(WarpOscillator, MixDownHandsTheVoiceOneTwoOrTwoSubSamples)
{
    for (int factor : {1, 2, 4}) {
        Slot s(0);
        s.module.oversamplingFactor = factor;
        s.osc.setSampleRate(44100.0f);
        s.osc.setUnisonCount(1);
        s.osc.record(0) = {0.25f, 0.5f, 0.75f, 1.0f};
        float l[4] = {9, 9, 9, 9}, r[4] = {9, 9, 9, 9};
        UnisonGain gains[1];
        s.osc.mixUnisonVoices(gains, 1, l, r);
        const int produced = factor == 4 ? 2 : factor;
        for (int i = 0; i < 4; ++i) {
            if (i < produced) {
                EXPECT_EQ(l[i], r[i]) << factor;
                if (factor < 4) {
                    EXPECT_EQ(l[i], 0.25f * float(i + 1));
                }
            } else {
                EXPECT_EQ(l[i], 9.0f) << factor << " wrote past its sub-samples";
            }
        }
    }
    // Two voices with gains.
    Slot s(0);
    s.module.oversamplingFactor = 1;
    s.osc.setSampleRate(44100.0f);
    s.osc.record(0)[0] = 1.0f;
    s.osc.record(1)[0] = -0.5f;
    UnisonGain gains[2] = {{1.0f, 0.0f}, {0.5f, 2.0f}};
    float l[1], r[1];
    s.osc.mixUnisonVoices(gains, 2, l, r);
    EXPECT_EQ(l[0], 0.75f);
    EXPECT_EQ(r[0], -1.0f);
}

// The mix's order written out plainly: voice i into partial sum i % 8 in rising order, then
// ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7)).
float eightPartialSums(const float* weighted, int voices)
{
    float s[8] = {};
    for (int i = 0; i < voices; ++i)
        s[i % 8] += weighted[i];
    return ((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7]));
}

TEST(WarpOscillator, MixDownSumsEachChannelInEightPartialSumsAtEveryFactor)
{
    // Records and gains distinct per voice and channel, so that a sum taking a wrong lane, a wrong
    // channel's gain or another order of additions shows; factor 4 goes through the decimators.
    // Records past the voice count hold huge values and NaN: they must not reach the sums. The
    // result stays within rounding of the sum taken voice by voice.
    for (int factor : {1, 2, 3, 4})
        for (int voices : {2, 3, 5, 8, 9, 13, 16}) {
            Slot s(0);
            s.module.oversamplingFactor = factor;
            s.osc.setSampleRate(44100.0f);
            ASSERT_EQ(s.osc.renderFactor(), factor);
            std::array<UnisonGain, 16> gains{};
            for (int j = 0; j < 16; ++j)
                gains[size_t(j)] = {0.3f + 0.11f * float(j), 1.7f - 0.07f * float(j)};
            HalfbandFilter4 referenceLeft, referenceRight;
            for (int call = 0; call < 3; ++call) {
                for (int j = 0; j < 16; ++j)
                    for (int k = 0; k < 4; ++k)
                        s.osc.record(j)[size_t(k)] =
                            j < voices ? std::sin(0.37f * float(j) + 1.3f * float(k) + float(call)) / 3.0f
                                       : ((k & 1) != 0 ? std::numeric_limits<float>::quiet_NaN() : 3e38f);
                float sums[2][4] = {}, serial[2][4] = {};
                for (int k = 0; k < 4; ++k)
                    for (int c = 0; c < 2; ++c) {
                        float weighted[16];
                        for (int j = 0; j < voices; ++j) {
                            weighted[j] = s.osc.record(j)[size_t(k)] *
                                          (c == 0 ? gains[size_t(j)].left : gains[size_t(j)].right);
                            serial[c][k] += weighted[j];
                        }
                        sums[c][k] = eightPartialSums(weighted, voices);
                    }
                float expected[2][4];
                if (factor == 4) {
                    halfbandDecimate(referenceLeft, expected[0], sums[0], 2);
                    halfbandDecimate(referenceRight, expected[1], sums[1], 2);
                } else {
                    std::copy(sums[0], sums[0] + 4, expected[0]);
                    std::copy(sums[1], sums[1] + 4, expected[1]);
                }
                float l[4] = {9, 9, 9, 9}, r[4] = {9, 9, 9, 9};
                s.osc.mixUnisonVoices(gains.data(), voices, l, r);
                const int produced = factor == 4 ? 2 : factor;
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(l[k], k < produced ? expected[0][k] : 9.0f)
                        << factor << " " << voices << " " << k;
                    EXPECT_EQ(r[k], k < produced ? expected[1][k] : 9.0f)
                        << factor << " " << voices << " " << k;
                    if (factor < 4 && k < produced) {
                        EXPECT_NEAR(l[k], serial[0][k], 1e-6f) << factor << " " << voices << " " << k;
                        EXPECT_NEAR(r[k], serial[1][k], 1e-6f) << factor << " " << voices << " " << k;
                    }
                }
            }
        }
}

struct CrossModVoice
{
    Slot a{0}, b{1}, c{2};
    VoiceOscillatorLinks links;
    VoiceSourceSlots sources;

    CrossModVoice()
    {
        links.oscillators = {&a.osc, &b.osc, &c.osc, nullptr, nullptr};
        links.modules = {&a.module, &b.module, &c.module, nullptr, nullptr};
        for (Slot* s : {&a, &b, &c}) {
            s->module.oversamplingFactor = 1;
            s->osc.setSampleRate(44100.0f);
            s->osc.setLinks(&links);
        }
        b.osc.record(0)[0] = 0.5f;
    }
    CrossModRecord values(int mode1, int mode2, float x1, float x2)
    {
        const warp::CrossModSelector s1 = warp::crossModSelector(mode1), s2 = warp::crossModSelector(mode2);
        a.osc.bindCrossModulation(s1.source, s2.source, s1.kind, s2.kind);
        CrossModRecord r;
        a.osc.crossModulationValues(0, 0, r, warp::warpModeAmount(x1, mode1), warp::warpModeAmount(x2, mode2),
                                    sources);
        return r;
    }
};

TEST(WarpOscillator, CrossModulationContributions)
{
    CrossModVoice v;
    const float x = 0.5f;
    // RM in warp 1 at amount 1: the gain is 2x, the product of the signals.
    EXPECT_FLOAT_EQ(v.values(warp::kRM_OSC, warp::kNoWarp, 1.0f, 0.0f).gain, 2.0f * x);
    // AM in warp 1 adds 2 a x; alone in warp 2 it adds 3 a x.
    EXPECT_FLOAT_EQ(v.values(warp::kAM_OSC, warp::kNoWarp, 0.4f, 0.0f).gain, 1.0f + 2.0f * 0.4f * x);
    EXPECT_FLOAT_EQ(v.values(warp::kNoWarp, warp::kAM_OSC, 0.0f, 0.4f).gain, 1.0f + 3.0f * 0.4f * x);
    // PD from a main oscillator: 8 a (x + 1); FM adds a x (working amount x^4).
    const float pdAmount = warp::warpModeAmount(0.5f, warp::kPD_OSC);
    EXPECT_FLOAT_EQ(v.values(warp::kPD_OSC, warp::kNoWarp, 0.5f, 0.0f).phaseOffset,
                    8.0f * pdAmount * (x + 1.0f));
    EXPECT_FLOAT_EQ(v.values(warp::kFM_OSC, warp::kNoWarp, 0.5f, 0.0f).frequency, pdAmount * x);
    EXPECT_FLOAT_EQ(v.values(warp::kFMP_OSC, warp::kNoWarp, 0.5f, 0.0f).linearFrequency, pdAmount * x);
    EXPECT_NEAR(v.values(warp::kFMX_OSC, warp::kNoWarp, 0.5f, 0.0f).frequency, std::exp(pdAmount * x) - 1.0f,
                1e-6f);
    // The sub and the filters come through the source slots; PD from them is 8 a x.
    v.sources[VoiceSourceSlots::kSub].L[0] = -0.25f;
    EXPECT_FLOAT_EQ(v.values(warp::kPD_SUB, warp::kNoWarp, 0.5f, 0.0f).phaseOffset, 8.0f * pdAmount * -0.25f);
    v.sources[VoiceSourceSlots::kFilter1 + 1].R[0] = 0.75f;
    v.sources[VoiceSourceSlots::kFilter1 + 1].L[0] = 0.1f;
    EXPECT_FLOAT_EQ(v.values(warp::kAM_FILT2, warp::kNoWarp, 1.0f, 0.0f).gain, 1.0f + 2.0f * 0.1f);
    // Noise weighs its sample by a / factor as well.
    v.sources[VoiceSourceSlots::kNoise].L[0] = 0.5f;
    EXPECT_FLOAT_EQ(v.values(warp::kAM_NOISE, warp::kNoWarp, 0.5f, 0.0f).gain,
                    1.0f + 2.0f * 0.5f * 0.5f * 0.5f);
}

TEST(WarpOscillator, CrossModulationFromADisabledOrSilentSlotIsNeutral)
{
    CrossModVoice v;
    v.b.module.setParamNormalized(OscState::kParamEnable, 0.0, 1);
    for (int mode : {warp::kAM_OSC, warp::kRM_OSC, warp::kPD_OSC, warp::kFM_OSC}) {
        const CrossModRecord r = v.values(mode, mode, 1.0f, 1.0f);
        EXPECT_EQ(r.gain, 1.0f) << mode;
        EXPECT_EQ(r.frequency, 0.0f);
        EXPECT_EQ(r.phaseOffset, 0.0f);
    }
    v.b.module.setParamNormalized(OscState::kParamEnable, 1.0, 1);
    v.b.osc.zoneState = Oscillator::kZoneOutside;
    EXPECT_EQ(v.values(warp::kRM_OSC, warp::kNoWarp, 1.0f, 0.0f).gain, 1.0f);
    // The second other slot of A is C.
    v.b.osc.zoneState = Oscillator::kZonePlays;
    v.c.osc.record(0)[0] = -1.0f;
    EXPECT_FLOAT_EQ(v.values(warp::kRM_OSC2, warp::kNoWarp, 1.0f, 0.0f).gain, -2.0f);
}

}  // namespace
