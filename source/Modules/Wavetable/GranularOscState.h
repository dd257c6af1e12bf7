// The granular type state of a main slot ("GranularOsc"): the grain parameters over the slot's
// current sample, and the grain display records through which the editor draws the grains of
// the display voice.
#pragma once

#include "source/DSP/Realtime/TripleBuffer.h"
#include "source/Modules/Wavetable/SampleTypeState.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vst3 {
class ParameterContainer;
}

// One grain as the editor draws it. Positions and lengths are fractions of the sample.
struct GrainDisplayRecord
{
    double position = 2.0;  // outside 0..1: nothing drawn
    double length = 0.0;
    double windowDirection = 1.0;  // negative: the window is drawn mirrored
    double rate = 1.0;             // negative: the grain plays backwards
    double level = 0.0;
    double windowAmount = 1.0;
    double windowSkew = 0.5;
    bool done = true;
    double shownStart = 0.0;
    double shownLength = 0.0;
    double windowOffset = 0.0;
};

class GranularOscState : public SampleTypeState
{
public:
    enum Param : int32_t
    {
        kParamWarp = 0,
        kParamWarpVar,
        kParamWarpMenu,
        kParamWarp2,
        kParamWarpVar2,
        kParamWarpMenu2,
        kParamDensity,
        kParamGrainLength,
        kParamGrainReverse,
        kParamWindowParam,
        kParamWindowSkew,
        kParamWindowShape,
        kParamRandomOffset,
        kParamRandomDir,
        kParamRandomPitch,
        kParamRandomGrainLength,
        kParamRandomPan,
        kParamRandomGain,
        kParamRandomWindowAmount,
        kParamRandomWindowSkew,
        kParamRandomWarp,
        kParamRandomWarp2,
        kNumAutomatableParams,
        kParamLengthMode = kNumAutomatableParams,
        kParamDensityMode,
        kParamMaxNumGrains,
        kParamYAxisAssignment,
        kParamUnisonTrigPattern,
        kParamJumpStartGrains,
        kParamDensityDotted,
        kParamDensityTriplet,
        kParamLengthDotted,
        kParamLengthTriplet,
        kParamLoopGrains,
        kParamLengthKeyTrack,
        kNumParams
    };
    enum LengthMode : int32_t
    {
        kLengthFree = 0,
        kLengthBPM,
        kLengthPercent
    };
    enum DensityMode : int32_t
    {
        kDensityFree = 0,
        kDensityBPM,
        kDensityGrains
    };
    // What the Y axis of the X/Y cursor drives.
    enum YAxisAssignment : int32_t
    {
        kYAxisNone = 0,
        kYAxisOscVolume,
        kYAxisGranularWarp,
        kYAxisGranularWarp2,
        kYAxisGranularDensity,
        kYAxisGranularGrainLength,
        kYAxisGranularWindowParam,
        kYAxisGranularWindowSkew,
        kYAxisGranularRandomOffset,
        kYAxisGranularRandomDir,
        kYAxisGranularRandomPitch,
        kYAxisGranularRandomGrainLength,
        kYAxisGranularRandomPan,
        kYAxisGranularRandomGain,
        kYAxisGranularRandomWindowAmount,
        kYAxisGranularRandomWindowSkew,
        kYAxisGranularRandomWarp,
        kYAxisGranularRandomWarp2,
        kNumYAxisAssignments
    };
    static constexpr int32_t kNumGrainSlots = 256;

    GranularOscState(int32_t slot, SampleDescriptorOwner* owner);

    // The controller's parameters of main oscillator `instance` (0..2): the warp stages as the
    // sample state's, then the grain parameters, each mode and its switches before the
    // parameter that reads them; the private ones hidden.
    static void createParams(int32_t instance, vst3::ParameterContainer* container);

    // The grain count a "Max Grains" value chooses: 2, 3, 4, 6, 8, 12, 16, 24, 32, 64, 128, 256.
    static int32_t maxGrainsForIndex(int32_t index);
    int32_t maxGrains() const;

    using GrainDisplayFrame = std::array<GrainDisplayRecord, kNumGrainSlots>;

    // Filled from the display voice's grains on the audio thread after every block and handed to
    // the editor whole, so that it never draws a record half written.
    TripleBuffer<GrainDisplayFrame> displayRecords;
    std::atomic<int32_t> grainsInUse{0};
};
