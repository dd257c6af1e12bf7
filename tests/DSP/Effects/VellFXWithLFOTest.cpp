// The LFO of the modulated delay effects: increments of the free and synchronised modes, the phase
// locked to the beat, and "lfophasor" in JSON.
#include "source/DSP/Effects/VellFXWithLFO.h"

#include "source/Parameters/Definitions/EffectModuleParams.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// An effect with nothing but the LFO (the splitters' table gives it parameters).
class LFOEffect final : public VellFXWithLFO
{
public:
    LFOEffect()
        : VellFXWithLFO(fxSplitMSParamSpecs().data(), nullptr,
                        static_cast<int32_t>(fxSplitMSParamSpecs().size()), "FXLFOTest", 0)
    {}
    void setSampleRate(float) override {}
    void clear() override {}
};

}  // namespace

TEST(VellFXWithLFO, Increments)
{
    struct Case
    {
        float rate, sync;
        int32_t division;
        double increment;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 1, 20.0 / 44100.0},
        {0.5f, 0.0f, 1, 20.0 * 0.0625 / 44100.0},
        {0.0f, 1.0f, -1, 0.0},
        {0.0f, 0.0f, -1, 0.0},
        {1.0f / 30.0f, 1.0f, 1, 4.0 / 3.0 / 128.0},
        {2.0f / 30.0f, 1.0f, 2, 1.5 / 128.0},
        {5.0f / 30.0f, 1.0f, 5, 3.0 / 128.0},
        {1.0f, 1.0f, 30, 8.0},
    };
    for (const Case& c : cases) {
        LFOEffect lfo;
        FXProcessContext context;
        context.beatPosition = 3.3;
        lfo.advanceLFOPhase(c.rate, c.sync, 0.0f, 44100.0f, context);
        EXPECT_EQ(lfo.lfoDivision(), c.division) << c.rate << " " << c.sync;
        EXPECT_NEAR(lfo.lfoIncrement(), c.increment, 1e-12) << c.rate << " " << c.sync;
    }

    // Synchronised: the phase follows |beat| x increment, or the swung position with swing on;
    // rate 0 keeps phase 0.
    LFOEffect lfo;
    FXProcessContext context;
    context.beatPosition = -5.5;
    context.swungBeatPosition = 7.25;
    lfo.advanceLFOPhase(1.0f, 1.0f, 0.0f, 48000.0f, context);
    EXPECT_NEAR(lfo.lfoPhase(), 0.0, 1e-12);  // 44 cycles
    lfo.advanceLFOPhase(3.0f / 30.0f, 1.0f, 1.0f, 48000.0f, context);
    EXPECT_NEAR(lfo.lfoPhase(), std::fmod(7.25 * 2.0 / 128.0, 1.0), 1e-12);
    LFOEffect still;
    still.advanceLFOPhase(0.0f, 1.0f, 0.0f, 48000.0f, context);
    EXPECT_EQ(still.lfoPhase(), 0.0);
    // Free-running: the phase wraps.
    LFOEffect free;
    for (int i = 0; i < 44100; ++i)
        free.advanceLFOPhase(1.0f, 0.0f, 0.0f, 44100.0f, context);
    EXPECT_LT(std::min(free.lfoPhase(), 1.0 - free.lfoPhase()), 1e-9);
}

TEST(VellFXWithLFO, PhaseInJson)
{
    LFOEffect lfo;
    lfo.setLFOPhase(0.375);
    nlohmann::json doc;
    lfo.toJson(doc, true);
    EXPECT_FLOAT_EQ(doc["FXLFOTest"]["lfophasor"].get<float>(), 0.375f);

    struct Case
    {
        nlohmann::json value;
        double expected;
    };
    for (const Case& c : {Case{2.25, 0.25}, Case{-0.5, 0.375}, Case{0.0, 0.0}}) {
        LFOEffect loaded;
        loaded.setLFOPhase(0.375);
        nlohmann::json d = doc;
        d["FXLFOTest"]["lfophasor"] = c.value;
        EXPECT_TRUE(loaded.fromJson(d));
        EXPECT_DOUBLE_EQ(loaded.lfoPhase(), c.expected);
    }
    LFOEffect locked;
    locked.setLFOPhase(0.125);
    locked.setParamOwner(2, false);
    nlohmann::json d = doc;
    d["FXLFOTest"]["lfophasor"] = 0.75;
    locked.fromJson(d);
    EXPECT_DOUBLE_EQ(locked.lfoPhase(), 0.125);
}
