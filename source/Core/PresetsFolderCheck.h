// What keeps a folder from serving as the presets (content) folder, in words for the user.
#pragma once

#include <array>
#include <string>

// The folders a presets folder holds; it is valid when all of them exist as folders.
inline constexpr std::array<const char*, 6> kPresetsFolderParts = {"Multisamples",  "Presets", "Samples",
                                                                   "Skins/Default", "System",  "Tables"};

// The command that installs the presets folder with the default skin.
inline constexpr const char* kContentInstallCommand = "bash scripts/install.sh";

// Empty when the folder holds every part and can be written; otherwise one or two lines that
// name the folder and say what is wrong: not set, missing, a file, a link that leads nowhere or
// to itself, lacking parts, or not writable.
std::string presetsFolderProblem(const std::string& folder);
