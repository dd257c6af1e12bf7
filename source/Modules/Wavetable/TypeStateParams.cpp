// The controller's parameters of the wavetable, noise and sub type states.
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/SampleOscState.h"
#include "source/Modules/Wavetable/SubOscState.h"
#include "source/Modules/Wavetable/TypeStateRegistrar.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/OscParamNames.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ParamIds.h"

void WTOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance < 0 || instance > 2 || container == nullptr)
        return;
    TypeStateRegistrar r("WTOsc", instance, makeOscParamName(instance, ""), wtOscParamSpecs(), container);
    const std::vector<std::string> modes = wtWarpModeTexts(instance);
    ListParameter* mode1 = r.list(kParamWarpMenu, "Warp Mode", modes, false);
    r.add(new WarpParameter(r.title("Warp"), r.id(kParamWarp), r.row(kParamWarp), mode1, r.unit()));
    r.scaled(kParamWarpVar, "Warp Var", "%");
    ListParameter* mode2 = r.list(kParamWarpMenu2, "Warp 2 Mode", modes, false);
    r.add(new WarpParameter(r.title("Warp 2"), r.id(kParamWarp2), r.row(kParamWarp2), mode2, r.unit()));
    r.scaled(kParamWarpVar2, "Warp 2 Var", "%");
    r.add(new WTPosParam(r.title("WT Pos"), r.id(kParamTablePos), r.row(kParamTablePos), r.unit()));
    r.scaled(kParamUnisonWTPos, "Uni WT Pos", "%");
    r.add(
        new PhaseParameter(r.title("Phase"), r.id(kParamInitialPhase), r.row(kParamInitialPhase), r.unit()));
    r.scaled(kParamRandomPhase, "Rand Phase", "%");
    r.list(kParamPhaseMemory, "Phase Memory", {"All Voices", "Contiguous", "Per Voice"}, true);
    r.scaled(kParamXfadeMode, "X-Fade Mode", "", true);
    r.scaled(kParamPhaseLegato, "Phase Legato", "", true);
    r.scaled(kParamWrapPhase, "Wrap Phase", "", true);
}

void SampleOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance < 0 || instance > 2 || container == nullptr)
        return;
    TypeStateRegistrar r("SampleOsc", instance, makeOscParamName(instance, ""), sampleOscParamSpecs(),
                         container);
    r.sampleWarpStages<SampleOscState>(sampleWarpModeTexts(instance));
}

void NoiseOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance != 3 || container == nullptr)
        return;
    TypeStateRegistrar r("NoiseOsc", instance, "Noise ", noiseOscParamSpecs(), container);
    // The colour reads in semitones while the slot tracks the note: the controller binds its
    // source, the slot's pitch-track parameter, after registration.
    r.add(
        new NoiseColorParameter(r.title("Pitch"), r.id(kParamColor), r.row(kParamColor), nullptr, r.unit()));
    r.scaled(kParamFine, "Fine", "");
    r.scaled(kParamInitialPhase, "Width", "%");
    r.scaled(kParamRandomPhase, "Rand Phase", "%");
    r.scaled(kParamOneShot, "One Shot", "", true);
    r.list(kParamNoiseType, "Noise Type", {"Sample", "White", "Pink", "Brown", "Geiger"}, true);
}

void SubOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance != 4 || container == nullptr)
        return;
    TypeStateRegistrar r("SubOsc", instance, "Sub ", subOscParamSpecs(), container);
    r.list(kParamShape, "Shape", {"Sine", "RoundRect", "Triangle", "Saw", "Square", "Pulse"}, false);
    vst3::Parameter* contiguous = r.scaled(kParamContiguousPhase, "Contiguous Phase", "");
    r.add(new SubPhaseParameter(r.title("Phase"), r.id(kParamInitialPhase), r.row(kParamInitialPhase),
                                contiguous, r.unit()));
    r.scaled(kParamWrapPhase, "Wrap Phase", "", true);
}
