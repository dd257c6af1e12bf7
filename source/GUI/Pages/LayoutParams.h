// The editor parameters that switch the editor's pages and areas, shared by the pages that follow
// or change the layout. They are set on the controller alone, never as host edits.
#pragma once

#include "source/Parameters/ParamIds.h"

namespace layout {

// "NorvaGUI": 0 the synth, 1 the wavetable editor, 2 the clip player, 3 the arpeggiator.
inline constexpr ParamID kPageID = 459000000;
inline constexpr ParamID kShowAboutID = 459000012;
// "MainUI".
inline constexpr ParamID kShowPresetBrowserID = 438000008;
// 0 the synth, 1 the expanded FX page, 2 the expanded matrix, 3 the preset browser.
inline constexpr ParamID kMainAreaID = 438000033;
inline constexpr ParamID kExpandedTopPanelID = 438000034;
// "SynthUI": 0 oscillators, 1 routing, 2 FX, 3 matrix, 4 global settings, 5 none; and the lower
// page, 0 the modulation sources, 1 the small arpeggiator.
inline constexpr ParamID kUpperPageID = 462000000;
inline constexpr ParamID kLowerPageID = 462000001;
// Whether the FX page and the matrix page are expanded.
inline constexpr ParamID kFXExpandedID = 421000004;
inline constexpr ParamID kMatrixExpandedID = 441000001;

}  // namespace layout
