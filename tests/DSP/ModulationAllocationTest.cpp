// The envelopes, LFOs and response curves on the audio thread: every stage, type, mode and
// direction, with parameter changes and shape hand-overs, makes no heap call.
#include "AllocationCounter.h"
#include "Modulation/ModMatrixRig.h"

#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/Modulation/SkEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Satisfies the notifier that SkEnv::bind takes. There is no voice pool here, so a request to
// check a voice for deallocation does nothing.
struct NoListener : VoiceDeallocateNotifier
{
    void checkDeallocate(int32_t) override {}
};

}  // namespace

TEST(RealtimeAllocation, EnvelopesThroughStagesChangesAndReleases)
{
    EnvState module(1);
    NoListener listener;
    SkEnv envs[2];
    // Both envelopes read this one array, so a write to it below reaches both without a copy. It
    // must stay alive while they are processed.
    double values[13] = {0.2, 0.1, 0.3, 0.7, 0.3, 0.4, 0.6, 0.6, 0.1, 0.05, 0.5, 0.0, 0.0};
    for (SkEnv& env : envs) {
        env.bind(&module, &listener, 0);
        env.live().values = values;
    }
    TransportState transport;
    transport.sampleRate = 48000.0;
    // Everything that may allocate, such as construction and binding, happens before this point;
    // only calls inside the lambda are counted.
    EXPECT_NO_HEAP_CALLS([&] {
        for (int round = 0; round < 8; ++round) {
            // Odd rounds run in compatibility mode. Rounds 2 and 5 restart from the current level,
            // one with the mode off and one with it on, so both kinds of restart meet both modes.
            module.n1Compatibility = round % 2 == 1;
            for (SkEnv& env : envs) {
                env.markAllChanged();
                if (round % 3 == 2)
                    env.restartFromCurrent();
                else
                    env.restart();
            }
            for (int i = 0; i < 30000; ++i) {
                // Every 997 samples one value is mirrored, for example 0.2 to 0.8. That gives 31
                // changes per round, enough to pass through all 13 indices at least twice.
                if (i % 997 == 0) {
                    const int index = (i / 997 + round) % 13;
                    values[index] = 1.0 - values[index];
                    // The envelopes learn of a changed value through its bit in the mask, so each
                    // write to the array is paired with one.
                    for (SkEnv& env : envs)
                        env.live().changedMask |= uint64_t{1} << index;
                }
                transport.tempoChanged = i % 5000 == 0;
                for (SkEnv& env : envs)
                    env.process(1, &transport);
                // Releasing at 20000 leaves 10000 samples of the round for the release stage.
                if (i == 20000)
                    for (SkEnv& env : envs)
                        env.release();
            }
            envs[1].copyStateFrom(envs[0]);
        }
    });
}

TEST(RealtimeAllocation, LFOsOfEveryTypeModeAndDirectionWithShapeHandOvers)
{
    // The module and both LFOs are created on the heap, so this has to come before the counted
    // section.
    auto module = std::make_unique<LFOState>(0);
    auto lfo = std::make_unique<LFO>();
    auto other = std::make_unique<LFO>();
    lfo->bind(module.get());
    other->bind(module.get());
    ScalarCurve velocity;
    // An edit made directly on the curve reaches the playback copy only through the sync call
    // after it.
    module->curve.loopbackPointNum = 1;
    module->syncPlaybackCurve();
    (void)LFOCurveData::valueAt(module->playback().curve, 0.3);  // builds the shared shape table
    TransportState transport;
    transport.sampleRate = 48000.0;
    EXPECT_NO_HEAP_CALLS([&] {
        for (int type = 0; type < 5; ++type) {
            for (int mode = 0; mode < 3; ++mode) {
                for (int direction = 0; direction < 3; ++direction) {
                    // Choices are spread evenly over 0 to 1: five types use steps of a quarter, so
                    // type 3 is 0.75, and three modes or directions use steps of a half.
                    module->setParamNormalized(13, type / 4.0, 0);
                    module->setParamNormalized(5, mode / 2.0, 0);
                    module->setParamNormalized(14, direction / 2.0, 0);
                    module->setParamNormalized(6, (type + mode) % 2, 0);
                    module->setParamNormalized(1, direction / 2.0, 0);
                    module->setParamNormalized(2, 0.1, 0);
                    module->setParamNormalized(0, 0.7, 0);
                    // Marks all parameters as changed after the new settings are in place, so the
                    // retriggered LFO does not run on values of the previous combination.
                    lfo->live().changedMask = ~uint64_t{0};
                    lfo->retrigger();
                    for (int i = 0; i < 3000; ++i) {
                        // Halfway through each combination the shape and one parameter change
                        // while the LFO is running, which covers a hand-over in mid-cycle.
                        if (i == 1500) {
                            module->curve.yVals[1] = 0.2;
                            module->syncPlaybackCurve();
                            module->setParamNormalized(4, 0.3, 0);
                            lfo->live().changedMask |= 1u << 4;
                        }
                        transport.sampleCounter += 1.0;
                        // At 48000 samples per second this advances the position by 2 per second.
                        // It is not reset between combinations, and the swung position equals it,
                        // so no swing is involved.
                        transport.position += 1.0 / 24000.0;
                        transport.swungPosition = transport.position;
                        (void)lfo->source(0).process(1, &transport);
                        (void)lfo->source(1).process(1, &transport);
                        // The delayed value is discarded; the read matters only for the heap calls
                        // it might make. It follows the process calls, so there is fresh output to
                        // look back on.
                        float delayed = 0.0f;
                        lfo->sampleDelayed(0, 100.0, delayed);
                    }
                    other->copyStateFrom(*lfo);
                    velocity.takeNewestTable();
                    (void)velocity.valueAt(0.7);
                }
            }
        }
    });
}

TEST(RealtimeAllocation, ModulationMatrixEvaluationEditsMovesSortsAndNoteStarts)
{
    auto rig = std::make_unique<ModMatrixRig>();
    ModMatrix& matrix = rig->matrix;
    rig->transport.sampleRate = 48000.0;
    EXPECT_NO_HEAP_CALLS([&] {
        // 64 used slots: half static (event-driven sources), half per sample (envelopes and LFOs,
        // both outputs, a macro that is itself a destination, curve data with delay and smoothing).
        for (int32_t s = 0; s < ModMatrix::kNumSlots; ++s) {
            // Even slots take sources 16 to 34. Odd slots divisible by three take 3, other odd
            // multiples of five take 44, and the rest take 7, 9, 13 or 15; slot 7, for instance,
            // gets 6 + 7 = 13.
            const int32_t source =
                s % 2 == 0 ? 16 + (s % 20) : (s % 3 == 0 ? 3 + s % 3 : (s % 5 == 0 ? 39 : 6) + s % 10);
            VellModule& destination = s % 4 == 0 ? rig->filter : rig->oscillator;
            // Destination indices run from 1 to 12 and repeat, so several slots add to the same
            // parameter: slots 0 and 12 both drive index 1 of the filter.
            rig->connect(s, source, destination, 1 + s % 12, 0.25);
            if (s % 7 == 0)
                matrix.slot(s).setAux(s % 2 == 0 ? 17 : 7);
        }
        // Slot 63 is already connected by the loop, so this replaces a live connection and the
        // number of used slots stays at 64.
        rig->connect(63, 1, *rig->macros[0], 0, 0.5);
        matrix.slot(11).setParamNormalized(ModSlot::kParamMainCurveData, 1.0, 1);
        matrix.slot(11).setParamNormalized(ModSlot::kParamDelayOffset, 0.7, 1);
        matrix.slot(11).setParamNormalized(ModSlot::kParamSmoothRise, 0.3, 1);
        // Each voice has its destinations reset before its first evaluation, so the start values
        // are computed from a clean base.
        for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v) {
            matrix.resetVoiceDestinations(v);
            matrix.evaluateVoiceAtStart(v, rig->transport);
        }
        for (int32_t i = 0; i < 2000; ++i) {
            // The edits come before rig->run() in the same pass, so the evaluation right after
            // each one also falls within the counted section.
            if (i % 250 == 0) {
                matrix.setSourceValue(i / 2000.0, 16 + i % 20, -1);
                matrix.slot(i % 64).setParamNormalized(ModSlot::kParamAmount, 0.1 + i / 4000.0, 1);
                rig->oscillator.setParamNormalized(5, 0.4 + i / 10000.0, 0);
            }
            if (i == 500)
                matrix.moveSlot(3, 40);
            if (i == 1000)
                matrix.sortSlots(0);
            if (i == 1500)
                matrix.sortSlots(1);
            // A repeated note start while the matrix is running; i % 32 keeps the voice index in
            // range and alternates between voices 0 and 16.
            if (i % 400 == 0)
                matrix.resetVoiceDestinations(i % 32);
            rig->run();
            if (i % 64 == 0)  // the display values, once per block
                matrix.updateDisplayValues(i % 32);
        }
    });
    // Moving and sorting only rearrange the slots, so all 64 must still be in use.
    EXPECT_EQ(matrix.usedSlots(), ModMatrix::kNumSlots);
}
