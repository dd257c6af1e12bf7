#include "source/Core/Files/TextFunctions.h"
#include "source/GUI/PresetBrowser/PresetSortKeys.h"

namespace presetsort {

bool columnOfName(const std::string& name, PresetManager::ColumnID& column)
{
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

SortKeys parse(const std::string& text)
{
    SortKeys keys;
    for (std::string part : splitString(text, ',')) {
        const bool descending = !part.empty() && part.front() == '-';
        if (descending)
            part.erase(0, 1);
        PresetManager::ColumnID column;
        if (columnOfName(part, column))
            keys.push_back({column, descending});
    }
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
        const bool date = column == PresetManager::kDateAdded || column == PresetManager::kDateModified;
        keys.insert(keys.begin(), {column, date});
    }
    keys.resize(2, {PresetManager::kName, false});
}

}  // namespace presetsort
