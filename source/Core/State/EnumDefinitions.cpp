/*
 * Holds the names of parameters and options as text, each list handed to its own ReflectiveEnum
 * constant. The texts are written like C++ enumerator lists, and the values in the comments below
 * follow those rules: a name without a value is one more than the name before it, and a first name
 * is 0. In parameter lists kNumAutomatableParams divides the automatable indices from the private
 * ones and kNumParams is the total. Adjacent literals join into one string, so a piece that lost
 * its closing comma would run two names together. A name inserted midway shifts those that count
 * on from it.
 */
#include "source/Core/State/EnumDefinitions.h"

// Definitions with two texts: the automatable parameters, then the private ones continuing
// from kNumAutomatableParams.

const ReflectiveEnum GlobalParamNames(
    "kParamMasterVolume = 0, kParamMasterTuning, kParamVoiceAmp, kParamPortamentoTime, "
    "kParamPortamentoCurve, kParamBendRangeUp, kParamBendRangeDn, kParamPitchBendAuto, "
    "kParamModWheel, kParamProgram, kParamMonoToggle, kParamLegato, kParamPortaAlways, "
    "kParamPortaScaled, kParamSwing, kParamSwingDiv, kParamTranspose, kParamBypass, kParamDirectVol, "
    "kParamFXBus1Vol, kParamFXBus2Vol, kNumAutomatableParams",
    "kParamPolyCount = kNumAutomatableParams, kParamOversampling, kParamGlobalTuning, "
    "kParamNoteLatch, kParamMidiOut, kParamN1Compatibility, kParamFXBus1Dest, kParamFXBus2Dest, "
    "kParamSmoothingDisable, kParamEnableMTSESP, kParamMTSESPNoteOnOnly, "
    "kParamLimitSameNotePolyphony, kParamVoicePriority, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// There are no private parameters, so kNumParams repeats kNumAutomatableParams: kParamKey is 0,
// kParamScale is 1, both totals are 2 and kNumPrivateParams is 2 - 2 = 0.
const ReflectiveEnum PitchQuantizerParamNames(
    "kParamKey = 0, kParamScale, kNumAutomatableParams, kNumParams = kNumAutomatableParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The automatable names take 0 to 10, which makes kNumAutomatableParams 11. The second text starts
// at that value, so kParamKeyTrack is 11, kParamPad 12, kNumParams 13 and kNumPrivateParams 2. The
// count and the first private parameter share a value, which leaves no gap between the two halves.
const ReflectiveEnum
    FilterParamNames("kParamEnable=0, kParamWet, kParamType, kParamFreq, kParamReso, kParamDrive, kParamVar, "
                     "kParamStereo, kParamLevelOut, kParamX, kParamY, kNumAutomatableParams",
                     "kParamKeyTrack = kNumAutomatableParams, kParamPad, kNumParams, "
                     "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The parameters take 0 to 14, all automatable. Setting kNumParams to kNumAutomatableParams
// matters: left to count on, it would be 16 instead of 15 and kNumPrivateParams would be 1 instead
// of 0.
const ReflectiveEnum FXBodeParamNames(
    "kParamEnable=0, kParamWet, kParamBeatSync, kParamShift, kParamRange, kParamLevelOut, "
    "kParamDelayTime, kParamFeedback, kParamDelayBalance, kParamSwapAB, kParamOutputMix, "
    "kParamOutputWidth, kParamBlur, kParamRetrig, kParamMonoInput, kNumAutomatableParams, "
    "kNumParams = kNumAutomatableParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The digit in kParamDelay2 belongs to the name; its value is 5. The private kParamFiltMode and
// kParamSwing take 10 and 11, for a total of 12.
const ReflectiveEnum FXChorusParamNames(
    "kParamEnable=0, kParamWet, kParamBeatSync, kParamRate, kParamDelay, kParamDelay2, kParamDepth, "
    "kParamFeedback, kParamFilt, kParamLevelOut, kNumAutomatableParams",
    "kParamFiltMode = kNumAutomatableParams, kParamSwing, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// Suffixes count from 0 in the first text (kParamThreshUD0 is 8) but from 1 in the second
// (kParamBypassDown1 is 27), so the same suffix arithmetic does not fit both. The first text ends
// in a comma, which C++ permits after the last enumerator without adding one. There are 27
// automatable and 8 private parameters, 35 in all.
const ReflectiveEnum FXCompParamNames(
    "kParamEnable=0, kParamWet, kParamThresh, kParamRatio, kParamAttack, kParamRelease, "
    "kParamMakeup, kParamMultiband, kParamThreshUD0, kParamThreshUD1, kParamThreshUD2, "
    "kParamLevelOut, kParamXoverLow, kParamXoverHi, kParamGain0, kParamGain1, kParamGain2, "
    "kParamRatioBelow, kParamRatio0, kParamRatio1, kParamRatio2, kParamRatioBelow0, "
    "kParamRatioBelow1, kParamRatioBelow2, kParamDeadband0, kParamDeadband1, kParamDeadband2, "
    "kNumAutomatableParams,",
    "kParamBypassDown1 = kNumAutomatableParams, kParamBypassDown2, kParamBypassDown3, "
    "kParamBypassUp1, kParamBypassUp2, kParamBypassUp3, kParamLimiterLatencyComp, "
    "kParamCompensatedWetDry, kNumParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kParamLevelOut is 3 here but 8 in FilterParamNames: an index has meaning only together with its
// own list, even where the names agree. Both totals are 12.
const ReflectiveEnum FXConvParamNames(
    "kParamEnable = 0, kParamWet, kParamMinPhase, kParamLevelOut, kParamSize, kParamAttack, "
    "kParamDecay, kParamIpTrim, kParamTone, kParamPredelay, kParamPredelayBeatSync, kParamDamping, "
    "kNumAutomatableParams, kNumParams = kNumAutomatableParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kParamLevelOut, at 12, does not close this list; kParamHQ follows at 13 and both totals are 14.
const ReflectiveEnum FXDelayParamNames(
    "kParamEnable=0, kParamWet, kParamFreq, kParamBW, kParamBeatSync, kParamLink, kParamTimeL, "
    "kParamTimeR, kParamMode, kParamFeedback, kParamOffsetL, kParamOffsetR, kParamLevelOut, "
    "kParamHQ, kNumAutomatableParams, kNumParams = kNumAutomatableParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kParamNumStages is a parameter, at 9, and not one of the kNum totals. The one private parameter,
// kParamKeyTrack, is 10, so kNumParams is 11.
const ReflectiveEnum FXDistortionParamNames(
    "kParamEnable = 0, kParamWet, kParamDrive, kParamLPHP, kParamMode, kParamFreq, kParamBW, "
    "kParamPrePost, kParamLevelOut, kParamNumStages, kNumAutomatableParams",
    "kParamKeyTrack = kNumAutomatableParams, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// There is no kParamWet, so index 1 is kParamFreq1. Numbered settings stand in pairs, the second
// one index after the first: kParamGain1 is 5 and kParamGain2 is 6.
const ReflectiveEnum FXEQParamNames(
    "kParamEnable=0, kParamFreq1, kParamFreq2, kParamReso1, kParamReso2, kParamGain1, kParamGain2, "
    "kParamType1, kParamType2, kParamLevelOut, kNumAutomatableParams, "
    "kNumParams = kNumAutomatableParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kParamSwing is the one private parameter, at 8, and kNumParams is 9.
const ReflectiveEnum
    FXFlangerParamNames("kParamEnable=0, kParamWet, kParamBeatSync, kParamRate, kParamDepth, kParamFeedback, "
                        "kParamWidth, kParamLevelOut, kNumAutomatableParams",
                        "kParamSwing = kNumAutomatableParams, kNumParams, "
                        "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The names up to kParamLevelOut, 0 to 6, match FXHyperParamNames in order and value. The DimE
// names follow at 7 to 9, and both totals are 10.
const ReflectiveEnum FXHyperDParamNames(
    "kParamEnable=0, kParamWet, kParamRate, kParamDetune, kParamUnison, kParamRetrig, "
    "kParamLevelOut, kParamDimESize, kParamDimEWet, kParamDimELevelOut, kNumAutomatableParams, "
    "kNumParams = kNumAutomatableParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// Stops at kParamLevelOut, 6, so both totals are 7; an index from FXHyperDParamNames fits this
// list only below that.
const ReflectiveEnum
    FXHyperParamNames("kParamEnable=0, kParamWet, kParamRate, kParamDetune, kParamUnison, kParamRetrig, "
                      "kParamLevelOut, kNumAutomatableParams, kNumParams = kNumAutomatableParams, "
                      "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The DimE names sit 6 lower than in FXHyperDParamNames: kParamDimEWet is 2 here and 8 there.
// kParamEnable is 0 in both, so it must not be shifted with them.
const ReflectiveEnum FXDimEParamNames(
    "kParamEnable=0, kParamDimESize, kParamDimEWet, kParamDimELevelOut, kNumAutomatableParams, "
    "kNumParams = kNumAutomatableParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kParamNumPoles, at 10, is the last automatable parameter rather than a total. kParamSwing is
// private at 11 and kNumParams is 12.
const ReflectiveEnum FXPhaserParamNames(
    "kParamEnable=0, kParamWet, kParamBeatSync, kParamRate, kParamDepth, kParamDepth2, kParamFreq, "
    "kParamFeedback, kParamWidth, kParamLevelOut, kParamNumPoles, kNumAutomatableParams",
    "kParamSwing = kNumAutomatableParams, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kParamMode, at 9, is automatable, while kParamType, at 15, is private and brings kNumParams to
// 16. kParamPreDelay differs in case from kParamPredelay in FXConvParamNames, so a case-sensitive
// search for one misses the other.
const ReflectiveEnum FXReverbParamNames(
    "kParamEnable=0, kParamWet, kParamSize, kParamDelay, kParamFreq, kParamFeedback, kParamFreqB, "
    "kParamWidth, kParamFreqC, kParamMode, kParamLevelOut, kParamVintageScale, kParamVintageScaleB, "
    "kParamPreDelay, kParamPreDelayBeatSync, kNumAutomatableParams",
    "kParamType = kNumAutomatableParams, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The last parameter, kParamPolarityR, is 10, so both totals are 11 and nothing is private.
const ReflectiveEnum FXUtilsParamNames(
    "kParamEnable=0, kParamWet, kParamLevelOut, kParamWidth, kParamBalance, kParamLFMono, "
    "kParamLFXover, kParamHPF, kParamLPF, kParamPolarityL, kParamPolarityR, kNumAutomatableParams, "
    "kNumParams = kNumAutomatableParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The single dummy parameter keeps the list from being empty: both totals are 1 and
// kNumPrivateParams is 0.
const ReflectiveEnum
    FXRackParamNames("kParamDummyParameter = 0, kNumAutomatableParams, kNumParams = kNumAutomatableParams, "
                     "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The kParamModuleCount names are private parameters, at 5 and 6, and not totals of this list;
// kNumParams is 7.
const ReflectiveEnum
    FXSplitParamNames("kParamEnable = 0, kParamFreq, kParamBand1Bypass, kParamBand2Bypass, kParamSolo, "
                      "kNumAutomatableParams",
                      "kParamModuleCount1 = kNumAutomatableParams, kParamModuleCount2, kNumParams, "
                      "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The added frequency and band push the later names up: kParamSolo is 6 here and 4 in
// FXSplitParamNames. The module counts take 7 to 9, so kNumParams is 10 with 3 private.
const ReflectiveEnum FXSplit3ParamNames(
    "kParamEnable = 0, kParamFreq, kParamFreq2, kParamBand1Bypass, kParamBand2Bypass, "
    "kParamBand3Bypass, kParamSolo, kNumAutomatableParams",
    "kParamModuleCount1 = kNumAutomatableParams, kParamModuleCount2, kParamModuleCount3, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// Without a frequency parameter the bypass names start at 1 instead of 2, kParamSolo is 3, the
// module counts are 4 and 5, and kNumParams is 6.
const ReflectiveEnum FXSplitMSParamNames(
    "kParamEnable = 0, kParamBand1Bypass, kParamBand2Bypass, kParamSolo, kNumAutomatableParams",
    "kParamModuleCount1 = kNumAutomatableParams, kParamModuleCount2, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The automatable parameters take 0 to 32 and the private ones 33 to 59, so kParamType is 33,
// kNumParams is 60 and kNumPrivateParams is 27. kParamSlicingSingleSlice, automatable at 22, and
// kParamSlicingPlaySingleSlice, private at 50, are separate parameters despite their likeness.
const ReflectiveEnum OscillatorParamNames(
    "kParamEnable = 0, kParamVolume, kParamPan, kParamOctave, kParamPitch, kParamFine, "
    "kParamCoarsePit, kParamPitchRatio, kParamHzOffset, kParamPitchTrack, kParamStart, kParamEnd, "
    "kParamReverse, kParamScanRate, kParamScanBPMRate, kParamScanKeyTrack, kParamPosition, "
    "kParamLoopStart, kParamLoopEnd, kParamLoopCrossfade, kParamLoopMode, kParamLoopStartLink, "
    "kParamSlicingSingleSlice, kParamSlicingPlayToEnd, kParamUnison, kParamUnisonStack, "
    "kParamDetune, kParamDetuneWid, kParamUnisonStereo, kParamUnisonSpan, kParamRandomStart, "
    "kParamUnisonWarp, kParamUnisonWarp2, kNumAutomatableParams",
    "kParamType = kNumAutomatableParams, kParamPitchMode, kParamPitchSource, "
    "kParamPitchRatioModMode, kParamKeyZoneMin, kParamKeyZoneMax, kParamKeyZoneFold, "
    "kParamKeyZoneWarp, kParamVelocityZoneMin, kParamVelocityZoneMax, kParamDetuneMode, "
    "kParamUnisonRange, kParamUnisonRotate, kParamUnisonSpanBipolar, kParamSlicingEnabled, "
    "kParamAutoSliceThreshold, kParamSlicingRootNote, kParamSlicingPlaySingleSlice, "
    "kParamPitchBendTrack, kParamLinkLoopLength, kParamLoopEndsAtRelease, kParamManualPositionMode, "
    "kParamWrapPosition, kParamScanBPMDivide, kParamScanRange, kParamScanTempoLock, kParamBaseTempo, "
    "kNumParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The first name has no "= 0", which by the C++ rules changes nothing. The same six warp names
// open this list and the sample, multisample, granular and spectral ones, so kParamWarp2 is 3 in
// each; a name added among them in one list would end that match. kParamPhaseMemory starts the
// private part at 10 and kNumParams is 14.
const ReflectiveEnum WTOscParamNames(
    "kParamWarp, kParamWarpVar, kParamWarpMenu, kParamWarp2, kParamWarpVar2, kParamWarpMenu2, "
    "kParamTablePos, kParamUnisonWTPos, kParamInitialPhase, kParamRandomPhase, kNumAutomatableParams",
    "kParamPhaseMemory = kNumAutomatableParams, kParamXfadeMode, kParamPhaseLegato, kParamWrapPhase, "
    "kNumParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The second text holds no parameter, only totals: kNumParams is set to kNumAutomatableParams, 6,
// and kNumPrivateParams is 0.
const ReflectiveEnum SampleOscParamNames(
    "kParamWarp = 0, kParamWarpVar, kParamWarpMenu, kParamWarp2, kParamWarpVar2, kParamWarpMenu2, "
    "kNumAutomatableParams",
    "kNumParams = kNumAutomatableParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kParamEnvDelayBeatSync is private and so comes after the whole automatable part, at 17, away
// from kParamEnvDelay at 9. kNumParams is 18.
const ReflectiveEnum MultiSampleOscParamNames(
    "kParamWarp = 0, kParamWarpVar, kParamWarpMenu, kParamWarp2, kParamWarpVar2, kParamWarpMenu2, "
    "kParamTimbreShift, kParamRandomPhase, kParamEnvOverride, kParamEnvDelay, kParamEnvAttack, "
    "kParamEnvHold, kParamEnvDecay, kParamEnvSustain, kParamEnvRelease, kParamVelTrackOverride, "
    "kParamVelTrack, kNumAutomatableParams",
    "kParamEnvDelayBeatSync = kNumAutomatableParams, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The Random names run from 12 to 21 and close the automatable part. The private parameters take
// 22 to 33, so kNumParams is 34 and kNumPrivateParams is 12.
const ReflectiveEnum GranularOscParamNames(
    "kParamWarp = 0, kParamWarpVar, kParamWarpMenu, kParamWarp2, kParamWarpVar2, kParamWarpMenu2, "
    "kParamDensity, kParamGrainLength, kParamGrainReverse, kParamWindowParam, kParamWindowSkew, "
    "kParamWindowShape, kParamRandomOffset, kParamRandomDir, kParamRandomPitch, "
    "kParamRandomGrainLength, kParamRandomPan, kParamRandomGain, kParamRandomWindowAmount, "
    "kParamRandomWindowSkew, kParamRandomWarp, kParamRandomWarp2, kNumAutomatableParams",
    "kParamLengthMode = kNumAutomatableParams, kParamDensityMode, kParamMaxNumGrains, "
    "kParamYAxisAssignment, kParamUnisonTrigPattern, kParamJumpStartGrains, kParamDensityDotted, "
    "kParamDensityTriplet, kParamLengthDotted, kParamLengthTriplet, kParamLoopGrains, "
    "kParamLengthKeyTrack, kNumParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kParamFreqLo and kParamFreqHi are automatable, at 8 and 9, while the two LoHi switches are
// private, at 12 and 13. The private part runs from 10 to 14 and kNumParams is 15.
const ReflectiveEnum SpectralOscParamNames(
    "kParamWarp = 0, kParamWarpVar, kParamWarpMenu, kParamWarp2, kParamWarpVar2, kParamWarpMenu2, "
    "kParamSpecFltShift, kParamSpecFltWetDry, kParamFreqLo, kParamFreqHi, kNumAutomatableParams",
    "kParamPhaseLock = kNumAutomatableParams, kParamTransients, kParamLoHiIsPost, "
    "kParamLoHiIsSmooth, kParamYAxisAssignment, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The shared warp names are absent here, so kParamRandomPhase is 3, against 9 in WTOscParamNames.
// The private names take 4 and 5 and kNumParams is 6.
const ReflectiveEnum NoiseOscParamNames(
    "kParamColor = 0, kParamFine, kParamInitialPhase, kParamRandomPhase, kNumAutomatableParams",
    "kParamOneShot = kNumAutomatableParams, kParamNoiseType, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kParamWrapPhase is private here as in WTOscParamNames, but at 3 instead of 13; kNumParams is 4.
const ReflectiveEnum
    SubOscParamNames("kParamShape = 0, kParamInitialPhase, kParamContiguousPhase, kNumAutomatableParams",
                     "kParamWrapPhase = kNumAutomatableParams, kNumParams, "
                     "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// As in FXCompParamNames, the first text ends in a comma that adds no enumerator. kParamCurve1 to
// kParamCurve3 are 5 to 7, one place more than a plain offset of their number from 5 would give
// nothing: curve n is 4 + n. The private names take 10 to 12 and kNumParams is 13.
const ReflectiveEnum EnvParamNames(
    "kParamAttack, kParamHold, kParamDecay, kParamSustain, kParamRelease, kParamCurve1, "
    "kParamCurve2, kParamCurve3, kParamStart, kParamEnd, kNumAutomatableParams,",
    "kParamTimingScale = kNumAutomatableParams, kParamLegatoInverted, kParamBeatSync, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// Most of this list is private: the automatable names take 0 to 4 and the private ones 5 to 20, so
// kNumParams is 21 and kNumPrivateParams is 16. A new automatable name would move every private
// index up by one.
const ReflectiveEnum
    LFOParamNames("kParamRate, kParamSmooth, kParamRise, kParamDelay, kParamPhase, kNumAutomatableParams",
                  "kParamMode = kNumAutomatableParams, kParamBeatSync, kParamAnchored, kParamDotted, "
                  "kParamTriplets, kParamGridX, kParamGridY, kParamMono, kParamType, kParamDirection, "
                  "kParamTimingScale, kParamTimingScaleSnap, kParamRate10x, kParamSwing, kParamDefaultMode, "
                  "kParamPhaseSnap, kNumParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The single parameter is automatable, so kParamValue is 0, both totals are 1 and
// kNumPrivateParams is 0.
const ReflectiveEnum
    MacroParamNames("kParamValue, kNumAutomatableParams, kNumParams = kNumAutomatableParams, "
                    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// Only kParamAmount and kParamOut are automatable, at 0 and 1. The private names take 2 to 13,
// kNumParams is 14 and kNumPrivateParams is 12.
const ReflectiveEnum ModSlotParamNames(
    "kParamAmount = 0, kParamOut, kNumAutomatableParams",
    "kParamCurveIn = kNumAutomatableParams, kParamAuxCurve, kParamBipolar, kParamAuxInverted, "
    "kParamBypass, kParamMainCurveData, kParamAuxCurveData, kParamDelayOffset, kParamDelayBeatSync, "
    "kParamSmoothRise, kParamSmoothFall, kParamSmoothLink, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// Nothing is automatable, so the first text holds only the zero count that the second needs as its
// start. kParamValue is 0 as in MacroParamNames, but here it is private: kNumParams and
// kNumPrivateParams are both 1.
const ReflectiveEnum LFOPointModBusParamNames("kNumAutomatableParams = 0",
                                              "kParamValue = kNumAutomatableParams, kNumParams, "
                                              "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kParamRoutingDest starts the private part at 3, kParamViaEnv1 is 4 and kNumParams is 5.
const ReflectiveEnum RoutingSlotParamNames(
    "kParamFilterBalance = 0, kParamFXBus1Level, kParamFXBus2Level, kNumAutomatableParams",
    "kParamRoutingDest = kNumAutomatableParams, kParamViaEnv1, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// With no automatable part the private indices start at 0, at kParamNote. Envelope n is at 5 + n
// and LFO n at 9 + n, so kParamEnv4 is 9 and kParamLFO10 is 19, which makes kNumParams 20. Another
// envelope added after the fourth would move the LFO names and break the second sum.
const ReflectiveEnum RetriggerStateParamNames(
    "kNumAutomatableParams = 0",
    "kParamNote = kNumAutomatableParams, kParamOscA, kParamOscB, kParamOscC, kParamSub, kParamNoise, "
    "kParamEnv1, kParamEnv2, kParamEnv3, kParamEnv4, kParamLFO1, kParamLFO2, kParamLFO3, kParamLFO4, "
    "kParamLFO5, kParamLFO6, kParamLFO7, kParamLFO8, kParamLFO9, kParamLFO10, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The per-voice names form six blocks of eight, in the order Pan, Detune, EnvTime, FilterCutoff,
// Mod1, Mod2, starting at 10. With blocks counted from 0, voice v of block b is at 10 + 8 * b + (v
// - 1): kParamVoice3FilterCutoff is 10 + 24 + 2 = 36. The sum holds only while each block keeps
// all eight voices in order. The global names after the blocks take 58 to 61, so kNumParams is 62
// and kNumPrivateParams is 58.
const ReflectiveEnum VoicePanelParamNames(
    "kParamGlobalRandomOscDetune, kParamGlobalRandomOscPan, kParamGlobalRandomEnvTime, "
    "kParamGlobalRandomFilterCutoff, kNumAutomatableParams",
    "kParamOscA = kNumAutomatableParams, kParamOscB, kParamOscC, kParamOscN, kParamOscS, "
    "kParamVoiceCount, kParamVoice1Pan, kParamVoice2Pan, kParamVoice3Pan, kParamVoice4Pan, "
    "kParamVoice5Pan, kParamVoice6Pan, kParamVoice7Pan, kParamVoice8Pan, kParamVoice1Detune, "
    "kParamVoice2Detune, kParamVoice3Detune, kParamVoice4Detune, kParamVoice5Detune, "
    "kParamVoice6Detune, kParamVoice7Detune, kParamVoice8Detune, kParamVoice1EnvTime, "
    "kParamVoice2EnvTime, kParamVoice3EnvTime, kParamVoice4EnvTime, kParamVoice5EnvTime, "
    "kParamVoice6EnvTime, kParamVoice7EnvTime, kParamVoice8EnvTime, kParamVoice1FilterCutoff, "
    "kParamVoice2FilterCutoff, kParamVoice3FilterCutoff, kParamVoice4FilterCutoff, "
    "kParamVoice5FilterCutoff, kParamVoice6FilterCutoff, kParamVoice7FilterCutoff, "
    "kParamVoice8FilterCutoff, kParamVoice1Mod1, kParamVoice2Mod1, kParamVoice3Mod1, "
    "kParamVoice4Mod1, kParamVoice5Mod1, kParamVoice6Mod1, kParamVoice7Mod1, kParamVoice8Mod1, "
    "kParamVoice1Mod2, kParamVoice2Mod2, kParamVoice3Mod2, kParamVoice4Mod2, kParamVoice5Mod2, "
    "kParamVoice6Mod2, kParamVoice7Mod2, kParamVoice8Mod2, kParamGlobalScalingEnvTime, "
    "kParamGlobalScalingLfoTime, kParamGlobalScalingLfoTimeSnap, kParamGlobalRandomOscDetune10x, "
    "kNumParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// The automatable names take 0 to 14 and the private ones 15 to 22, so kNumParams is 23. Apart
// from kParamEnabled, the automatable names occur again in ArpClipParamNames, where they are
// private and have other values: kParamRate is 1 here and 25 there.
const ReflectiveEnum ArpParamNames(
    "kParamEnabled = 0, kParamRate, kParamTransposeShift, kParamTransposeRange, kParamOffset, "
    "kParamRepeats, kParamGate, kParamChance, kParamRetrigRate, kParamVeloDecay, kParamVeloTarget, "
    "kParamTranspose, kParamWrapTranspose, kParamWrapRange, kParamWrapPhantomNote, "
    "kNumAutomatableParams",
    "kParamActiveClipID = kNumAutomatableParams, kParamLaunchQuantize, kParamMidiSelectOctave, "
    "kParamKeyZoneMin, kParamKeyZoneMax, kParamKeyZoneFold, kParamVelocityZoneMin, "
    "kParamVelocityZoneMax, kNumParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kNumAutomatableParams comes first without a value and is therefore 0, the same as the written "=
// 0" in MidiClipParamNames. Each parameter is private, 0 to 40, and kNumParams is 41. The macro
// switches are consecutive, macro n at 32 + n, so kParamMacro8Bipolar is 40.
const ReflectiveEnum ArpClipParamNames(
    "kNumAutomatableParams",
    "kParamShape = kNumAutomatableParams, kParamOffset, kParamRepeats, kParamGate, "
    "kParamLaunchRetrig, kParamNoteRetrig, kParamFirstNoteRetrig, kParamBeatRetrig, "
    "kParamRetrigRate, kParamLatch, kParamTransposeShift, kParamTransposeRange, "
    "kParamTransposeShape, kParamVeloEnabled, kParamVeloRetrig, kParamVeloDecay, kParamVeloTarget, "
    "kParamPlaybackMode, kParamPlaybackModeTime, kParamStepAction, kParamRangeWrapMode, "
    "kParamWrapTranspose, kParamWrapRange, kParamWrapPhantomNote, kParamTranspose, kParamRate, "
    "kParamBeatSync, kParamDotted, kParamTriplets, kParamThru, kParamChance, kParamChancePre, "
    "kParamModWheelBipolar, kParamMacro1Bipolar, kParamMacro2Bipolar, kParamMacro3Bipolar, "
    "kParamMacro4Bipolar, kParamMacro5Bipolar, kParamMacro6Bipolar, kParamMacro7Bipolar, "
    "kParamMacro8Bipolar, kNumParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// With an automatable count of 0, kParamPlaybackMode is 0 and kParamRegionOffset 12; kNumParams
// and kNumPrivateParams are both 13.
const ReflectiveEnum MidiClipParamNames(
    "kNumAutomatableParams = 0",
    "kParamPlaybackMode = kNumAutomatableParams, kParamPlaybackModeTime, kParamLaunchQuantize, "
    "kParamLaunchRetrig, kParamVelocityTrigger, kParamNoteGate, kParamSpanKeyboardMode, "
    "kParamTranspose, kParamRate, kParamBeatSync, kParamDotted, kParamTriplets, kParamRegionOffset, "
    "kNumParams, kNumPrivateParams = kNumParams - kNumAutomatableParams");
// kParamTranspose, kParamRate and kParamRegionOffset are automatable here, at 1 to 3, but private
// in MidiClipParamNames, at 7, 8 and 12. The private part takes 4 to 9 and kNumParams is 10.
const ReflectiveEnum ClipPlayerParamNames(
    "kParamEnabled = 0, kParamTranspose, kParamRate, kParamRegionOffset, kNumAutomatableParams",
    "kParamMonoClipTrigger = kNumAutomatableParams, kParamMidiSelectOctave, kParamSpanKeyboardClip, "
    "kParamMetronomeEnabled, kParamRecordMode, kParamRegionOffsetQuantize, kNumParams, "
    "kNumPrivateParams = kNumParams - kNumAutomatableParams");

// In the option lists a closing kCount or kNum name is the number of options and not a choice:
// here the choices are 0 to 2 and kCount is 3. New choices belong before it, or the count would
// miss them.
const ReflectiveEnum MidiOutModeNames("Off = 0, ClipPlayer, Synth, kCount");
// Valid choices are 0 to 4, and kCount is 5.
const ReflectiveEnum VoicePriorityNames("Last = 0, First, High, Low, Velocity, kCount");
// Bypass is -1, so a value must be checked for it before it can serve as an array index. The real
// modes run from MgL6 at 0 to ExpBPF at 106, which makes NumModes 107. NumModes1 is 107 - 1 = 106,
// the same value as ExpBPF, so turning 106 back into a name has two candidates. A mode added just
// before NumModes keeps the earlier values and moves both totals.
const ReflectiveEnum FilterTypeNames(
    "Bypass = -1, MgL6 = 0, MgL12, MgL18, MgL24, L6, L12, L18, L24, H6, H12, H18, H24, B12, B24, "
    "P12, P24, N12, N24, LH6, LH12, LB12, LP12, LN12, HB12, HP12, HN12, BP12, BN12, PP12, PN12, "
    "NN12, LBH12, LBH24, LPH12, LPH24, LNH12, LNH24, BPN12, BPN24, CombP, CombN, CombL6P, CombL6N, "
    "CombH6P, CombH6N, CombHL6P, CombHL6N, FlangeP, FlangeN, FlangeL6P, FlangeL6N, FlangeH6P, "
    "FlangeH6N, FlangeHL6P, FlangeHL6N, Phase12P, Phase12N, Phase24P, Phase24N, Phase36P, Phase36N, "
    "Phase48P, Phase48N, Phase48L6P, Phase48L6N, Phase48H6P, Phase48H6N, Phase48HL6P, Phase48HL6N, "
    "FlangePhase12HL6P, FlangePhase12HL6N, LEQ6, LEQ12, BEQ12, HEQ6, HEQ12, RM, RMT, SNH1, SNH2, "
    "Combs, Allpasses, Reverb1, Scream, ZDF_A, ADD_BASS, FormantONE, FormantTWO, FormantTWB, "
    "BandReject, DistComb1LP, DistComb1BP, DistComb2LP, DistComb2BP, Scream3LP, Scream3BP, Wsp, "
    "DJMixer, Diffuser, LadderMg, LadderAcid, LadderEMS, DirtyMg, PZ_SVF, Comb2, Exp, ExpBPF, "
    "NumModes,NumModes1=NumModes-1");
// The modes take 0 to 17 and kNumDistortions is 18. The Dist names in the warp lists below cover
// only part of them and are numbered differently: kSoftSat is 17 here, while kDistSoftSat is 32 in
// WTWarpModeNames.
const ReflectiveEnum DistortionModeNames(
    "kTube = 0, kSoftClip, kHardClip, kDiode1, kDiode2, kLinFold, kSinFold, kZeroSquare, "
    "kDownsample, kAsym, kRectify, kXShaper, kXShaperAsym, kSineShaper, kStompBox, kTapeSat, "
    "kOverdrive, kSoftSat, kNumDistortions");
// Five types, 0 to 4, with kNumReverbTypes at 5.
const ReflectiveEnum ReverbTypeNames("kPlate = 0, kHall, kVintage, kAbyss, kSpace, kNumReverbTypes");
// kNumMainOscTypes is kOsc_Spectral + 1 = 5, so a main type is one below 5; noise, at 5, and sub,
// at 6, fall outside. This works only while the main types stay together at the front with
// kOsc_Spectral last. kNoOscType equals kNumOscTypes, 7, one past the last type, so an array with
// kNumOscTypes entries has no entry for it.
const ReflectiveEnum OscTypeNames(
    "kOsc_WT = 0, kOsc_MultiSample, kOsc_Sample, kOsc_Granular, kOsc_Spectral, kOsc_Noise, kOsc_Sub, "
    "kNumOscTypes, kNumMainOscTypes = kOsc_Spectral + 1, kNoOscType = kNumOscTypes");
// kNone is a counted choice at 0, so kNumLoopModes is 5 with four modes that loop.
const ReflectiveEnum LoopModeNames("kNone = 0, kForward, kReverse, kPingPong, kTailed, kNumLoopModes");
// Semitones is 0 and Ratio 3, so kCount is 4.
const ReflectiveEnum PitchModeNames("Semitones = 0, Steps, Harmonics, Ratio, kCount");
// Fine is the last choice, at 2, and kCount is 3.
const ReflectiveEnum PitchRatioModModeNames("Continuous = 0, Coarse, Fine, kCount");
// Off is 0 and is included in kCount, which is 3.
const ReflectiveEnum SlicingModeNames("Off = 0, Auto, Manual, kCount");
// The modes take 0 to 4 and kNumUnisonDetuneModes is 5.
const ReflectiveEnum DetuneModeNames(
    "kDetuneLinear = 0, kDetuneSuper, kDetuneExp, kDetuneInv, kDetuneRandom, kNumUnisonDetuneModes");
// The digit in a name is not its value: kOctaveFifth1 is 4 and kCenter12 is 7. Together with
// kNoUnisonStack at 0 there are 9 choices.
const ReflectiveEnum UnisonStackNames(
    "kNoUnisonStack = 0, kOctave1, kOctave2, kOctave3, kOctaveFifth1, kOctaveFifth2, kOctaveFifth3, "
    "kCenter12, kCenter24, kNumUnisonStackTypes");
// kNumWarpModes is 70. The two names after it are aliases that mark a range within the list:
// kFirstDrawable is kSync, 1, and kLastDrawable is kDistSoftSat, 32, so kNoWarp and the modes from
// kFM_OSC at 33 on lie outside it. The FM, FMX, FMP, PD, AM and RM groups each list the same six
// sources in the same order, so kFM_FILT1 is 33 + 4 = 37. kSelfPD, at 57, stands between PD and AM
// and breaks an even step of six across the groups.
const ReflectiveEnum WTWarpModeNames(
    "kNoWarp = 0, kSync, kBendPos, kBendNeg, kBendPosNeg, kPWM, kASYMPos, kASYMNeg, kASYMPosNeg, "
    "kFlip, kDLM, kRemap_1, kRemap_2, kRemap_3, kRemap_4, kQuantize, kEvenOdd, kFilterLPF, "
    "kFilterHPF, kDistTube, kDistSoftClip, kDistHardClip, kDistDiode1, kDistDiode2, kDistLinFold, "
    "kDistSinFold, kDistZeroSquare, kDistAsym, kDistRectify, kDistSineShaper, kDistStompBox, "
    "kDistTapeSat, kDistSoftSat, kFM_OSC, kFM_OSC2, kFM_NOISE, kFM_SUB, kFM_FILT1, kFM_FILT2, "
    "kFMX_OSC, kFMX_OSC2, kFMX_NOISE, kFMX_SUB, kFMX_FILT1, kFMX_FILT2, kFMP_OSC, kFMP_OSC2, "
    "kFMP_NOISE, kFMP_SUB, kFMP_FILT1, kFMP_FILT2, kPD_OSC, kPD_OSC2, kPD_NOISE, kPD_SUB, kPD_FILT1, "
    "kPD_FILT2, kSelfPD, kAM_OSC, kAM_OSC2, kAM_NOISE, kAM_SUB, kAM_FILT1, kAM_FILT2, kRM_OSC, "
    "kRM_OSC2, kRM_NOISE, kRM_SUB, kRM_FILT1, kRM_FILT2, kNumWarpModes, kFirstDrawable = kSync, "
    "kLastDrawable = kDistSoftSat");
// Three modes, 0 to 2, with kNumPhaseMemoryModes at 3.
const ReflectiveEnum PhaseMemoryModeNames("kAll = 0, kContiguous, kPerVoice, kNumPhaseMemoryModes");
// Leaves out the sixteen wavetable modes from kSync to kEvenOdd, so the names from kFilterLPF on
// are 16 lower than in WTWarpModeNames: kFM_OSC is 17 here and 33 there, and kNumWarpModes is 54
// against 70. A stored warp value can be read only with the list of its oscillator type.
const ReflectiveEnum SampleWarpModeNames(
    "kNoWarp = 0, kFilterLPF, kFilterHPF, kDistTube, kDistSoftClip, kDistHardClip, kDistDiode1, "
    "kDistDiode2, kDistLinFold, kDistSinFold, kDistZeroSquare, kDistAsym, kDistRectify, "
    "kDistSineShaper, kDistStompBox, kDistTapeSat, kDistSoftSat, kFM_OSC, kFM_OSC2, kFM_NOISE, "
    "kFM_SUB, kFM_FILT1, kFM_FILT2, kFMX_OSC, kFMX_OSC2, kFMX_NOISE, kFMX_SUB, kFMX_FILT1, "
    "kFMX_FILT2, kFMP_OSC, kFMP_OSC2, kFMP_NOISE, kFMP_SUB, kFMP_FILT1, kFMP_FILT2, kPD_OSC, "
    "kPD_OSC2, kPD_NOISE, kPD_SUB, kPD_FILT1, kPD_FILT2, kSelfPD, kAM_OSC, kAM_OSC2, kAM_NOISE, "
    "kAM_SUB, kAM_FILT1, kAM_FILT2, kRM_OSC, kRM_OSC2, kRM_NOISE, kRM_SUB, kRM_FILT1, kRM_FILT2, "
    "kNumWarpModes");
// Same names and values as SampleWarpModeNames, with kNumWarpModes at 54. The comma after the last
// name adds no enumerator in C++.
const ReflectiveEnum MultiSampleWarpModeNames(
    "kNoWarp = 0, kFilterLPF, kFilterHPF, kDistTube, kDistSoftClip, kDistHardClip, kDistDiode1, "
    "kDistDiode2, kDistLinFold, kDistSinFold, kDistZeroSquare, kDistAsym, kDistRectify, "
    "kDistSineShaper, kDistStompBox, kDistTapeSat, kDistSoftSat, kFM_OSC, kFM_OSC2, kFM_NOISE, "
    "kFM_SUB, kFM_FILT1, kFM_FILT2, kFMX_OSC, kFMX_OSC2, kFMX_NOISE, kFMX_SUB, kFMX_FILT1, "
    "kFMX_FILT2, kFMP_OSC, kFMP_OSC2, kFMP_NOISE, kFMP_SUB, kFMP_FILT1, kFMP_FILT2, kPD_OSC, "
    "kPD_OSC2, kPD_NOISE, kPD_SUB, kPD_FILT1, kPD_FILT2, kSelfPD, kAM_OSC, kAM_OSC2, kAM_NOISE, "
    "kAM_SUB, kAM_FILT1, kAM_FILT2, kRM_OSC, kRM_OSC2, kRM_NOISE, kRM_SUB, kRM_FILT1, kRM_FILT2, "
    "kNumWarpModes,");
// Same names and values as SampleWarpModeNames, so a change to one of the three lists has to be
// repeated in the others for their values to stay equal.
const ReflectiveEnum GranularWarpModeNames(
    "kNoWarp = 0, kFilterLPF, kFilterHPF, kDistTube, kDistSoftClip, kDistHardClip, kDistDiode1, "
    "kDistDiode2, kDistLinFold, kDistSinFold, kDistZeroSquare, kDistAsym, kDistRectify, "
    "kDistSineShaper, kDistStompBox, kDistTapeSat, kDistSoftSat, kFM_OSC, kFM_OSC2, kFM_NOISE, "
    "kFM_SUB, kFM_FILT1, kFM_FILT2, kFMX_OSC, kFMX_OSC2, kFMX_NOISE, kFMX_SUB, kFMX_FILT1, "
    "kFMX_FILT2, kFMP_OSC, kFMP_OSC2, kFMP_NOISE, kFMP_SUB, kFMP_FILT1, kFMP_FILT2, kPD_OSC, "
    "kPD_OSC2, kPD_NOISE, kPD_SUB, kPD_FILT1, kPD_FILT2, kSelfPD, kAM_OSC, kAM_OSC2, kAM_NOISE, "
    "kAM_SUB, kAM_FILT1, kAM_FILT2, kRM_OSC, kRM_OSC2, kRM_NOISE, kRM_SUB, kRM_FILT1, kRM_FILT2, "
    "kNumWarpModes");
// The shapes take 0 to 9, with kWindowExpDecRev last, and kNumWindowShapes is 10.
const ReflectiveEnum GranularWindowShapeNames(
    "kWindowHann = 0, kWindowWelch, kWindowGaussian, kWindowBlackmanHarris, kWindowSinc, "
    "kWindowTukey, kWindowTriangle, kWindowTrapezoid, kWindowExpDec, kWindowExpDecRev, "
    "kNumWindowShapes");
// No value is written, so counting starts at 0: kDensityGrains is 2 and kNumDensityModes is 3.
const ReflectiveEnum GranularDensityModeNames("kDensityFree, kDensityBPM, kDensityGrains, kNumDensityModes");
// The first two choices parallel GranularDensityModeNames, but 2 is kLengthPercent here and
// kDensityGrains there.
const ReflectiveEnum GranularLengthModeNames("kLengthFree, kLengthBPM, kLengthPercent, kNumLengthModes");
// These values are not parameter indices and need a mapping to GranularOscParamNames. The distance
// varies because some parameters are left out: density is 4 here and 6 there, the window parameter
// 6 and 9, the random offset 8 and 12. kYAxisNone is 0 and kNumYAxisAssignments is 18.
const ReflectiveEnum GranularYAxisNames(
    "kYAxisNone, kYAxisOscVolume, kYAxisGranularWarp, kYAxisGranularWarp2, kYAxisGranularDensity, "
    "kYAxisGranularGrainLength, kYAxisGranularWindowParam, kYAxisGranularWindowSkew, "
    "kYAxisGranularRandomOffset, kYAxisGranularRandomDir, kYAxisGranularRandomPitch, "
    "kYAxisGranularRandomGrainLength, kYAxisGranularRandomPan, kYAxisGranularRandomGain, "
    "kYAxisGranularRandomWindowAmount, kYAxisGranularRandomWindowSkew, kYAxisGranularRandomWarp, "
    "kYAxisGranularRandomWarp2, kNumYAxisAssignments");
// The patterns take 0 to 3 and kNumUnisonTrigPatterns is 4.
const ReflectiveEnum
    GranularUnisonTrigPatternNames("kTogether, kEven, kExponential, kRandom, kNumUnisonTrigPatterns");
// The spectral modes, with the Mask and Vocode groups, fill 1 to 34 ahead of the names shared with
// SampleWarpModeNames. Those keep their order but sit 34 higher: kFilterLPF is 35 instead of 1 and
// kNumWarpModes is 88 instead of 54. kMask_OSC starts at 23 and kVocode_OSC at 29, each followed
// by the same order of sources as the FM group.
const ReflectiveEnum SpectralWarpModeNames(
    "kNoWarp = 0, kDetune, kSmear, kSpread, kAddharmonics, kAddsubharmonics, kGate, kRobotize, "
    "kSpectralShift, kMirror, kPeakFollow, kPeakOctaveUp, kPeakOctaveDown, kPeakHarmUp, "
    "kPeakHarmDown, kPeakHarmSweep, kShepardNarrow, kShepardFilter, kSpectralComb, "
    "kSpectralPitchShift, kSpectralPitchShiftNew, kSpectralPhaseTwist, kSpectralFormantShift, "
    "kMask_OSC, kMask_OSC2, kMask_NOISE, kMask_SUB, kMask_FILT1, kMask_FILT2, kVocode_OSC, "
    "kVocode_OSC2, kVocode_NOISE, kVocode_SUB, kVocode_FILT1, kVocode_FILT2, kFilterLPF, kFilterHPF, "
    "kDistTube, kDistSoftClip, kDistHardClip, kDistDiode1, kDistDiode2, kDistLinFold, kDistSinFold, "
    "kDistZeroSquare, kDistAsym, kDistRectify, kDistSineShaper, kDistStompBox, kDistTapeSat, "
    "kDistSoftSat, kFM_OSC, kFM_OSC2, kFM_NOISE, kFM_SUB, kFM_FILT1, kFM_FILT2, kFMX_OSC, kFMX_OSC2, "
    "kFMX_NOISE, kFMX_SUB, kFMX_FILT1, kFMX_FILT2, kFMP_OSC, kFMP_OSC2, kFMP_NOISE, kFMP_SUB, "
    "kFMP_FILT1, kFMP_FILT2, kPD_OSC, kPD_OSC2, kPD_NOISE, kPD_SUB, kPD_FILT1, kPD_FILT2, kSelfPD, "
    "kAM_OSC, kAM_OSC2, kAM_NOISE, kAM_SUB, kAM_FILT1, kAM_FILT2, kRM_OSC, kRM_OSC2, kRM_NOISE, "
    "kRM_SUB, kRM_FILT1, kRM_FILT2, kNumWarpModes");
// From kYAxisSpectralSpecFltShift on, a value is 2 lower than its parameter in
// SpectralOscParamNames: 4 to 7 here, 6 to 9 there. kYAxisNone and kYAxisOscVolume have no match
// in that list. kNumYAxisAssignments is 8, not 18 as in the granular list.
const ReflectiveEnum
    SpectralYAxisNames("kYAxisNone, kYAxisOscVolume, kYAxisSpectralWarp, kYAxisSpectralWarp2, "
                       "kYAxisSpectralSpecFltShift, kYAxisSpectralSpecFltWetDry, kYAxisSpectralFreqLo, "
                       "kYAxisSpectralFreqHi, kNumYAxisAssignments");
// Sample is 0, so the other four types are 1 to 4 and kCount is 5.
const ReflectiveEnum NoiseTypeNames("Sample = 0, White, Pink, Brown, Geiger, kCount");
// Six shapes, 0 to 5, with kNumSubOscShapes at 6.
const ReflectiveEnum
    SubOscShapeNames("kSine = 0, kRoundRect, kTriangle, kSaw, kSquare, kPulse, kNumSubOscShapes");
// Free is 0, Envelope is 2 and kCount is 3.
const ReflectiveEnum LFOModeNames("Free = 0, Retrig, Envelope, kCount");
// Curve is 0 and RandomSH is 4, so kCount is 5.
const ReflectiveEnum LFOTypeNames("Curve = 0, Path, Lorenz, Rossler, RandomSH, kCount");
// The "none" choice comes last, at 3, and not at 0 as in the warp and loop lists: a zero value
// means kRoutingDestFilter. kNumRoutingDests is 4.
const ReflectiveEnum
    RoutingDestNames("kRoutingDestFilter = 0, kRoutingDestMaster, kRoutingDestDirect, kRoutingDestNone, "
                     "kNumRoutingDests");
// UpDown and UpAndDown are separate shapes, at 3 and 5, as are DownUp and DownAndUp, at 4 and 6.
// The last shape, RandOnce, is 19 and kCount is 20.
const ReflectiveEnum ArpShapeNames(
    "Pattern = 0, Up, Down, UpDown, DownUp, UpAndDown, DownAndUp, ThumbUp, ThumbUD, PinkyUp, "
    "PinkyUD, Converge, Diverge, ConvAndDiv, Played, Chord, Rand, RandNoDup, RandDrift, RandOnce, "
    "kCount");
// Chord is 2 here but 15 in ArpShapeNames; kCount is 4.
const ReflectiveEnum ArpStepActionNames("Normal = 0, NewOnly, Chord, ChordNewOnly, kCount");
// Normal is 0, Muted is 2 and kCount is 3.
const ReflectiveEnum ArpRangeWrapModeNames("Normal = 0, Phantom, Muted, kCount");
// The modes take 0 to 8, with Static last, and kCount is 9.
const ReflectiveEnum ClipPlaybackModeNames(
    "Normal = 0, Reverse, Pendulum, Random, RandomNoDup, RandomStart, RandomEnd, OneShot, Static, "
    "kCount");
// All stands after kCount and is 5, while kCount is 4. A loop up to kCount therefore skips All, a
// check against kCount rejects it, and a table with kCount entries has no place for it.
const ReflectiveEnum SpanKeyboardModeNames("Off = 0, Mono, Poly, Offset, kCount, All");
// Two modes, 0 and 1, with kCount at 2.
const ReflectiveEnum ClipRecordModeNames("Overdub = 0, Extend, kCount");

// Attribute is 0, Expression is 2 and kCount is 3.
const ReflectiveEnum ClipLaneKindNames("Attribute = 0, Automation, Expression, kCount");
// Off counts as a choice, so kCount is 3 with two folding modes.
const ReflectiveEnum NoteFoldModeNames("Off = 0, NotesUsed, AllNotesInKey, kCount");
// None is 0 and is counted, so kCount is 3.
const ReflectiveEnum StrumTypeNames("None = 0, Up, Down, kCount");
// Controller n has the value n, so kAutoDest_CC74 is 74; this needs the controllers to stay first
// and without gaps. Channel pressure is 128 and pitch bend 129, and kNumMidiAutomationDests equals
// kAutoDest_Macro0, 130, so a destination below 130 is a MIDI one. Macro n, counted from 0, is at
// 130 + n, followed by transpose, key and scale at 138 to 140. kNumAutomationDests is 141 and
// kNumParamAutomationDests is 141 - 130 = 11. A new MIDI destination must go before
// kAutoDest_Macro0 and a new parameter one after it, or the two counts come out wrong.
const ReflectiveEnum AutomationDestNames(
    "kAutoDest_CC0 = 0, kAutoDest_CC1, kAutoDest_CC2, kAutoDest_CC3, kAutoDest_CC4, kAutoDest_CC5, "
    "kAutoDest_CC6, kAutoDest_CC7, kAutoDest_CC8, kAutoDest_CC9, kAutoDest_CC10, kAutoDest_CC11, "
    "kAutoDest_CC12, kAutoDest_CC13, kAutoDest_CC14, kAutoDest_CC15, kAutoDest_CC16, kAutoDest_CC17, "
    "kAutoDest_CC18, kAutoDest_CC19, kAutoDest_CC20, kAutoDest_CC21, kAutoDest_CC22, kAutoDest_CC23, "
    "kAutoDest_CC24, kAutoDest_CC25, kAutoDest_CC26, kAutoDest_CC27, kAutoDest_CC28, kAutoDest_CC29, "
    "kAutoDest_CC30, kAutoDest_CC31, kAutoDest_CC32, kAutoDest_CC33, kAutoDest_CC34, kAutoDest_CC35, "
    "kAutoDest_CC36, kAutoDest_CC37, kAutoDest_CC38, kAutoDest_CC39, kAutoDest_CC40, kAutoDest_CC41, "
    "kAutoDest_CC42, kAutoDest_CC43, kAutoDest_CC44, kAutoDest_CC45, kAutoDest_CC46, kAutoDest_CC47, "
    "kAutoDest_CC48, kAutoDest_CC49, kAutoDest_CC50, kAutoDest_CC51, kAutoDest_CC52, kAutoDest_CC53, "
    "kAutoDest_CC54, kAutoDest_CC55, kAutoDest_CC56, kAutoDest_CC57, kAutoDest_CC58, kAutoDest_CC59, "
    "kAutoDest_CC60, kAutoDest_CC61, kAutoDest_CC62, kAutoDest_CC63, kAutoDest_CC64, kAutoDest_CC65, "
    "kAutoDest_CC66, kAutoDest_CC67, kAutoDest_CC68, kAutoDest_CC69, kAutoDest_CC70, kAutoDest_CC71, "
    "kAutoDest_CC72, kAutoDest_CC73, kAutoDest_CC74, kAutoDest_CC75, kAutoDest_CC76, kAutoDest_CC77, "
    "kAutoDest_CC78, kAutoDest_CC79, kAutoDest_CC80, kAutoDest_CC81, kAutoDest_CC82, kAutoDest_CC83, "
    "kAutoDest_CC84, kAutoDest_CC85, kAutoDest_CC86, kAutoDest_CC87, kAutoDest_CC88, kAutoDest_CC89, "
    "kAutoDest_CC90, kAutoDest_CC91, kAutoDest_CC92, kAutoDest_CC93, kAutoDest_CC94, kAutoDest_CC95, "
    "kAutoDest_CC96, kAutoDest_CC97, kAutoDest_CC98, kAutoDest_CC99, kAutoDest_CC100, "
    "kAutoDest_CC101, kAutoDest_CC102, kAutoDest_CC103, kAutoDest_CC104, kAutoDest_CC105, "
    "kAutoDest_CC106, kAutoDest_CC107, kAutoDest_CC108, kAutoDest_CC109, kAutoDest_CC110, "
    "kAutoDest_CC111, kAutoDest_CC112, kAutoDest_CC113, kAutoDest_CC114, kAutoDest_CC115, "
    "kAutoDest_CC116, kAutoDest_CC117, kAutoDest_CC118, kAutoDest_CC119, kAutoDest_CC120, "
    "kAutoDest_CC121, kAutoDest_CC122, kAutoDest_CC123, kAutoDest_CC124, kAutoDest_CC125, "
    "kAutoDest_CC126, kAutoDest_CC127, kAutoDest_ChanPressure, kAutoDest_PitchBend, "
    "kAutoDest_Macro0, kAutoDest_Macro1, kAutoDest_Macro2, kAutoDest_Macro3, kAutoDest_Macro4, "
    "kAutoDest_Macro5, kAutoDest_Macro6, kAutoDest_Macro7, kAutoDest_Transpose, kAutoDest_Key, "
    "kAutoDest_Scale, kNumAutomationDests, kNumMidiAutomationDests = kAutoDest_Macro0, "
    "kNumParamAutomationDests = kNumAutomationDests - kAutoDest_Macro0");
