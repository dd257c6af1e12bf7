// The preset list's five columns: which kind each shows and how wide it is, read from and written
// to the preferences "PresetBrowserColumns" and "PresetBrowserColumnWidths", and the rules by
// which a dragged column takes width from its neighbours.
#pragma once

#include "source/Controller/PresetLibrary/PresetManager.h"

#include <array>
#include <cstdint>
#include <string>

struct PresetColumnLayout
{
    static constexpr int32_t kNumColumns = 5;
    static constexpr double kMinWidth = 60.;
    // What the last column keeps beside the limit of a dragged one.
    static constexpr double kLastColumnReserve = 80.;

    std::array<PresetManager::ColumnID, kNumColumns> kinds{
        PresetManager::kName, PresetManager::kLocation, PresetManager::kCategory,
        PresetManager::kDateModified, PresetManager::kRating};
    std::array<double, kNumColumns> widths{210., 200., 70., 91., 80.};

    // Kinds from the stored names (unknown ones skipped, the rest keep their defaults); widths
    // only from exactly five decimal integers, else all defaults.
    void read(const std::string& columnsText, const std::string& widthsText);
    std::string columnsText() const;
    // The widths rounded to the nearest integer.
    std::string widthsText() const;

    // The limits of a dragged column for a list whose rows are `available` pixels wide (its
    // width minus the scrollbar); columns 3 and 4 keep their width, and no maximum lies below
    // the minimum.
    void limits(int32_t column, double available, double& minWidth, double& maxWidth) const;
    // A column takes a new width: a wider one takes the difference from the columns right of it
    // up to column 3 (each down to 60 px; column 4 never changes), a narrower one gives it to the
    // next column.
    void setWidth(int32_t column, double width);
    // Column 0 takes what the others leave of the list's width, never less than 60 px.
    void fitFirstColumn(double available);

    // The header title of a kind ("Name" .. "Rating"); empty outside the kinds.
    static const char* title(PresetManager::ColumnID kind);
};
