// Note starts restart the modulators of the effects whose Retrig is on, in all three racks: the
// hyper stage's phases go to 0 with a 1 ms fade-in, the shifter's oscillator returns to its start.
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/support/BinaryTempHome.h"

#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellBode.h"
#include "source/DSP/Effects/VellHyperD.h"
#include "source/DSP/NorvaDSP.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vst3;

namespace {

// Adds two hyper stages and two shifters across racks 0 to 2, one of each kind with Retrig on and
// one off, and sends note-ons straight to the DSP object without rendering a block. Each note must
// put the Retrig-on pair back to its start and leave the pair in rack 0 untouched. addEffect
// appends at the rack's end, sets Retrig and returns the module as its concrete type, so the type
// id passed must match Effect.
template <typename Effect>
Effect& addEffect(NorvaDSP& dsp, int32_t rack, int32_t type, bool retrig, std::vector<VellModule*>& modules)
{
    FXRack& r = dsp.fxRack(rack);
    const int32_t position = r.entryCount();
    EXPECT_TRUE(r.insertModule(r.createModule(type, position, nullptr), type, position, modules));
    auto& effect = static_cast<Effect&>(*r.module(position));
    notetest::setPlain(effect, Effect::kParamRetrig, retrig ? 1.0 : 0.0);
    return effect;
}

}  // namespace

TEST(EffectRetrigger, EveryNoteOnRestartsEffectsWithRetrigOn)
{
    auto dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    std::vector<VellModule*> modules;
    auto& hyperOn = addEffect<VellHyperD>(*dsp, 2, kFXHyperD, true, modules);
    auto& hyperOff = addEffect<VellHyperD>(*dsp, 0, kFXHyperD, false, modules);
    auto& shifterOn = addEffect<VellBode>(*dsp, 1, kFXBode, true, modules);
    auto& shifterOff = addEffect<VellBode>(*dsp, 0, kFXBode, false, modules);

    // Turn the shifters' oscillators away from their start state.
    for (VellBode* shifter : {&shifterOn, &shifterOff}) {
        notetest::setPlain(*shifter, VellBode::kParamShift, 50.0);
        FXProcessContext context;
        context.sampleRate = dsp->fxRack(0).sampleRate();
        std::vector<double> values(static_cast<size_t>(shifter->numParams()));
        for (int32_t i = 0; i < shifter->numParams(); ++i)
            values[static_cast<size_t>(i)] = shifter->param(i).normalized;
        // One-sample calls with the current normalized parameters advance only the shifters; the
        // hyper stages are never processed here.
        for (int i = 0; i < 300; ++i) {
            float l = 0.0f, r = 0.0f;
            shifter->process(&l, &r, 1, values.data(), context);
        }
    }
    const double offQ = shifterOff.oscillator().q();
    const double offPhase = hyperOff.hyper().phase(2);
    // Guards the test: if this phase already stood at 0, the zeros expected below would prove
    // nothing.
    ASSERT_NE(hyperOn.hyper().phase(2), 0.0);

    // Two note-ons, the second while the first is held: each one restarts.
    for (const int16_t pitch : {60, 64}) {
        SCOPED_TRACE(pitch);
        dsp->handleNoteEvent(notetest::noteOn(pitch));
        for (int32_t k = 0; k < 16; ++k)
            EXPECT_EQ(hyperOn.hyper().phase(k), 0.0) << k;
        EXPECT_EQ(hyperOn.hyper().fadeLength(), static_cast<int32_t>(dsp->fxRack(2).sampleRate() * 0.001));
        // The start state depends on the current shift: half the angle the oscillator turns per
        // sample, so q is its cosine and p its negated sine.
        const double step = 3.141592653589793 * shifterOn.shiftHz() / dsp->fxRack(1).sampleRate();
        EXPECT_NEAR(shifterOn.oscillator().q(), std::cos(step), 1e-12);
        EXPECT_NEAR(shifterOn.oscillator().p(), -std::sin(step), 1e-12);
        EXPECT_EQ(hyperOff.hyper().phase(2), offPhase);
        EXPECT_EQ(shifterOff.oscillator().q(), offQ);
        // Nothing renders between the notes, so phase 0 is moved by hand; otherwise the second
        // pass would find the zeros the first note left.
        hyperOn.hyper().setPhase(0, 0.5);
    }
}
