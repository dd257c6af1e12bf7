#include "source/Modules/Wavetable/WTOscState.h"

#include <gtest/gtest.h>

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
