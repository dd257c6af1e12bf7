/*
 * Copies the rows that pass the rating, category, folder and tag tests together.
 */
#include "source/GUI/PresetBrowser/PresetRowFilter.h"

bool PresetRowFilter::inFolder(const std::string& location, const std::string& folder)
{
    // The slash on both sides makes whole folder names compare and lets a folder match itself.
    return (location + "/").starts_with(folder + "/");
}

std::vector<SQL_PresetRow> PresetRowFilter::apply(const std::vector<SQL_PresetRow>& rows) const
{
    std::vector<SQL_PresetRow> kept;
    kept.reserve(rows.size());
    for (const SQL_PresetRow& row : rows) {
        // Entry 3 keeps the rows of rating 2, since 2 + 1 is 3.
        if (ratingEntry != 0 && row.rating + 1 != ratingEntry)
            continue;
        if (!categories.empty() && !categories.contains(row.category))
            continue;
        if (!location.empty() && !inFolder(row.location, location))
            continue;
        if (taggedIds && !taggedIds->contains(row.presetId))
            continue;
        kept.push_back(row);
    }
    return kept;
}
