// The controller's parameters of the granular and spectral type states.
#include "source/Modules/Wavetable/GranularOscState.h"
#include "source/Modules/Wavetable/SpectralOscState.h"
#include "source/Modules/Wavetable/TypeStateRegistrar.h"

#include "source/Parameters/Definitions/SampleTypeParams.h"
#include "source/Parameters/GrainParameters.h"
#include "source/Parameters/OscParamNames.h"

// Registers one main oscillator's granular parameters through r, which holds the instance, the
// parameter rows and the container for the calls below. An instance outside 0..2 or a null
// container registers nothing.
void GranularOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance < 0 || instance > 2 || container == nullptr)
        return;
    TypeStateRegistrar r("GranularOsc", instance, makeOscParamName(instance, ""), granularOscParamSpecs(),
                         container);
    r.sampleWarpStages<GranularOscState>(sampleWarpModeTexts(instance));
    // Density and length follow their mode and sync switches, registered before them.
    ListParameter* densityMode =
        r.list(kParamDensityMode, "Density Mode", {"Free", "BPM Sync", "Grains"}, true);
    // The returned pointers are kept because the density parameter below is constructed with them.
    NorvaParameter* densityDotted = r.plain(kParamDensityDotted, "Density Dotted", true);
    NorvaParameter* densityTriplet = r.plain(kParamDensityTriplet, "Density Triplet", true);
    // Nothing here keeps or deletes the new object once r.add has received it.
    r.add(new GrainDensityParameter(r.title("Density"), r.id(kParamDensity), r.row(kParamDensity),
                                    densityDotted, densityTriplet, densityMode, r.unit()));
    ListParameter* lengthMode =
        r.list(kParamLengthMode, "Grain Length Mode", {"Free", "BPM Sync", "Percent"}, true);
    NorvaParameter* lengthDotted = r.plain(kParamLengthDotted, "Length Dotted", true);
    NorvaParameter* lengthTriplet = r.plain(kParamLengthTriplet, "Length Triplet", true);
    // Length repeats the density pattern with its own three switches, so the two can be synced
    // independently.
    r.add(new GrainLengthParameter(r.title("Grain Length"), r.id(kParamGrainLength), r.row(kParamGrainLength),
                                   lengthDotted, lengthTriplet, lengthMode, r.unit()));
    r.plain(kParamGrainReverse, "Grain Reverse", false);
    r.scaled(kParamWindowParam, "Window Amt", "%");
    r.scaled(kParamWindowSkew, "Window Skew", "%");
    // Each text stands for its position in the list, so inserting one would shift the meaning of
    // those after it.
    r.list(kParamWindowShape, "Window Shape",
           {"Hann", "Welch", "Gaussian", "Blackman-Harris", "Sinc", "Tukey", "Triangle", "Trapezoid",
            "Exp Dec", "Exp Dec Rev"},
           false);
    // Titles are looked up by distance from kParamRandomOffset, so the enumerators up to
    // kParamRandomWarp2 must run without gaps, in the order of these ten titles.
    static constexpr const char* kRandomTitles[] = {"Rand Offset", "Rand Dir",   "Rand Pitch",  "Rand Length",
                                                    "Rand Pan",    "Rand Gain",  "Rand Window", "Rand Skew",
                                                    "Rand Warp",   "Rand Warp 2"};
    // Pitch alone is shown in semitones; the other nine amounts are percentages.
    for (int32_t index = kParamRandomOffset; index <= kParamRandomWarp2; ++index)
        r.scaled(index, kRandomTitles[index - kParamRandomOffset],
                 index == kParamRandomPitch ? "semitones" : "%");
    // The counts are not evenly spaced, so a list position is not a grain count: position 5,
    // counted from 0, reads 12.
    r.list(kParamMaxNumGrains, "Max Grains",
           {"2", "3", "4", "6", "8", "12", "16", "24", "32", "64", "128", "256"}, true);
    // No entry texts are given in this call, unlike the other lists here.
    r.list(kParamYAxisAssignment, "Y Axis Assignment", {}, true);
    r.list(kParamUnisonTrigPattern, "Uni Pattern Trig", {"Together", "Even", "Exp", "Random"}, true);
    r.plain(kParamJumpStartGrains, "Jump Start", true);
    r.plain(kParamLoopGrains, "Loop Grains", true);
    r.plain(kParamLengthKeyTrack, "Length Key Track", true);
}

// Follows the same pattern as the granular set, with the same guard on instance and container, but
// without switches that other parameters depend on.
void SpectralOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance < 0 || instance > 2 || container == nullptr)
        return;
    TypeStateRegistrar r("SpectralOsc", instance, makeOscParamName(instance, ""), spectralOscParamSpecs(),
                         container);
    // The warp stages take the mode texts of the spectral type here, not those shared by sample
    // playback.
    r.sampleWarpStages<SpectralOscState>(spectralWarpModeTexts(instance));
    r.scaled(kParamSpecFltShift, "Spec Flt Cutoff", "%");
    r.scaled(kParamSpecFltWetDry, "Spec Flt Wet/Dry", "%");
    // Both frequency limits are built directly as LogParameter objects in Hz, where the filter
    // amounts above use the percent helper.
    r.add(new LogParameter(r.title("Freq Lo"), r.id(kParamFreqLo), r.row(kParamFreqLo), "Hz", r.unit()));
    r.add(new LogParameter(r.title("Freq Hi"), r.id(kParamFreqHi), r.row(kParamFreqHi), "Hz", r.unit()));
    r.plain(kParamPhaseLock, "Phase Lock", true);
    r.plain(kParamTransients, "Transients", true);
    r.plain(kParamLoHiIsPost, "Lo/Hi Post Warp", true);
    r.plain(kParamLoHiIsSmooth, "Lo/Hi Smooth", true);
    r.list(kParamYAxisAssignment, "Y Axis Assignment", {}, true);
}
