// The commands of the main window's menu 128 and its accelerators that the application and the
// main frame handle.
#pragma once

#include "host/ui/WinTypes.h"

// Gives each command, pane, field and bar one number that menus, accelerators and handlers can
// agree on. The numbers share one space, so a new one must differ from those in both groups and
// stay out of the plug-in menu's range. They are not in numeric order, so search the whole list
// before picking one. Command ids travel in 16 bits of a WM_COMMAND message, which caps them at
// 65535.
inline constexpr UINT kRunCommand = 32789;
inline constexpr UINT kRestartCommand = 32792;
inline constexpr UINT kWaveErrorCommand = 32834;
inline constexpr UINT kReopenWaveCommand = 32845;
inline constexpr UINT kMidiDevicesCommand = 32777;
inline constexpr UINT kWaveDevicesCommand = 32778;
inline constexpr UINT kAsioChannelsCommand = 32802;
inline constexpr UINT kAsioControlPanelCommand = 32793;
inline constexpr UINT kCaptureKeyboardCommand = 32831;
inline constexpr UINT kAutoSaveBankCommand = 32836;
inline constexpr UINT kLinearKnobsCommand = 32839;
inline constexpr UINT kMidiPanicCommand = 32832;
inline constexpr UINT kConfigureCommand = 32833;
// Lies far from the neighbouring ids because it equals MFC's predefined ID_APP_ABOUT.
inline constexpr UINT kAboutCommand = 57664;
inline constexpr UINT kDonateCommand = 32841;
inline constexpr UINT kTempoCommand = 32804;
inline constexpr UINT kConfigureRecorderCommand = 32826;

// The main frame's own commands.
inline constexpr UINT kNameProgramCommand = 32772;
inline constexpr UINT kResizeCommand = 32775;
inline constexpr UINT kCheckSizeCommand = 32776;
inline constexpr UINT kLoadBankCommand = 32782;
inline constexpr UINT kSaveBankCommand = 32783;
inline constexpr UINT kSaveBankAsCommand = 32784;
inline constexpr UINT kSelectProgramCommand = 32787;
inline constexpr UINT kNextProgramCommand = 32796;
inline constexpr UINT kPreviousProgramCommand = 32797;
inline constexpr UINT kConfigureKeyboardBarCommand = 32801;
inline constexpr UINT kLoadPercentPane = 32803;
// The knob on the tempo page has the same number, but as a control id inside its own dialog; it is
// a different thing from this field.
inline constexpr UINT kTempoField = 32805;
inline constexpr UINT kLoadProgramCommand = 32806;
inline constexpr UINT kSaveProgramCommand = 32807;
inline constexpr UINT kUpdateDisplayCommand = 32808;
inline constexpr UINT kFiltersCommand = 32810;
inline constexpr UINT kLevelPane = 32811;
inline constexpr UINT kCheckMaxSizeCommand = 32812;
inline constexpr UINT kLevelMeterCommand = 32813;
// The ids from here to kPauseCommand run from 32816 to 32824 without a gap, and the numbers on
// either side are taken or lie outside this run, so a further transport command needs a number
// from elsewhere.
inline constexpr UINT kFullRewindCommand = 32816;
inline constexpr UINT kRewindCommand = 32817;
inline constexpr UINT kPlayBackwardsCommand = 32818;
inline constexpr UINT kPlayCommand = 32819;
inline constexpr UINT kFastForwardCommand = 32820;
inline constexpr UINT kFullForwardCommand = 32821;
inline constexpr UINT kRecordCommand = 32822;
inline constexpr UINT kStopCommand = 32823;
inline constexpr UINT kPauseCommand = 32824;
inline constexpr UINT kRecorderFileCommand = 32825;
inline constexpr UINT kTimeField = 32827;
inline constexpr UINT kAutoRepeatCommand = 32828;
inline constexpr UINT kAddToInputCommand = 32829;
inline constexpr UINT kAutoRepeatWindingCommand = 32830;
inline constexpr UINT kPlayerSyncCommand = 32835;
inline constexpr UINT kRestoreCommand = 32837;
inline constexpr UINT kMinimizeToTrayCommand = 32838;
inline constexpr UINT kTransformationsCommand = 32840;
inline constexpr UINT kSoftClipCommand = 32842;
inline constexpr UINT kMidiToParameterCommand = 32843;
inline constexpr UINT kParameterToMidiCommand = 32844;
inline constexpr UINT kDeliverParametersCommand = 32846;
// First of a block reserved for menu entries, both ends included: 44000 to 44999 leaves room for
// 1000. A fixed command must not be given a number inside it.
inline constexpr UINT kFirstPlugInMenuCommand = 44000;
inline constexpr UINT kLastPlugInMenuCommand = 44999;
// This and the status bar's id equal MFC's standard ids for those two bars.
inline constexpr UINT kToolBarId = 59392;
inline constexpr UINT kStatusBarId = 59393;
// In MFC a command that shows or hides a bar conventionally shares the bar's window id, which is
// why these sit beside the tool bar and status bar ids.
inline constexpr UINT kKeyboardBarCommand = 59397;
inline constexpr UINT kRecorderBarCommand = 59398;
inline constexpr UINT kMenuBarCommand = 59399;
