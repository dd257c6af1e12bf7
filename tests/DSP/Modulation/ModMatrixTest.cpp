// The modulation matrix: stacking, evaluation order and lists, static and per-sample connections,
// per-voice variation, moves and sorts.
#include "ModMatrixRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <utility>

namespace {

constexpr int32_t kFine = 5;  // the oscillator's fine tuning
constexpr int32_t kPan = 2;
constexpr int32_t kVolume = 1;
constexpr int32_t kModWheel = 1;
constexpr int32_t kMacro1 = 25;
constexpr int32_t kLFO1 = 6;
constexpr int32_t kLFO1Y = 39;
constexpr int32_t kEnv1 = 2;
constexpr int32_t kEnv2 = 3;
constexpr int32_t kDiscrete = 59;

class ModMatrixTest : public ::testing::Test
{
protected:
    std::unique_ptr<ModMatrixRig> rig = std::make_unique<ModMatrixRig>();
    ModMatrix& matrix = rig->matrix;
};

TEST_F(ModMatrixTest, SlotsOnOneDestinationStackAndRemovingTheEarlierLeavesTheLater)
{
    struct Case
    {
        const char* name;
        int32_t source;  // event-driven (static) or a per-sample source
    };
    for (const Case& c : {Case{"static", kModWheel}, Case{"per sample", kMacro1}}) {
        SCOPED_TRACE(c.name);
        rig = std::make_unique<ModMatrixRig>();
        ModMatrix& m = rig->matrix;
        if (c.source == kMacro1)  // a macro that is itself a destination is evaluated per sample
            rig->connect(10, kModWheel, *rig->macros[0], 0, 0.0);
        const int32_t flat = rig->flat(rig->oscillator, kFine);
        m.setSourceValue(0.4, c.source, -1);
        rig->macros[0]->setParamNormalized(0, 0.4, 0);
        rig->connect(0, c.source, rig->oscillator, kFine, 0.5);
        rig->connect(1, c.source, rig->oscillator, kFine, 0.25);
        EXPECT_EQ(m.isStaticDestination(flat), c.source == kModWheel);
        rig->run(3);
        const double base = m.voiceBase(5, flat);
        EXPECT_NEAR(m.modulatedValue(5, flat), base + 0.4 * 0.5 + 0.4 * 0.25, 1e-6);
        m.slot(0).setDestination(nullptr, -1);
        rig->run(3);
        EXPECT_NEAR(m.modulatedValue(5, flat), base + 0.4 * 0.25, 1e-6);
        m.slot(1).setDestination(nullptr, -1);
        rig->run(1);
        EXPECT_DOUBLE_EQ(m.modulatedValue(5, flat), base);
    }
}

TEST_F(ModMatrixTest, AMacroThatIsADestinationMovesItsUsersToThePerSampleList)
{
    rig->connect(0, kMacro1, rig->oscillator, kFine, 1.0);
    EXPECT_EQ(matrix.listLength(3), 0);
    rig->connect(1, kModWheel, *rig->macros[0], 0, 0.5);
    ASSERT_EQ(matrix.listLength(3), 1);
    EXPECT_EQ(matrix.listEntry(3, 0).slot, 0);
    EXPECT_EQ(matrix.listEntry(3, 0).refreshSource, kMacro1);

    // The macro's own modulation reaches the slot that reads it within the sample.
    rig->macros[0]->setParamNormalized(0, 0.25, 0);
    matrix.setSourceValue(0.5, kModWheel, -1);
    rig->run(2);
    const int32_t flat = rig->flat(rig->oscillator, kFine);
    EXPECT_NEAR(matrix.modulatedValue(3, flat) - matrix.voiceBase(3, flat), 0.25 + 0.5 * 0.5, 1e-6);
}

TEST_F(ModMatrixTest, DiscreteRandomsAreOwnedPerSlot)
{
    rig->connect(3, kDiscrete, rig->oscillator, kFine, 1.0);
    rig->connect(5, kDiscrete, rig->oscillator, kPan, 1.0);
    EXPECT_EQ(matrix.slot(3).source(), 63);
    EXPECT_EQ(matrix.slot(5).source(), 65);
    matrix.setSourceValue(0.125, 63, 0);
    matrix.setSourceValue(0.375, 65, 0);
    rig->run();
    EXPECT_NEAR(matrix.modulatedValue(0, rig->flat(rig->oscillator, kFine)) -
                    matrix.voiceBase(0, rig->flat(rig->oscillator, kFine)),
                0.125, 1e-9);
    EXPECT_NEAR(matrix.modulatedValue(0, rig->flat(rig->oscillator, kPan)) -
                    matrix.voiceBase(0, rig->flat(rig->oscillator, kPan)),
                0.375, 1e-9);
}

TEST_F(ModMatrixTest, SharedDestinationsAreDrivenByTheEvaluationVoiceOnly)
{
    const int32_t flat = rig->flat(rig->effect, 3);
    matrix.setSourceValue(1.0, kModWheel, -1);
    rig->connect(0, kModWheel, rig->effect, 3, 0.25);
    EXPECT_EQ(matrix.effectDestinationCount(), 1);
    rig->run();
    EXPECT_NEAR(matrix.modulatedValue(0, flat), matrix.voiceBase(0, flat) + 0.25, 1e-9);
    EXPECT_DOUBLE_EQ(matrix.modulatedValue(7, flat), matrix.voiceBase(7, flat));

    matrix.setEvaluationVoice(7);
    rig->run();
    EXPECT_NEAR(matrix.modulatedValue(7, flat), matrix.voiceBase(7, flat) + 0.25, 1e-9);
}

TEST_F(ModMatrixTest, AVoiceThatDrivesSharedDestinationsAgainStartsThemFromTheirBase)
{
    const int32_t flat = rig->flat(rig->effect, 3);
    matrix.setSourceValue(1.0, kModWheel, -1);
    rig->connect(0, kModWheel, rig->effect, 3, 0.25);
    rig->run();
    ASSERT_NEAR(matrix.modulatedValue(0, flat), matrix.voiceBase(0, flat) + 0.25, 1e-9);

    // The slot goes while voice 7 drives it: voice 0 never took the amount back itself.
    matrix.setEvaluationVoice(7);
    rig->run();
    matrix.slot(0).setDestination(nullptr, -1);
    EXPECT_DOUBLE_EQ(matrix.modulatedValue(7, flat), matrix.voiceBase(7, flat));
    matrix.setEvaluationVoice(0);
    EXPECT_DOUBLE_EQ(matrix.modulatedValue(0, flat), matrix.voiceBase(0, flat));

    // A slot that still targets it is added again at once.
    rig->connect(1, kModWheel, rig->effect, 3, -0.125);
    matrix.setEvaluationVoice(7);
    rig->run();
    matrix.setEvaluationVoice(0);
    EXPECT_NEAR(matrix.modulatedValue(0, flat), matrix.voiceBase(0, flat) - 0.125, 1e-9);
}

// A new evaluation voice rebuilds only the records and lists of the voice that hands over the
// shared destinations and the one that takes them; everything must match what a recomputation of
// the whole matrix gives, through later samples too.
TEST_F(ModMatrixTest, ANewEvaluationVoiceLeavesTheMatrixAsAWholeRecomputationWould)
{
    const auto build = [](ModMatrixRig& r) {
        r.connect(0, kModWheel, r.effect, 3, 0.25);      // shared, static
        r.connect(1, kMacro1 + 1, r.effect, 3, -0.125);  // shared, stacked on slot 0
        r.connect(2, kLFO1, r.effect, 4, 0.5);           // shared, per sample
        r.connect(3, kModWheel, r.oscillator, kFine, 0.5);
        r.connect(4, kLFO1Y, r.oscillator, kPan, 0.25);
        r.connect(5, kModWheel, *r.lfos[0], 0, 0.5);  // feeds a source, evaluated first
        r.connect(6, kEnv2, r.filter, 3, 0.5);
        r.matrix.slot(7).setSource(kModWheel);  // a source without a destination
        r.connect(8, kModWheel, r.filter, 4, 0.25);
        r.matrix.slot(8).setParamNormalized(ModSlot::kParamMainCurveData, 1.0, 1);  // timed
        for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v) {
            r.matrix.setSourceValue(0.01 * (v + 1), kModWheel, v);
            r.matrix.setSourceValue(0.3 + 0.02 * v, kMacro1 + 1, v);
        }
        r.run(2);
    };
    ModMatrixRig whole;
    build(*rig);
    build(whole);

    const auto expectSame = [&](const char* when) {
        SCOPED_TRACE(when);
        const ModMatrix& a = rig->matrix;
        const ModMatrix& b = whole.matrix;
        ASSERT_EQ(a.usedSlots(), b.usedSlots());
        for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v) {
            SCOPED_TRACE(v);
            EXPECT_EQ(a.dirtyMask(v), b.dirtyMask(v));
            for (int32_t source = 0; source < ModMatrix::kNumSourceObjects; ++source)
                EXPECT_EQ(a.dependencyMask(v, source), b.dependencyMask(v, source)) << source;
            ASSERT_EQ(a.listLength(v), b.listLength(v));
            // Where an entry writes, as a flat index into the voice's values (-1 for none).
            const auto target = [v](ModMatrixRig& r, const ModMatrix::ListEntry& e) {
                const double* values = r.matrix.moduleValues(v, r.modules.front());
                const std::ptrdiff_t at = e.destination - values;
                return at >= 0 && at < r.matrix.flatCount() ? at : -1;
            };
            for (int32_t i = 0; i < a.listLength(v); ++i) {
                const ModMatrix::ListEntry& x = a.listEntry(v, i);
                const ModMatrix::ListEntry& y = b.listEntry(v, i);
                EXPECT_EQ(x.slot, y.slot);
                EXPECT_EQ(x.refreshSource, y.refreshSource);
                EXPECT_EQ(x.refreshAux, y.refreshAux);
                EXPECT_EQ(x.advanceSource, y.advanceSource);
                EXPECT_EQ(x.advanceAux, y.advanceAux);
                EXPECT_EQ(x.changedBit, y.changedBit);
                EXPECT_EQ(x.base == nullptr, y.base == nullptr);
                EXPECT_EQ(x.base == x.destination, y.base == y.destination);
                EXPECT_EQ(target(*rig, x), target(whole, y));
            }
            for (int32_t flat = 0; flat < a.flatCount(); ++flat)
                ASSERT_EQ(a.modulatedValue(v, flat), b.modulatedValue(v, flat)) << flat;
        }
    };
    // Away from voice 0, on to others, back, and to a voice that held the shared values before.
    for (const int32_t voice : {7, 31, 0, 7, 12}) {
        SCOPED_TRACE(voice);
        rig->matrix.setEvaluationVoice(voice);
        whole.matrix.setEvaluationVoice(voice);
        whole.matrix.computeDependencyMasks();
        expectSame("after the change");
        rig->matrix.setSourceValue(0.5 + 0.01 * voice, kModWheel, -1);
        whole.matrix.setSourceValue(0.5 + 0.01 * voice, kModWheel, -1);
        rig->run(3);
        whole.run(3);
        expectSame("after samples");
    }
}

// Records past the used slots are empty: an edit of a slot that lost its connection at the end
// of the matrix must not touch the destination it once had, now driven by another slot.
TEST_F(ModMatrixTest, ASlotThatLeftTheEndOfTheMatrixKeepsNoConnection)
{
    const int32_t flat = rig->flat(rig->oscillator, kFine);
    matrix.slot(20).setDestination(&rig->oscillator, kFine);  // no source yet
    ASSERT_EQ(matrix.usedSlots(), 21);
    matrix.slot(20).setDestination(nullptr, -1);
    ASSERT_EQ(matrix.usedSlots(), 0);

    // Per sample (a macro that is itself a destination): only samples evaluate it.
    rig->connect(10, kModWheel, *rig->macros[0], 0, 0.0);
    rig->macros[0]->setParamNormalized(0, 0.4, 0);
    rig->connect(3, kMacro1, rig->oscillator, kFine, 0.5);
    rig->run(2);
    const double driven = matrix.modulatedValue(4, flat);
    ASSERT_NE(driven, matrix.voiceBase(4, flat));
    matrix.slot(20).setSource(kModWheel);
    EXPECT_EQ(matrix.modulatedValue(4, flat), driven);
    EXPECT_EQ(matrix.usedSlots(), 21);
}

TEST_F(ModMatrixTest, ParameterSetsHandOutEachModulesSliceOfAVoice)
{
    VellModule outside(filterParamSpecs().data(), &FilterParamNames,
                       static_cast<int32_t>(filterParamSpecs().size()), "FXFilter", 1);
    matrix.setSourceValue(1.0, kModWheel, -1);
    rig->connect(0, kModWheel, rig->effect, 3, 0.25);
    rig->connect(1, kModWheel, rig->oscillator, kFine, 0.125);
    rig->run();
    struct Case
    {
        int32_t voice;
        const VellModule* module;
        int32_t param;
        bool found;
    };
    for (const Case& c :
         {Case{0, &rig->effect, 3, true}, Case{31, &rig->effect, 3, true},
          Case{5, &rig->oscillator, kFine, true}, Case{32, &rig->effect, 3, false},
          Case{-1, &rig->effect, 3, false}, Case{0, &outside, 3, false}, Case{0, nullptr, 3, false}}) {
        const double* values = matrix.moduleValues(c.voice, c.module);
        ASSERT_EQ(values != nullptr, c.found) << c.voice;
        if (values != nullptr) {
            EXPECT_DOUBLE_EQ(values[c.param], matrix.modulatedValue(c.voice, rig->flat(*c.module, c.param)))
                << c.voice;
        }
    }
    EXPECT_NEAR(matrix.moduleValues(0, &rig->effect)[3], rig->effect.param(3).normalized + 0.25, 1e-9);
}

// A voice start copies the whole layout, so it holds the listed modules' parameters and nothing
// more; an effect listed by a later rebuild takes positions at the end and is a destination.
TEST_F(ModMatrixTest, TheLayoutHoldsExactlyTheListedModulesParameters)
{
    const auto total = [](const std::vector<VellModule*>& modules) {
        int32_t sum = 0;
        for (const VellModule* m : modules)
            sum += m->numParams();
        return sum;
    };
    EXPECT_EQ(matrix.flatCount(), total(rig->modules));

    VellModule added(filterParamSpecs().data(), &FilterParamNames,
                     static_cast<int32_t>(filterParamSpecs().size()), "FXFilter", 1);
    std::vector<VellModule*> listed = rig->modules;
    listed.push_back(&added);
    matrix.rebuild(listed);
    EXPECT_EQ(matrix.flatCount(), total(listed));
    EXPECT_EQ(matrix.flatDestination(&added, added.numParams() - 1), matrix.flatCount() - 1);
    matrix.setSourceValue(1.0, kModWheel, -1);
    rig->connect(0, kModWheel, added, 3, 0.25);
    rig->run();
    const double* values = matrix.moduleValues(0, &added);
    ASSERT_NE(values, nullptr);
    EXPECT_NEAR(values[3], added.param(3).normalized + 0.25, 1e-9);

    matrix.slot(0).setDestination(nullptr, 0);
    matrix.rebuild(rig->modules);
    EXPECT_EQ(matrix.flatCount(), total(rig->modules));
    EXPECT_EQ(matrix.moduleValues(7, &added), nullptr);
}

TEST_F(ModMatrixTest, ParameterChangeKeepsEachVoicesVariation)
{
    rig->panel.setParamNormalized(0, 1.0, 0);  // detune randomisation
    rig->panel.setParamNormalized(4, 1.0, 0);  // on oscillator A
    const int32_t flat = rig->flat(rig->oscillator, kFine);
    for (int32_t v = 0; v < 4; ++v)
        matrix.resetVoiceDestinations(v);
    std::array<double, 4> before{};
    for (int32_t v = 0; v < 4; ++v)
        before[static_cast<size_t>(v)] = matrix.voiceBase(v, flat);
    EXPECT_NE(before[0], before[1]);
    const double delta = 0.625 - rig->oscillator.param(kFine).normalized;
    rig->oscillator.setParamNormalized(kFine, 0.625, 0);
    for (int32_t v = 0; v < 4; ++v) {
        EXPECT_NEAR(matrix.voiceBase(v, flat), before[static_cast<size_t>(v)] + delta, 1e-12);
        EXPECT_NEAR(matrix.modulatedValue(v, flat), before[static_cast<size_t>(v)] + delta, 1e-12);
    }
}

// A voice start restores only the entries that may have left the global values; whatever moved
// them (variation, a parameter change's rounded sum, a connection, a shared destination's
// restart), every voice must hold the global values to the bit afterwards, as a whole copy gives.
TEST_F(ModMatrixTest, AVoiceStartTakesBackEveryGlobalValueToTheBit)
{
    matrix.setSourceValue(1.0, kModWheel, -1);
    rig->connect(0, kModWheel, rig->oscillator, kFine, 0.5);
    rig->connect(1, kModWheel, rig->effect, 3, 0.25);
    rig->panel.setParamNormalized(0, 1.0, 0);  // detune randomisation
    rig->panel.setParamNormalized(4, 1.0, 0);  // on oscillator A
    rig->panel.setParamNormalized(1, 1.0, 0);  // pan randomisation
    rig->oscillator.setParamNormalized(kVolume, 0.3, 0);
    for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v)
        matrix.resetVoiceDestinations(v);
    rig->run(2);
    matrix.setEvaluationVoice(7);
    rig->run(2);
    matrix.setEvaluationVoice(0);
    // 0.3 + (0.9 - 0.3) is 0.9000000000000001: the voices' sums differ from the new value.
    rig->oscillator.setParamNormalized(kVolume, 0.9, 0);
    const int32_t volume = rig->flat(rig->oscillator, kVolume);
    ASSERT_EQ(matrix.globalBase(volume), 0.9);
    ASSERT_NE(matrix.voiceBase(5, volume), 0.9);
    rig->panel.setParamNormalized(0, 0.0, 0);
    rig->panel.setParamNormalized(4, 0.0, 0);
    rig->panel.setParamNormalized(1, 0.0, 0);
    matrix.setSourceValue(0.0, kModWheel, -1);
    rig->run(1);

    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
    for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v) {
        matrix.resetVoiceDestinations(v);
        for (int32_t f = 0; f < matrix.flatCount(); ++f) {
            ASSERT_EQ(bits(matrix.voiceBase(v, f)), bits(matrix.globalBase(f)))
                << "voice " << v << " entry " << f;
            ASSERT_EQ(bits(matrix.modulatedValue(v, f)), bits(matrix.globalBase(f)))
                << "voice " << v << " entry " << f;
        }
    }
}

TEST_F(ModMatrixTest, ListsFollowTheSources)
{
    // No used slot: empty lists.
    EXPECT_EQ(matrix.usedSlots(), 0);
    for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v)
        EXPECT_EQ(matrix.listLength(v), 0);

    rig->connect(0, kLFO1, rig->oscillator, kFine, 0.5);
    rig->connect(1, kLFO1Y, rig->oscillator, kPan, 0.5);
    rig->connect(2, kEnv1, rig->filter, 3, 0.5);
    rig->connect(3, kEnv2, rig->filter, 4, 0.5);
    EXPECT_EQ(matrix.usedSlots(), 4);
    ASSERT_EQ(matrix.listLength(9), 4);
    const auto& a = matrix.listEntry(9, 0);
    const auto& y = matrix.listEntry(9, 1);
    EXPECT_EQ(a.refreshSource, kLFO1);
    EXPECT_EQ(a.advanceSource, 1);
    EXPECT_EQ(y.refreshSource, kLFO1Y);
    EXPECT_EQ(y.advanceSource, 0);                       // the LFO already stepped for output A
    EXPECT_EQ(matrix.listEntry(9, 2).refreshSource, 0);  // envelope 1 is stepped by the voice itself
    EXPECT_EQ(matrix.listEntry(9, 3).refreshSource, kEnv2);
}

TEST_F(ModMatrixTest, SourceModuleDestinationsAreEvaluatedFirst)
{
    rig->connect(0, kModWheel, rig->oscillator, kFine, 0.5);
    rig->connect(1, kLFO1, *rig->lfos[1], 0, 0.5);
    ASSERT_EQ(matrix.listLength(0), 1);
    EXPECT_EQ(matrix.listEntry(0, 0).slot, 1);
}

TEST_F(ModMatrixTest, SetSourceValueForAllVoicesAndOutOfRangeIds)
{
    rig->connect(0, kModWheel, rig->oscillator, kFine, 0.5);
    const uint64_t mask = matrix.setSourceValue(0.75, kModWheel, -1);
    EXPECT_EQ(mask, 1u);
    for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v) {
        EXPECT_EQ(matrix.sourceValue(v, kModWheel), 0.75);
        EXPECT_EQ(matrix.dirtyMask(v) & 1u, 1u);
    }
    EXPECT_EQ(matrix.setSourceValue(1.0, 124, 0), 0u);
    EXPECT_EQ(matrix.setSourceValue(1.0, -1, 0), 0u);
    EXPECT_EQ(matrix.setSourceValue(1.0, 3, 32), 0u);

    for (int32_t id : {-5, 124, 1000}) {
        matrix.slot(4).setSource(id);
        matrix.slot(4).setAux(id);
        EXPECT_EQ(matrix.slot(4).source(), 0) << id;
        EXPECT_EQ(matrix.slot(4).aux(), 0) << id;
    }
}

TEST_F(ModMatrixTest, UnknownOrOutOfRangeDestinationsAreNone)
{
    VellModule stranger(macroParamSpecs().data(), &MacroParamNames, 1, "Macro", 9);
    matrix.slot(0).setDestination(&rig->oscillator, 60);
    EXPECT_EQ(matrix.slot(0).destinationModule(), nullptr);
    matrix.slot(0).setDestination(&stranger, 0);  // not one of the matrix's modules
    EXPECT_EQ(matrix.slotFlatDestination(0), -1);
    rig->run();
}

TEST_F(ModMatrixTest, MovingAndSortingCarrySlotsWhole)
{
    rig->connect(2, kDiscrete, rig->oscillator, kFine, 0.5);
    rig->connect(5, kModWheel, rig->filter, 3, -0.5);
    matrix.slot(5).editCurve(0).yVals[0] = 0.25;
    matrix.moveSlot(5, 0);
    EXPECT_EQ(matrix.slot(0).source(), kModWheel);
    EXPECT_EQ(matrix.slot(0).destinationModule(), &rig->filter);
    EXPECT_DOUBLE_EQ(matrix.slot(0).curve(0).yVals[0], 0.25);
    EXPECT_EQ(matrix.slot(3).source(), 63);  // slot 2 shifted to 3, its random follows
    EXPECT_EQ(matrix.slot(3).destinationModule(), &rig->oscillator);

    matrix.sortSlots(1);  // by destination: oscillator before filter, empty slots last
    EXPECT_EQ(matrix.slot(0).destinationModule(), &rig->oscillator);
    EXPECT_EQ(matrix.slot(0).source(), 60);
    EXPECT_EQ(matrix.slot(1).destinationModule(), &rig->filter);
    EXPECT_TRUE(matrix.slot(2).isEmpty());
    matrix.sortSlots(0);  // by source: mod wheel before the discrete random
    EXPECT_EQ(matrix.slot(0).source(), kModWheel);
    EXPECT_EQ(matrix.slot(1).source(), 61);
    EXPECT_EQ(matrix.usedSlots(), 2);
}

TEST_F(ModMatrixTest, MacroSourceIsClampedAndFollowsItsModule)
{
    struct Case
    {
        double value;
        float offset;
        float expected;
    };
    MacroModSource& source = rig->voices[0].macros[0];
    for (const Case& c : {Case{0.5, 0.75f, 1.0f}, Case{0.25, -0.5f, 0.0f}, Case{0.25, 0.25f, 0.5f}}) {
        rig->macros[0]->setParamNormalized(0, c.value, 0);
        source.offset = c.offset;
        EXPECT_FLOAT_EQ(source.process(1, nullptr), c.expected);
    }
    source.offset = 0.0f;
    rig->macros[0]->setParamNormalized(0, 0.625, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(matrix.sourceValue(4, kMacro1)), 0.625f);
}

TEST_F(ModMatrixTest, VoicePanelScalingReachesEnvelopesAndLFOsUnlessExempt)
{
    rig->panel.setParamNormalized(ModMatrix::kPanelScalingEnvTime, 0.75, 0);
    rig->panel.setParamNormalized(ModMatrix::kPanelScalingLfoTime, 0.25, 0);
    rig->connect(0, kLFO1 + 2, rig->panel, ModMatrix::kPanelScalingLfoTime, 0.0);
    matrix.resetVoiceDestinations(0);
    matrix.evaluateVoiceAtStart(0, rig->transport);
    EXPECT_DOUBLE_EQ(matrix.modulatedValue(0, rig->flat(*rig->envelopes[1], 10)), 0.75);
    EXPECT_DOUBLE_EQ(matrix.modulatedValue(0, rig->flat(*rig->lfos[0], 15)), 0.25);
    // LFO 3 feeds the LFO time scaling itself: left alone.
    EXPECT_DOUBLE_EQ(matrix.modulatedValue(0, rig->flat(*rig->lfos[2], 15)),
                     rig->lfos[2]->param(15).normalized);
}

TEST_F(ModMatrixTest, EnvelopeOneModulatesItsDestinationsEverySample)
{
    const int32_t cutoff = rig->flat(rig->filter, 3);
    rig->connect(0, kEnv1, rig->filter, 3, 0.5);
    rig->voices[4].envelopes[0].start(false);
    double previous = 0.0;
    for (int32_t i = 0; i < 8; ++i) {
        rig->run(16);
        const double level = matrix.amplitude(4);
        const double modulation = matrix.modulatedValue(4, cutoff) - matrix.voiceBase(4, cutoff);
        EXPECT_NEAR(modulation, level * 0.5, 1e-6);
        EXPECT_GE(modulation, previous);  // the attack rises
        previous = modulation;
    }
    EXPECT_GT(previous, 0.0);
    // Every other voice follows its own envelope 1 (idle ones hold their resting level).
    for (int32_t v : {0, 5, 31})
        EXPECT_NEAR(matrix.modulatedValue(v, cutoff) - matrix.voiceBase(v, cutoff), matrix.amplitude(v) * 0.5,
                    1e-6);
}

TEST_F(ModMatrixTest, DisplayValuesShowTheVoicesConnections)
{
    constexpr int32_t kVoice = 3;
    struct Case
    {
        const char* name;
        int32_t slot;
        int32_t source;
        double amount;
        double sourceValue;  // what the slot reads in the voice
        bool timed;          // through the delay and smoothing path: its applied output is shown
    };
    const Case cases[] = {
        {"event-driven", 0, kModWheel, 0.5, 0.4, false},
        {"per-slot random", 1, kDiscrete, -0.25, 0.3, false},  // reads its own draw, not source 59's
        {"macro", 2, kMacro1, 1.0, 0.625, false},
        {"timed", 3, kModWheel, -0.75, 0.4, true},
    };
    rig->macros[0]->setParamNormalized(0, 0.625, 0);
    matrix.setSourceValue(0.4, kModWheel, -1);
    matrix.setSourceValue(0.9, kDiscrete, -1);
    for (const Case& c : cases) {
        rig->connect(c.slot, c.source, rig->oscillator, kFine, c.amount);
        if (c.timed)  // a straight custom curve, no delay, no smoothing
            for (const auto& [param, value] :
                 {std::pair{ModSlot::kParamMainCurveData, 1.0}, std::pair{ModSlot::kParamSmoothRise, 0.0},
                  std::pair{ModSlot::kParamSmoothFall, 0.0}, std::pair{ModSlot::kParamDelayOffset, 0.5}})
                matrix.slot(c.slot).setParamNormalized(param, value, 1);
    }
    matrix.setSourceValue(0.3, matrix.slot(1).source(), kVoice);
    rig->connect(5, kModWheel, rig->filter, 3, 1.0);
    rig->voices[kVoice].envelopes[0].start(false);
    rig->run(32);
    matrix.updateDisplayValues(kVoice);
    const ModMatrix::DisplayValues& d = matrix.displayValues();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto k = static_cast<size_t>(c.slot);
        EXPECT_DOUBLE_EQ(d.source[k], c.sourceValue);
        EXPECT_DOUBLE_EQ(d.aux[k], 0.0);
        EXPECT_NEAR(d.output[k], c.sourceValue * c.amount, c.timed ? 1e-4 : 1e-9);
    }
    EXPECT_GT(d.amplitude, 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(d.amplitude), matrix.amplitude(kVoice));

    // A slot that is no longer used reads 0; an out-of-range voice leaves the values alone.
    matrix.slot(5).setSource(0);
    matrix.slot(5).setDestination(nullptr, -1);
    matrix.updateDisplayValues(kVoice);
    EXPECT_DOUBLE_EQ(d.source[5], 0.0);
    EXPECT_DOUBLE_EQ(d.output[5], 0.0);
    matrix.updateDisplayValues(-1);
    matrix.updateDisplayValues(ModMatrix::kNumVoices);
    EXPECT_DOUBLE_EQ(d.source[0], 0.4);
}

// A source every voice shares (the voice usage) is kept once while no slot reads it: a slot that
// reads it, connected before or after the value, sees the latest value in every voice; one voice's
// own value written while no slot reads it stays that voice's.
TEST_F(ModMatrixTest, ASharedSourceReachesEveryVoiceWhetherItsSlotCameFirstOrLater)
{
    constexpr int32_t kVoiceUsage = 55;
    for (const bool slotFirst : {true, false}) {
        SCOPED_TRACE(slotFirst ? "slot first" : "value first");
        rig = std::make_unique<ModMatrixRig>();
        ModMatrix& m = rig->matrix;
        const int32_t flat = rig->flat(rig->oscillator, kFine);
        if (slotFirst)
            rig->connect(0, kVoiceUsage, rig->oscillator, kFine, 0.5);
        m.setSharedSourceValue(0.25, kVoiceUsage);
        m.setSharedSourceValue(0.75, kVoiceUsage);
        EXPECT_DOUBLE_EQ(m.sourceValue(9, kVoiceUsage), 0.75);
        if (!slotFirst)
            rig->connect(0, kVoiceUsage, rig->oscillator, kFine, 0.5);
        rig->run();
        for (const int32_t v : {0, 9, 31})
            EXPECT_NEAR(m.modulatedValue(v, flat) - m.voiceBase(v, flat), 0.75 * 0.5, 1e-9) << "voice " << v;
    }

    rig = std::make_unique<ModMatrixRig>();
    ModMatrix& m = rig->matrix;
    const int32_t flat = rig->flat(rig->oscillator, kFine);
    m.setSharedSourceValue(0.75, kVoiceUsage);
    m.setSourceValue(0.125, kVoiceUsage, 3);
    rig->connect(0, kVoiceUsage, rig->oscillator, kFine, 0.5);
    rig->run();
    EXPECT_NEAR(m.modulatedValue(3, flat) - m.voiceBase(3, flat), 0.125 * 0.5, 1e-9);
    EXPECT_NEAR(m.modulatedValue(4, flat) - m.voiceBase(4, flat), 0.75 * 0.5, 1e-9);
}

}  // namespace

TEST_F(ModMatrixTest, ABatchOverStoppedVoicesHandsThemTheValuesWhenItEnds)
{
    const int32_t flat = rig->flat(rig->oscillator, kFine);
    const size_t destinations = matrix.destinationList().size();
    const double before = matrix.voiceBase(3, flat);
    {
        const ModMatrix::BatchScope batch(matrix, true);
        rig->oscillator.setParamNormalized(kFine, 0.625, 0);
        rig->macros[0]->setParamNormalized(0, 0.75, 0);
        // A rebuild over the same modules keeps the layout and also leaves the voices waiting.
        matrix.rebuild(rig->modules);
        EXPECT_EQ(matrix.globalBase(flat), 0.625);
        EXPECT_EQ(matrix.voiceBase(3, flat), before);
        EXPECT_EQ(matrix.destinationList().size(), destinations);
    }
    for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v) {
        EXPECT_NEAR(matrix.voiceBase(v, flat), 0.625, 1e-12) << v;
        EXPECT_NEAR(matrix.modulatedValue(v, flat), 0.625, 1e-12) << v;
        EXPECT_FLOAT_EQ(static_cast<float>(matrix.sourceValue(v, kMacro1)), 0.75f) << v;
    }

    // Outside such a batch every change reaches the voices at once.
    rig->oscillator.setParamNormalized(kFine, 0.5, 0);
    EXPECT_NEAR(matrix.voiceBase(3, flat), 0.5, 1e-12);
}
