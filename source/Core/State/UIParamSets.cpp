/*
 * Holds the names of the interface parameters, one list for each interface component, and a table
 * that gives each list a fixed index and a component name. A lookup by index answers a pointer to
 * the table row, and the row leads on to the list. The lists are plain text in the form of a C++
 * enum body, so the place of a name in its text is what matters, and the closing kNumParams stands
 * at the count of the names before it. Adding, removing or reordering a name therefore shifts the
 * names behind it, and reordering rows changes what an index means.
 */
#include "source/Core/State/UIParamSets.h"

// The pieces are adjacent string literals that the language joins into one text, so each piece but
// the last must end with a comma and a space; without them two names would run together. Counting
// from 0, kUIParamClipLength is at 0, kUIParamTransposeShapeRockerSwitch at 23 and kNumParams at
// 24.
const ReflectiveEnum ArpUIParamNames(
    "kUIParamClipLength = 0, kUIParamShowArp, kUIParamGridDivision, kUIParamPianoRollScroll, "
    "kUIParamPianoRollScrollLeft, kUIParamPianoRollScrollRight, kUIParamPianoRollZoomToFit, "
    "kUIParamPianoRollNoteFold, kUIParamAutomationLaneMenu, kUIParamAutomationLaneHeight, "
    "kUIParamBeatRetrigFlash, kUIParamNoteRetrigFlash, kUIParamInspectorPage, kUIParamShowPianoRoll, "
    "kUIParamHidePianoRoll, kUIParamPitchExpressionEdit, kUIParamClipMenu, kUIParamClipRockerSwitch, "
    "kUIParamBankMenu, kUIParamBankRockerSwitch, kUIParamClipName, kUIParamEditAllClips, "
    "kUIParamArpShapeRockerSwitch, kUIParamTransposeShapeRockerSwitch, kNumParams");
// A list with kNumParams alone has no parameters. It still needs its object, because its table row
// points to it and keeps the indexes of the following rows in place.
const ReflectiveEnum ArpBrowserUIParamNames("kNumParams");
// This list has no "= 0" after its first name. In a C++ enum the first name is 0 either way, so
// kUIParamPlay takes place 0 and kNumParams place 1.
const ReflectiveEnum ArpClipSlotUIParamNames("kUIParamPlay, kNumParams");
const ReflectiveEnum ArpMiniUIParamNames("kNumParams");
const ReflectiveEnum ArpParametersUIParamNames("kNumParams");
const ReflectiveEnum AutomationLaneTabUIParamNames("kNumParams");
const ReflectiveEnum ClipBrowserUIParamNames("kNumParams");
const ReflectiveEnum ClipParametersUIParamNames("kNumParams");
// Many names are shared with the Arp list but stand at other places: kUIParamGridDivision is at 5
// here and at 2 there, kUIParamClipLength at 2 here and at 0 there. A number taken from one list
// must not be used with the other. The 30 names put kNumParams at 30.
const ReflectiveEnum ClipPlayerUIParamNames(
    "kUIParamSelectedClip = 0, kUIParamClipName, kUIParamClipLength, kUIParamShowClipPlayer, "
    "kUIParamCloseClipPlayer, kUIParamGridDivision, kUIParamPianoRollScroll, "
    "kUIParamPianoRollScrollLeft, kUIParamPianoRollScrollRight, kUIParamPianoRollZoomToFit, "
    "kUIParamPianoRollNoteFold, kUIParamPianoRollNotePreview, kUIParamPitchExpressionEdit, "
    "kUIParamAutomationLaneMenu, kUIParamAutomationLaneHeight, kUIParamRecord, kUIParamRecordStart, "
    "kUIParamRecordDone, kUIParamRecordCommit, kUIParamRecordUndo, kUIParamInspectorPage, "
    "kUIParamShowMacros, kUIParamPreviewClip, kUIParamClipMenu, kUIParamClipRockerSwitch, "
    "kUIParamBankMenu, kUIParamBankRockerSwitch, kUIParamEditAllClips, kUIParamShowMacroAutomation, "
    "kUIParamFocusMacro, kNumParams");
const ReflectiveEnum CurveEditorUIParamNames(
    "kUIParamClose = 0, kUIParamGrid, kUIParamShapeMenu, kUIParamContextMenu, kNumParams");
// FXFilter repeats several of these names in another order: kUIParamMixOrGain is at 7 here and at
// 1 there, kUIParamOpenPZEditor at 5 here and at 4 there.
const ReflectiveEnum
    FilterUIParamNames("kUIParamSelectedFilter = 0, kUIParamRockerSwitch, kUIParamVarLabel, kUIParamEnable1, "
                       "kUIParamEnable2, kUIParamOpenPZEditor, kUIParamPZPresetMenu, kUIParamMixOrGain, "
                       "kUIParamFilterViewMode, kNumParams");
// The lists of the single effects, from FXBode to FXUtils, begin with kUIParamFXPresetMenu at 0.
// FXPage and the two reverb label lists lie among them and do not follow this pattern.
const ReflectiveEnum FXBodeUIParamNames("kUIParamFXPresetMenu = 0, kUIParamMixOrGain, kNumParams");
const ReflectiveEnum FXChorusUIParamNames("kUIParamFXPresetMenu = 0, kUIParamMixOrGain, kNumParams");
const ReflectiveEnum FXCompressorUIParamNames(
    "kUIParamFXPresetMenu = 0, kUIParamMixOrGain, kUIParamMeterMouseTag, kNumParams");
const ReflectiveEnum FXConvUIParamNames(
    "kUIParamFXPresetMenu = 0, kUIParamMixOrGain, kUIParamImpulseMenu, kUIParamImpulseRockerSwitch, "
    "kNumParams");
// kUIParamShowFFT has no common place among the effects: it is at 4 here, at 6 in FXDistortion and
// at 1 in FXEQ.
const ReflectiveEnum FXDelayUIParamNames(
    "kUIParamFXPresetMenu = 0, kUIParamMixOrGain, kUIParamFilterGraph, kUIParamRockerSwitch, "
    "kUIParamShowFFT, kNumParams");
const ReflectiveEnum FXDistortionUIParamNames(
    "kUIParamFXPresetMenu = 0, kUIParamMixOrGain, kUIParamFilterGraph, kUIParamRockerSwitch, "
    "kUIParamOpenCurveEditorA, kUIParamOpenCurveEditorB, kUIParamShowFFT, kNumParams");
const ReflectiveEnum FXEQUIParamNames("kUIParamFXPresetMenu = 0, kUIParamShowFFT, kNumParams");
const ReflectiveEnum FXFilterUIParamNames(
    "kUIParamFXPresetMenu = 0, kUIParamMixOrGain, kUIParamRockerSwitch, kUIParamVarLabel, "
    "kUIParamOpenPZEditor, kUIParamPZPresetMenu, kUIParamFilterViewMode, kNumParams");
const ReflectiveEnum FXFlangerUIParamNames("kUIParamFXPresetMenu = 0, kUIParamMixOrGain, kNumParams");
// Two mix entries, at 1 and 2, take the place of the single kUIParamMixOrGain, so a lookup of that
// plain name finds no exact match in this list.
const ReflectiveEnum FXHyperUIParamNames(
    "kUIParamFXPresetMenu = 0, kUIParamMixOrGainHyper, kUIParamMixOrGainDimE, kNumParams");
const ReflectiveEnum
    FXPageUIParamNames("kUIParamSelectedBus = 0, kUIParamAddModule, kUIParamSaveButton, kUIParamPresetMenu, "
                       "kUIParamExpanded, kNumParams");
const ReflectiveEnum FXPhaserUIParamNames("kUIParamFXPresetMenu = 0, kUIParamMixOrGain, kNumParams");
const ReflectiveEnum
    FXReverbUIParamNames("kUIParamFXPresetMenu = 0, kUIParamMixOrGain, kUIParamRockerSwitch, kNumParams");
const ReflectiveEnum FXReverbHallLabelsUIParamNames("kNumParams");
const ReflectiveEnum FXReverbPlateLabelsUIParamNames("kNumParams");
// The three splitter lists have the same text but stay separate objects, since each has its own
// table row. They have kUIParamSelectedBand at 1, where most effect lists have a mix entry.
const ReflectiveEnum FXSplitUIParamNames("kUIParamFXPresetMenu = 0, kUIParamSelectedBand, kNumParams");
const ReflectiveEnum FXSplit3UIParamNames("kUIParamFXPresetMenu = 0, kUIParamSelectedBand, kNumParams");
const ReflectiveEnum FXSplitMSUIParamNames("kUIParamFXPresetMenu = 0, kUIParamSelectedBand, kNumParams");
const ReflectiveEnum FXUtilsUIParamNames("kUIParamFXPresetMenu = 0, kUIParamMixOrGain, kNumParams");
// For each of the two oscillators the Down switch comes before the Up switch: A has 0 and 1, B has
// 2 and 3. The five kUIParamUnisonDualDrag names run without a gap from 10 to 14, so number k is
// at 9 + k.
const ReflectiveEnum GlobalPageUIParamNames(
    "kUIParamOscADetuneModeRockerSwitchDown = 0, kUIParamOscADetuneModeRockerSwitchUp, "
    "kUIParamOscBDetuneModeRockerSwitchDown, kUIParamOscBDetuneModeRockerSwitchUp, "
    "kUIParamLoadTuning, kUIParamTuningFileName, kUIParamTuningMenu, kUIParamLockTuning, "
    "kUIParamLockOversampling, kUIParamPrefsButtons, kUIParamUnisonDualDrag1, "
    "kUIParamUnisonDualDrag2, kUIParamUnisonDualDrag3, kUIParamUnisonDualDrag4, "
    "kUIParamUnisonDualDrag5, kUIParamBuildString, kUIParamDateString, kUIParamLockPoly, kNumParams");
// The first six names, two for the table and four for the warps, stand at the same places in
// SampleOsc and SpectralOsc. From place 6 on the lists differ: kUIParamDisplayXYInput is at 7 here
// and at 9 in SpectralOsc.
const ReflectiveEnum GranularOscUIParamNames(
    "kUIParamTableMenu = 0, kUIParamTableRockerSwitch, kUIParamWarpMenuRockerSwitchA, "
    "kUIParamWarpMenuRockerSwitchB, kUIParamWarp2MenuRockerSwitchA, kUIParamWarp2MenuRockerSwitchB, "
    "kUIParamShowWarps, kUIParamDisplayXYInput, kUIParamWindowShapeRocker, "
    "kUIParamShowWindowSettings, kNumParams");
const ReflectiveEnum KeyboardUIParamNames("kUIParamScaleMenuMouseWheel = 0, kNumParams");
const ReflectiveEnum LFOChaosOverviewUIParamNames("kNumParams");
const ReflectiveEnum LFOOverviewUIParamNames("kNumParams");
const ReflectiveEnum LFOPathOverviewUIParamNames("kNumParams");
const ReflectiveEnum LFOSNHOverviewUIParamNames("kNumParams");
const ReflectiveEnum MacrosUIParamNames("kNumParams");
// The meter names, which start with kUIParamsVU and so carry an extra "s", fill places 9 to 32 as
// twelve left and right pairs. Left is on the odd place and right follows it: kUIParamsVUOscALeft
// is at 13 and kUIParamsVUOscARight at 14. A name put in before or among them would move the
// pairs.
const ReflectiveEnum MainUIUIParamNames(
    "kUIParamPresetMenu = 0, kUIParamPresetRockerSwitch, kUIParamPresetOptionsMenu, "
    "kUIParamSavePresetButton, kUIParamWindowZoomSizeMenu, kUIParamDragExport, kUIParamPatchAuthor, "
    "kUIParamPatchDescription, kUIParamShowPresetBrowser, kUIParamsVULeft, kUIParamsVURight, "
    "kUIParamsVULeft2, kUIParamsVURight2, kUIParamsVUOscALeft, kUIParamsVUOscARight, "
    "kUIParamsVUOscBLeft, kUIParamsVUOscBRight, kUIParamsVUOscCLeft, kUIParamsVUOscCRight, "
    "kUIParamsVUNoiseLeft, kUIParamsVUNoiseRight, kUIParamsVUSubOscLeft, kUIParamsVUSubOscRight, "
    "kUIParamsVUFilter1Left, kUIParamsVUFilter1Right, kUIParamsVUFilter2Left, "
    "kUIParamsVUFilter2Right, kUIParamsVUFXBus1Left, kUIParamsVUFXBus1Right, kUIParamsVUFXBus2Left, "
    "kUIParamsVUFXBus2Right, kUIParamsVUDirectLeft, kUIParamsVUDirectRight, kUIParamMainArea, "
    "kUIParamExpandedTopPanel, kUIParamRoutingPopover, kUIParamProcessTimeout, kNumParams");
const ReflectiveEnum MasterGainVUUIParamNames("kNumParams");
const ReflectiveEnum MasterGainVUFXUIParamNames("kNumParams");
const ReflectiveEnum MatrixPageUIParamNames("kUIParamMatrixOptionsMenu = 0, kUIParamExpanded, kNumParams");
const ReflectiveEnum MidiClipSlotUIParamNames("kUIParamPlay, kNumParams");
const ReflectiveEnum MiniNavBarUIParamNames("kNumParams");
const ReflectiveEnum ModSlotUIParamNames(
    "kUIParamMainSourceMenu = 0, kUIParamAuxSourceMenu, kUIParamDestMenu, kUIParamOpenMainCurveEdit, "
    "kUIParamOpenAuxCurveEdit, kUIParamReset, kNumParams");
// Numbered names form unbroken runs: envelope drags at 4 to 7, LFO drags at 8 to 17, macro drags
// at 20 to 27 and macro names at 33 to 40. The numbers in the names start at 1, so LFO k is at 7 +
// k, the drag of macro k at 19 + k and its name at 32 + k; macro 3 has 22 and 35. The ten LFO
// drags agree with kNumLFOs, whose document keys count from 0.
const ReflectiveEnum ModSourcesUIParamNames(
    "kUIParamSelectedEnv = 0, kUIParamSelectedLFO, kUIParamSelectedScalarCurve, "
    "kUIParamSelectedModSource, kUIParamEnv1Drag, kUIParamEnv2Drag, kUIParamEnv3Drag, "
    "kUIParamEnv4Drag, kUIParamLFO1Drag, kUIParamLFO2Drag, kUIParamLFO3Drag, kUIParamLFO4Drag, "
    "kUIParamLFO5Drag, kUIParamLFO6Drag, kUIParamLFO7Drag, kUIParamLFO8Drag, kUIParamLFO9Drag, "
    "kUIParamLFO10Drag, kUIParamVeloCurveDrag, kUIParamNoteCurveDrag, kUIParamMacro1Drag, "
    "kUIParamMacro2Drag, kUIParamMacro3Drag, kUIParamMacro4Drag, kUIParamMacro5Drag, "
    "kUIParamMacro6Drag, kUIParamMacro7Drag, kUIParamMacro8Drag, kUIParamWheelDrag, kUIParamEnvZoom, "
    "kUIParamEnvZoomNormalizing, kUIParamLFOShapeMenu, kUIParamLFOContextMenu, kUIParamMacro1Name, "
    "kUIParamMacro2Name, kUIParamMacro3Name, kUIParamMacro4Name, kUIParamMacro5Name, "
    "kUIParamMacro6Name, kUIParamMacro7Name, kUIParamMacro8Name, kUIParamVoiceCountDisplay, "
    "kUIParamLFOLeftClickTool, kUIParamSelectedLFOType, kUIParamSNHZoom, kUIParamPathLFOIsOpen, "
    "kUIParamLFOShapeRockerSwitch, kUIParamEnvGridShowsBeats, kUIParamLFOEditorOpen, "
    "kUIParamLFOEditorClose, kNumParams");
const ReflectiveEnum ModSourceTabsUIParamNames("kNumParams");
const ReflectiveEnum MultiSampleMappingUIParamNames("kNumParams");
// The warp switches start at 6 here, at 4 in WTOsc and at 2 in SampleOsc, GranularOsc and
// SpectralOsc, so shared code has to find them by name or by list. The two table entries are at 0
// and 1 in these five lists.
const ReflectiveEnum MultiSampleOscUIParamNames(
    "kUIParamTableMenu = 0, kUIParamTableRockerSwitch, kUIParamMultiSampleOverviewMouseTag, "
    "kUIParamOpenEnvEdit, kUIParamOpenRemapEdit, kUIParamOpenMultiSampleEditor, "
    "kUIParamWarpMenuRockerSwitchA, kUIParamWarpMenuRockerSwitchB, kUIParamWarp2MenuRockerSwitchA, "
    "kUIParamWarp2MenuRockerSwitchB, kNumParams");
const ReflectiveEnum MultiSampleOscWaveformUIParamNames("kNumParams");
const ReflectiveEnum
    OscUIParamNames("kUIParamFilter1On, kUIParamFilter2On, kUIParamDirectOut, kUIParamOpenUnisonSettings, "
                    "kUIParamShowMarkerAnimations, kUIParamZoomToStartEnd, kUIParamAutoSyncSlicing, "
                    "kUIParamIndicatorSnap, kNumParams");
const ReflectiveEnum OscPageUIParamNames(
    "kUIParamNoiseMenu = 0, kUIParamNoiseRockerSwitch, kUIParamNoiseFinePitch, kNumParams");
const ReflectiveEnum PageSelectUIParamNames("kNumParams");
// The names with kUIParamInspector form one run from 10 to 15. The category occurs three times, as
// a menu at 7, a text at 8 and an inspector field at 12, and these are separate parameters.
const ReflectiveEnum PresetBrowserUIParamNames(
    "kUIParamSearchText = 0, kUIParamClearSearchText, kUIParamClose, kUIParamPresetBrowserMenu, "
    "kUIParamContentFilter, kUIParamRatingFilterMenu, kUIParamRebuildText, kUIParamCategoryMenu, "
    "kUIParamCategoryText, kUIParamCommentText, kUIParamInspectorName, kUIParamInspectorAuthor, "
    "kUIParamInspectorCategory, kUIParamInspectorDescription, kUIParamInspectorUserComments, "
    "kUIParamInspectorDate, kNumParams");
const ReflectiveEnum PresetMacrosUIParamNames("kNumParams");
const ReflectiveEnum
    PZEditorUIParamNames("kUIParamClose, kUIParamABCD, kUIParamGain, kUIParamPresetMenu, kNumParams");
const ReflectiveEnum RoutingMatrixUIParamNames("kNumParams");
const ReflectiveEnum RoutingSlotUIParamNames("kNumParams");
const ReflectiveEnum SampleOscUIParamNames(
    "kUIParamTableMenu = 0, kUIParamTableRockerSwitch, kUIParamWarpMenuRockerSwitchA, "
    "kUIParamWarpMenuRockerSwitchB, kUIParamWarp2MenuRockerSwitchA, kUIParamWarp2MenuRockerSwitchB, "
    "kNumParams");
// The thirteen names run from kUIParamPage at 0 to kUIParamShowAbout at 12, which puts kNumParams
// at 13.
const ReflectiveEnum NorvaGUIUIParamNames(
    "kUIParamPage = 0, kUIParamResize, kUIParamDragResizeTag, kUIParamDialogNotifier, "
    "kUIParamContextMenu, kUIParamTextEntry, kUIParamIsFXVersion, kUIParamShowKeyboard, "
    "kUIParamShowSwingInPianoRoll, kUIParamShowMidiOut, kUIParamMidiOutputDisplayScrollSpeed, "
    "kUIParamShowMissingFileDialog, kUIParamShowAbout, kNumParams");
const ReflectiveEnum SpectralOscUIParamNames(
    "kUIParamTableMenu = 0, kUIParamTableRockerSwitch, kUIParamWarpMenuRockerSwitchA, "
    "kUIParamWarpMenuRockerSwitchB, kUIParamWarp2MenuRockerSwitchA, kUIParamWarp2MenuRockerSwitchB, "
    "kUIParamShowWaveformDisplay, kUIParamOpenCurveEdit, kUIParamFilterTableMenu, "
    "kUIParamDisplayXYInput, kNumParams");
const ReflectiveEnum
    SplashUIParamNames("kUIParamSplashButton = 0, kUIParamSplashButton2, kUIParamSplashKicker, kNumParams");
const ReflectiveEnum
    SynthUIUIParamNames("kUIParamSynthUIUpperPage = 0, kUIParamSynthUILowerPage, kNumParams");
const ReflectiveEnum SynthUIUpperPageUIParamNames("kNumParams");
const ReflectiveEnum VoicePanelUIParamNames(
    "kUIParamStyleMenu, kUIParamSaveStyleButton, kUIParamSelectedModulator, kNumParams");
// The action menus stand at 25 to 31, from kUIParamActionMenu to kUIParamActionMenuG.
// kUIParamActionMenuLast is given no value of its own in the text, so it follows at 32 and is not
// another name for the G menu. kUIParamTotalNumTables at 38 is an ordinary entry; the count of the
// list is kNumParams at 39.
const ReflectiveEnum WTEditorUIParamNames(
    "kUIParamWaveformEdit = 0, kUIParamWaveformFFTEdit, kUIParamWaveformFFTPhasesEdit, "
    "kUIParamFFTZoomWidth, kUIParamTableSelect, kUIParamShapeDrawSel, kUIParamGridSizeX, "
    "kUIParamGridSizeY, kUIParamNudgeBothZooms, kUIParamNudgeTime, kUIParamNudgeAmp, "
    "kUIParamCloseWTEditor, kUIParamWTThumbs, kUIParamRecalcWTThumbs, kUIParamCaptureInput, "
    "kUIParamCaptureCurrentTable, kUIParamCopy, kUIParamPaste, kUIParamUndo, kUIParamRedo, "
    "kUIParamIncOrDecTables, kUIParamMirror, kUIParamWaveToFFT, kUIParamRepeatFFTMenuFunction, "
    "kUIParamTitleBar, kUIParamActionMenu, kUIParamActionMenuB, kUIParamActionMenuC, "
    "kUIParamActionMenuD, kUIParamActionMenuE, kUIParamActionMenuF, kUIParamActionMenuG, "
    "kUIParamActionMenuLast, kUIParamFormulaMenu, kUIParamFormulaParse, kUIParamFocusOsc, "
    "kUIParamFFTContextMenu, kUIParamFFTPhaseContextMenu, kUIParamTotalNumTables, kNumParams");
const ReflectiveEnum WTEditorFFTsUIParamNames("kNumParams");
const ReflectiveEnum WTOscUIParamNames(
    "kUIParamTableMenu = 0, kUIParamTableRockerSwitch, kUIParamSaveOscState, "
    "kUIParamWTOverviewMouseTag, kUIParamWarpMenuRockerSwitchA, kUIParamWarpMenuRockerSwitchB, "
    "kUIParamWarp2MenuRockerSwitchA, kUIParamWarp2MenuRockerSwitchB, kUIParamOpenRemapEdit, "
    "kUIParamOpenWTEditor, kUIParamTablePos, kUIParamOpenPhaseEdit, kNumParams");
const ReflectiveEnum WTOverviewUIParamNames("kNumParams");
const ReflectiveEnum WTOverview3DUIParamNames("kNumParams");
const ReflectiveEnum ZoneEditorUIParamNames("kUIParamOpen, kUIParamClose, kUIParamSelectedZone, kNumParams");

namespace {

// The first value of a row repeats its position, and the two must stay equal because uiParamSet
// picks a row by position alone. The rows run from 0 to 70, so the bound has to be 71: a smaller
// one does not compile, and a larger one would leave rows at the end with null pointers. Sorting
// by name would break the indexes, as NorvaGUI at 59 stands between SampleOsc and SpectralOsc. A
// component name that itself ends in UI gives a doubled UI in its list, as in MainUIUIParamNames.
constexpr UIParamSet kUIParamSets[kNumUIParamSets] = {
    {0, "Arp", &ArpUIParamNames},
    {1, "ArpBrowser", &ArpBrowserUIParamNames},
    {2, "ArpClipSlot", &ArpClipSlotUIParamNames},
    {3, "ArpMini", &ArpMiniUIParamNames},
    {4, "ArpParameters", &ArpParametersUIParamNames},
    {5, "AutomationLaneTab", &AutomationLaneTabUIParamNames},
    {6, "ClipBrowser", &ClipBrowserUIParamNames},
    {7, "ClipParameters", &ClipParametersUIParamNames},
    {8, "ClipPlayer", &ClipPlayerUIParamNames},
    {9, "CurveEditor", &CurveEditorUIParamNames},
    {10, "Filter", &FilterUIParamNames},
    {11, "FXBode", &FXBodeUIParamNames},
    {12, "FXChorus", &FXChorusUIParamNames},
    {13, "FXCompressor", &FXCompressorUIParamNames},
    {14, "FXConv", &FXConvUIParamNames},
    {15, "FXDelay", &FXDelayUIParamNames},
    {16, "FXDistortion", &FXDistortionUIParamNames},
    {17, "FXEQ", &FXEQUIParamNames},
    {18, "FXFilter", &FXFilterUIParamNames},
    {19, "FXFlanger", &FXFlangerUIParamNames},
    {20, "FXHyper", &FXHyperUIParamNames},
    {21, "FXPage", &FXPageUIParamNames},
    {22, "FXPhaser", &FXPhaserUIParamNames},
    {23, "FXReverb", &FXReverbUIParamNames},
    {24, "FXReverbHallLabels", &FXReverbHallLabelsUIParamNames},
    {25, "FXReverbPlateLabels", &FXReverbPlateLabelsUIParamNames},
    {26, "FXSplit", &FXSplitUIParamNames},
    {27, "FXSplit3", &FXSplit3UIParamNames},
    {28, "FXSplitMS", &FXSplitMSUIParamNames},
    {29, "FXUtils", &FXUtilsUIParamNames},
    {30, "GlobalPage", &GlobalPageUIParamNames},
    {31, "GranularOsc", &GranularOscUIParamNames},
    {32, "Keyboard", &KeyboardUIParamNames},
    {33, "LFOChaosOverview", &LFOChaosOverviewUIParamNames},
    {34, "LFOOverview", &LFOOverviewUIParamNames},
    {35, "LFOPathOverview", &LFOPathOverviewUIParamNames},
    {36, "LFOSNHOverview", &LFOSNHOverviewUIParamNames},
    {37, "Macros", &MacrosUIParamNames},
    {38, "MainUI", &MainUIUIParamNames},
    {39, "MasterGainVU", &MasterGainVUUIParamNames},
    {40, "MasterGainVUFX", &MasterGainVUFXUIParamNames},
    {41, "MatrixPage", &MatrixPageUIParamNames},
    {42, "MidiClipSlot", &MidiClipSlotUIParamNames},
    {43, "MiniNavBar", &MiniNavBarUIParamNames},
    {44, "ModSlot", &ModSlotUIParamNames},
    {45, "ModSources", &ModSourcesUIParamNames},
    {46, "ModSourceTabs", &ModSourceTabsUIParamNames},
    {47, "MultiSampleMapping", &MultiSampleMappingUIParamNames},
    {48, "MultiSampleOsc", &MultiSampleOscUIParamNames},
    {49, "MultiSampleOscWaveform", &MultiSampleOscWaveformUIParamNames},
    {50, "Osc", &OscUIParamNames},
    {51, "OscPage", &OscPageUIParamNames},
    {52, "PageSelect", &PageSelectUIParamNames},
    {53, "PresetBrowser", &PresetBrowserUIParamNames},
    {54, "PresetMacros", &PresetMacrosUIParamNames},
    {55, "PZEditor", &PZEditorUIParamNames},
    {56, "RoutingMatrix", &RoutingMatrixUIParamNames},
    {57, "RoutingSlot", &RoutingSlotUIParamNames},
    {58, "SampleOsc", &SampleOscUIParamNames},
    {59, "NorvaGUI", &NorvaGUIUIParamNames},
    {60, "SpectralOsc", &SpectralOscUIParamNames},
    {61, "Splash", &SplashUIParamNames},
    {62, "SynthUI", &SynthUIUIParamNames},
    {63, "SynthUIUpperPage", &SynthUIUpperPageUIParamNames},
    {64, "VoicePanel", &VoicePanelUIParamNames},
    {65, "WTEditor", &WTEditorUIParamNames},
    {66, "WTEditorFFTs", &WTEditorFFTsUIParamNames},
    {67, "WTOsc", &WTOscUIParamNames},
    {68, "WTOverview", &WTOverviewUIParamNames},
    {69, "WTOverview3D", &WTOverview3DUIParamNames},
    {70, "ZoneEditor", &ZoneEditorUIParamNames},
};

}  // namespace

const UIParamSet* uiParamSet(int32_t n)
{
    // Both ends are checked before the array is touched: 10 answers the Filter row and 70 the
    // ZoneEditor row, while -1 and 71 answer null, which callers must test for. The row lies in a
    // constant table that lasts as long as the program, so the pointer may be kept and must not be
    // freed.
    return n >= 0 && n < kNumUIParamSets ? &kUIParamSets[n] : nullptr;
}
