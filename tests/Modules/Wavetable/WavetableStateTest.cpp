#include "source/Modules/Wavetable/WTOscState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(WTOscState, StartsWithTheGeneratedDefaultTable)
{
    auto state = std::make_unique<WTOscState>(0);
    EXPECT_EQ(state->frameCount(), 4);
    EXPECT_TRUE(state->isDefaultTable());
    EXPECT_EQ(state->tableName(), WTOscState::kDefaultTableName);
    EXPECT_STREQ(state->displayInfo().name.read(), " Default ");
    EXPECT_EQ(state->displayInfo().numFrames.load(), 4);
    // Frame 0 is a sine at full scale.
    EXPECT_NEAR(state->table().frame(0)[512], 1.0f, 1e-5f);
    EXPECT_NEAR(state->table().frame(0)[0], 0.0f, 1e-5f);
    // Only the four frames in use take memory.
    for (int f = 0; f < WavetableFrames::kMaxFrames; ++f)
        ASSERT_EQ(state->table().isMade(f), f < 4) << f;
}

// States with a straight remap curve read one shared table; a bent curve gives a state its own
// table with that curve's values (the other states keep the shared one), and a straight curve again
// reads the shared table.
TEST(WTOscState, StraightRemapCurvesShareOneTable)
{
    auto a = std::make_unique<WTOscState>(0);
    auto b = std::make_unique<WTOscState>(1);
    const float* shared = a->remapTable();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(b->remapTable(), shared);
    LFOCurveData straight;
    straight.resetToLinear();
    std::vector<float> expected(WTOscState::kRemapTableSize);
    straight.renderTable(expected.data(), WTOscState::kRemapTableSize);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), shared));

    LFOCurveData bent;
    bent.resetToTriangle(false);
    b->setRemapCurve(bent);
    const float* own = b->remapTable();
    EXPECT_NE(own, shared);
    EXPECT_EQ(a->remapTable(), shared);
    bent.renderTable(expected.data(), WTOscState::kRemapTableSize);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), own));
    EXPECT_TRUE(b->takeRemapChanged());

    b->setRemapCurve(straight);
    EXPECT_EQ(b->remapTable(), shared);
    b->setRemapCurve(bent);
    EXPECT_EQ(b->remapTable(), own);
    b->resetToDefaults(0);
    EXPECT_EQ(b->remapTable(), shared);
    straight.renderTable(expected.data(), WTOscState::kRemapTableSize);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), shared));
}

TEST(WTOscState, ModifiedAndNamedTablesTellTheMenu)
{
    auto state = std::make_unique<WTOscState>(1);
    (void)state->takeMenuUpdate();
    state->setTableModified(true);
    EXPECT_EQ(state->tableName(), WTOscState::kCustomTableName);
    EXPECT_TRUE(state->tablePath().empty());
    EXPECT_TRUE(state->takeMenuUpdate());
    EXPECT_FALSE(state->takeMenuUpdate());
    EXPECT_STREQ(state->displayInfo().name.read(), "Custom");

    state->setTableName("/home/me/Tables/User/Glass Bells.wav");
    EXPECT_EQ(state->tableName(), "Glass Bells");
    EXPECT_EQ(state->tablePath(), "/home/me/Tables/User/Glass Bells.wav");
    EXPECT_TRUE(state->selectTableFromPath());
    EXPECT_TRUE(state->takeMenuUpdate());
    EXPECT_STREQ(state->displayInfo().path.read(), "/home/me/Tables/User/Glass Bells.wav");

    // Names reach the editor cut at 47 bytes on a character boundary.
    std::string longName(46, 'a');
    longName += "\xC3\xA9tude";  // the two-byte character would end at byte 48
    state->setTableName("/t/" + longName + ".wav");
    EXPECT_EQ(std::string(state->displayInfo().name.read()), std::string(46, 'a'));
}

}  // namespace
