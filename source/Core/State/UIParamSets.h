/*
 * Declares one constant name table per editor template and a lookup that leads from a template
 * number to its record. A caller passes a number to uiParamSet, checks the result for null, then
 * follows paramNames to the table that lists that template's parameters in order. The tables can
 * also be reached directly by their own names, without a number. All of this is shared, read-only
 * data, and it becomes readable once static initialisation has finished.
 */
#pragma once

#include <cstdint>

#include "source/Core/State/ReflectiveEnum.h"

// The editor templates' own parameter names, one table per template, parsed when the module
// loads. Template n owns the UI parameters named by its enum's parameter list in order; its
// "kNumParams" is their number.
// They are built by static initialisation: other static initialisers may take their addresses
// but must not read them.

struct UIParamSet
{
    // Signed like the argument of uiParamSet, which answers a negative number with null. The three
    // members form a plain aggregate, so a positional initialiser depends on their order here.
    int32_t number;
    const char* name;
    // Points at a table and does not own it: copying a UIParamSet copies the address, not the
    // names. The address of a namespace-scope table is already valid before its constructor has
    // run, so a set can be filled in early, but following the pointer must wait.
    const ReflectiveEnum* paramNames;
};

// A count, not the last number: a loop over the sets runs while n < 71, so 70 is the last to give
// a set and uiParamSet(71) gives null.
constexpr int32_t kNumUIParamSets = 71;

// The set of template n, or null when n is not 0..70.
const UIParamSet* uiParamSet(int32_t n);

// A const object at namespace scope is private to its source file by default; extern makes each
// name refer to one object shared by the whole program.
extern const ReflectiveEnum ArpUIParamNames;
extern const ReflectiveEnum ArpBrowserUIParamNames;
extern const ReflectiveEnum ArpClipSlotUIParamNames;
extern const ReflectiveEnum ArpMiniUIParamNames;
extern const ReflectiveEnum ArpParametersUIParamNames;
extern const ReflectiveEnum AutomationLaneTabUIParamNames;
extern const ReflectiveEnum ClipBrowserUIParamNames;
extern const ReflectiveEnum ClipParametersUIParamNames;
extern const ReflectiveEnum ClipPlayerUIParamNames;
extern const ReflectiveEnum CurveEditorUIParamNames;
extern const ReflectiveEnum FilterUIParamNames;
extern const ReflectiveEnum FXBodeUIParamNames;
extern const ReflectiveEnum FXChorusUIParamNames;
extern const ReflectiveEnum FXCompressorUIParamNames;
extern const ReflectiveEnum FXConvUIParamNames;
extern const ReflectiveEnum FXDelayUIParamNames;
extern const ReflectiveEnum FXDistortionUIParamNames;
extern const ReflectiveEnum FXEQUIParamNames;
extern const ReflectiveEnum FXFilterUIParamNames;
extern const ReflectiveEnum FXFlangerUIParamNames;
extern const ReflectiveEnum FXHyperUIParamNames;
extern const ReflectiveEnum FXPageUIParamNames;
extern const ReflectiveEnum FXPhaserUIParamNames;
extern const ReflectiveEnum FXReverbUIParamNames;
extern const ReflectiveEnum FXReverbHallLabelsUIParamNames;
extern const ReflectiveEnum FXReverbPlateLabelsUIParamNames;
extern const ReflectiveEnum FXSplitUIParamNames;
extern const ReflectiveEnum FXSplit3UIParamNames;
extern const ReflectiveEnum FXSplitMSUIParamNames;
extern const ReflectiveEnum FXUtilsUIParamNames;
extern const ReflectiveEnum GlobalPageUIParamNames;
extern const ReflectiveEnum GranularOscUIParamNames;
extern const ReflectiveEnum KeyboardUIParamNames;
extern const ReflectiveEnum LFOChaosOverviewUIParamNames;
extern const ReflectiveEnum LFOOverviewUIParamNames;
extern const ReflectiveEnum LFOPathOverviewUIParamNames;
extern const ReflectiveEnum LFOSNHOverviewUIParamNames;
extern const ReflectiveEnum MacrosUIParamNames;
extern const ReflectiveEnum MainUIUIParamNames;
extern const ReflectiveEnum MasterGainVUUIParamNames;
extern const ReflectiveEnum MasterGainVUFXUIParamNames;
extern const ReflectiveEnum MatrixPageUIParamNames;
extern const ReflectiveEnum MidiClipSlotUIParamNames;
extern const ReflectiveEnum MiniNavBarUIParamNames;
extern const ReflectiveEnum ModSlotUIParamNames;
extern const ReflectiveEnum ModSourcesUIParamNames;
extern const ReflectiveEnum ModSourceTabsUIParamNames;
extern const ReflectiveEnum MultiSampleMappingUIParamNames;
extern const ReflectiveEnum MultiSampleOscUIParamNames;
extern const ReflectiveEnum MultiSampleOscWaveformUIParamNames;
extern const ReflectiveEnum OscUIParamNames;
extern const ReflectiveEnum OscPageUIParamNames;
extern const ReflectiveEnum PageSelectUIParamNames;
extern const ReflectiveEnum PresetBrowserUIParamNames;
extern const ReflectiveEnum PresetMacrosUIParamNames;
extern const ReflectiveEnum PZEditorUIParamNames;
extern const ReflectiveEnum RoutingMatrixUIParamNames;
extern const ReflectiveEnum RoutingSlotUIParamNames;
extern const ReflectiveEnum SampleOscUIParamNames;
extern const ReflectiveEnum NorvaGUIUIParamNames;
extern const ReflectiveEnum SpectralOscUIParamNames;
extern const ReflectiveEnum SplashUIParamNames;
extern const ReflectiveEnum SynthUIUIParamNames;
extern const ReflectiveEnum SynthUIUpperPageUIParamNames;
extern const ReflectiveEnum VoicePanelUIParamNames;
extern const ReflectiveEnum WTEditorUIParamNames;
extern const ReflectiveEnum WTEditorFFTsUIParamNames;
extern const ReflectiveEnum WTOscUIParamNames;
extern const ReflectiveEnum WTOverviewUIParamNames;
extern const ReflectiveEnum WTOverview3DUIParamNames;
// This is the 71st table declared, in step with kNumUIParamSets; another template changes the
// count as well as this list.
extern const ReflectiveEnum ZoneEditorUIParamNames;
