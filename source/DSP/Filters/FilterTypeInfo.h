#pragma once
// The table of the 107 filter types: enum name (the JSON value), the name shown in menus, the
// menu group and the label of the extra knob.
#include <cstdint>

enum class FilterTypeGroup : int8_t
{
    None = -1,
    Normal,
    Multi,
    Flanges,
    Misc,
    N2Filters
};

struct FilterTypeInfo
{
    const char* enumName = "";
    const char* displayName = "";
    FilterTypeGroup group = FilterTypeGroup::None;
    const char* varLabel = "";
};

inline constexpr int kNumFilterTypes = 107;

// The row of a type 0..106; an empty row (empty names, group None) for any other index.
const FilterTypeInfo& getFilterTypeInfo(int type);

// The menu title of a group ("Normal", "Multi", "Flanges", "Misc", "N2 Filters"); "" for None.
const char* filterTypeGroupName(FilterTypeGroup group);
