/*
 * Pins the defaults and byte layout of a pole-zero set, its round trips through JSON text and a
 * 164-byte image, and what the readers do with poor input. Bad single values are repaired one by
 * one, while a JSON list that is too long or a byte buffer that is too short is refused and leaves
 * the target as it was.
 */
#include "source/DSP/Filters/VellFilterPZData.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

VellFilterPZData sampleSet()
{
    VellFilterPZData set;
    set.gain = 0.75f;
    // All values stay within 0 to 1 and the types run from 0 to 7, so no clamp alters the set on a
    // round trip. Entries differ from section to section, so a shifted index shows.
    for (int i = 0; i < VellFilterPZData::kNumSections; ++i) {
        set.fp[i] = 0.1f * static_cast<float>(i);
        set.qp[i] = 0.9f - 0.1f * static_cast<float>(i);
        set.fz[i] = set.fp[i];
        set.qz[i] = 1.0f - set.qp[i];
        set.types[i] = i;
    }
    return set;
}

}  // namespace

TEST(VellFilterPZData, DefaultsAndLayout)
{
    const VellFilterPZData& d = getDefaultPZData();
    EXPECT_EQ(d.gain, 0.5f);
    EXPECT_EQ(d.fp[0], 0.0625f);
    EXPECT_EQ(d.fz[7], 0.9375f);
    EXPECT_EQ(d.qp[3], 0.5f);
    EXPECT_EQ(d.types[5], VellFilterPZData::kBypass);
    // One float of gain and four arrays of eight floats take 4 + 4 * 32 = 132 bytes. Eight 4-byte
    // types bring the set to 164.
    EXPECT_EQ(offsetof(VellFilterPZData, types), 132u);
    VellFilterPZData changed = d;
    changed.types[7] = VellFilterPZData::kFree;
    EXPECT_FALSE(changed == d);
    changed.reset();
    EXPECT_TRUE(changed == d);
}

TEST(VellFilterPZData, JsonAndBytesRoundTrip)
{
    const VellFilterPZData set = sampleSet();
    VellFilterPZData read;
    // Going through text means the floats must survive decimal printing exactly, since the
    // comparison has no tolerance.
    read.fromJson(nlohmann::json::parse(set.toJson().dump()));
    EXPECT_TRUE(read == set);

    uint8_t bytes[164];
    set.toBytes(bytes);
    VellFilterPZData fromBytes;
    EXPECT_TRUE(fromBytes.fromBytes(bytes, sizeof(bytes)));
    EXPECT_TRUE(fromBytes == set);
    // One byte short is refused, and the next line shows that nothing was written first.
    EXPECT_FALSE(fromBytes.fromBytes(bytes, 163));
    EXPECT_TRUE(fromBytes == set);
}

// A missing gain reads 1.0 and short arrays keep the entries they do not reach.
TEST(VellFilterPZData, PartialJsonKeepsWhatItDoesNotName)
{
    VellFilterPZData set = sampleSet();
    set.fromJson(nlohmann::json::parse(R"({"fp": [0.25, 0.5]})"));
    // This is neither the sample's 0.75 nor the default 0.5: an absent gain is replaced, unlike
    // absent array entries.
    EXPECT_EQ(set.gain, 1.0f);
    EXPECT_EQ(set.fp[0], 0.25f);
    EXPECT_EQ(set.fp[1], 0.5f);
    EXPECT_EQ(set.fp[2], sampleSet().fp[2]);
    EXPECT_EQ(set.types[3], 3);
}

TEST(VellFilterPZData, BadValuesAreClampedAndBadTypesBypass)
{
    VellFilterPZData set;
    // Gain 3 becomes 1, and -1 and 2 become 0 and 1. Types 9 and -1 fall back to Bypass, 7 is
    // kept, and 2.5 is cut to 2.
    set.fromJson(nlohmann::json::parse(R"({"gain": 3, "fz": [-1, 2], "types": [9, -1, 7, 2.5]})"));
    EXPECT_EQ(set.gain, 1.0f);
    EXPECT_EQ(set.fz[0], 0.0f);
    EXPECT_EQ(set.fz[1], 1.0f);
    EXPECT_EQ(set.types[0], VellFilterPZData::kBypass);
    EXPECT_EQ(set.types[1], VellFilterPZData::kBypass);
    EXPECT_EQ(set.types[2], VellFilterPZData::kFree);
    EXPECT_EQ(set.types[3], 2);

    VellFilterPZData raw = sampleSet();
    raw.gain = std::numeric_limits<float>::quiet_NaN();
    raw.qp[2] = std::numeric_limits<float>::infinity();
    raw.types[4] = 12;
    uint8_t bytes[164];
    raw.toBytes(bytes);
    VellFilterPZData read;
    // The read succeeds despite the bad values: NaN becomes 0, infinity clamps to 1 and type 12
    // becomes Bypass.
    ASSERT_TRUE(read.fromBytes(bytes, sizeof(bytes)));
    EXPECT_EQ(read.gain, 0.0f);
    EXPECT_EQ(read.qp[2], 1.0f);
    EXPECT_EQ(read.types[4], VellFilterPZData::kBypass);
}

TEST(VellFilterPZData, OversizedInputIsRefusedWhole)
{
    VellFilterPZData set = sampleSet();
    // Nine entries for eight sections. The valid gain of 0.1 must not be applied either.
    EXPECT_THROW(set.fromJson(nlohmann::json::parse(R"({"gain": 0.1, "qp": [0,0,0,0,0,0,0,0,0]})")),
                 std::out_of_range);
    EXPECT_TRUE(set == sampleSet());

    VellFilterPZData sets[4];
    // A set unlike the defaults, so that a slot cleared by the refused read would be noticed.
    sets[1] = sampleSet();
    nlohmann::json five = nlohmann::json::array();
    for (int i = 0; i < 5; ++i)
        five.push_back(getDefaultPZData().toJson());
    EXPECT_THROW(readPZDataArray(five, sets), std::out_of_range);
    EXPECT_TRUE(sets[1] == sampleSet());

    // The first set is valid and the second has nine types, so slot 0 may not be written before
    // the whole list has passed.
    nlohmann::json badSecond =
        nlohmann::json::array({sampleSet().toJson(), {{"types", {0, 0, 0, 0, 0, 0, 0, 0, 0}}}});
    EXPECT_THROW(readPZDataArray(badSecond, sets), std::out_of_range);
    EXPECT_TRUE(sets[0] == getDefaultPZData());

    nlohmann::json two = nlohmann::json::array({sampleSet().toJson(), sampleSet().toJson()});
    readPZDataArray(two, sets);
    EXPECT_TRUE(sets[0] == sampleSet());
    EXPECT_TRUE(sets[2] == getDefaultPZData());
}
