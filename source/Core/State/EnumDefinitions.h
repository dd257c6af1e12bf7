#pragma once

#include "source/Core/State/ReflectiveEnum.h"

// The parameter sets of every module and the option lists of the system, each one process-wide
// table parsed when the module loads. Parameter enumerators name a module's parameters in index
// order and are the keys of its JSON state; option names are the words stored in JSON for the
// values of list parameters. The texts are part of the stored-state format: never edit them.
// They are built by static initialisation: other static initialisers may take their addresses
// but must not read them.

// Module parameter sets, by module type name.
extern const ReflectiveEnum GlobalParamNames;          // "Global"
extern const ReflectiveEnum PitchQuantizerParamNames;  // "PitchQuantizer"
extern const ReflectiveEnum FilterParamNames;          // "VoiceFilter" and "FXFilter"
extern const ReflectiveEnum FXBodeParamNames;          // "FXBode"
extern const ReflectiveEnum FXChorusParamNames;        // "FXChorus"
extern const ReflectiveEnum FXCompParamNames;          // "FXComp"
extern const ReflectiveEnum FXConvParamNames;          // "FXConv"
extern const ReflectiveEnum FXDelayParamNames;         // "FXDelay"
extern const ReflectiveEnum FXDistortionParamNames;    // "FXDistortion"
extern const ReflectiveEnum FXEQParamNames;            // "FXEQ"
extern const ReflectiveEnum FXFlangerParamNames;       // "FXFlanger"
extern const ReflectiveEnum FXHyperDParamNames;        // "FXHyperD"
extern const ReflectiveEnum FXHyperParamNames;         // "FXHyper"
extern const ReflectiveEnum FXDimEParamNames;          // "FXDimE"
extern const ReflectiveEnum FXPhaserParamNames;        // "FXPhaser"
extern const ReflectiveEnum FXReverbParamNames;        // "FXReverb"
extern const ReflectiveEnum FXUtilsParamNames;         // "FXUtils"
extern const ReflectiveEnum FXRackParamNames;          // "FXRack"
extern const ReflectiveEnum FXSplitParamNames;         // "FXSplit"
extern const ReflectiveEnum FXSplit3ParamNames;        // "FXSplit3"
extern const ReflectiveEnum FXSplitMSParamNames;       // "FXSplitMS"
extern const ReflectiveEnum OscillatorParamNames;      // "Oscillator"
extern const ReflectiveEnum WTOscParamNames;           // "WTOsc"
extern const ReflectiveEnum SampleOscParamNames;       // "SampleOsc"
extern const ReflectiveEnum MultiSampleOscParamNames;  // "MultiSampleOsc"
extern const ReflectiveEnum GranularOscParamNames;     // "GranularOsc"
extern const ReflectiveEnum SpectralOscParamNames;     // "SpectralOsc"
extern const ReflectiveEnum NoiseOscParamNames;        // "NoiseOsc"
extern const ReflectiveEnum SubOscParamNames;          // "SubOsc"
extern const ReflectiveEnum EnvParamNames;             // "Env"
extern const ReflectiveEnum LFOParamNames;             // "LFO"
extern const ReflectiveEnum MacroParamNames;           // "Macro"
extern const ReflectiveEnum ModSlotParamNames;         // "ModSlot"
extern const ReflectiveEnum LFOPointModBusParamNames;  // "LFOPointModBus"
extern const ReflectiveEnum RoutingSlotParamNames;     // "RoutingSlot"
extern const ReflectiveEnum RetriggerStateParamNames;  // "RetriggerState"
extern const ReflectiveEnum VoicePanelParamNames;      // "VoicePanel"
extern const ReflectiveEnum ArpParamNames;             // "Arp"
extern const ReflectiveEnum ArpClipParamNames;         // "ArpClip"
extern const ReflectiveEnum MidiClipParamNames;        // "MidiClip"
extern const ReflectiveEnum ClipPlayerParamNames;      // "ClipPlayer"

// Option lists: the value names of list parameters.
extern const ReflectiveEnum MidiOutModeNames;    // "Global" kParamMidiOut
extern const ReflectiveEnum VoicePriorityNames;  // "Global" kParamVoicePriority
extern const ReflectiveEnum FilterTypeNames;     // "VoiceFilter" and "FXFilter" kParamType (the filter types)
extern const ReflectiveEnum DistortionModeNames;  // "FXDistortion" kParamMode
extern const ReflectiveEnum ReverbTypeNames;      // "FXReverb" kParamType
extern const ReflectiveEnum
    OscTypeNames;  // "Oscillator" kParamType (oscillator types; also used by state migration)
extern const ReflectiveEnum LoopModeNames;           // "Oscillator" kParamLoopMode
extern const ReflectiveEnum PitchModeNames;          // "Oscillator" kParamPitchMode
extern const ReflectiveEnum PitchRatioModModeNames;  // "Oscillator" kParamPitchRatioModMode
extern const ReflectiveEnum SlicingModeNames;        // "Oscillator" kParamSlicingEnabled
extern const ReflectiveEnum DetuneModeNames;         // "Oscillator" kParamDetuneMode
extern const ReflectiveEnum UnisonStackNames;        // "Oscillator" kParamUnisonStack
extern const ReflectiveEnum
    WTWarpModeNames;  // "WTOsc" kParamWarpMenu and kParamWarpMenu2 (wavetable warp modes)
extern const ReflectiveEnum PhaseMemoryModeNames;      // "WTOsc" kParamPhaseMemory
extern const ReflectiveEnum SampleWarpModeNames;       // "SampleOsc" kParamWarpMenu and kParamWarpMenu2
extern const ReflectiveEnum MultiSampleWarpModeNames;  // "MultiSampleOsc" kParamWarpMenu and kParamWarpMenu2
extern const ReflectiveEnum GranularWarpModeNames;     // "GranularOsc" kParamWarpMenu and kParamWarpMenu2
extern const ReflectiveEnum GranularWindowShapeNames;  // "GranularOsc" kParamWindowShape
extern const ReflectiveEnum GranularDensityModeNames;  // "GranularOsc" kParamDensityMode
extern const ReflectiveEnum GranularLengthModeNames;   // "GranularOsc" kParamLengthMode
extern const ReflectiveEnum GranularYAxisNames;        // "GranularOsc" kParamYAxisAssignment
extern const ReflectiveEnum GranularUnisonTrigPatternNames;  // "GranularOsc" kParamUnisonTrigPattern
extern const ReflectiveEnum
    SpectralWarpModeNames;  // "SpectralOsc" kParamWarpMenu and kParamWarpMenu2 (spectral warp modes)
extern const ReflectiveEnum SpectralYAxisNames;     // "SpectralOsc" kParamYAxisAssignment
extern const ReflectiveEnum NoiseTypeNames;         // "NoiseOsc" kParamNoiseType
extern const ReflectiveEnum SubOscShapeNames;       // "SubOsc" kParamShape
extern const ReflectiveEnum LFOModeNames;           // "LFO" kParamMode
extern const ReflectiveEnum LFOTypeNames;           // "LFO" kParamType
extern const ReflectiveEnum RoutingDestNames;       // "RoutingSlot" kParamRoutingDest
extern const ReflectiveEnum ArpShapeNames;          // "ArpClip" kParamShape and kParamTransposeShape
extern const ReflectiveEnum ArpStepActionNames;     // "ArpClip" kParamStepAction
extern const ReflectiveEnum ArpRangeWrapModeNames;  // "ArpClip" kParamRangeWrapMode
extern const ReflectiveEnum ClipPlaybackModeNames;  // "ArpClip" and "MidiClip" kParamPlaybackMode
extern const ReflectiveEnum SpanKeyboardModeNames;  // "MidiClip" kParamSpanKeyboardMode
extern const ReflectiveEnum ClipRecordModeNames;    // "ClipPlayer" kParamRecordMode

// Other enumerations used by name in JSON and code.
extern const ReflectiveEnum
    ClipLaneKindNames;  // lane kinds of the clip editor: the "type" of a selected lane, with its "subType"
extern const ReflectiveEnum NoteFoldModeNames;    // the "noteFoldMode" of a clip editor's view settings
extern const ReflectiveEnum StrumTypeNames;       // the "strumType" of a clip note
extern const ReflectiveEnum AutomationDestNames;  // the 141 clip automation lanes (AutomationDest)
