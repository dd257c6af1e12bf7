// The location tree's folders built from the presets list's folder names, which of them are
// shown (the children of a closed folder are not), and the open folders as the preference
// "PresetBrowserExpandedFolders" stores them (paths joined by ";").
#pragma once

#include "source/Controller/PresetLibrary/PresetBrowserState.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace presetfolders {

// Folder names as the list gives them: below the presets folder, each ending in a separator
// ('\' or '/'), empty for the presets folder itself.
void rebuild(PresetFolderTree& tree, const std::vector<std::string>& folderNames,
             const std::unordered_set<std::string>& expanded);

// The shown nodes, top to bottom.
std::vector<int32_t> visibleRows(const PresetFolderTree& tree);

std::unordered_set<std::string> parseExpanded(const std::string& text);
std::unordered_set<std::string> expandedNow(const PresetFolderTree& tree);
std::string formatExpanded(const PresetFolderTree& tree);

// The nearest earlier node one level up, 0 when there is none.
int32_t parentOf(const PresetFolderTree& tree, int32_t node);

// The node whose path is the text, or -1.
int32_t findNode(const PresetFolderTree& tree, const std::string& path);

}  // namespace presetfolders
