// First-generation shape files and bare curve blocks as shape objects: the magic and size tests,
// point counts out of range, and the editor-unit scales.
#include "Controller/Legacy/LegacyFxpImage.h"

#include "source/Controller/Legacy/LegacyCurves.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// A shape file: "NORVASHP", 24 unread bytes, then a curve record whose points are given.
std::vector<uint8_t> shapeFile(int32_t numPoints, const std::vector<std::pair<double, double>>& points)
{
    // The record starts at byte 32, after the 8 magic bytes and the 24 unread ones, so offsets
    // below are 32 plus the place within the record.
    legacytest::RecordWriter record(32 + LegacyCurveRecord::kSize);
    // Works only because bytes() refers to the writer's own buffer; with a copy the magic would be
    // lost.
    std::memcpy(const_cast<uint8_t*>(record.bytes().data()), "NORVASHP", 8);
    for (size_t i = 0; i < points.size(); ++i) {
        // The record holds arrays of 480 doubles, 480 * 8 = 3840 bytes apart: curve values at 0, x
        // at 3840, y at 7680.
        record.setDouble(32 + 3840 + 8 * i, points[i].first).setDouble(32 + 7680 + 8 * i, points[i].second);
        record.setDouble(32 + 8 * i, 0.25);
    }
    record.setInt32(32 + 11528, numPoints);
    return record.bytes();
}

// A bare curve block of the given size, its points in editor units.
std::vector<uint8_t> curveBlock(size_t size, int8_t lastPoint, uint8_t version,
                                const std::vector<std::pair<double, double>>& points)
{
    legacytest::RecordWriter block(size);
    // The x values start at 512 and the y values at 1024, which leaves room for 64 x values.
    for (size_t i = 0; i < points.size(); ++i)
        block.setDouble(512 + 8 * i, points[i].first).setDouble(1024 + 8 * i, points[i].second);
    std::vector<uint8_t> bytes = block.bytes();
    // The cast keeps the bit pattern, so -3 is stored as 253 and must be read back as signed. This
    // byte and the next need a block of at least 2050 bytes.
    bytes[2048] = static_cast<uint8_t>(lastPoint);
    bytes[2049] = version;
    return bytes;
}

TEST(LegacyCurves, ShapeFilesNeedTheirMagicAndTheWholeRecord)
{
    // The stored count is the index of the last point, so 2 goes with three points. The last x is
    // 0.7 on purpose, to show that it is replaced by 1.0.
    std::vector<uint8_t> good = shapeFile(2, {{0.0, 0.0}, {0.5, 1.0}, {0.7, 0.0}});
    std::vector<uint8_t> otherMagic = good;
    otherMagic[7] = 'Q';
    // In turn: no data, too short for the 8 magic bytes, a wrong last magic byte, and a record one
    // byte short.
    const std::vector<uint8_t> cases[] = {
        {},
        std::vector<uint8_t>(good.begin(), good.begin() + 7),
        otherMagic,
        std::vector<uint8_t>(good.begin(), good.end() - 1),
    };
    // A refused file must leave the caller's JSON as it was. For the empty vector data() may be
    // null, so the size has to be tested before the bytes are read.
    for (const std::vector<uint8_t>& bytes : cases) {
        json shape = {{"kept", 1}};
        EXPECT_FALSE(importLegacyShapeFile(shape, bytes.data(), bytes.size())) << bytes.size();
        EXPECT_EQ(shape, (json{{"kept", 1}}));
    }
    json shape;
    ASSERT_TRUE(importLegacyShapeFile(shape, good.data(), good.size()));
    EXPECT_EQ(shape["numPoints"], 2);
    EXPECT_EQ(shape["xVals"][1], 0.5);
    EXPECT_EQ(shape["xVals"][2], 1.0);  // the last point ends the curve
    EXPECT_EQ(shape["yVals"][1], 1.0);
    EXPECT_EQ(shape["curveVals"][0], 0.25);
    EXPECT_EQ(shape["xVals"].size(), 480u);
    EXPECT_EQ(shape["fileType"], "VellShape");
    EXPECT_EQ(shape["vendor"], "Vell Records");
    EXPECT_EQ(shape["product"], "Norva2");
    EXPECT_TRUE(shape["url"].is_string());
    // These keys stay out of the shape file's result, while a bare block's result does carry
    // loopbackPointNum.
    EXPECT_FALSE(shape.contains("curveData"));
    EXPECT_FALSE(shape.contains("loopbackPointNum"));
}

TEST(LegacyCurves, PointCountsOutsideTheCurveWriteNoPoint)
{
    const struct
    {
        int32_t stored;
        int32_t written;
        // The arrays have 480 entries, so index 479 is the last that can be forced. A stored 480
        // or -3 is written back unchanged but touches no x, whereas 600 turns into 1 and forces
        // index 1.
        int forcedIndex;  // -1: no x is forced to 1.0
    } rows[] = {{600, 1, 1}, {479, 479, 479}, {480, 480, -1}, {-3, -3, -1}, {0, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        const std::vector<uint8_t> bytes = shapeFile(row.stored, {});
        json shape;
        ASSERT_TRUE(importLegacyShapeFile(shape, bytes.data(), bytes.size()));
        EXPECT_EQ(shape["numPoints"], row.written);
        // The file is built without points, so any 1.0 among the x values can only come from
        // forcing the last point; the count also catches a second, stray write.
        int ones = 0;
        for (size_t i = 0; i < 480; ++i)
            ones += shape["xVals"][i] == 1.0 ? 1 : 0;
        EXPECT_EQ(ones, row.forcedIndex < 0 ? 0 : 1);
        if (row.forcedIndex >= 0) {
            EXPECT_EQ(shape["xVals"][static_cast<size_t>(row.forcedIndex)], 1.0);
        }
    }
}

TEST(LegacyCurves, BareBlocksScaleTheirEditorUnits)
{
    // On the old scale x is divided by 388 and y by 240, so the middle point gives 194 / 388 = 0.5
    // and 120 / 240 = 0.5. The version 8 row divides x by 65536 and keeps y at 120.
    const std::vector<std::pair<double, double>> points = {{0.0, 60.0}, {194.0, 120.0}, {388.0, 240.0}};
    const struct
    {
        const char* what;
        size_t size;
        int8_t lastPoint;
        uint8_t version;
        // When set, the old scale applies even to a version 8 block, as the third row shows.
        bool oldScale;
        bool read;
        // Out-of-range last points are replaced here: -3 becomes 0 and 100 becomes 1. With 1, the
        // forced end of the curve lands on x1, hence 1.0 in place of 0.5.
        int32_t numPoints;
        double x1;
        double y1;
    } rows[] = {
        {"2056 bytes, version 7", 2056, 2, 7, false, true, 2, 0.5, 0.5},
        {"2064 bytes, version 8", 2064, 2, 8, false, true, 2, 194.0 / 65536.0, 120.0},
        {"version 8, old scale asked", 2056, 2, 8, true, true, 2, 0.5, 0.5},
        {"last point -3", 2056, -3, 7, false, true, 0, 0.5, 0.5},
        {"last point 100", 2056, 100, 7, false, true, 1, 1.0, 0.5},
        {"2060 bytes", 2060, 2, 7, false, false, 0, 0.0, 0.0},
        {"2048 bytes", 2048, 2, 7, false, false, 0, 0.0, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> bytes(row.size, 0);
        // curveBlock writes bytes 2048 and 2049, which a 2048-byte block does not have, so that
        // row keeps its plain zeros.
        if (row.size > 2049)
            bytes = curveBlock(row.size, row.lastPoint, row.version, points);
        json shape = {{"kept", 1}};
        ASSERT_EQ(convertLegacyCurveToShapeJson(shape, bytes.data(), bytes.size(), row.oldScale), row.read);
        if (!row.read) {
            EXPECT_EQ(shape, (json{{"kept", 1}}));
            continue;
        }
        EXPECT_EQ(shape["numPoints"], row.numPoints);
        EXPECT_DOUBLE_EQ(shape["xVals"][1].get<double>(), row.x1);
        EXPECT_DOUBLE_EQ(shape["yVals"][1].get<double>(), row.y1);
        // Holds for the replaced counts too: with last point -3 it is index 0 that becomes 1.0.
        EXPECT_EQ(shape["xVals"][static_cast<size_t>(row.numPoints)], 1.0);
        // The block holds zeros at this index, so 0.5 and 1.0 are fill values for entries past the
        // block's points.
        EXPECT_EQ(shape["curveVals"][100], 0.5);
        EXPECT_EQ(shape["yVals"][100], 1.0);
        EXPECT_EQ(shape["loopbackPointNum"], 480);
        EXPECT_EQ(shape["fileType"], "VellShape");
    }
}

TEST(LegacyCurves, TheDefaultRecordIsATriangle)
{
    LegacyCurveRecord record;
    resetLegacyCurveRecord(record);
    json curve;
    writeLegacyCurveKeys(curve, record);
    // As with imported shapes, 2 is the index of the last point, so three points are compared
    // below; y falls from 1 to 0 at the middle and rises again.
    EXPECT_EQ(curve["numPoints"], 2);
    EXPECT_EQ(std::vector<double>(curve["xVals"].begin(), curve["xVals"].begin() + 3),
              (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(std::vector<double>(curve["yVals"].begin(), curve["yVals"].begin() + 3),
              (std::vector<double>{1.0, 0.0, 1.0}));
    // One past the last point index, 479, and the same value a converted bare block reports.
    EXPECT_EQ(record.loopback, 480);
    EXPECT_EQ(record.phasePoint, -1);
    EXPECT_EQ(record.anchored, 1);
    EXPECT_EQ(record.rate, 0.5f);
}

}  // namespace
