// The state of the plug-in inside the host, kept in the profile's "Load" section: channel maps,
// the MIDI filter and its transformations, the parameter mappings, the bank and the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}
class CSpecPlugIF;
class CSpecPlugInHost;

// Reads the "Load" section into the engine, the output map and the plug-in; values out of their
// range, unreadable mappings and empty masks leave what they would set as it is.
void RestorePlugInState(platform::SettingsStore& profile, CSpecPlugInHost& engine, CSpecPlugIF& plugIF,
                        std::vector<uint32_t>& outputMap);

// Writes the "Load" section (and, with "AutoSaveFXB" on, the auto-saved bank first).
void SavePlugInState(platform::SettingsStore& profile, CSpecPlugInHost& engine, CSpecPlugIF& plugIF,
                     const std::vector<uint32_t>& outputMap);

// The auto-saved bank of a plug-in path: a final ".dll" removed, ".LumoHost.fxb" appended. Where
// the plug-in's folder cannot be written (an install for all users), the bank of that name goes
// into `settingsFolder` instead.
std::string autoSavedBankPath(const std::string& plugInPath, const std::string& settingsFolder);
