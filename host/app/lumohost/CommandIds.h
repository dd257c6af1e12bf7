// The commands of the main window's menu 128 and its accelerators that the application and the
// main frame handle.
#pragma once

#include "host/ui/WinTypes.h"

inline constexpr UINT kRunCommand = 32789;
inline constexpr UINT kRestartCommand = 32792;
inline constexpr UINT kWaveErrorCommand = 32834;
inline constexpr UINT kReopenWaveCommand = 32845;
inline constexpr UINT kMidiDevicesCommand = 32777;
inline constexpr UINT kWaveDevicesCommand = 32778;
inline constexpr UINT kAsioChannelsCommand = 32802;
inline constexpr UINT kCaptureKeyboardCommand = 32831;
inline constexpr UINT kAutoSaveBankCommand = 32836;
inline constexpr UINT kLinearKnobsCommand = 32839;
inline constexpr UINT kMidiPanicCommand = 32832;
inline constexpr UINT kConfigureCommand = 32833;
inline constexpr UINT kAboutCommand = 57664;
inline constexpr UINT kDonateCommand = 32841;
inline constexpr UINT kTempoCommand = 32804;
inline constexpr UINT kConfigureRecorderCommand = 32826;
