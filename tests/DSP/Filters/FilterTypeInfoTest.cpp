/*
 * Walks the filter type table row by row against the type enum's names, then probes indices on
 * both sides of it. The walk counts rows per group as it goes and relies on ascending order to
 * show that groups do not interleave. The second test pins that a lookup outside the table still
 * yields a readable row.
 */
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Filters/FilterTypeInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

// The rows follow the type enum, every row is filled, display names are unique and the groups
// are contiguous with the menu's sizes.
TEST(FilterTypeInfo, RowsFollowTheTypeEnum)
{
    std::set<std::string> displayNames;
    int groupSizes[5] = {};
    int lastGroup = 0;
    for (int type = 0; type < kNumFilterTypes; ++type) {
        const FilterTypeInfo& row = getFilterTypeInfo(type);
        SCOPED_TRACE(type);
        EXPECT_STREQ(row.enumName, FilterTypeNames.nameOfValue(type));
        EXPECT_GT(std::strlen(row.displayName), 0u);
        EXPECT_GT(std::strlen(row.varLabel), 0u);
        EXPECT_TRUE(displayNames.insert(row.displayName).second);
        const int group = static_cast<int>(row.group);
        // A group may repeat or rise but not fall, which makes each one a single run. The assert
        // ends the test before a falling or negative group is used as an index.
        ASSERT_GE(group, lastGroup);
        lastGroup = group;
        ++groupSizes[group];
    }
    // The sizes add up to 107, so 106 is the last type and 107 in the next test is the first index
    // past the end.
    EXPECT_EQ(groupSizes[0], 18);
    EXPECT_EQ(groupSizes[1], 21);
    EXPECT_EQ(groupSizes[2], 32);
    EXPECT_EQ(groupSizes[3], 25);
    EXPECT_EQ(groupSizes[4], 11);
    EXPECT_STREQ(filterTypeGroupName(FilterTypeGroup::N2Filters), "N2 Filters");
}

TEST(FilterTypeInfo, OutsideTheTableIsAnEmptyRow)
{
    for (const int type : {-1, -100, 107, 1000}) {
        const FilterTypeInfo& row = getFilterTypeInfo(type);
        EXPECT_STREQ(row.enumName, "");
        EXPECT_STREQ(row.displayName, "");
        EXPECT_EQ(row.group, FilterTypeGroup::None);
    }
}
