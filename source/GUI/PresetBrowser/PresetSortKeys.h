// The preset list's sort keys as the preference "PresetBrowserSortBy" stores them (stored column
// names joined by ",", "-" before a descending one) and as a header click changes them.
#pragma once

#include "source/Controller/PresetLibrary/PresetManager.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace presetsort {

using SortKeys = std::vector<PresetManager::SortKey>;

// The keys of a stored text: unknown names are skipped, "date_created" reads as Date Modified.
// A text without a known name gives Name ascending, since the query needs a key.
SortKeys parse(const std::string& text);
std::string format(const SortKeys& keys);

// A click on a column's header: the first key's column reverses its direction, any other column
// comes first (the dates descending, the rest ascending); exactly two keys remain, the second
// Name ascending when there is no other.
void applyHeaderClick(SortKeys& keys, PresetManager::ColumnID column);

// Calls visit with each ','-separated part of a stored text in turn until it answers false.
void forEachPart(std::string_view text, const std::function<bool(std::string_view)>& visit);

// The column kind of a stored name (Date Modified for "date_created"); false for an unknown one.
bool columnOfName(std::string_view name, PresetManager::ColumnID& column);

}  // namespace presetsort
