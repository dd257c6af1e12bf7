// The controller's parameters of the wavetable, sample, multisample, noise and sub type states.
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/SampleOscState.h"
#include "source/Modules/Wavetable/SubOscState.h"
#include "source/Modules/Wavetable/TypeStateRegistrar.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/GainParameter.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/OscParamNames.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/TempoSyncParameters.h"

#include <cmath>
#include <utility>

// Adds nothing for a slot outside 0..2 or a null container. Ids come from type name, instance and
// row index, so changing a title here leaves the ids as they are.
void WTOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance < 0 || instance > 2 || container == nullptr)
        return;
    // The registrar keeps the rows by reference, so the table passed in has to outlive it. Its
    // unit is the instance plus one: slot 2 registers under unit 3.
    TypeStateRegistrar r("WTOsc", instance, makeOscParamName(instance, ""), wtOscParamSpecs(), container);
    const std::vector<std::string> modes = wtWarpModeTexts(instance);
    // Each mode list is made before its warp amount because WarpParameter takes a pointer to it.
    // Unlike the sample types, these amounts do not call setSwitchOnly.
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
    // Hidden lists carry the read-only, hidden and list flags but not the automate flag, unlike
    // the two warp mode lists above.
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
    // The template argument supplies this state's own parameter numbers, so one helper serves both
    // sample types. The variations take the default unit "%".
    r.sampleWarpStages<SampleOscState>(sampleWarpModeTexts(instance));
}

void MultiSampleOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance < 0 || instance > 2 || container == nullptr)
        return;
    TypeStateRegistrar r("MultiSampleOsc", instance, makeOscParamName(instance, ""),
                         multiSampleOscParamSpecs(), container);
    // The empty unit text replaces the default "%" for both warp variations.
    r.sampleWarpStages<MultiSampleOscState>(sampleWarpModeTexts(instance), "");
    r.scaled(kParamTimbreShift, "Timbre", "semitones");
    r.scaled(kParamRandomPhase, "Rand Phase", "");
    auto toggle = [&](int32_t index, const char* name) {
        r.add(new NorvaParameter(r.title(name), r.id(index), r.row(index), {}, r.unit()));
    };
    toggle(kParamEnvOverride, "Env Override");
    // Registered ahead of "Delay" because that parameter takes a pointer to it. The other envelope
    // times pass nullptr and have no sync switch. The host gets this one hidden and read-only.
    vst3::Parameter* delaySync =
        r.add(new NorvaParameter(r.title("Delay BPM"), r.id(kParamEnvDelayBeatSync),
                                 r.row(kParamEnvDelayBeatSync), {}, r.unit(), kHiddenReadOnly));
    r.add(new EnvTimeParameter(r.title("Delay"), r.id(kParamEnvDelay), r.row(kParamEnvDelay), delaySync,
                               r.unit()));
    // std::pair deduction turns each literal into a const char*, so the three pairs have one type,
    // as the braced list needs, although the literals differ in length.
    for (const auto& [index, name] : {std::pair{kParamEnvAttack, "Attack"}, std::pair{kParamEnvHold, "Hold"},
                                      std::pair{kParamEnvDecay, "Decay"}})
        r.add(new EnvTimeParameter(r.title(name), r.id(index), r.row(index), nullptr, r.unit()));
    r.add(new GainParameter(r.title("Sustain"), r.id(kParamEnvSustain), r.row(kParamEnvSustain), -INFINITY,
                            0.0, 2.0, false, r.unit()));
    r.add(new EnvTimeParameter(r.title("Release"), r.id(kParamEnvRelease), r.row(kParamEnvRelease), nullptr,
                               r.unit()));
    toggle(kParamVelTrackOverride, "Vel Track Override");
    r.scaled(kParamVelTrack, "Vel Track", "%");
}

// Noise exists in slot 3 alone, so its title prefix is fixed instead of being made from the
// instance number. Some titles differ from the row they show: the colour row appears as "Pitch"
// and the initial phase row as "Width". Look rows up by index, not by title.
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

// The sub oscillator exists in slot 4 alone, which registers under unit 5.
void SubOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance != 4 || container == nullptr)
        return;
    TypeStateRegistrar r("SubOsc", instance, "Sub ", subOscParamSpecs(), container);
    // Six entries for the shape numbers 0 to 5 that SubOscState clamps to. A further shape needs
    // kNumShapes raised with it, or the clamp sends it to entry 5.
    r.list(kParamShape, "Shape", {"Sine", "RoundRect", "Triangle", "Saw", "Square", "Pulse"}, false);
    // The returned pointer is handed to the phase parameter below, so this one has to be created
    // first.
    vst3::Parameter* contiguous = r.scaled(kParamContiguousPhase, "Contiguous Phase", "");
    r.add(new SubPhaseParameter(r.title("Phase"), r.id(kParamInitialPhase), r.row(kParamInitialPhase),
                                contiguous, r.unit()));
    r.scaled(kParamWrapPhase, "Wrap Phase", "", true);
}
