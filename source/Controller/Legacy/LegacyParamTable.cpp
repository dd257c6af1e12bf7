/*
 * Translates first-generation parameters, addressed by row number, into current modules and
 * parameter indexes, and normalized values into the numbers or names the JSON state holds. One
 * constant table drives it; legacyParamRow checks the range, and the lookups of defaults, keys,
 * indexes, effects and values go through it. The table holds parameter names, not indexes: these
 * are resolved on first use and kept, so no set-up call is needed. A second short list gives each
 * effect its number by its order. specValueToJson and lfoSpecValueToJson use the current parameter
 * specs instead of the rows.
 */
#include "source/Controller/Legacy/LegacyParamTable.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/ModuleParam.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// clang-format off
constexpr const char* kRoutingDestinations[] = {"kRoutingDestFilter", "kRoutingDestMaster", "kRoutingDestDirect", "kRoutingDestNone"};
// Used by VoiceFilter row 44 and FXFilter row 142. The position in the list is the plain value, so
// its 96 names must match the rows' range of 0 to 95. Row 44 has the default 1/95, which is
// position 1, "MgL12". Inserting or moving a name would change the filter type that a stored value
// turns into.
constexpr const char* kFilterTypes[] = {"MgL6", "MgL12", "MgL18", "MgL24", "L6", "L12", "L18", "L24", "H6", "H12", "H18", "H24", "B12", "B24", "P12", "P24", "N12", "N24", "LH6", "LH12", "LB12", "LP12", "LN12", "HB12", "HP12", "HN12", "BP12", "BN12", "PP12", "PN12", "NN12", "LBH12", "LBH24", "LPH12", "LPH24", "LNH12", "LNH24", "BPN12", "BPN24", "CombP", "CombN", "CombL6P", "CombL6N", "CombH6P", "CombH6N", "CombHL6P", "CombHL6N", "FlangeP", "FlangeN", "FlangeL6P", "FlangeL6N", "FlangeH6P", "FlangeH6N", "FlangeHL6P", "FlangeHL6N", "Phase12P", "Phase12N", "Phase24P", "Phase24N", "Phase36P", "Phase36N", "Phase48P", "Phase48N", "Phase48L6P", "Phase48L6N", "Phase48H6P", "Phase48H6N", "Phase48HL6P", "Phase48HL6N", "FlangePhase12HL6P", "FlangePhase12HL6N", "LEQ6", "LEQ12", "BEQ12", "HEQ6", "HEQ12", "RM", "RMT", "SNH1", "SNH2", "Combs", "Allpasses", "Reverb1", "Scream", "ZDF_A", "ADD_BASS", "FormantONE", "FormantTWO", "FormantTWB", "BandReject", "DistComb1LP", "DistComb1BP", "DistComb2LP", "DistComb2BP", "Scream3LP", "Scream3BP"};
// Sixteen names for the range 0 to 15 of row 99. As in the other lists, the strings go into the
// JSON as they stand, so their spelling is part of the output.
constexpr const char* kDistortionModes[] = {"kTube", "kSoftClip", "kHardClip", "kDiode1", "kDiode2", "kLinFold", "kSinFold", "kZeroSquare", "kDownsample", "kAsym", "kRectify", "kXShaper", "kXShaperAsym", "kSineShaper", "kStompBox", "kTapeSat"};
// Shared by rows 168 and 169, one for each of the first two oscillators; 23 names for the values 0
// to 22.
constexpr const char* kWarpModes[] = {"kNoWarp", "kHardSync", "kSoftSync", "kSofterSync", "kBendPos", "kBendNeg", "kBendPosNeg", "kPWM", "kASYMPos", "kASYMNeg", "kASYMPosNeg", "kFlip", "kDLM", "kRemap_1", "kRemap_2", "kRemap_3", "kRemap_4", "kQuantize", "kPD_OSC", "kAM_OSC", "kRM_OSC", "kFM_NOISE", "kFM_SUB"};
constexpr const char* kSubShapes[] = {"kSine", "kRoundRect", "kTriangle", "kSaw", "kSquare", "kPulse"};
// Nine names for the values 0 to 8 of rows 178 and 179. Position 0 is the name for no stack, which
// is also the default of both rows.
constexpr const char* kUnisonStacks[] = {"kNoUnisonStack", "kOctave1", "kOctave2", "kOctave3", "kOctaveFifth1", "kOctaveFifth2", "kOctaveFifth3", "kCenter12", "kCenter24"};
constexpr const char* kDetuneModes[] = {"kDetuneLinear", "kDetuneSuper", "kDetuneExp", "kDetuneInv", "kDetuneRandom"};
// Position 1, "kHall", is the default of row 341, whose normalized default is 1 in a range of 0 to
// 1.
constexpr const char* kReverbTypes[] = {"kPlate", "kHall"};

// Each entry gives the normalized default, minimum, maximum, curve, steps, mapping, value names,
// module, instance and parameter name. Row 329 shows the default at work: 1 + 31 x 0.22580645 is
// 8. The position is the row number, and code elsewhere counts on it, such as 154 + k for the
// effect switches and 180 + 2 * i for the slot amounts, so entries must not be inserted or moved.
// Rows with a null name have no current parameter. Two rows may share one parameter, as 42 and 319
// do.
constexpr LegacyParamRow kRows[kLegacyParamRows] = {
    {0.7, 0, 0.8541468079, 3, 0, 1, {}, "Global", 0, "kParamMasterVolume"},  // 0
    {0.75, 0, 1, 2, 0, 1, {}, "Oscillator", 0, "kParamVolume"},  // 1
    {0.5, -50, 50, 1, 0, 1, {}, "Oscillator", 0, "kParamPan"},  // 2
    {0.5, -4, 4, 1, 8, 1, {}, "Oscillator", 0, "kParamOctave"},  // 3
    {0.5, -12, 12, 1, 24, 1, {}, "Oscillator", 0, "kParamPitch"},  // 4
    {0.5, -100, 100, 1, 0, 1, {}, "Oscillator", 0, "kParamFine"},  // 5
    {0.5, 1, 16, 1, 15, 1, {}, "Oscillator", 0, "kParamUnison"},  // 6
    {0.5, 0, 1, 2, 0, 1, {}, "Oscillator", 0, "kParamDetune"},  // 7
    {0.75, 0, 100, 1, 0, 1, {}, "Oscillator", 0, "kParamDetuneWid"},  // 8
    {0, 0, 1, 1, 0, 0, {}, "WTOsc", 0, "kParamWarp"},  // 9
    {0.5, -64, 64, 1, 0, 1, {}, "Oscillator", 0, "kParamCoarsePit"},  // 10
    {0, 1, 256, 1, 0, 1, {}, "WTOsc", 0, "kParamTablePos"},  // 11
    {1, 0, 100, 1, 0, 1, {}, "WTOsc", 0, "kParamRandomPhase"},  // 12
    {0.5, 0, 360, 1, 0, 1, {}, "WTOsc", 0, "kParamInitialPhase"},  // 13
    {0.75, 0, 1, 2, 0, 1, {}, "Oscillator", 1, "kParamVolume"},  // 14
    {0.5, -50, 50, 1, 0, 1, {}, "Oscillator", 1, "kParamPan"},  // 15
    {0.5, -4, 4, 1, 8, 1, {}, "Oscillator", 1, "kParamOctave"},  // 16
    {0.5, -12, 12, 1, 24, 1, {}, "Oscillator", 1, "kParamPitch"},  // 17
    {0.5, -100, 100, 1, 0, 1, {}, "Oscillator", 1, "kParamFine"},  // 18
    {0.5, 1, 16, 1, 15, 1, {}, "Oscillator", 1, "kParamUnison"},  // 19
    {0.5, 0, 1, 2, 0, 1, {}, "Oscillator", 1, "kParamDetune"},  // 20
    {0.75, 0, 100, 1, 0, 1, {}, "Oscillator", 1, "kParamDetuneWid"},  // 21
    {0, 0, 1, 1, 0, 0, {}, "WTOsc", 1, "kParamWarp"},  // 22
    {0.5, -64, 64, 1, 0, 1, {}, "Oscillator", 1, "kParamCoarsePit"},  // 23
    {0, 1, 256, 1, 0, 1, {}, "WTOsc", 1, "kParamTablePos"},  // 24
    {1, 0, 100, 1, 0, 1, {}, "WTOsc", 1, "kParamRandomPhase"},  // 25
    {0.5, 0, 360, 1, 0, 1, {}, "WTOsc", 1, "kParamInitialPhase"},  // 26
    {0.25, 0, 1, 2, 0, 1, {}, "Oscillator", 3, "kParamVolume"},  // 27
    {0.5, 0, 1, 1, 0, 0, {}, "NoiseOsc", 3, "kParamColor"},  // 28
    {0.5, -1, 1, 1, 0, 1, {}, "NoiseOsc", 3, "kParamFine"},  // 29
    {0.5, -50, 50, 1, 0, 1, {}, "Oscillator", 3, "kParamPan"},  // 30
    {0, 0, 100, 1, 0, 1, {}, "NoiseOsc", 3, "kParamRandomPhase"},  // 31
    {0, 0, 100, 1, 0, 1, {}, "NoiseOsc", 3, "kParamInitialPhase"},  // 32
    {0.75, 0, 1, 2, 0, 1, {}, "Oscillator", 4, "kParamVolume"},  // 33
    {0.5, -50, 50, 1, 0, 1, {}, "Oscillator", 4, "kParamPan"},  // 34
    {0.11, 0, 32, 5, 0, 1, {}, "Env", 0, "kParamAttack"},  // 35
    {0, 0, 32, 5, 0, 1, {}, "Env", 0, "kParamHold"},  // 36
    {0.5, 0, 32, 5, 0, 1, {}, "Env", 0, "kParamDecay"},  // 37
    {1, 0, 1, 1, 0, 0, {}, "Env", 0, "kParamSustain"},  // 38
    {0.215, 0, 32, 5, 0, 1, {}, "Env", 0, "kParamRelease"},  // 39
    {1, 0, 3, 1, 3, 1, kRoutingDestinations, "RoutingSlot", 0, "kParamRoutingDest"},  // 40
    {0, 0, 3, 1, 3, 1, kRoutingDestinations, "RoutingSlot", 1, "kParamRoutingDest"},  // 41
    {0, 0, 3, 1, 3, 1, kRoutingDestinations, "RoutingSlot", 3, "kParamRoutingDest"},  // 42
    {0, 0, 3, 1, 3, 1, kRoutingDestinations, "RoutingSlot", 4, "kParamRoutingDest"},  // 43
    {0.010526315789473684, 0, 95, 1, 95, 1, kFilterTypes, "VoiceFilter", 0, "kParamType"},  // 44
    {0.5, 0, 1, 1, 0, 0, {}, "VoiceFilter", 0, "kParamFreq"},  // 45
    {0.1, 0, 100, 1, 0, 1, {}, "VoiceFilter", 0, "kParamReso"},  // 46
    {0, 0, 100, 1, 0, 1, {}, "VoiceFilter", 0, "kParamDrive"},  // 47
    {0, 0, 100, 1, 0, 1, {}, "VoiceFilter", 0, "kParamVar"},  // 48
    {1, 0, 100, 1, 0, 1, {}, "VoiceFilter", 0, "kParamWet"},  // 49
    {0.5, 0, 100, 1, 0, 1, {}, "VoiceFilter", 0, "kParamStereo"},  // 50
    {0.11, 0, 32, 5, 0, 1, {}, "Env", 1, "kParamAttack"},  // 51
    {0, 0, 32, 5, 0, 1, {}, "Env", 1, "kParamHold"},  // 52
    {0.5, 0, 32, 5, 0, 1, {}, "Env", 1, "kParamDecay"},  // 53
    {1, 0, 1, 1, 0, 0, {}, "Env", 1, "kParamSustain"},  // 54
    {0.215, 0, 32, 5, 0, 1, {}, "Env", 1, "kParamRelease"},  // 55
    {0.11, 0, 32, 5, 0, 1, {}, "Env", 2, "kParamAttack"},  // 56
    {0, 0, 32, 5, 0, 1, {}, "Env", 2, "kParamHold"},  // 57
    {0.5, 0, 32, 5, 0, 1, {}, "Env", 2, "kParamDecay"},  // 58
    {1, 0, 1, 1, 0, 0, {}, "Env", 2, "kParamSustain"},  // 59
    {0.215, 0, 32, 5, 0, 1, {}, "Env", 2, "kParamRelease"},  // 60
    {0.5, 0, 100, 4, 0, 1, {}, "LFO", 0, "kParamRate"},  // 61
    {0.5, 0, 100, 4, 0, 1, {}, "LFO", 1, "kParamRate"},  // 62
    {0.5, 0, 100, 4, 0, 1, {}, "LFO", 2, "kParamRate"},  // 63
    {0.5, 0, 100, 4, 0, 1, {}, "LFO", 3, "kParamRate"},  // 64
    {0, 0, 8, 5, 0, 1, {}, "Global", 0, "kParamPortamentoTime"},  // 65
    {0.5, -100, 100, 1, 0, 1, {}, "Global", 0, "kParamPortamentoCurve"},  // 66
    {0, 0, 1, 1, 1, 1, {}, "LFO", 8, "kParamBeatSync"},  // 67
    {0, 0, 1, 1, 1, 1, {}, "LFO", 9, "kParamBeatSync"},  // 68
    {0.251189, 0, 100, 5, 0, 1, {}, "LFO", 8, "kParamRate"},  // 69
    {0.251189, 0, 100, 5, 0, 1, {}, "LFO", 9, "kParamRate"},  // 70
    {0.4, 0, 100, 1, 0, 1, {}, "Env", 0, "kParamCurve1"},  // 71
    {0.6, 0, 100, 1, 0, 1, {}, "Env", 0, "kParamCurve2"},  // 72
    {0.6, 0, 100, 1, 0, 1, {}, "Env", 0, "kParamCurve3"},  // 73
    {0.4, 0, 100, 1, 0, 1, {}, "Env", 1, "kParamCurve1"},  // 74
    {0.6, 0, 100, 1, 0, 1, {}, "Env", 1, "kParamCurve2"},  // 75
    {0.6, 0, 100, 1, 0, 1, {}, "Env", 1, "kParamCurve3"},  // 76
    {0.4, 0, 100, 1, 0, 1, {}, "Env", 2, "kParamCurve1"},  // 77
    {0.6, 0, 100, 1, 0, 1, {}, "Env", 2, "kParamCurve2"},  // 78
    {0.6, 0, 100, 1, 0, 1, {}, "Env", 2, "kParamCurve3"},  // 79
    {0.5, 0, 1, 1, 0, 0, {}, "Global", 0, "kParamMasterTuning"},  // 80
    {0.2, 0, 100, 1, 0, 1, {}, "FXReverb", 0, "kParamWet"},  // 81
    {0.35, 0, 100, 1, 0, 1, {}, "FXReverb", 0, "kParamSize"},  // 82
    {0.35, 0, 250, 2, 0, 1, {}, "FXReverb", 0, "kParamDelay"},  // 83
    {0, 0, 100, 1, 0, 1, {}, "FXReverb", 0, "kParamFreq"},  // 84
    {0.25, 0, 100, 1, 0, 1, {}, "FXReverb", 0, "kParamFeedback"},  // 85
    {0.35, 0, 100, 1, 0, 1, {}, "FXReverb", 0, "kParamFreqB"},  // 86
    {0.2, 0, 100, 1, 0, 1, {}, "FXReverb", 0, "kParamWidth"},  // 87
    {0.333, 21.53320125, 20000, 1, 0, 2, {}, "FXEQ", 0, "kParamFreq1"},  // 88
    {0.666, 21.53320125, 20000, 1, 0, 2, {}, "FXEQ", 0, "kParamFreq2"},  // 89
    {0.6, 0, 100, 1, 0, 1, {}, "FXEQ", 0, "kParamReso1"},  // 90
    {0.6, 0, 100, 1, 0, 1, {}, "FXEQ", 0, "kParamReso2"},  // 91
    {0.5, -24, 24, 1, 0, 1, {}, "FXEQ", 0, "kParamGain1"},  // 92
    {0.5, -24, 24, 1, 0, 1, {}, "FXEQ", 0, "kParamGain2"},  // 93
    {0, 0, 2, 1, 2, 1, {}, "FXEQ", 0, "kParamType1"},  // 94
    {0, 0, 2, 1, 2, 1, {}, "FXEQ", 0, "kParamType2"},  // 95
    {1, 0, 100, 1, 0, 1, {}, "FXDistortion", 0, "kParamWet"},  // 96
    {0.25, 0, 100, 1, 0, 1, {}, "FXDistortion", 0, "kParamDrive"},  // 97
    {0, 0, 100, 1, 0, 1, {}, "FXDistortion", 0, "kParamLPHP"},  // 98
    {0, 0, 15, 1, 15, 1, kDistortionModes, "FXDistortion", 0, "kParamMode"},  // 99
    {0.5, 0, 1, 1, 0, 0, {}, "FXDistortion", 0, "kParamFreq"},  // 100
    {0.5, 0.075, 7.575, 2, 0, 1, {}, "FXDistortion", 0, "kParamBW"},  // 101
    {0, 0, 2, 1, 2, 1, {}, "FXDistortion", 0, "kParamPrePost"},  // 102
    {1, 0, 100, 1, 0, 1, {}, "FXFlanger", 0, "kParamWet"},  // 103
    {0, 0, 1, 1, 1, 1, {}, "FXFlanger", 0, "kParamBeatSync"},  // 104
    {0.25, 0, 20, 4, 0, 1, {}, "FXFlanger", 0, "kParamRate"},  // 105
    {1, 0, 100, 1, 0, 1, {}, "FXFlanger", 0, "kParamDepth"},  // 106
    {0.5, 0, 100, 1, 0, 1, {}, "FXFlanger", 0, "kParamFeedback"},  // 107
    {0.5, 0, 360, 1, 0, 1, {}, "FXFlanger", 0, "kParamWidth"},  // 108
    {1, 0, 100, 1, 0, 1, {}, "FXPhaser", 0, "kParamWet"},  // 109
    {0, 0, 1, 1, 1, 1, {}, "FXPhaser", 0, "kParamBeatSync"},  // 110
    {0.25, 0, 20, 4, 0, 1, {}, "FXPhaser", 0, "kParamRate"},  // 111
    {0.5, 0, 100, 1, 0, 1, {}, "FXPhaser", 0, "kParamDepth"},  // 112
    {0.5, 20, 18000, 1, 0, 2, {}, "FXPhaser", 0, "kParamFreq"},  // 113
    {0.8, 0, 100, 1, 0, 1, {}, "FXPhaser", 0, "kParamFeedback"},  // 114
    {0.5, 0, 360, 1, 0, 1, {}, "FXPhaser", 0, "kParamWidth"},  // 115
    {0.5, 0, 100, 1, 0, 1, {}, "FXChorus", 0, "kParamWet"},  // 116
    {0, 0, 1, 1, 1, 1, {}, "FXChorus", 0, "kParamBeatSync"},  // 117
    {0.25, 0, 20, 4, 0, 1, {}, "FXChorus", 0, "kParamRate"},  // 118
    {0.5, 0, 20, 2, 0, 1, {}, "FXChorus", 0, "kParamDelay"},  // 119
    {0, 0, 20, 2, 0, 1, {}, "FXChorus", 0, "kParamDelay2"},  // 120
    {1, 0, 26, 2, 0, 1, {}, "FXChorus", 0, "kParamDepth"},  // 121
    {0.1, 0, 95, 1, 0, 1, {}, "FXChorus", 0, "kParamFeedback"},  // 122
    {0.5, 50, 20000, 1, 0, 2, {}, "FXChorus", 0, "kParamFilt"},  // 123
    {0.3, 0, 100, 1, 0, 1, {}, "FXDelay", 0, "kParamWet"},  // 124
    {0.5, 40, 18000, 1, 0, 2, {}, "FXDelay", 0, "kParamFreq"},  // 125
    {0.8, 0.75, 8.25, 1, 0, 1, {}, "FXDelay", 0, "kParamBW"},  // 126
    {1, 0, 1, 1, 1, 1, {}, "FXDelay", 0, "kParamBeatSync"},  // 127
    {0, 0, 1, 1, 1, 1, {}, "FXDelay", 0, "kParamLink"},  // 128
    {0.625, 0.001, 0.501, 4, 0, 1, {}, "FXDelay", 0, "kParamTimeL"},  // 129
    {0.625, 0.001, 0.501, 4, 0, 1, {}, "FXDelay", 0, "kParamTimeR"},  // 130
    {0, 0, 2, 1, 2, 1, {}, "FXDelay", 0, "kParamMode"},  // 131
    {0.4, 0, 100, 1, 0, 1, {}, "FXDelay", 0, "kParamFeedback"},  // 132
    {0.5, 0.5, 1.5, 1, 0, 1, {}, "FXDelay", 0, "kParamOffsetL"},  // 133
    {0.5, 0.5, 1.5, 1, 0, 1, {}, "FXDelay", 0, "kParamOffsetR"},  // 134
    {0.5, 0, 1, 1, 0, 0, {}, "FXComp", 0, "kParamThresh"},  // 135
    {0.75, 1, 1000000, 1, 0, 3, {}, "FXComp", 0, "kParamRatio"},  // 136
    {0.3, 0.10000000149011612, 1000, 2, 0, 1, {}, "FXComp", 0, "kParamAttack"},  // 137
    {0.3, 0.10000000149011612, 1000, 2, 0, 1, {}, "FXComp", 0, "kParamRelease"},  // 138
    {0, 1, 31, 2, 0, 1, {}, "FXComp", 0, "kParamMakeup"},  // 139
    {0, 0, 1, 1, 1, 1, {}, "FXComp", 0, "kParamMultiband"},  // 140
    {1, 0, 100, 1, 0, 1, {}, "FXFilter", 0, "kParamWet"},  // 141
    {0, 0, 95, 1, 95, 1, kFilterTypes, "FXFilter", 0, "kParamType"},  // 142
    {0.5, 0, 1, 1, 0, 0, {}, "FXFilter", 0, "kParamFreq"},  // 143
    {0, 0, 100, 1, 0, 1, {}, "FXFilter", 0, "kParamReso"},  // 144
    {0, 0, 100, 1, 0, 1, {}, "FXFilter", 0, "kParamDrive"},  // 145
    {0, 0, 100, 1, 0, 1, {}, "FXFilter", 0, "kParamVar"},  // 146
    {0.5, 0, 100, 1, 0, 1, {}, "FXHyperD", 0, "kParamWet"},  // 147
    {0.4, 0, 100, 1, 0, 1, {}, "FXHyperD", 0, "kParamRate"},  // 148
    {0.25, 0, 100, 1, 0, 1, {}, "FXHyperD", 0, "kParamDetune"},  // 149
    {0.5, 0, 7, 1, 0, 1, {}, "FXHyperD", 0, "kParamUnison"},  // 150
    {0, 0, 1, 1, 1, 1, {}, "FXHyperD", 0, "kParamRetrig"},  // 151
    {0.5, 0, 100, 1, 0, 1, {}, "FXHyperD", 0, "kParamDimESize"},  // 152
    {0, 0, 100, 1, 0, 1, {}, "FXHyperD", 0, "kParamDimEWet"},  // 153
    {0, 0, 1, 1, 1, 1, {}, "FXDistortion", 0, "kParamEnable"},  // 154
    {0, 0, 1, 1, 1, 1, {}, "FXFlanger", 0, "kParamEnable"},  // 155
    {0, 0, 1, 1, 1, 1, {}, "FXPhaser", 0, "kParamEnable"},  // 156
    {0, 0, 1, 1, 1, 1, {}, "FXChorus", 0, "kParamEnable"},  // 157
    {0, 0, 1, 1, 1, 1, {}, "FXDelay", 0, "kParamEnable"},  // 158
    {0, 0, 1, 1, 1, 1, {}, "FXComp", 0, "kParamEnable"},  // 159
    {0, 0, 1, 1, 1, 1, {}, "FXReverb", 0, "kParamEnable"},  // 160
    {0, 0, 1, 1, 1, 1, {}, "FXEQ", 0, "kParamEnable"},  // 161
    {0, 0, 1, 1, 1, 1, {}, "FXFilter", 0, "kParamEnable"},  // 162
    {0, 0, 1, 1, 1, 1, {}, "FXHyperD", 0, "kParamEnable"},  // 163
    {1, 0, 1, 1, 1, 1, {}, "Oscillator", 0, "kParamPitchTrack"},  // 164
    {1, 0, 1, 1, 1, 1, {}, "Oscillator", 1, "kParamPitchTrack"},  // 165
    {0.5408, -24, 24, 1, 48, 1, {}, "Global", 0, "kParamBendRangeUp"},  // 166
    {0.4591, -24, 24, 1, 48, 1, {}, "Global", 0, "kParamBendRangeDn"},  // 167
    {0, 0, 22, 1, 22, 1, kWarpModes, "WTOsc", 0, "kParamWarpMenu"},  // 168
    {0, 0, 22, 1, 22, 1, kWarpModes, "WTOsc", 1, "kParamWarpMenu"},  // 169
    {0, 0, 5, 1, 5, 1, kSubShapes, "SubOsc", 4, "kParamShape"},  // 170
    {0.5, -4, 4, 1, 8, 1, {}, "Oscillator", 4, "kParamOctave"},  // 171
    {1, 0, 100, 1, 0, 1, {}, "Oscillator", 0, "kParamUnisonStereo"},  // 172
    {1, 0, 100, 1, 0, 1, {}, "Oscillator", 1, "kParamUnisonStereo"},  // 173
    {0.5, -100, 100, 1, 0, 1, {}, "Oscillator", 0, "kParamUnisonWarp"},  // 174
    {0.5, -100, 100, 1, 0, 1, {}, "Oscillator", 1, "kParamUnisonWarp"},  // 175
    {0.5, -100, 100, 1, 0, 1, {}, "WTOsc", 0, "kParamUnisonWTPos"},  // 176
    {0.5, -100, 100, 1, 0, 1, {}, "WTOsc", 1, "kParamUnisonWTPos"},  // 177
    {0, 0, 8, 1, 8, 1, kUnisonStacks, "Oscillator", 0, "kParamUnisonStack"},  // 178
    {0, 0, 8, 1, 8, 1, kUnisonStacks, "Oscillator", 1, "kParamUnisonStack"},  // 179
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 0, "kParamAmount"},  // 180
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 0, "kParamOut"},  // 181
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 1, "kParamAmount"},  // 182
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 1, "kParamOut"},  // 183
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 2, "kParamAmount"},  // 184
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 2, "kParamOut"},  // 185
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 3, "kParamAmount"},  // 186
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 3, "kParamOut"},  // 187
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 4, "kParamAmount"},  // 188
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 4, "kParamOut"},  // 189
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 5, "kParamAmount"},  // 190
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 5, "kParamOut"},  // 191
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 6, "kParamAmount"},  // 192
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 6, "kParamOut"},  // 193
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 7, "kParamAmount"},  // 194
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 7, "kParamOut"},  // 195
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 8, "kParamAmount"},  // 196
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 8, "kParamOut"},  // 197
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 9, "kParamAmount"},  // 198
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 9, "kParamOut"},  // 199
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 10, "kParamAmount"},  // 200
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 10, "kParamOut"},  // 201
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 11, "kParamAmount"},  // 202
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 11, "kParamOut"},  // 203
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 12, "kParamAmount"},  // 204
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 12, "kParamOut"},  // 205
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 13, "kParamAmount"},  // 206
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 13, "kParamOut"},  // 207
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 14, "kParamAmount"},  // 208
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 14, "kParamOut"},  // 209
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 15, "kParamAmount"},  // 210
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 15, "kParamOut"},  // 211
    {1, 0, 1, 1, 1, 1, {}, "Oscillator", 0, "kParamEnable"},  // 212
    {0, 0, 1, 1, 1, 1, {}, "Oscillator", 1, "kParamEnable"},  // 213
    {0, 0, 1, 1, 1, 1, {}, "Oscillator", 3, "kParamEnable"},  // 214
    {0, 0, 1, 1, 1, 1, {}, "Oscillator", 4, "kParamEnable"},  // 215
    {0, 0, 1, 1, 1, 1, {}, "VoiceFilter", 0, "kParamEnable"},  // 216
    {0, 0, 100, 1, 0, 1, {}, "Global", 0, "kParamModWheel"},  // 217
    {0, 0, 100, 1, 0, 1, {}, "Macro", 0, "kParamValue"},  // 218
    {0, 0, 100, 1, 0, 1, {}, "Macro", 1, "kParamValue"},  // 219
    {0, 0, 100, 1, 0, 1, {}, "Macro", 2, "kParamValue"},  // 220
    {0, 0, 100, 1, 0, 1, {}, "Macro", 3, "kParamValue"},  // 221
    {0.5, 0, 1, 1, 0, 0, {}, "Global", 0, "kParamVoiceAmp"},  // 222
    {0, 0, 100, 1, 0, 1, {}, "LFO", 0, "kParamSmooth"},  // 223
    {0, 0, 100, 1, 0, 1, {}, "LFO", 1, "kParamSmooth"},  // 224
    {0, 0, 100, 1, 0, 1, {}, "LFO", 2, "kParamSmooth"},  // 225
    {0, 0, 100, 1, 0, 1, {}, "LFO", 3, "kParamSmooth"},  // 226
    {0.5, 0, 1, 1, 0, 0, {}, "Global", 0, "kParamPitchBendAuto"},  // 227
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 16, "kParamAmount"},  // 228
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 16, "kParamOut"},  // 229
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 17, "kParamAmount"},  // 230
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 17, "kParamOut"},  // 231
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 18, "kParamAmount"},  // 232
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 18, "kParamOut"},  // 233
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 19, "kParamAmount"},  // 234
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 19, "kParamOut"},  // 235
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 20, "kParamAmount"},  // 236
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 20, "kParamOut"},  // 237
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 21, "kParamAmount"},  // 238
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 21, "kParamOut"},  // 239
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 22, "kParamAmount"},  // 240
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 22, "kParamOut"},  // 241
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 23, "kParamAmount"},  // 242
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 23, "kParamOut"},  // 243
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 24, "kParamAmount"},  // 244
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 24, "kParamOut"},  // 245
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 25, "kParamAmount"},  // 246
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 25, "kParamOut"},  // 247
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 26, "kParamAmount"},  // 248
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 26, "kParamOut"},  // 249
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 27, "kParamAmount"},  // 250
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 27, "kParamOut"},  // 251
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 28, "kParamAmount"},  // 252
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 28, "kParamOut"},  // 253
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 29, "kParamAmount"},  // 254
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 29, "kParamOut"},  // 255
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 30, "kParamAmount"},  // 256
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 30, "kParamOut"},  // 257
    {0, -100, 100, 1, 0, 1, {}, "ModSlot", 31, "kParamAmount"},  // 258
    {1, 0, 100, 1, 0, 1, {}, "ModSlot", 31, "kParamOut"},  // 259
    {0.5, 0, 100, 4, 0, 1, {}, "LFO", 4, "kParamRate"},  // 260
    {0.5, 0, 100, 4, 0, 1, {}, "LFO", 5, "kParamRate"},  // 261
    {0.5, 0, 100, 4, 0, 1, {}, "LFO", 6, "kParamRate"},  // 262
    {0.5, 0, 100, 4, 0, 1, {}, "LFO", 7, "kParamRate"},  // 263
    {0, 0, 100, 1, 0, 1, {}, "LFO", 4, "kParamSmooth"},  // 264
    {0, 0, 100, 1, 0, 1, {}, "LFO", 5, "kParamSmooth"},  // 265
    {0, 0, 100, 1, 0, 1, {}, "LFO", 6, "kParamSmooth"},  // 266
    {0, 0, 100, 1, 0, 1, {}, "LFO", 7, "kParamSmooth"},  // 267
    {0.5, 0, 100, 1, 0, 1, {}, "FXFilter", 0, "kParamStereo"},  // 268
    {1, 0, 100, 1, 0, 1, {}, "FXComp", 0, "kParamWet"},  // 269
    {0.5, 0, 200, 1, 0, 1, {}, "FXComp", 0, "kParamThreshUD0"},  // 270
    {0.5, 0, 200, 1, 0, 1, {}, "FXComp", 0, "kParamThreshUD1"},  // 271
    {0.5, 0, 200, 1, 0, 1, {}, "FXComp", 0, "kParamThreshUD2"},  // 272
    {0, 0, 4, 1, 0, 1, {}, "LFO", 0, "kParamRise"},  // 273
    {0, 0, 4, 1, 0, 1, {}, "LFO", 1, "kParamRise"},  // 274
    {0, 0, 4, 1, 0, 1, {}, "LFO", 2, "kParamRise"},  // 275
    {0, 0, 4, 1, 0, 1, {}, "LFO", 3, "kParamRise"},  // 276
    {0, 0, 4, 1, 0, 1, {}, "LFO", 4, "kParamRise"},  // 277
    {0, 0, 4, 1, 0, 1, {}, "LFO", 5, "kParamRise"},  // 278
    {0, 0, 4, 1, 0, 1, {}, "LFO", 6, "kParamRise"},  // 279
    {0, 0, 4, 1, 0, 1, {}, "LFO", 7, "kParamRise"},  // 280
    {0, 0, 4, 1, 0, 1, {}, "LFO", 0, "kParamDelay"},  // 281
    {0, 0, 4, 1, 0, 1, {}, "LFO", 1, "kParamDelay"},  // 282
    {0, 0, 4, 1, 0, 1, {}, "LFO", 2, "kParamDelay"},  // 283
    {0, 0, 4, 1, 0, 1, {}, "LFO", 3, "kParamDelay"},  // 284
    {0, 0, 4, 1, 0, 1, {}, "LFO", 4, "kParamDelay"},  // 285
    {0, 0, 4, 1, 0, 1, {}, "LFO", 5, "kParamDelay"},  // 286
    {0, 0, 4, 1, 0, 1, {}, "LFO", 6, "kParamDelay"},  // 287
    {0, 0, 4, 1, 0, 1, {}, "LFO", 7, "kParamDelay"},  // 288
    {0.5, 0, 1, 1, 0, 0, {}, "FXDistortion", 0, "kParamLevelOut"},  // 289
    {0.5, 0, 1, 1, 0, 0, {}, "FXFlanger", 0, "kParamLevelOut"},  // 290
    {0.5, 0, 1, 1, 0, 0, {}, "FXPhaser", 0, "kParamLevelOut"},  // 291
    {0.5, 0, 1, 1, 0, 0, {}, "FXChorus", 0, "kParamLevelOut"},  // 292
    {0.5, 0, 1, 1, 0, 0, {}, "FXDelay", 0, "kParamLevelOut"},  // 293
    {0.5, 0, 1, 1, 0, 0, {}, "FXComp", 0, "kParamLevelOut"},  // 294
    {0.5, 0, 1, 1, 0, 0, {}, "FXReverb", 0, "kParamLevelOut"},  // 295
    {0.5, 0, 1, 1, 0, 0, {}, "FXHyperD", 0, "kParamDimELevelOut"},  // 296
    {0.5, 0, 1, 1, 0, 0, {}, "FXFilter", 0, "kParamLevelOut"},  // 297
    {0.5, 0, 1, 1, 0, 0, {}, "FXHyperD", 0, "kParamLevelOut"},  // 298
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 0, "kParamValue"},  // 299
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 1, "kParamValue"},  // 300
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 2, "kParamValue"},  // 301
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 3, "kParamValue"},  // 302
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 4, "kParamValue"},  // 303
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 5, "kParamValue"},  // 304
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 6, "kParamValue"},  // 305
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 7, "kParamValue"},  // 306
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 8, "kParamValue"},  // 307
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 9, "kParamValue"},  // 308
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 10, "kParamValue"},  // 309
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 11, "kParamValue"},  // 310
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 12, "kParamValue"},  // 311
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 13, "kParamValue"},  // 312
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 14, "kParamValue"},  // 313
    {0, 0, 1, 1, 0, 0, {}, "LFOPointModBus", 15, "kParamValue"},  // 314
    {0, 0, 1, 1, 0, 0, {}, "", 0, nullptr},  // 315
    {0, 0, 1, 1, 0, 0, {}, "", 0, nullptr},  // 316
    {0, 0, 3, 1, 3, 1, kRoutingDestinations, "RoutingSlot", 4, "kParamRoutingDest"},  // 317
    {0.5, 430, 450, 1, 0, 1, {}, "Global", 0, "kParamGlobalTuning"},  // 318
    {0, 0, 3, 1, 3, 1, kRoutingDestinations, "RoutingSlot", 3, "kParamRoutingDest"},  // 319
    {0, 0, 4, 1, 4, 1, kDetuneModes, "Oscillator", 0, "kParamDetuneMode"},  // 320
    {0, 0, 4, 1, 4, 1, kDetuneModes, "Oscillator", 1, "kParamDetuneMode"},  // 321
    {0, 0, 1, 1, 1, 1, {}, "Global", 0, "kParamMonoToggle"},  // 322
    {0, 0, 1, 1, 1, 1, {}, "Global", 0, "kParamLegato"},  // 323
    {0, 0, 1, 1, 1, 1, {}, "Global", 0, "kParamPortaAlways"},  // 324
    {0, 0, 1, 1, 1, 1, {}, "Global", 0, "kParamPortaScaled"},  // 325
    {0.5, 0, 2, 1, 2, 1, {}, "Global", 0, "kParamOversampling"},  // 326
    {0, 0, 1, 1, 1, 1, {}, "NoiseOsc", 3, "kParamOneShot"},  // 327
    {0, 0, 1, 1, 1, 1, {}, "Oscillator", 3, "kParamPitchTrack"},  // 328
    {0.22580645, 1, 32, 1, 31, 1, {}, "Global", 0, "kParamPolyCount"},  // 329
    {1, 0, 1, 1, 0, 0, {}, "", 0, nullptr},  // 330
    {0, 0, 1, 1, 1, 1, {}, "VoiceFilter", 0, "kParamKeyTrack"},  // 331
    {0.04166666666665, 0, 48, 1, 48, 1, {}, "Oscillator", 0, "kParamUnisonRange"},  // 332
    {0.04166666666665, 0, 48, 1, 48, 1, {}, "Oscillator", 1, "kParamUnisonRange"},  // 333
    {0, 0, 1, 1, 1, 1, {}, "LFO", 8, "kParamMono"},  // 334
    {0, 0, 1, 1, 1, 1, {}, "LFO", 9, "kParamMono"},  // 335
    {0, 0, 1, 1, 1, 1, {}, "FXChorus", 0, "kParamFiltMode"},  // 336
    {0, 0, 1, 1, 0, 0, {}, "", 0, nullptr},  // 337
    {0, 0, 1, 1, 0, 0, {}, "", 0, nullptr},  // 338
    {0, 0, 1, 1, 0, 0, {}, "", 0, nullptr},  // 339
    {0, 0, 1, 1, 1, 1, {}, "Global", 0, "kParamNoteLatch"},  // 340
    {1, 0, 1, 1, 1, 1, kReverbTypes, "FXReverb", 0, "kParamType"},  // 341
    {0, 0, 1, 1, 0, 0, {}, "", 0, nullptr},  // 342
};
// clang-format on

const ReflectiveEnum* moduleParamNames(std::string_view type)
{
    // Pairs a module type with its list of parameter names. It is local because the search below
    // is its only user.
    struct Entry
    {
        std::string_view type;
        // Points at a list defined elsewhere; the entry does not own it.
        const ReflectiveEnum* names;
    };
    // A module type used in the rows needs an entry here, otherwise its rows resolve to -1 and
    // count as having no parameter. VoiceFilter and FXFilter share one list, so the same parameter
    // name has the same index in both. Oscillator, WTOsc, NoiseOsc and SubOsc have lists of their
    // own, which is why rows of one oscillator instance can name different modules.
    static const Entry kModules[] = {
        {"Global", &GlobalParamNames},
        {"Oscillator", &OscillatorParamNames},
        {"WTOsc", &WTOscParamNames},
        {"NoiseOsc", &NoiseOscParamNames},
        {"SubOsc", &SubOscParamNames},
        {"VoiceFilter", &FilterParamNames},
        {"Env", &EnvParamNames},
        {"LFO", &LFOParamNames},
        {"Macro", &MacroParamNames},
        {"ModSlot", &ModSlotParamNames},
        {"RoutingSlot", &RoutingSlotParamNames},
        {"LFOPointModBus", &LFOPointModBusParamNames},
        {"FXDistortion", &FXDistortionParamNames},
        {"FXFlanger", &FXFlangerParamNames},
        {"FXPhaser", &FXPhaserParamNames},
        {"FXChorus", &FXChorusParamNames},
        {"FXDelay", &FXDelayParamNames},
        {"FXComp", &FXCompParamNames},
        {"FXReverb", &FXReverbParamNames},
        {"FXEQ", &FXEQParamNames},
        {"FXFilter", &FilterParamNames},
        {"FXHyperD", &FXHyperDParamNames},
    };
    // A linear search over a short list. It compares the text of the type, and the result of the
    // whole lookup is kept by paramIndexes, so that only legacyParamName searches again on each
    // call.
    for (const Entry& entry : kModules)
        if (entry.type == type)
            return entry.names;
    // Reached for a type without an entry, which includes the empty module name of the rows that
    // have no parameter.
    return nullptr;
}

// The rows' parameter indexes, looked up once.
const std::array<int32_t, kLegacyParamRows>& paramIndexes()
{
    // The lambda runs once, on the first call, and the language makes that initialization
    // thread-safe. Waiting for the first call also keeps the result independent of the order in
    // which global objects of different source files are constructed, which matters if the name
    // lists are built at run time. Later calls only return the array.
    static const std::array<int32_t, kLegacyParamRows> indexes = [] {
        std::array<int32_t, kLegacyParamRows> result{};
        for (int32_t row = 0; row < kLegacyParamRows; ++row) {
            const LegacyParamRow& entry = kRows[row];
            // A null parameter name is tested first, so that it never reaches the search by name.
            // Row 315, for example, has neither module nor parameter and gets -1. The same value
            // results when the module type has no list, so callers need only one test for both
            // cases.
            const ReflectiveEnum* names = entry.param ? moduleParamNames(entry.module) : nullptr;
            result[row] = names ? soundjson::paramIndexByName(*names, entry.param) : -1;
        }
        return result;
    }();
    // The reference stays valid until the program ends, because it refers to the static array.
    return indexes;
}

// Goes by the prefix, so a new module whose type starts with "FX" counts as an effect at once.
// legacyFxIndex, however, finds it only if it is also in legacyFxTypeName's list. "FXRack" has the
// prefix but is the container of the effects, not one of them.
bool isEffectModule(std::string_view type)
{
    return type.starts_with("FX") && type != "FXRack";
}

}  // namespace

// Returns null for a row outside the table instead of failing. The other functions build on this:
// a slot without a destination carries -1, and passing that on to legacyFxIndex simply gives -1.
// The pointer refers to the constant table, so it stays valid for the whole run and must not be
// freed.
const LegacyParamRow* legacyParamRow(int32_t row)
{
    return row >= 0 && row < kLegacyParamRows ? &kRows[row] : nullptr;
}

// The result is normalized, not plain: row 318 gives 0.5, which lies halfway between 430 and 450.
// It has to pass through convertLegacyParamValue before it can stand in the JSON. A row outside
// the table gives 0.0, which cannot be told apart from a real default of 0.
double legacyParamDefault(bool isFX, int32_t row)
{
    const LegacyParamRow* entry = legacyParamRow(row);
    if (!entry)
        return 0.0;
    // Four rows start differently in the effect variant. Row 27, the volume of oscillator 3, rises
    // from 0.25 to 0.75; the routing in row 40 and the switch of oscillator 0 in row 212 fall from
    // 1 to 0; the routing in row 42 goes from 0 to 1. The remaining rows drop out of the switch
    // and take the table's value.
    if (isFX) {
        switch (row) {
        case 27:
            return 0.75;
        case 40:
        case 212:
            return 0.0;
        case 42:
            return 1.0;
        default:
            break;
        }
    }
    return entry->defaultValue;
}

// Builds the name of the JSON object that holds the row's module. Row 69 gives "LFO8", with the
// instance appended, while row 124 gives just "FXDelay", since effects are told apart by type and
// not by a number. A row outside the table gives an empty string, but a row with an empty module
// name gives "0", so the key alone does not show whether a row has a parameter.
std::string legacyModuleKey(int32_t row)
{
    const LegacyParamRow* entry = legacyParamRow(row);
    if (!entry)
        return {};
    if (isEffectModule(entry->module))
        return entry->module;
    return entry->module + std::to_string(entry->instance);
}

// The range check comes first because the array is indexed without one. -1 covers both a row
// outside the table and a row without a current parameter. The index counts within the module's
// own type, so rows 3 and 16 give the same one: both name kParamOctave of an Oscillator and differ
// only in the instance.
int32_t legacyParamIndex(int32_t row)
{
    return legacyParamRow(row) ? paramIndexes()[row] : -1;
}

const char* legacyParamName(int32_t row)
{
    // An index of 0 or more proves two things at once: the row is inside the table, and its module
    // type has a list of names. That is why the line below uses both without testing them. Rows
    // with an index of -1 give null, so callers must be ready for it.
    const int32_t index = legacyParamIndex(row);
    return index >= 0 ? moduleParamNames(kRows[row].module)->paramNameAt(index) : nullptr;
}

// The order of this list is the numbering of the effects. It agrees with the switch rows, where
// 154 + k belongs to effect k: row 158 is the switch of FXDelay, number 4. The numbers also index
// the rack positions and the in-use flags, so reordering the names would attach stored data to the
// wrong effects.
const char* legacyFxTypeName(int32_t effect)
{
    static constexpr const char* kEffects[] = {"FXDistortion", "FXFlanger", "FXPhaser", "FXChorus",
                                               "FXDelay",      "FXComp",    "FXReverb", "FXEQ",
                                               "FXFilter",     "FXHyperD"};
    // The bound is written out here and again in legacyFxIndex's loop; both must change together
    // with the length of the list.
    return effect >= 0 && effect < 10 ? kEffects[effect] : nullptr;
}

// The way back from a row to its effect number. Row 131 belongs to FXDelay and gives 4, while row
// 45 belongs to VoiceFilter and gives -1, as does a row outside the table. Callers use the sign as
// the test for whether a destination is an effect at all.
int32_t legacyFxIndex(int32_t row)
{
    const LegacyParamRow* entry = legacyParamRow(row);
    if (!entry || !isEffectModule(entry->module))
        return -1;
    for (int32_t k = 0; k < 10; ++k)
        if (std::string_view(legacyFxTypeName(k)) == entry->module)
            return k;
    return -1;
}

// Gives a JSON null for a row outside the table, a string for a row with value names and a number
// for the rest. Rows without a current parameter are still converted, because only the range of
// the row is checked; whether there is a place to store the result must be found out through
// legacyParamIndex.
nlohmann::json convertLegacyParamValue(int32_t row, double x)
{
    const LegacyParamRow* entry = legacyParamRow(row);
    if (!entry)
        return nullptr;
    // Takes the range, curve, steps and mapping from the row, not from the current parameter's
    // spec, so that an old value is read on the scale it was stored with.
    const double plain =
        mapNormalizedToPlain(x, entry->minValue, entry->maxValue, entry->curve, entry->steps, entry->mapping);
    if (entry->valueNames.empty())
        return plain;
    // Negative results become 0 before the cast, since a negative double has no valid unsigned
    // value. With 0.0 as the first argument, a NaN also becomes 0, because the comparison with it
    // is false. The cast cuts off the fraction, so a plain value of 2.9 selects position 2; in row
    // 170 that is "kTriangle".
    const auto index = static_cast<size_t>(std::max(0.0, plain));
    // Values past the end take the last name: a plain value of 7 in row 170, with its six names,
    // gives "kPulse". The list must not be empty here, as its size minus 1 would wrap around to a
    // huge number; the early return above sees to that.
    return entry->valueNames[std::min(index, entry->valueNames.size() - 1)];
}

// The counterpart of convertLegacyParamValue for a current spec. It differs in what happens to a
// value without a name: there the position is clamped to the list, here the plain number is
// returned. convertModSlots uses it for kParamBipolar and hands in the record's byte as the
// normalized value.
nlohmann::json specValueToJson(const ModuleParamSpec& spec, double x)
{
    const double plain = mapNormalizedToPlain(x, spec);
    // Two conditions must hold for a string: the spec has names, and one of them belongs to this
    // value. The plain value is narrowed to float before its whole part is taken, which can matter
    // just below a whole number: 2.99999999 is handed on as 3.0f.
    if (spec.valueNames)
        if (const char* name = spec.valueNames->nameOfValue(legacyWholePart(static_cast<float>(plain))))
            return name;
    return plain;
}

// Here the number is an index into the current LFO specs, not a legacy row, so a row number must
// first go through legacyParamIndex. The conversion itself is left to specValueToJson, and the
// result can be a name or a number in the same way.
nlohmann::json lfoSpecValueToJson(int32_t param, double x)
{
    const std::vector<ModuleParamSpec>& specs = lfoParamSpecs();
    // The negative case is tested before the cast to an unsigned type. An index outside the list
    // gives a JSON null, the same answer convertLegacyParamValue has for an unknown row.
    if (param < 0 || static_cast<size_t>(param) >= specs.size())
        return nullptr;
    return specValueToJson(specs[static_cast<size_t>(param)], x);
}
