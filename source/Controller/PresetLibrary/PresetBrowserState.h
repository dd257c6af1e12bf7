// What the preset browser keeps while the editor is closed, so that a reopened editor shows the
// same list: the search, the location filter, the chosen categories and tags, the sort keys, the
// list's scroll position and the location tree's open folders. The edit controller owns it; the
// browser page reads and writes it on the user-interface thread.
#pragma once

#include "source/Controller/PresetLibrary/PresetManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// One folder of the location tree.
struct PresetFolderNode
{
    // Below the presets folder, '/' between parts, no trailing '/'; empty for the folder itself.
    std::string path;
    bool hasChildren = false;
    bool expanded = false;
    // 0 for the presets folder, 1 for its sub-folders, and so on.
    int32_t depth = 0;
};

// The location tree: its folders in list order (a folder's sub-folders follow it) and its
// vertical scroll offset in pixels.
struct PresetFolderTree
{
    std::vector<PresetFolderNode> nodes;
    float scrollOffset = 0.f;
};

struct PresetBrowserState
{
    std::string searchText;
    // The chosen folder below the presets folder, '/' between parts; empty for every folder.
    std::string locationFilter;
    std::unordered_set<std::string> selectedCategories;
    std::unordered_set<std::string> selectedTags;
    std::vector<PresetManager::SortKey> sortKeys{{PresetManager::kName, false}};
    float listScroll = 0.f;
    // Made by the first tree view that finds it empty.
    std::shared_ptr<PresetFolderTree> folderTree;
};
