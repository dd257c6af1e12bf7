/*
 * Checks the tables that split each page's warp modes into menu groups. A table holds group names
 * and start positions, and a group runs from its own start to just before the next one. The first
 * test compares the tables with written-out ranges, and the second looks up positions at the edges
 * of the groups. The third ties the starts to the mode enums by name, so an enum that gains or
 * moves a mode without a matching table change fails here.
 */
#include "source/Core/State/WarpMenuGroups.h"

#include "source/Core/State/EnumDefinitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "Name first-last" for every group, in order.
std::vector<std::string> spans(const WarpMenuGroups& groups)
{
    std::vector<std::string> result;
    // starts needs one entry more than names, because the last group reads its end from the entry
    // after its own. Starts of 1 and 3 print as "1-2".
    for (size_t i = 0; i < groups.names.size(); ++i)
        result.push_back(std::string(groups.names[i]) + " " + std::to_string(groups.starts[i]) + "-" +
                         std::to_string(groups.starts[i + 1] - 1));
    return result;
}

TEST(WarpMenuGroups, GroupsOfEveryPage)
{
    const std::vector<std::string> sampleLike = {"Filter 1-2", "Distortion 3-16", "FM 17-34",
                                                 "PD 35-41",   "AM 42-47",        "RM 48-53"};
    EXPECT_EQ(spans(GranularWarpMenuGroups), sampleLike);
    EXPECT_EQ(spans(SampleWarpMenuGroups), sampleLike);
    EXPECT_EQ(spans(MultiSampleWarpMenuGroups), sampleLike);
    // From Filter on, these are the sample ranges moved up by 16, so 3-16 becomes 19-32.
    EXPECT_EQ(spans(WTWarpMenuGroups),
              (std::vector<std::string>{"Alt Warp 2-16", "Filter 17-18", "Distortion 19-32", "FM 33-50",
                                        "PD 51-57", "AM 58-63", "RM 64-69"}));
    EXPECT_EQ(spans(SpectralWarpMenuGroups),
              (std::vector<std::string>{"Spectral 1-22", ">Mask 23-28", ">Vocode 29-34", "Filter 35-36",
                                        "Distortion 37-50", "FM 51-68", "PD 69-75", "AM 76-81", "RM 82-87"}));
}

TEST(WarpMenuGroups, PositionsBeforeTheFirstGroupAndPastTheListBelongToNone)
{
    EXPECT_EQ(GranularWarpMenuGroups.groupOf(0), -1);  // kNoWarp
    EXPECT_EQ(GranularWarpMenuGroups.groupOf(1), 0);
    EXPECT_EQ(GranularWarpMenuGroups.groupOf(53), 5);
    // 54 is the closing start, one past RM 48-53, so it opens no group.
    EXPECT_EQ(GranularWarpMenuGroups.groupOf(54), -1);
    EXPECT_EQ(WTWarpMenuGroups.groupOf(0), -1);  // kNoWarp
    EXPECT_EQ(WTWarpMenuGroups.groupOf(1), -1);  // kSync
    EXPECT_EQ(WTWarpMenuGroups.groupOf(2), 0);
    EXPECT_EQ(WTWarpMenuGroups.groupOf(16), 0);
    EXPECT_EQ(WTWarpMenuGroups.groupOf(-1), -1);
}

TEST(WarpMenuGroups, EachTableEndsWithItsWarpListAndItsGroupsStartWhereTheModesDo)
{
    struct Page
    {
        const WarpMenuGroups& groups;
        const ReflectiveEnum& modes;
        std::vector<const char*> firstModes;  // the first mode of each group
    };
    const Page pages[] = {
        {WTWarpMenuGroups,
         WTWarpModeNames,
         {"kBendPos", "kFilterLPF", "kDistTube", "kFM_OSC", "kPD_OSC", "kAM_OSC", "kRM_OSC"}},
        {GranularWarpMenuGroups,
         GranularWarpModeNames,
         {"kFilterLPF", "kDistTube", "kFM_OSC", "kPD_OSC", "kAM_OSC", "kRM_OSC"}},
        {SampleWarpMenuGroups,
         SampleWarpModeNames,
         {"kFilterLPF", "kDistTube", "kFM_OSC", "kPD_OSC", "kAM_OSC", "kRM_OSC"}},
        {MultiSampleWarpMenuGroups,
         MultiSampleWarpModeNames,
         {"kFilterLPF", "kDistTube", "kFM_OSC", "kPD_OSC", "kAM_OSC", "kRM_OSC"}},
        {SpectralWarpMenuGroups,
         SpectralWarpModeNames,
         {"kDetune", "kMask_OSC", "kVocode_OSC", "kFilterLPF", "kDistTube", "kFM_OSC", "kPD_OSC", "kAM_OSC",
          "kRM_OSC"}},
    };
    for (const Page& page : pages) {
        EXPECT_EQ(page.groups.starts.back(), page.modes.valueOf("kNumWarpModes"));
        // This must stop the test: the loop below indexes starts by firstModes and could run past
        // the end of a shorter table.
        ASSERT_EQ(page.groups.names.size(), page.firstModes.size());
        for (size_t i = 0; i < page.firstModes.size(); ++i)
            EXPECT_EQ(page.groups.starts[i], page.modes.valueOf(page.firstModes[i])) << page.firstModes[i];
    }
}

}  // namespace
