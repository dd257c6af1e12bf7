/*
 * Converts the column layout to and from its two preference texts and does the width arithmetic
 * for dragging and fitting. Both arrays are indexed by column position, left to right. Reading
 * fills the kinds one by one but replaces the widths as a whole or not at all. A drag first asks
 * limits() for its range; setWidth() then moves the difference between columns and doesn't check
 * that range itself.
 */
#include "source/Core/Files/TextFunctions.h"
#include "source/GUI/PresetBrowser/PresetColumnLayout.h"

#include "source/GUI/PresetBrowser/PresetSortKeys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A whole decimal number that fits a width; false for anything else ("1e400", "a", "").
bool readWidth(const std::string& text, double& width)
{
    // Nine characters at most keep the number within a 32-bit long, so strtol can't overflow.
    if (text.empty() || text.size() > 9)
        return false;
    size_t at = text[0] == '-' ? 1 : 0;
    if (at == text.size())
        return false;
    for (; at < text.size(); ++at)
        if (text[at] < '0' || text[at] > '9')
            return false;
    width = static_cast<double>(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

}  // namespace

void PresetColumnLayout::read(const std::string& columnsText, const std::string& widthsText)
{
    // Parts are taken one by one, so that a long text costs no more than its first five names.
    int32_t filled = 0;
    presetsort::forEachPart(columnsText, [this, &filled](std::string_view part) {
        PresetManager::ColumnID kind;
        // The slot advances only for a known name, so an unknown one leaves no gap: known,
        // unknown, known fills slots 0 and 1.
        if (presetsort::columnOfName(part, kind))
            kinds[static_cast<size_t>(filled++)] = kind;
        return filled < kNumColumns;
    });
    if (std::count(widthsText.begin(), widthsText.end(), ',') != kNumColumns - 1)
        return;
    const std::vector<std::string> parts = splitString(widthsText, ',');
    if (parts.size() != kNumColumns)
        return;
    // Parsed into a local array first, so that a bad last part leaves the current widths
    // untouched.
    std::array<double, kNumColumns> read{};
    for (size_t i = 0; i < parts.size(); ++i)
        if (!readWidth(parts[i], read[i]))
            return;
    widths = read;
}

std::string PresetColumnLayout::columnsText() const
{
    std::string text;
    for (const PresetManager::ColumnID kind : kinds) {
        if (!text.empty())
            text += ',';
        text += PresetManager::columnName(kind);
    }
    return text;
}

std::string PresetColumnLayout::widthsText() const
{
    std::string text;
    for (const double width : widths) {
        if (!text.empty())
            text += ',';
        text += std::to_string(static_cast<long long>(std::lround(width)));
    }
    return text;
}

void PresetColumnLayout::limits(int32_t column, double available, double& minWidth, double& maxWidth) const
{
    if (column >= 3) {
        minWidth = maxWidth = widths[static_cast<size_t>(column)];
        return;
    }
    double left = 0.;
    for (int32_t i = 0; i < column; ++i)
        left += widths[static_cast<size_t>(i)];
    minWidth = kMinWidth;
    // With 660 px available, column 0 may grow to 654 - 0 - 180 - 80 = 394 px.
    maxWidth = (available - 6.) - left - kMinWidth * (3 - column) - kLastColumnReserve;
    // In a narrow list the sum above can fall below 60 or even below zero.
    maxWidth = std::max(maxWidth, minWidth);
}

void PresetColumnLayout::setWidth(int32_t column, double width)
{
    if (column < 0 || column >= kNumColumns)
        return;
    double& own = widths[static_cast<size_t>(column)];
    double owed = width - own;
    own = width;
    if (owed > 0.) {
        // With the default widths, widening column 0 from 210 to 360 owes 150: column 1 gives 140,
        // column 2 gives 10 and column 3 keeps its 91. What nobody can give makes the columns
        // wider in total.
        for (int32_t next = column + 1; next <= 3 && owed > 0.; ++next) {
            double& other = widths[static_cast<size_t>(next)];
            const double given = std::clamp(other - kMinWidth, 0., owed);
            other -= given;
            owed -= given;
        }
    } else if (column < 3) {
        // owed is zero or negative here, so subtracting it widens the neighbour.
        widths[static_cast<size_t>(column + 1)] -= owed;
    }
}

void PresetColumnLayout::fitFirstColumn(double available)
{
    double others = 0.;
    for (int32_t i = 1; i < kNumColumns; ++i)
        others += widths[static_cast<size_t>(i)];
    widths[0] = std::max(kMinWidth, available - 5. - others);
}

const char* PresetColumnLayout::title(PresetManager::ColumnID kind)
{
    // Indexed by the kind's own value, so the order must follow the enumeration.
    static const char* const titles[] = {"Name",   "Location",    "Category", "Date Added", "Date Modified",
                                         "Author", "Description", "Comment",  "Rating"};
    return kind >= PresetManager::kName && kind <= PresetManager::kRating ? titles[kind] : "";
}
