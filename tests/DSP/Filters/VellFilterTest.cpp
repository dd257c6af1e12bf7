// The filter module: its live path (voice and rack effect), the display path, the pole-zero sets
// and its JSON.
#include "FilterSpectrum.h"

#include "source/DSP/StorageWorker.h"
#include "source/DSP/Filters/VellFilter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

// Live values at the module's defaults, with a type and cutoff.
struct LiveValues
{
    double v[13] = {1.0, 1.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.5, 0.5, 0.0, 0.0, 0.0, 0.0};

    LiveValues& type(int t)
    {
        v[VellFilter::kParamType] = t / 106.0;
        return *this;
    }
};

double normalizedPitchOf(double hz)
{
    return (std::log2(hz / 440.0) + 5.75) / 10.666666666666666 / kMaxCutoffPitch;
}

// The left or right channel's response of the rack effect path.
FilterSpectrum liveResponse(const LiveValues& values, int channel, double keyTrack = 0.0)
{
    VellFilter filter(0, "FXFilter");
    filter.setSampleRate(static_cast<float>(kRate));
    filter.setKeyTrackValue(keyTrack);
    filter.prepareType(static_cast<int>(std::lround(values.v[VellFilter::kParamType] * 106.0)));
    return FilterSpectrum(
        [&](float* b, int n) {
            std::vector<float> other(b, b + n);
            float* left = channel == 0 ? b : other.data();
            float* right = channel == 0 ? other.data() : b;
            for (int done = 0; done < n; done += 64)
                filter.process(left + done, right + done, std::min(64, n - done), values.v,
                               FXProcessContext{});
        },
        kRate);
}

}  // namespace

// Key track moves the cutoff by its offset; Stereo spreads the channels by up to half an octave
// each way and leaves them identical at 0.5.
TEST(VellFilter, KeyTrackAndStereoMoveTheCorner)
{
    struct Case
    {
        double stereo;
        double keyTrackOn;
        double keyTrack;
        int channel;
        double expectedHz;
    };
    const Case cases[] = {
        {0.5, 0.0, 0.0, 0, 1000.0},          {0.5, 0.0, 0.0, 1, 1000.0},
        {0.5, 1.0, 12.0 / 128.0, 0, 2000.0}, {0.5, 0.0, 12.0 / 128.0, 0, 1000.0},
        {0.5, 1.0, -6.0 / 128.0, 1, 707.1},  {1.0, 0.0, 0.0, 0, 707.1},
        {1.0, 0.0, 0.0, 1, 1414.2},          {0.0, 0.0, 0.0, 0, 1414.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stereo " + std::to_string(c.stereo) + " key track " + std::to_string(c.keyTrack) +
                     " channel " + std::to_string(c.channel));
        LiveValues values;
        values.type(5);
        values.v[VellFilter::kParamFreq] = normalizedPitchOf(1000.0);
        values.v[VellFilter::kParamStereo] = c.stereo;
        values.v[VellFilter::kParamKeyTrack] = c.keyTrackOn;
        const FilterSpectrum r = liveResponse(values, c.channel, c.keyTrack);
        EXPECT_NEAR(r.fallsThroughHz(5.0, -3.0103) / c.expectedHz, 1.0, 0.03);
        EXPECT_NEAR(r.dbAt(50.0), 0.0, 0.1);
    }

    LiveValues values;
    values.type(3);
    values.v[VellFilter::kParamReso] = 0.7;
    VellFilter filter(0, "FXFilter");
    filter.prepareType(3);
    std::vector<float> left(512), right(512);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    for (size_t i = 0; i < left.size(); i += 64)
        filter.process(&left[i], &right[i], 64, values.v, FXProcessContext{});
    EXPECT_EQ(left, right);
}

// Wet blends the filtered signal with (1 - cos(pi wet)) / 2 against 1 - w^2 of the input; the level
// is a gain of 4 level^2. The smoothers start at their targets after a clear.
TEST(VellFilter, WetAndLevelMixTheOutput)
{
    struct Case
    {
        double wet;
        double level;
        double expectedDbAt10k;  // L24 at 1 kHz: about -80 dB filtered
    };
    const Case cases[] = {{0.0, 0.5, 0.0}, {0.0, 1.0, 12.04}, {0.0, 0.25, -12.04}, {0.5, 0.5, -2.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("wet " + std::to_string(c.wet) + " level " + std::to_string(c.level));
        LiveValues values;
        values.type(7);
        values.v[VellFilter::kParamFreq] = normalizedPitchOf(1000.0);
        values.v[VellFilter::kParamWet] = c.wet;
        values.v[VellFilter::kParamLevelOut] = c.level;
        const FilterSpectrum r = liveResponse(values, 0);
        EXPECT_NEAR(r.dbAt(10000.0), c.expectedDbAt10k, 0.1);
    }
}

// The display path: level 0 leaves the buffer, type -1 soft-clips, a type change rebuilds the
// model, keepState keeps the tail, and bad type indices are clamped.
TEST(VellFilter, ProcessWithKnobs)
{
    VellFilter filter(0, "FXFilter");
    filter.setSampleRate(80000.0f);

    FilterKnobs knobs;
    knobs.type = 5;
    knobs.cutoff = 0.5;
    knobs.level = 0.0;
    float buffer[8] = {1.0f, -1.0f, 0.5f, 0.25f, 0.0f, 2.0f, -3.0f, 0.125f};
    const std::vector<float> input(buffer, buffer + 8);
    filter.processWithKnobs(knobs, buffer, 8, false);
    EXPECT_EQ(std::vector<float>(buffer, buffer + 8), input);

    knobs.type = -1;
    knobs.level = 1.0;
    knobs.drive = 0.5;
    filter.processWithKnobs(knobs, buffer, 8, false);
    EXPECT_EQ(filter.currentType(), -1);
    EXPECT_EQ(filter.model(0), nullptr);
    const float g = std::pow(1.5f, 4.0f);
    for (int i = 0; i < 8; ++i) {
        const float s = std::clamp(g * input[static_cast<size_t>(i)], -1.5f, 1.5f);
        EXPECT_FLOAT_EQ(buffer[i], s - 4.0f / 27.0f * s * s * s);
    }

    struct TypeCase
    {
        int32_t given;
        int32_t expected;
    };
    for (const TypeCase c : {TypeCase{3, 3}, TypeCase{200, 106}, TypeCase{-7, 0}, TypeCase{17, 17}}) {
        knobs.type = c.given;
        float one = 0.0f;
        filter.processWithKnobs(knobs, &one, 1, false);
        EXPECT_EQ(filter.currentType(), c.expected);
    }

    // Two halves with keepState give the same samples as one whole.
    knobs.type = 7;
    knobs.resonance = 0.8;
    knobs.drive = 0.0;
    std::vector<float> whole(2048, 0.0f), halves(2048, 0.0f);
    whole[0] = halves[0] = 0.5f;
    filter.processWithKnobs(knobs, whole.data(), 2048, false);
    filter.processWithKnobs(knobs, halves.data(), 1024, false);
    filter.processWithKnobs(knobs, halves.data() + 1024, 1024, true);
    EXPECT_EQ(whole, halves);
    std::vector<float> restarted(halves.begin() + 1024, halves.end());
    filter.processWithKnobs(knobs, restarted.data(), 1024, false);
    EXPECT_NE(restarted, std::vector<float>(halves.begin() + 1024, halves.end()));
}

// Pole-zero sets reach the audio thread at its next block, whole.
TEST(VellFilter, PoleZeroSetsAreTakenAtTheNextBlock)
{
    VellFilter filter(0, "VoiceFilter");
    VellFilterPZData set;
    set.gain = 0.9f;
    set.types[3] = VellFilterPZData::kBell;
    filter.setPZData(2, set);
    filter.setPZData(4, set);
    filter.setPZData(-1, set);
    EXPECT_EQ(filter.pzSet(2), set);
    EXPECT_EQ(filter.livePZSet(2), getDefaultPZData());
    float l = 0.0f, r = 0.0f;
    filter.renderVoice(&l, &r, 1);
    EXPECT_EQ(filter.livePZSet(2), set);
    EXPECT_EQ(filter.livePZSet(3), getDefaultPZData());
    filter.resetToDefaults(0);
    filter.renderVoice(&l, &r, 1);
    EXPECT_EQ(filter.livePZSet(2), getDefaultPZData());
}

// JSON: the parameters and the pole-zero sets round-trip; "PZs" only when a set differs; a list
// that is too long leaves everything as it was.
TEST(VellFilter, JsonWithPoleZeroSets)
{
    VellFilter filter(1, "VoiceFilter");
    nlohmann::json plain;
    filter.toJson(plain, false);
    EXPECT_FALSE(plain["VoiceFilter1"].contains("PZs"));

    VellFilterPZData set;
    set.gain = 0.25f;
    set.fp[0] = 0.3f;
    set.types[0] = VellFilterPZData::kLPF;
    filter.setPZData(1, set);
    filter.setParamNormalized(VellFilter::kParamReso, 0.4, 0);
    nlohmann::json doc;
    filter.toJson(doc, false);
    ASSERT_TRUE(doc["VoiceFilter1"]["PZs"].is_array());
    EXPECT_EQ(doc["VoiceFilter1"]["PZs"].size(), 4u);

    VellFilter loaded(1, "VoiceFilter");
    EXPECT_TRUE(loaded.fromJson(nlohmann::json::parse(doc.dump())));
    EXPECT_EQ(loaded.pzSet(1), set);
    EXPECT_EQ(loaded.pzSet(0), getDefaultPZData());
    EXPECT_NEAR(loaded.param(VellFilter::kParamReso).normalized, 0.4, 1e-9);

    nlohmann::json missingGain = doc;
    missingGain["VoiceFilter1"]["PZs"] = nlohmann::json::array({nlohmann::json::object()});
    EXPECT_TRUE(loaded.fromJson(missingGain));
    EXPECT_EQ(loaded.pzSet(0).gain, 1.0f);
    EXPECT_EQ(loaded.pzSet(1), getDefaultPZData());

    nlohmann::json tooMany = doc;
    tooMany["VoiceFilter1"]["PZs"].push_back(set.toJson());
    loaded.setParamNormalized(VellFilter::kParamReso, 0.9, 0);
    EXPECT_THROW(loaded.fromJson(tooMany), std::out_of_range);
    EXPECT_EQ(loaded.pzSet(0).gain, 1.0f);
    EXPECT_NEAR(loaded.param(VellFilter::kParamReso).normalized, 0.9, 1e-9);

    nlohmann::json fx;
    VellFilter effect(3, "FXFilter");
    effect.setPZData(0, set);
    effect.toJson(fx, true);
    EXPECT_TRUE(fx["FXFilter"]["PZs"].is_array());
}

// Bad rates are ignored, non-finite live values read as 0 and a non-finite type as no model; the
// scope rings carry L + R of the rack effect's input and output.
TEST(VellFilter, BadInputAndScope)
{
    VellFilter filter(0, "FXFilter", VellFilter::Scope::Kept);
    filter.setSampleRate(96000.0f);
    for (const float bad : {0.0f, -48000.0f, NAN, INFINITY})
        filter.setSampleRate(bad);
    EXPECT_EQ(filter.sampleRate(), 96000.0f);

    LiveValues values;
    values.v[VellFilter::kParamType] = std::numeric_limits<double>::quiet_NaN();
    values.v[VellFilter::kParamFreq] = std::numeric_limits<double>::infinity();
    values.v[VellFilter::kParamReso] = std::numeric_limits<double>::quiet_NaN();
    float l[4] = {0.25f, 0.5f, 0.0f, 0.0f}, r[4] = {0.25f, -0.5f, 0.0f, 0.0f};
    filter.process(l, r, 4, values.v, FXProcessContext{});
    EXPECT_EQ(filter.currentType(), -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));

    const auto* scope = static_cast<const FXScopeData*>(filter.getMeterData());
    EXPECT_EQ(static_cast<const void*>(scope), filter.getMeterData());
    EXPECT_EQ(scope->inputWrite, 4);
    EXPECT_EQ(scope->outputWrite, 4);
    EXPECT_FLOAT_EQ(scope->input[0], 0.5f);
    EXPECT_FLOAT_EQ(scope->input[1], 0.0f);
    EXPECT_FLOAT_EQ(scope->output[1], l[1] + r[1]);
    EXPECT_NEAR(scope->inputPeak, 0.5f * 0.99f * 0.99f, 1e-6);

    // A filter outside the rack (a voice's, a module's, a display's) keeps no scope.
    VellFilter plain(0, "FXFilter");
    float pl[4] = {0.25f, 0.5f, 0.0f, 0.0f}, pr[4] = {0.25f, -0.5f, 0.0f, 0.0f};
    plain.process(pl, pr, 4, values.v, FXProcessContext{});
    EXPECT_EQ(plain.getMeterData(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pl[i], l[i]) << i;
}

TEST(VellFilter, CutoffReadout)
{
    EXPECT_NEAR(filterCutoffReadoutHz(0.5, 440.0, 48000.0),
                440.0 * std::exp2(10.666666666666666 * 0.5 - 5.75), 0.01);
    EXPECT_NEAR(filterCutoffReadoutHz(2.0, 440.0, 48000.0), filterCutoffReadoutHz(1.06875, 440.0, 48000.0),
                1e-9);
    EXPECT_NEAR(filterCutoffReadoutHz(1.06875, 440.0, 48000.0), 22093.9, 0.1);
    EXPECT_NEAR(filterCutoffReadoutHz(1.0, 440.0, 20000.0), 10000.0, 1e-9);
}

// A type whose models are not built yet is asked for while the old type plays on; once built off
// the audio thread, the next block takes them and fades over from the old models. A type change
// through the parameter builds them.
TEST(VellFilter, ModelsOfATypeAreBuiltOffTheAudioThread)
{
    VellFilter filter(0, "FXFilter");
    EXPECT_TRUE(filter.isTypePrepared(0));
    EXPECT_FALSE(filter.isTypePrepared(5));
    LiveValues values;
    float l = 0.5f, r = 0.5f;
    filter.process(&l, &r, 1, values.v, FXProcessContext{});
    values.type(5);
    filter.process(&l, &r, 1, values.v, FXProcessContext{});
    EXPECT_EQ(filter.currentType(), 0);
    ASSERT_NE(filter.model(0), nullptr);
    EXPECT_EQ(filter.model(0)->settings().type, 0);
    EXPECT_TRUE(filter.prepareRequestedType());
    EXPECT_FALSE(filter.prepareRequestedType());
    filter.process(&l, &r, 1, values.v, FXProcessContext{});
    EXPECT_EQ(filter.currentType(), 5);
    EXPECT_TRUE(filter.fading());
    ASSERT_NE(filter.model(0), nullptr);
    EXPECT_EQ(filter.model(0)->settings().type, 5);

    filter.setParamNormalized(VellFilter::kParamType, 12.0 / 106.0, 0);
    EXPECT_TRUE(filter.isTypePrepared(12));
    EXPECT_FALSE(filter.isTypePrepared(90));
}

// The worker sleeps until a filter raises its flag: each raised flag is built once, soon, and a
// worker that was never asked ends at once without a build.
TEST(StorageWorker, BuildsEachRaisedFlagAndEndsWithoutBuilding)
{
    using namespace std::chrono_literals;
    std::atomic<int> builds{0};
    {
        StorageWorker idle([&] { ++builds; });
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(builds.load(), 0);

    StorageWorker worker([&] { ++builds; });
    for (int round = 1; round <= 3; ++round) {
        worker.requestFlag().store(1, std::memory_order_release);
        worker.requestFlag().notify_one();
        for (int i = 0; i < 5000 && worker.passes() < uint64_t(round); ++i)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(worker.passes(), uint64_t(round));
    }
    EXPECT_EQ(builds.load(), 3);
}
