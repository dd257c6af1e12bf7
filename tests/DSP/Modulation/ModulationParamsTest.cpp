// The host parameters of the envelopes and LFOs, and the envelope and LFO modules' own rules:
// reset, state with shapes, the DefaultMode rule and the playback copy.
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/Parameters/ModulationParameters.h"
#include "source/Parameters/NorvaParameter.h"

#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Copies the zero-terminated wide title one unit at a time. Each unit is narrowed to a char, so
// the text survives only for plain ASCII titles.
std::string titleOf(const vst3::Parameter* p)
{
    std::string out;
    for (const auto* c = p->getInfo().title; *c != 0; ++c)
        out += static_cast<char>(*c);
    return out;
}

// Holds the two lists that a createParams call fills. Tests look parameters up by title across
// both and count each list separately where the split matters.
struct Containers
{
    // The body runs before the member containers are destroyed, so the parameters still exist
    // while each list is announced as going away.
    ~Containers()
    {
        NorvaParameter::notifyParametersDestroying(host);
        NorvaParameter::notifyParametersDestroying(priv);
    }
    // Returns the first exact title match, searching host before priv, or null if neither list has
    // it. The cast is unchecked, so both lists must contain nothing but NorvaParameter objects.
    NorvaParameter* find(const std::string& title) const
    {
        for (const auto* c : {&host, &priv})
            for (vst3::Parameter* p : c->parameters())
                if (titleOf(p) == title)
                    return static_cast<NorvaParameter*>(p);
        return nullptr;
    }
    vst3::ParameterContainer host;
    vst3::ParameterContainer priv;
};

}  // namespace

TEST(ModulationParamsTest, EnvelopeHostParameters)
{
    Containers first;
    // The index counts from zero while titles count from one, so index 0 yields "Env 1".
    EnvState::createParams(0, &first.host, &first.priv);
    EXPECT_EQ(first.host.getParameterCount() + first.priv.getParameterCount(), 10);
    EXPECT_EQ(first.find("Env 1 Start"), nullptr);
    const NorvaParameter* attack = first.find("Env 1 Attack");
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->getInfo().id, 3000000u);
    EXPECT_DOUBLE_EQ(attack->getInfo().defaultNormalizedValue, 0.12559432157547898);
    EXPECT_EQ(attack->getInfo().unitId, 8);
    ASSERT_NE(first.find("Env 1 BPM"), nullptr);
    EXPECT_EQ(first.find("Env 1 BPM")->getInfo().id, 103000012u);
    EXPECT_EQ(first.find("Env 1 BPM")->getInfo().flags, 18);
    // Only the unit is checked, not the whole text: the first envelope shows its sustain in
    // decibels, while the second one below shows percent.
    EXPECT_EQ(NorvaParameter::getParamDisplayString(first.find("Env 1 Sustain"), 0.0).find("dB") !=
                  std::string::npos,
              true);

    Containers second;
    EnvState::createParams(1, &second.host, &second.priv);
    EXPECT_EQ(second.host.getParameterCount() + second.priv.getParameterCount(), 12);
    NorvaParameter* sustain = second.find("Env 2 Sustain");
    ASSERT_NE(sustain, nullptr);
    EXPECT_EQ(NorvaParameter::getParamDisplayString(sustain, 0.0), "--");
    EXPECT_EQ(NorvaParameter::getParamDisplayString(sustain, 1.0), "100%");
    double x = 0.0;
    // The text is a percentage, the result a normalized position. 25 gives 0.5 rather than 0.25,
    // so the scale is not linear; a square law fits, as 0.5 * 0.5 = 0.25.
    ASSERT_TRUE(sustain->parseText("25", x));
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_FALSE(sustain->parseText("loud", x));

    // Times read as divisions while the BPM switch is on, at once.
    NorvaParameter* decay = second.find("Env 2 Decay");
    // No changed() call follows, so the decay text has to consult the switch at the moment it is
    // formatted.
    second.find("Env 2 BPM")->setNormalized(1.0);
    EXPECT_EQ(NorvaParameter::getParamDisplayString(decay, 0.0), "fast");
    EXPECT_EQ(NorvaParameter::getParamDisplayString(decay, 1.0), "32 bar");
}

TEST(ModulationParamsTest, EnvelopeResetUsesItsOwnCurves)
{
    EnvState env(0);
    env.resetToDefaults(0);
    // Index 5 resets to 50 but 6 and 7 to 66.6, so a single default shared by the three would fail
    // here.
    EXPECT_DOUBLE_EQ(env.param(5).plain, 50.0);
    EXPECT_NEAR(env.param(6).plain, 66.6, 1e-9);
    EXPECT_NEAR(env.param(7).plain, 66.6, 1e-9);
    EXPECT_EQ(env.param(8).normalized, 0.0);
    EXPECT_EQ(envParamTitle(3, "Hold"), "Env 4 Hold");
}

TEST(ModulationParamsTest, LFOHostParameters)
{
    Containers c;
    LFOState::createParams(2, &c.host, &c.priv);
    EXPECT_EQ(c.host.getParameterCount(), 5);
    EXPECT_EQ(c.priv.getParameterCount(), 14);
    // The title ends in a space because this parameter's own name is empty. The lookup is exact,
    // so dropping the space would find nothing.
    const NorvaParameter* defaultMode = c.find("LFO 3 ");
    ASSERT_NE(defaultMode, nullptr);
    // The id splits into 104000000, 2 * 1000 for the zero-based LFO index, and 19, the index the
    // state test below reads with param(19).
    EXPECT_EQ(defaultMode->getInfo().id, 104002019u);
    EXPECT_EQ(c.find("LFO 3 Type")->getInfo().flags, 26);
    EXPECT_EQ(c.find("LFO 3 Rate")->getInfo().unitId, 14);

    // The phase snaps to the horizontal grid while Phase Snap is on.
    NorvaParameter* phase = c.find("LFO 3 Phase");
    c.find("LFO 3 Horizontal Grid")->setNormalized(4.0 / 32.0);
    // Setting the grid alone changes nothing: 0.3 still maps to 108. With snapping on, four cells
    // give 0.3 * 4 = 1.2, which falls to cell 1, so the phase becomes 0.25 or 90.
    EXPECT_NEAR(phase->toPlain(0.3), 0.3 * 360.0, 1e-9);
    c.find("LFO 3 Phase Snap")->setNormalized(1.0);
    EXPECT_NEAR(phase->toPlain(0.3), 0.25 * 360.0, 1e-9);
}

TEST(ModulationParamsTest, LFOStateShapesAndDefaultMode)
{
    LFOState lfo(0);
    EXPECT_TRUE(lfo.takeShapeChanged(0));
    json state = json::object();
    lfo.toJson(state, false);
    const std::string path = ::testing::TempDir() + "lfo-state.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before jq opens it.
    std::ofstream(path) << state.dump();
    // Default shapes are written as empty objects, so both keys exist but hold nothing. The check
    // runs jq, which must be installed.
    EXPECT_EQ(testsupport::commandOutput("jq -c '.LFO0 | [.curveData, .pathData]' '" + path + "'"),
              "[{},{}]\n");

    // Lorenz with Retrig is not the type's default mode; Curve with Retrig is.
    LFOState loaded(0);
    ASSERT_TRUE(
        loaded.fromJson({{"LFO0", {{"plainParams", {{"kParamType", "Lorenz"}, {"kParamMode", "Retrig"}}}}}}));
    EXPECT_EQ(loaded.param(19).normalized, 0.0);
    // The type is left out here, and the Lorenz of the previous load does not linger: it falls
    // back to Curve, otherwise the flag would stay 0.
    ASSERT_TRUE(loaded.fromJson({{"LFO0", {{"plainParams", {{"kParamMode", "Retrig"}}}}}}));
    EXPECT_EQ(loaded.param(19).normalized, 1.0);

    // Older states keep the curve keys in the module's own object; no "pathData" resets the path.
    loaded.path.numPoints = 5;
    // numPoints is the index of the last point, so 2 goes with three coordinates.
    ASSERT_TRUE(loaded.fromJson({{"LFO0",
                                  {{"plainParams", "default"},
                                   {"xVals", {0.0, 0.25, 0.9}},
                                   {"yVals", {0.3, 0.6, 0.2}},
                                   {"numPoints", 2}}}}));
    EXPECT_DOUBLE_EQ(loaded.curve.xVals[1], 0.25);
    EXPECT_EQ(loaded.path.numPoints, 1);
    EXPECT_EQ(loaded.path.xVals[0], 0.5);
    // The playback curve closes at x = 1 on the first height, whatever the last point holds.
    const LFOPlaybackShape& shape = loaded.playback();
    EXPECT_EQ(shape.curve.lastPoint, 2);
    EXPECT_EQ(shape.curve.x[2], 1.0);
    EXPECT_EQ(shape.curve.y[2], 0.3);

    // A shape that fails to read keeps the previous one.
    const LFOCurveData before = loaded.curve;
    EXPECT_FALSE(
        loaded.fromJson({{"LFO0", {{"plainParams", "default"}, {"curveData", {{"xVals", "bad"}}}}}}));
    EXPECT_FALSE(loaded.curve.differsFrom(before));
    EXPECT_EQ(lfoParamTitle(2, ""), "LFO 3 ");
}

TEST(ModulationParamsTest, ModSlotHostParametersAndOffsetTexts)
{
    Containers slot;
    ModSlot::createParams(4, &slot.host, &slot.priv);
    EXPECT_EQ(slot.host.getParameterCount(), 2);
    EXPECT_EQ(slot.priv.getParameterCount(), 12);
    const NorvaParameter* amount = slot.find("Mod 5 Amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->getInfo().id, 6004000u);
    EXPECT_TRUE(amount->isTypeOf("MatrixSliderParameter"));
    ASSERT_NE(slot.find("Mod 5 Smooth Link"), nullptr);
    EXPECT_EQ(slot.find("Mod 5 Smooth Link")->getInfo().id, 106004013u);

    // The cast is unchecked and keeps null as null, so the null check can follow it; the isTypeOf
    // checks then confirm the class.
    auto* offset = static_cast<ModSlotDelayTimeParameter*>(slot.find("Mod 5 Offset"));
    ASSERT_NE(offset, nullptr);
    EXPECT_TRUE(offset->isTypeOf("ModSlotDelayTimeParameter"));
    EXPECT_TRUE(offset->isTypeOf("FObject"));
    // With false the base classes are not asked, so only the object's own class name could match.
    EXPECT_FALSE(offset->isTypeOf("ScaledParameter", false));
    const LFOTimeParameter& inner = offset->inner();
    struct Case
    {
        double x;
        std::string expected;
    };
    // The centre 0.5 is no offset, and the doubled distance from it is the inner position. For
    // 0.25 that is |2 * 0.25 - 1| = 0.5 with a minus sign; 0.0 and 1.0 both reach inner position
    // 1.0 with opposite signs.
    for (const Case& c : {Case{0.5, "Off"}, Case{0.25, "-" + inner.valueText(0.5)},
                          Case{1.0, inner.valueText(1.0)}, Case{0.0, "-" + inner.valueText(1.0)}}) {
        EXPECT_EQ(offset->valueText(c.x), c.expected) << c.x;
        double back = -1.0;
        ASSERT_TRUE(offset->parseText(c.expected, back)) << c.expected;
        // The round trip is compared as text, since formatting may round and parsing need not
        // return the exact position. The next check makes sure the sign is not lost.
        EXPECT_EQ(offset->valueText(back), c.expected);
        EXPECT_EQ(back < 0.5, c.x < 0.5) << c.expected;
    }
    double untouched = 0.3;
    EXPECT_FALSE(offset->parseText("nonsense", untouched));

    // The beat sync switch turns the inner text into note lengths, and the change is passed on.
    NorvaParameter* sync = slot.find("Mod 5 Offset Beat Sync");
    ASSERT_NE(sync, nullptr);
    const std::string free = offset->valueText(0.9);
    sync->setNormalized(1.0);
    sync->changed();
    EXPECT_NE(offset->valueText(0.9), free);
}
