// The velocity and note response curves: defaults, JSON, the message record and the table read.
#include "source/DSP/Modulation/ScalarCurve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

TEST(ScalarCurveTest, DefaultIsTheIdentityAndWritesNothing)
{
    ScalarCurve curve;
    // A new curve counts as changed once; taking the flag clears it, so the second call returns
    // false.
    EXPECT_TRUE(curve.takeChanged());
    EXPECT_FALSE(curve.takeChanged());
    EXPECT_EQ(curve.numPoints, 1);
    EXPECT_TRUE(curve.legato);
    // Entry i belongs to input i / 127, so the last entry is exactly 1.
    for (int i = 0; i < ScalarCurve::kTableSize; ++i)
        ASSERT_NEAR(curve.table()[static_cast<size_t>(i)], i / 127.0, 1e-12);
    // table() follows an edit at once, but valueAt is read only after the newest table has been
    // taken over.
    curve.takeNewestTable();
    EXPECT_NEAR(curve.valueAt(0.3), 0.3, 1e-12);

    // The existing key shows that writing a default curve neither adds entries nor clears the
    // caller's object.
    json out = json{{"kept", true}};
    curve.toJson(out);
    EXPECT_EQ(out, (json{{"kept", true}}));
    // Loading an object without keys restores the defaults instead of keeping this 4, and it
    // raises the changed flag again.
    curve.numPoints = 4;
    curve.fromJson(json::object());
    EXPECT_EQ(curve.numPoints, 1);
    EXPECT_TRUE(curve.takeChanged());
    curve.fromJson(json(3));
    EXPECT_EQ(curve.numPoints, 1);
}

TEST(ScalarCurveTest, JsonRoundTripAndBadInput)
{
    ScalarCurve curve;
    curve.fromJson({{"xVals", {0.0, 0.5, 1.0}},
                    {"yVals", {1.0, 0.2, 0.0}},
                    {"curveVals", {0.5, 0.8}},
                    {"numPoints", 2},
                    {"legato", false}});
    json out;
    curve.toJson(out);
    EXPECT_EQ(out["numPoints"], 2);
    EXPECT_EQ(out["legato"], false);
    // Two segments have three end points, and only the points in use are written.
    EXPECT_EQ(out["xVals"].size(), 3u);
    ScalarCurve back;
    back.fromJson(out);
    EXPECT_EQ(back.table(), curve.table());

    // The count is clamped to 1..16: 0 and -3 become 1, and 40 becomes 16.
    for (int points : {0, -3, 40}) {
        SCOPED_TRACE(points);
        back.fromJson({{"numPoints", points}});
        EXPECT_EQ(back.numPoints, points > 0 ? 16 : 1);
    }

    const ScalarCurve::Table before = curve.table();
    // Sixteen segments need 17 points, so 18 values are one too many. This load and the wrongly
    // typed one below both throw and leave the curve as it was.
    EXPECT_THROW(curve.fromJson({{"xVals", std::vector<double>(18, 0.5)}}), std::out_of_range);
    EXPECT_THROW(curve.fromJson({{"legato", "yes"}}), json::type_error);
    EXPECT_EQ(curve.table(), before);
    EXPECT_EQ(curve.numPoints, 2);
}

TEST(ScalarCurveTest, LastSegmentFillsTheTable)
{
    ScalarCurve curve;
    // Heights are stored downwards: a yVals entry of 1.0 gives output 0.0, and 0.0 gives 1.0.
    curve.fromJson({{"xVals", {0.0, 0.3}}, {"yVals", {1.0, 0.0}}, {"numPoints", 1}});
    // The single segment takes every entry even though its end point is at x = 0.3.
    EXPECT_DOUBLE_EQ(curve.table()[0], 0.0);
    EXPECT_DOUBLE_EQ(curve.table()[127], 1.0);
    EXPECT_NEAR(curve.table()[64], 64.0 / 127.0, 1e-12);

    curve.fromJson({{"xVals", {0.0, 0.5, 1.0}}, {"yVals", {1.0, 0.0, 0.0}}, {"numPoints", 2}});
    // 64 / 127 is about 0.504, just past the middle point, so this entry already lies on the flat
    // second segment.
    EXPECT_DOUBLE_EQ(curve.table()[64], 1.0);
    curve.takeNewestTable();
    // 0.25 * 127 = 31.75, so the read blends entries 31 and 32 with weight 0.75.
    EXPECT_NEAR(curve.valueAt(0.25), curve.table()[31] + 0.75 * (curve.table()[32] - curve.table()[31]),
                1e-12);
    // The top input must return the last entry without needing a neighbour beyond it, and inputs
    // below zero are held at the first entry.
    EXPECT_DOUBLE_EQ(curve.valueAt(1.0), 1.0);
    EXPECT_DOUBLE_EQ(curve.valueAt(-2.0), 0.0);
}

TEST(ScalarCurveTest, RecordBytesHoldTheLayoutAndTheTableFollowsThePoints)
{
    ScalarCurve curve;
    curve.fromJson(
        {{"xVals", {0.0, 0.5, 1.0}}, {"yVals", {0.8, 0.4, 0.1}}, {"numPoints", 2}, {"legato", false}});
    // The record starts with 128 table doubles, 1024 bytes. The x values follow, the count sits at
    // 1432 and the legato byte at 1436.
    auto bytes = curve.toBytes();
    ASSERT_EQ(bytes.size(), 1440u);
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + 1432, 4);
    double x1 = 0.0;
    std::memcpy(&x1, bytes.data() + 1024 + 8, 8);
    double first = 0.0;
    std::memcpy(&first, bytes.data(), 8);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(x1, 0.5);
    // The first table entry is the inverted first height, 1 - 0.8 = 0.2.
    EXPECT_NEAR(first, 0.2, 1e-12);
    EXPECT_EQ(bytes[1436], 0);

    // A record whose table disagrees with its points ends with the table of its points.
    const double wrong = 42.0;
    for (int i = 0; i < 128; ++i)
        std::memcpy(bytes.data() + 8 * i, &wrong, 8);
    ScalarCurve received;
    ASSERT_TRUE(received.fromBytes(bytes));
    EXPECT_EQ(received.table(), curve.table());
    EXPECT_FALSE(received.legato);

    // An excessive count does not reject the record; it is clamped to 16 as in JSON.
    const int32_t tooMany = 90;
    std::memcpy(bytes.data() + 1432, &tooMany, 4);
    ASSERT_TRUE(received.fromBytes(bytes));
    EXPECT_EQ(received.numPoints, 16);

    const ScalarCurve::Table kept = received.table();
    // Only the exact size of 1440 is accepted. One byte less, one more or none at all returns
    // false and leaves the curve alone.
    EXPECT_FALSE(received.fromBytes(std::vector<uint8_t>(1439)));
    EXPECT_FALSE(received.fromBytes(std::vector<uint8_t>(1441)));
    EXPECT_FALSE(received.fromBytes({}));
    EXPECT_EQ(received.table(), kept);
}
