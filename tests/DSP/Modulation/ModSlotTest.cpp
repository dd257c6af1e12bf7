// Mod slots: flags from parameters, connection evaluation, JSON, locks, timing and the per-voice
// helper objects of the matrix.
#include "ModMatrixRig.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

namespace {

std::string runJq(const std::string& text, const std::string& args)
{
    const std::string path = ::testing::TempDir() + "modslot.json";
    std::ofstream(path) << text;
    return testsupport::commandOutput("jq " + args + " '" + path + "'");
}

TEST(ModSlot, FlagsFollowTheParameters)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, double>> params;
        int32_t aux;
        int32_t flags;
        int32_t row;
    };
    const Case cases[] = {
        {"plain", {}, 0, 0x01, 128},
        {"curve data 1 and bypass",
         {{ModSlot::kParamMainCurveData, 1.0}, {ModSlot::kParamBypass, 1.0}},
         0,
         0x40,
         128},
        {"crv1 at the middle", {{ModSlot::kParamCurveIn, 0.5}}, 0, 0x01, 128},
        {"crv1 just below", {{ModSlot::kParamCurveIn, 0.498}}, 0, 0x03, 127},
        {"custom main", {{ModSlot::kParamMainCurveData, 1.0}}, 0, 0x45, 128},
        {"aux straight, bipolar", {{ModSlot::kParamBipolar, 1.0}}, 16, 0x89, 128},
        {"aux curved", {{ModSlot::kParamAuxCurve, 0.9}}, 16, 0x19, 128},
        {"aux custom", {{ModSlot::kParamAuxCurveData, 1.0}}, 16, 0x29, 128},
        {"aux without aux source", {{ModSlot::kParamAuxCurveData, 1.0}}, 0, 0x01, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModSlot slot(3);
        slot.setAux(c.aux);
        for (const auto& [index, value] : c.params)
            slot.setParamNormalized(index, value, 1);
        EXPECT_EQ(slot.flags(), c.flags);
        EXPECT_EQ(slot.connection().curveRow, c.row);
    }
}

TEST(ModSlot, ConnectionEvaluation)
{
    std::array<double, kNumModSourceValues> values{};
    values[1] = 0.5;
    values[16] = 0.25;
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, double>> params;
        int32_t aux;
        double expected;
    };
    const Case cases[] = {
        {"disabled", {{ModSlot::kParamBypass, 1.0}, {ModSlot::kParamAmount, 1.0}}, 0, 0.0},
        {"bipolar at the middle", {{ModSlot::kParamBipolar, 1.0}, {ModSlot::kParamAmount, 1.0}}, 0, 0.0},
        {"amount and out", {{ModSlot::kParamAmount, 0.75}, {ModSlot::kParamOut, 0.5}}, 0, 0.5 * 0.5 * 0.5},
        {"aux scales", {{ModSlot::kParamAmount, 1.0}}, 16, 0.5 * 0.25},
        {"aux inverted", {{ModSlot::kParamAmount, 1.0}, {ModSlot::kParamAuxInverted, 1.0}}, 16, 0.5 * 0.75},
        {"default custom curve is straight",
         {{ModSlot::kParamAmount, 1.0}, {ModSlot::kParamMainCurveData, 1.0}},
         0,
         0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModSlot slot(0);
        slot.setSource(1);
        slot.setAux(c.aux);
        for (const auto& [index, value] : c.params)
            slot.setParamNormalized(index, value, 1);
        EXPECT_NEAR(ModConnection::evaluate(slot.connection(), values.data()), c.expected, 1e-4);
    }
}

TEST(ModSlot, RenderedCurveShapesTheSource)
{
    ModSlot slot(0);
    slot.setSource(1);
    slot.setParamNormalized(ModSlot::kParamAmount, 1.0, 1);
    slot.setParamNormalized(ModSlot::kParamMainCurveData, 1.0, 1);
    slot.editCurve(0).resetToConstant();
    slot.renderCurve(0);
    EXPECT_TRUE(slot.takeCurveChanged(0));
    std::array<double, kNumModSourceValues> values{};
    for (double x : {0.0, 0.3, 1.0}) {
        values[1] = x;
        EXPECT_NEAR(ModConnection::evaluate(slot.connection(), values.data()), slot.table(0).current()[0],
                    1e-6);
    }
}

TEST(ModSlot, JsonRoundTripReadByJq)
{
    ModMatrixRig rig;
    ModSlot& slot = rig.matrix.slot(2);
    rig.connect(2, 59, rig.filter, 3, 0.5);
    slot.setAux(16);
    slot.setParamNormalized(ModSlot::kParamMainCurveData, 1.0, 1);
    slot.editCurve(0).resetToConstant();
    nlohmann::json doc;
    slot.toJson(doc, false);
    const std::string text = doc.dump();
    EXPECT_EQ(runJq(text, "-c '.ModSlot2.source'"), "[59,16]\n");
    EXPECT_EQ(
        runJq(text,
              "-r '.ModSlot2.destModuleTypeString, .ModSlot2.destModuleID, .ModSlot2.destModuleParamID, "
              ".ModSlot2.destModuleParamName'"),
        "VoiceFilter\n0\n3\nkParamFreq\n");
    EXPECT_EQ(runJq(text, "-c '.ModSlot2.flex | length'"), "2\n");

    // Loaded into slot 7: the discrete random becomes slot 7's own.
    nlohmann::json moved = {{"ModSlot7", doc["ModSlot2"]}};
    ModSlot& target = rig.matrix.slot(7);
    ASSERT_TRUE(target.fromJson(moved));
    EXPECT_EQ(target.source(), 67);
    EXPECT_EQ(target.aux(), 16);
    EXPECT_EQ(target.destinationModule(), &rig.filter);
    EXPECT_EQ(target.destinationParam(), 3);
    EXPECT_FALSE(target.curve(0).differsFrom(slot.curve(0)));
    EXPECT_TRUE(target.takeCurveChanged(0));  // rendered on load
    nlohmann::json again;
    target.toJson(again, true);
    EXPECT_EQ(again["ModSlot"], doc["ModSlot2"]);
}

// A load offers curves rendered ahead of it: a slot takes an offered table only for the very
// curve it reads, and either way ends with the table and curve a render of its own gives.
TEST(ModSlot, PrerenderedCurvesAreTakenOnlyForTheCurveTheyRender)
{
    ModMatrixRig rig;
    ModSlot& source = rig.matrix.slot(2);
    rig.connect(2, 5, rig.filter, 3, 0.5);
    source.setParamNormalized(ModSlot::kParamMainCurveData, 1.0, 1);
    source.setParamNormalized(ModSlot::kParamAuxCurveData, 1.0, 1);
    LFOCurveData& main = source.editCurve(0);
    main.numPoints = 2;
    main.xVals[1] = 0.4;
    main.yVals[0] = 1.5;  // clamped by rendering
    main.yVals[1] = 0.2;
    source.editCurve(1).resetToConstant();
    nlohmann::json stored;
    source.toJson(stored, true);
    const nlohmann::json document = {{"ModSlot5", stored["ModSlot"]}};
    nlohmann::json otherCurve = document;
    otherCurve["ModSlot5"]["flex"][0]["yVals"][1] = 0.3;

    ModSlot& reference = rig.matrix.slot(4);
    ASSERT_TRUE(reference.fromJson({{"ModSlot4", stored["ModSlot"]}}));
    const std::vector<float> referenceTable(reference.table(0).current(),
                                            reference.table(0).current() + SlotCurveTable::kSize);

    struct Case
    {
        const char* name;
        const nlohmann::json* prerenderedFrom;
        bool taken;
    };
    for (const Case& c :
         {Case{"the same curves", &document, true}, Case{"another curve", &otherCurve, false}}) {
        SCOPED_TRACE(c.name);
        ModMatrix::PrerenderedCurves curves = rig.matrix.prerenderCurves(*c.prerenderedFrom);
        ASSERT_TRUE(curves[5][0] && curves[5][1]);
        EXPECT_FALSE(curves[4][0] || curves[6][0]);  // slots the document does not hold
        const float* offered = curves[5][0]->table.current();
        ModSlot& target = rig.matrix.slot(5);
        {
            const ModMatrix::CurveOfferScope offer(rig.matrix, curves);
            ASSERT_TRUE(target.fromJson(document));
        }
        EXPECT_EQ(target.table(0).current() == offered, c.taken);
        EXPECT_EQ(
            std::vector<float>(target.table(0).current(), target.table(0).current() + SlotCurveTable::kSize),
            referenceTable);
        EXPECT_FALSE(target.curve(0).differsFrom(reference.curve(0)));
        EXPECT_EQ(target.curve(0).yVals[0], 1.0);
        EXPECT_TRUE(target.takeCurveChanged(0));
        EXPECT_TRUE(target.takeCurveChanged(1));
    }
}

// A slot's curves take no memory of their own until one differs from the straight line or the
// editor asks for its address; from then on that address is the slot's for good: it shows every
// later change, a move of the slot's contents and a reset, and a load of the same sound reads
// the same curves either way.
TEST(ModSlot, CurvesAreTheSlotsOwnOnceChangedOrLookedAt)
{
    ModMatrixRig rig;
    ModSlot& a = rig.matrix.slot(1);
    ModSlot& b = rig.matrix.slot(2);
    LFOCurveData straight;
    straight.resetToLinear();
    const auto same = [](const LFOCurveData& x, const LFOCurveData& y) {
        return std::memcmp(&x, &y, sizeof(LFOCurveData)) == 0;
    };
    EXPECT_EQ(&a.curve(0), &b.curve(1));  // both read the one straight line
    EXPECT_TRUE(same(a.curve(0), straight));
    a.setCurve(0, straight);
    a.resetToDefaults(0);
    b.assignFrom(a);
    EXPECT_EQ(&a.curve(0), &b.curve(0));

    // The editor's look makes the record; its address stays with the slot.
    const LFOCurveData* seen = ModSlotCurveLink(&a, 0);
    ASSERT_NE(seen, nullptr);
    EXPECT_NE(seen, &b.curve(0));
    EXPECT_EQ(seen, &a.curve(0));
    EXPECT_EQ(seen, static_cast<const LFOCurveData*>(ModSlotCurveLink(&a, 0)));
    EXPECT_TRUE(same(*seen, straight));
    EXPECT_EQ(static_cast<const LFOCurveData*>(ModSlotCurveLink()), nullptr);

    LFOCurveData bent = straight;
    bent.yVals[0] = 0.25;
    b.setCurve(0, bent);
    EXPECT_NE(&b.curve(0), &b.curve(1));
    EXPECT_TRUE(same(b.curve(0), bent));

    // Contents move between the records; the straight line moves into one too.
    a.swapContents(b);
    EXPECT_EQ(seen, &a.curve(0));
    EXPECT_TRUE(same(*seen, bent));
    EXPECT_TRUE(same(b.curve(0), straight));
    a.resetToDefaults(0);
    EXPECT_EQ(seen, &a.curve(0));
    EXPECT_TRUE(same(*seen, straight));

    // A slot's JSON is the same whether its straight curves are its own or shared.
    a.setParamNormalized(ModSlot::kParamMainCurveData, 1.0, 1);
    ModSlot& c = rig.matrix.slot(3);
    c.setParamNormalized(ModSlot::kParamMainCurveData, 1.0, 1);
    nlohmann::json fromOwn;
    nlohmann::json fromShared;
    a.toJson(fromOwn, true);
    c.toJson(fromShared, true);
    EXPECT_EQ(fromOwn, fromShared);
    ASSERT_TRUE(c.fromJson({{"ModSlot3", fromOwn["ModSlot"]}}));
    EXPECT_TRUE(same(c.curve(0), straight));
    EXPECT_EQ(&c.curve(1), &rig.matrix.slot(9).curve(1));
}

TEST(ModSlot, JsonEdgeCases)
{
    ModMatrixRig rig;
    ModSlot& slot = rig.matrix.slot(4);

    // Only an aux: still written as a pair.
    slot.setAux(16);
    nlohmann::json doc;
    slot.toJson(doc, false);
    EXPECT_EQ(doc["ModSlot4"]["source"], nlohmann::json::array({0, 16}));

    // No "flex": both curves back to the default even with the switches on.
    slot.editCurve(0).resetToConstant();
    slot.editCurve(1).resetToConstant();
    nlohmann::json node = {
        {"ModSlot4", {{"plainParams", {{"kParamMainCurveData", 1}, {"kParamAuxCurveData", 1}}}}}};
    ASSERT_TRUE(slot.fromJson(node));
    LFOCurveData linear;
    linear.resetToLinear();
    EXPECT_FALSE(slot.curve(0).differsFrom(linear));
    EXPECT_FALSE(slot.curve(1).differsFrom(linear));
    EXPECT_EQ(slot.source(), 0);

    // Ids out of range are none.
    node = {{"ModSlot4", {{"plainParams", "default"}, {"source", {-3, 500}}}}};
    ASSERT_TRUE(slot.fromJson(node));
    EXPECT_EQ(slot.source(), 0);
    EXPECT_EQ(slot.aux(), 0);

    // Wrong kinds reach the loader as type errors; the slot keeps what it had.
    slot.setSource(16);
    for (const char* bad : {R"({"ModSlot4": {"plainParams": "default", "source": 3}})",
                            R"({"ModSlot4": {"plainParams": "default", "flex": {}}})",
                            R"({"ModSlot4": {"plainParams": "default", "source": ["a", 1]}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(slot.fromJson(nlohmann::json::parse(bad)), nlohmann::json::type_error);
        EXPECT_EQ(slot.source(), 16);
    }
    // 481 points: "input too large".
    nlohmann::json big = nlohmann::json::array();
    for (int i = 0; i < 481; ++i)
        big.push_back(0.5);
    node = {{"ModSlot4",
             {{"plainParams", "default"},
              {"flex", {{{"xVals", big}, {"yVals", big}, {"curveVals", big}, {"numPoints", 480}}, {}}}}}};
    EXPECT_THROW(slot.fromJson(node), std::out_of_range);

    // Unknown destination names load as no destination.
    node = {{"ModSlot4",
             {{"plainParams", "default"},
              {"destModuleTypeString", "Nothing"},
              {"destModuleID", 0},
              {"destModuleParamID", 3},
              {"source", {1, 0}}}}};
    ASSERT_TRUE(slot.fromJson(node));
    EXPECT_EQ(slot.destinationModule(), nullptr);
    EXPECT_EQ(slot.destinationParam(), -1);
}

TEST(ModSlot, LockedSlotIgnoresLoadsAndPlainResets)
{
    ModMatrixRig rig;
    ModSlot& slot = rig.matrix.slot(1);
    rig.connect(1, 16, rig.filter, 3, 0.5);
    rig.matrix.setAllModSlotsFlag(3);
    EXPECT_EQ(slot.owner, 3);
    EXPECT_EQ(slot.param(ModSlot::kParamAuxCurve).owner, 3);
    EXPECT_EQ(slot.param(ModSlot::kParamAmount).owner, 0);  // amount, out and crv1 stay editable

    nlohmann::json node = {{"ModSlot1", {{"plainParams", "default"}, {"source", {1, 0}}}}};
    EXPECT_TRUE(slot.fromJson(node));
    EXPECT_EQ(slot.source(), 16);
    slot.resetToDefaults(0);
    EXPECT_EQ(slot.source(), 16);
    slot.resetToDefaults(1);
    EXPECT_EQ(slot.source(), 0);
    EXPECT_EQ(slot.destinationModule(), nullptr);
}

TEST(ModSlotTiming, SmoothingAndDelay)
{
    ModMatrixRig rig;
    ModSlot& slot = rig.matrix.slot(0);
    rig.connect(0, 6, rig.oscillator, 5, 1.0);
    slot.setParamNormalized(ModSlot::kParamMainCurveData, 1.0, 1);
    rig.run();
    EXPECT_EQ(rig.matrix.slotRise(0), 1.0);  // smoothing 0: no smoothing
    EXPECT_EQ(rig.matrix.slotDelay(0), 0.0);
    slot.setParamNormalized(ModSlot::kParamSmoothRise, 0.5, 1);
    slot.setParamNormalized(ModSlot::kParamSmoothFall, 0.9, 1);
    rig.run();
    EXPECT_GT(rig.matrix.slotRise(0), rig.matrix.slotFall(0));
    EXPECT_LT(rig.matrix.slotRise(0), 1.0);

    struct Case
    {
        double offset;
        bool synced;
        double seconds;
    };
    // Synced m = 1: P = 41, R = 14, a dotted whole note (2^14 × 0.75 × 0.029296875 / 120 = 3 s).
    for (const Case& c : {Case{1.0, false, 5.0}, Case{0.0, false, -5.0}, Case{0.75, false, 5.0 / 32.0},
                          Case{1.0, true, 3.0}, Case{0.0, true, -3.0}, Case{0.5, true, 0.0}}) {
        EXPECT_NEAR(modSlotDelaySamples(c.offset, c.synced, 120.0, 48000.0), c.seconds * 48000.0, 0.05)
            << c.offset << " " << c.synced;
    }
}

namespace timing {

constexpr int32_t kSlot = 2;

// Slot 2 reads LFO 1 into the oscillator's fine tuning, smoothed and delayed by a synced time,
// timed or not.
void connectSmoothed(ModMatrixRig& rig, bool timed)
{
    rig.connect(kSlot, 6, rig.oscillator, 5, 0.5);
    for (const auto& [param, value] :
         {std::pair{ModSlot::kParamSmoothRise, 0.5}, std::pair{ModSlot::kParamSmoothFall, 0.9},
          std::pair{ModSlot::kParamDelayOffset, 0.8}, std::pair{ModSlot::kParamDelayBeatSync, 1.0},
          std::pair{ModSlot::kParamMainCurveData, timed ? 1.0 : 0.0}})
        rig.matrix.slot(kSlot).setParamNormalized(param, value, 1);
}

void switchCurveDataOn(ModMatrixRig& rig)
{
    rig.matrix.slot(kSlot).setParamNormalized(ModSlot::kParamMainCurveData, 1.0, 1);
}

void copyTimedSlot(ModMatrixRig& rig)
{
    ModMatrixRig other;
    connectSmoothed(other, true);
    ModSlot& slot = rig.matrix.slot(kSlot);
    slot.assignFrom(other.matrix.slot(kSlot));
    slot.setDestination(&rig.oscillator, 5);
}

void loadTimedSlot(ModMatrixRig& rig)
{
    ModMatrixRig other;
    connectSmoothed(other, true);
    nlohmann::json stored;
    other.matrix.slot(kSlot).toJson(stored, false);
    ASSERT_TRUE(rig.matrix.slot(kSlot).fromJson(stored));
}

}  // namespace timing

// The timings are refreshed only while some slot is timed. Whichever way the first timed slot
// appears, after whatever rate or tempo change came while none was, its timings are those of a
// matrix that had it timed from the start at the rate and tempo of now.
TEST(ModSlotTiming, TheFirstTimedSlotGetsTheTimingsOfOneTimedFromTheStart)
{
    using namespace timing;
    struct Case
    {
        const char* name;
        double rate;   // from the fifth sample on
        double tempo;  // likewise
        void (*becomeTimed)(ModMatrixRig&);
    };
    const Case cases[] = {
        {"curve data switched on", 48000.0, 120.0, switchCurveDataOn},
        {"after a rate change", 96000.0, 120.0, switchCurveDataOn},
        {"after a tempo change", 48000.0, 90.0, switchCurveDataOn},
        {"copied from a timed slot", 44100.0, 100.0, copyTimedSlot},
        {"loaded", 96000.0, 150.0, loadTimedSlot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModMatrixRig rig;
        connectSmoothed(rig, false);
        rig.run(4);
        rig.transport.sampleRate = c.rate;
        rig.transport.tempo = c.tempo;
        rig.transport.tempoChanged = c.tempo != 120.0;
        rig.run(1);
        rig.transport.tempoChanged = false;
        rig.run(4);
        c.becomeTimed(rig);
        rig.run(1);

        ModMatrixRig fresh;
        fresh.transport.sampleRate = c.rate;
        fresh.transport.tempo = c.tempo;
        connectSmoothed(fresh, true);
        fresh.run(1);
        ASSERT_EQ(rig.matrix.slot(kSlot).flags(), fresh.matrix.slot(kSlot).flags());
        EXPECT_EQ(rig.matrix.slotRise(kSlot), fresh.matrix.slotRise(kSlot));
        EXPECT_EQ(rig.matrix.slotFall(kSlot), fresh.matrix.slotFall(kSlot));
        EXPECT_EQ(rig.matrix.slotDelay(kSlot), fresh.matrix.slotDelay(kSlot));
        EXPECT_LT(fresh.matrix.slotRise(kSlot), 1.0);
        EXPECT_NE(fresh.matrix.slotDelay(kSlot), 0.0);
    }
}

TEST(VoiceModSources, RetriggerEdgesAndExpressions)
{
    VellModule state(retriggerStateParamSpecs().data(), &RetriggerStateParamNames,
                     static_cast<int32_t>(retriggerStateParamSpecs().size()), "RetriggerState", 0);
    Retrigger retrigger;
    retrigger.bind(&state, nullptr);
    EXPECT_EQ(retrigger.collectRisingEdges(), 0u);
    state.param(3).setNormalized(0.999, 0);
    retrigger.live().changedMask |= 1u << 3;
    EXPECT_EQ(retrigger.collectRisingEdges(), 0u);
    state.param(3).setNormalized(1.0, 0);
    retrigger.live().changedMask |= 1u << 3;
    EXPECT_EQ(retrigger.collectRisingEdges(), 1u << 3);
    retrigger.live().changedMask |= 1u << 3;
    EXPECT_EQ(retrigger.collectRisingEdges(), 0u);

    NoteExpressionVoice expression;
    for (bool on : {false, true}) {
        NoteExpressionVoice::setYBiDirectional(on);
        expression.setExpression(NoteExpressionVoice::kBrightness, 0.9);
        expression.resetExpressions();
        EXPECT_EQ(expression.getExpression(NoteExpressionVoice::kBrightness), on ? 0.5 : 0.0);
        EXPECT_EQ(expression.getExpression(NoteExpressionVoice::kVolume), 0.25);
    }
    NoteExpressionVoice::setYBiDirectional(false);

    ModMatrixRig rig;
    SkEnv& env = rig.voices[0].envelopes[1];
    env.restart();
    const float start = env.process(0, &rig.transport);
    EXPECT_EQ(env.process(0, &rig.transport), start);  // a count of 0 does not advance
}

}  // namespace
