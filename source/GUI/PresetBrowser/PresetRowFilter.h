// The preset list's filters over the rows of the last query: rating, categories or tags, and
// the location folder with its sub-folders. Each keeps the surviving rows in their order.
#pragma once

#include "source/Controller/PresetLibrary/PresetManager.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct PresetRowFilter
{
    // The rating menu's entry: 0 keeps every row, 1 the rows without a rating, 2 one star, ...
    int32_t ratingEntry = 0;
    // Rows whose category is in the set (exact bytes); none when empty.
    std::unordered_set<std::string> categories;
    // The folder below the presets folder; empty keeps every folder.
    std::string location;
    // The preset ids that carry any of the chosen tags; no tag filter without a value.
    std::optional<std::unordered_set<int64_t>> taggedIds;

    std::vector<SQL_PresetRow> apply(const std::vector<SQL_PresetRow>& rows) const;

    // Whether a row's location lies in the folder or below it ("Factory" holds "Factory/Bass",
    // not "FactoryX").
    static bool inFolder(const std::string& location, const std::string& folder);
};
