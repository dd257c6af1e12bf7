/*
 * Keeps the tree as a flat list in which order and depth stand in for parent and child links, so a
 * parent must come directly before its first child. rebuild fills that list, and visibleRows and
 * parentOf read the structure back from the depths. The open state travels as a set of paths,
 * because node indices change when the list is rebuilt.
 */
#include "source/GUI/PresetBrowser/PresetFolderTreeModel.h"

#include "source/Core/Files/TextFunctions.h"

#include <algorithm>
#include <limits>

namespace presetfolders {

void rebuild(PresetFolderTree& tree, const std::vector<std::string>& folderNames,
             const std::unordered_set<std::string>& expanded)
{
    tree.nodes.clear();
    for (std::string name : folderNames) {
        std::replace(name.begin(), name.end(), '\\', '/');
        if (!tree.nodes.empty()) {
            PresetFolderNode& previous = tree.nodes.back();
            // With "Bass/" followed by "Bass/Sub/", the second name starts with "Bass/" and marks
            // the first as a parent. The root's empty path gives the prefix "/", which a relative
            // name does not start with, so the root gets no children mark here.
            if (name.starts_with(previous.path + "/")) {
                previous.hasChildren = true;
                previous.expanded = expanded.contains(previous.path);
            }
        }
        PresetFolderNode node;
        // "Bass/Sub/" gives the path "Bass/Sub" and depth 2; the empty name gives an empty path
        // and depth 0.
        node.path = name.empty() ? name : name.substr(0, name.size() - 1);
        node.depth = static_cast<int32_t>(std::count(name.begin(), name.end(), '/'));
        tree.nodes.push_back(std::move(node));
    }
}

std::vector<int32_t> visibleRows(const PresetFolderTree& tree)
{
    std::vector<int32_t> rows;
    int32_t limit = std::numeric_limits<int32_t>::max();
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const PresetFolderNode& node = tree.nodes[i];
        if (node.depth > limit)
            continue;
        rows.push_back(static_cast<int32_t>(i));
        // A closed folder of depth 1 sets the limit to 1, so its descendants at depth 2 and below
        // are skipped without changing the limit. The next node of depth 1 is shown and sets it
        // anew.
        limit = node.hasChildren && !node.expanded ? node.depth : std::numeric_limits<int32_t>::max();
    }
    return rows;
}

std::unordered_set<std::string> parseExpanded(const std::string& text)
{
    const std::vector<std::string> parts = splitString(text, ';');
    return {parts.begin(), parts.end()};
}

std::unordered_set<std::string> expandedNow(const PresetFolderTree& tree)
{
    std::unordered_set<std::string> paths;
    for (const PresetFolderNode& node : tree.nodes)
        if (node.expanded)
            paths.insert(node.path);
    return paths;
}

std::string formatExpanded(const PresetFolderTree& tree)
{
    std::vector<std::string> paths;
    for (const PresetFolderNode& node : tree.nodes)
        if (node.expanded)
            paths.push_back(node.path);
    return joinStrings(paths, ";");
}

int32_t parentOf(const PresetFolderTree& tree, int32_t node)
{
    if (node <= 0 || node >= static_cast<int32_t>(tree.nodes.size()))
        return 0;
    const int32_t depth = tree.nodes[static_cast<size_t>(node)].depth;
    // For the depths 0, 1, 2, 2, node 3 looks for depth 1, passes its sibling node 2 and returns
    // 1.
    for (int32_t i = node - 1; i >= 0; --i)
        if (tree.nodes[static_cast<size_t>(i)].depth == depth - 1)
            return i;
    return 0;
}

int32_t findNode(const PresetFolderTree& tree, const std::string& path)
{
    for (size_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].path == path)
            return static_cast<int32_t>(i);
    return -1;
}

}  // namespace presetfolders
