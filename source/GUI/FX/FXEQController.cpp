/*
 * Feeds the equaliser's graph with band values and, while its spectrum is on, with the spectra of
 * the effect's input and output. Parameter changes reach the graph through onParameterChanged, and
 * animate then replaces them with the modulated values. The spectrum switch runs the other way:
 * the graph holds it, and animate copies a change back into the editor parameter.
 */
#include "source/GUI/FX/FXEQController.h"

#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/EQDisplay.h"
#include "source/GUI/FX/FXModuleFactory.h"

using namespace vgui;

FXEQController::FXEQController(IController* parent, INorvaController* controller, int32_t moduleId,
                               const UIDescription* description, IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, fxModuleKind(kFXEQ)->typeName, moduleId, kNone, kNone, kNone,
                            kNone, kNone, description, runLoop)
{
    // A missing parameter counts as switched off. The result waits in showFFT_ until verifyView
    // hands it to the graph.
    const vst3::Parameter* show = parameterForTag(kUIParamShowFFT);
    showFFT_ = show && show->getNormalized() != 0.;
    for (int32_t tag = 0; tag < kParamCount; ++tag)
        if (parameterForTag(tag))
            listenForParamChanges(nullptr, uint32_t(tag), false);
}

CView* FXEQController::verifyView(CView* view, const UIAttributes& attributes,
                                  const UIDescription* description)
{
    if (registerView(view, eqDisplay_)) {
        eqDisplay_->showSpectrum = showFFT_;
        // Replays tags 0 to 9, so that a graph built after the parameters were set does not start
        // empty.
        for (int32_t tag = 0; tag < kParamCount; ++tag)
            if (vst3::Parameter* parameter = parameterForTag(tag))
                onParameterChanged(tag, parameter->getNormalized(), parameter);
    }
    return FXModuleSubController::verifyView(view, attributes, description);
}

void FXEQController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // Tags outside 0 to 9, such as 1001 for the spectrum switch, go to the base class alone.
    if (eqDisplay_ && tag >= 0 && tag < kParamCount)
        eqDisplay_->setBandValue(tag, float(normalized));
    FXModuleSubController::onParameterChanged(tag, normalized, parameter);
}

void FXEQController::animate()
{
    FXModuleSubController::animate();
    if (!eqDisplay_)
        return;
    for (int32_t tag = 0; tag < kParamCount; ++tag)
        eqDisplay_->setBandValue(tag, float(getModulatedValue(tag)));
    // The parameter is written only when the graph's switch differs from the last known state, not
    // on every tick.
    if (eqDisplay_->showSpectrum != showFFT_) {
        showFFT_ = eqDisplay_->showSpectrum;
        setParamNormalized(kUIParamShowFFT, showFFT_ ? 1. : 0.);
    }
    if (showFFT_)
        updateSpectrum();
}

// Needs a registered graph, which animate checks before the call.
void FXEQController::updateSpectrum()
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (!shared || !shared->status)
        return;
    // A negative number becomes a huge size_t and so fails the range test below.
    const auto bus = size_t(getBus());
    const auto position = size_t(getPosition());
    // A module beyond its bus's list (the rack changed before its update arrived) has no data.
    if (bus >= shared->rackMeters.size() || position >= shared->rackMeters[bus].size())
        return;
    // The cast is not checked at run time, so this slot must hold an FXScopeData.
    const auto* scope = static_cast<const FXScopeData*>(shared->rackMeters[bus][position]);
    if (!scope)
        return;
    const double rate = shared->status->sampleRate.load(std::memory_order_relaxed);
    // Index 0 is the input and 1 the output, both in the history and in the graph's spectra.
    spectrumHistory_.compute(scope->input, scope->inputWrite, 0, rate, eqDisplay_->spectra[0]);
    eqDisplay_->invalid();
    spectrumHistory_.compute(scope->output, scope->outputWrite, 1, rate, eqDisplay_->spectra[1]);
    eqDisplay_->invalid();
}
