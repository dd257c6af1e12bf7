/*
 * Converts the preset list's sort order between text and keys, and updates it on header clicks.
 * The text holds column names separated by commas, with '-' in front for descending. Unknown names
 * are dropped, and parse() falls back to the name column rather than return no key.
 */
#include "source/GUI/PresetBrowser/PresetSortKeys.h"

#include <algorithm>

namespace presetsort {

bool columnOfName(std::string_view name, PresetManager::ColumnID& column)
{
    if (name.empty())
        return false;
    // An accepted alias: "-date_created" parses to kDateModified, descending.
    if (name == "date_created") {
        column = PresetManager::kDateModified;
        return true;
    }
    for (int32_t id = PresetManager::kName; id <= PresetManager::kRating; ++id) {
        const auto candidate = static_cast<PresetManager::ColumnID>(id);
        if (name == PresetManager::columnName(candidate)) {
            column = candidate;
            return true;
        }
    }
    return false;
}

void forEachPart(std::string_view text, const std::function<bool(std::string_view)>& visit)
{
    // "<=" also visits the empty part of an empty text or after a final comma; the last part sets
    // start past the size, which ends the loop.
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (!visit(text.substr(start, comma - start)))
            return;
        start = comma + 1;
    }
}

SortKeys parse(const std::string& text)
{
    SortKeys keys;
    forEachPart(text, [&keys](std::string_view part) {
        const bool descending = part.starts_with('-');
        if (descending)
            part.remove_prefix(1);
        PresetManager::ColumnID column;
        if (columnOfName(part, column))
            keys.push_back({column, descending});
        return true;
    });
    if (keys.empty())
        keys.push_back({PresetManager::kName, false});
    return keys;
}

std::string format(const SortKeys& keys)
{
    std::string text;
    for (const PresetManager::SortKey& key : keys) {
        const char* name = PresetManager::columnName(key.column);
        if (!name)
            continue;
        if (!text.empty())
            text += ',';
        if (key.descending)
            text += '-';
        text += name;
    }
    return text;
}

void applyHeaderClick(SortKeys& keys, PresetManager::ColumnID column)
{
    if (!keys.empty() && keys.front().column == column) {
        keys.front().descending = !keys.front().descending;
    } else {
        // Date columns begin descending, newest first.
        const bool date = column == PresetManager::kDateAdded || column == PresetManager::kDateModified;
        keys.insert(keys.begin(), {column, date});
    }
    // Leaves exactly two keys, padding with the name. Clicking B on A, B gives B, A, B, and the
    // cut drops the old B.
    keys.resize(2, {PresetManager::kName, false});
}

}  // namespace presetsort
