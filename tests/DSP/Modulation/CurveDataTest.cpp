// Point curves and paths: defaults, JSON and byte readers with bad input, evaluation, tracing
// from a waveform, mirroring, MIDI import and export checked with midicsv and csvmidi.
#include "source/Core/Math/CurveShapeTable.h"
#include "source/DSP/Modulation/LFOCurveData.h"

#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Checks point curves and closed or open paths against hand-computed values, a plain segment scan
// and the outside tools jq, csvmidi and midicsv. Curves are filled by hand, at random or by a
// reader, then turned into a playback copy or a rendered table whose values are compared. Heights
// are stored upside down: a point at y sounds as 1 - y, which explains most of the 1.0 - terms
// below. A curve with n points also uses entry n as its closing point, so it can hold 479, while a
// path can hold 480. The random generators have fixed seeds, so each run sees the same curves.
LFOPlaybackCurve playbackOf(const LFOCurveData& curve)
{
    LFOPlaybackCurve p;
    const int32_t n = curve.numPoints;
    for (int32_t i = 0; i < n; ++i) {
        p.x[i] = curve.xVals[i];
        p.y[i] = curve.yVals[i];
        p.bend[i] = curve.curveVals[i];
    }
    // The closing point sits at x = 1 with the height of point 0, so a cycle ends where the next
    // one begins.
    p.x[n] = 1.0;
    p.y[n] = curve.yVals[0];
    p.bend[n] = 0.5;
    p.lastPoint = n;
    return p;
}

// The search as a plain scan from the first segment.
int32_t scanSegment(const LFOPlaybackCurve& c, double x)
{
    // A segment is named by the point at its right end, so the result is at least 1 and stops at
    // lastPoint. With points at 0, 0.5 and 1, a phase of 0.5 gives segment 1 and 0.6 gives segment
    // 2.
    int32_t a = 1;
    while (a < c.lastPoint && c.x[a] < x)
        ++a;
    return a;
}

LFOCurveData randomCurve(std::mt19937& rng, int32_t lastPoint)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    LFOCurveData c;
    c.numPoints = lastPoint;
    c.xVals[0] = 0.0;
    for (int32_t i = 0; i <= lastPoint; ++i) {
        // A step averages 1 / lastPoint, so the points spread over about the whole range. Once the
        // sum passes 1 the rest pile up at x = 1, which also tests segments without width. Entry
        // lastPoint is written as well, so lastPoint may be at most 479.
        if (i > 0)
            c.xVals[i] = std::min(1.0, c.xVals[i - 1] + u(rng) * 2.0 / lastPoint);
        c.yVals[i] = u(rng);
        // Every third bend is the straight 0.5, which mixes straight and bent segments in one
        // curve.
        c.curveVals[i] = i % 3 == 0 ? 0.5 : u(rng);
    }
    return c;
}

std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = ::testing::TempDir() + name;
    // Binary mode keeps the bytes as given, and the temporary stream closes here, so a tool
    // started next finds the whole file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// csvmidi turns a MIDI file's text form into the file.
std::string csvToMidi(const std::string& name, const std::string& csv)
{
    const std::string text = writeFile(name + ".csv", csv);
    const std::string path = ::testing::TempDir() + name + ".mid";
    // The tool's output is not looked at. If the conversion fails, the test that loads the file
    // reports it.
    testsupport::commandOutput("csvmidi '" + text + "' '" + path + "'");
    return path;
}

std::string noteFileCsv(int tracks, int notes)
{
    // Each note starts 120 ticks after the last, a sixteenth at 480 ticks a quarter, and sounds
    // for 60. Pitches rise from 40, so up to 88 notes stay within 127. With no notes a track holds
    // just its start and end.
    std::ostringstream csv;
    csv << "0, 0, Header, 1, " << tracks << ", 480\n";
    for (int t = 1; t <= tracks; ++t) {
        csv << t << ", 0, Start_track\n";
        int tick = 0;
        for (int i = 0; i < notes; ++i, tick += 120) {
            csv << t << ", " << tick << ", Note_on_c, 0, " << 40 + i << ", 100\n";
            csv << t << ", " << tick + 60 << ", Note_off_c, 0, " << 40 + i << ", 0\n";
        }
        csv << t << ", " << tick << ", End_track\n";
    }
    csv << "0, 0, End_of_file\n";
    return csv.str();
}

}  // namespace

TEST(CurveDataTest, RecordsAreFlatAndDefaultsMatchTheirShapes)
{
    // Three arrays of 480 doubles take 11520 bytes, and the remaining fields fill 8 more.
    static_assert(sizeof(LFOCurveData) == 11528 && sizeof(LFOPathData) == 11528);
    LFOCurveData c;
    EXPECT_EQ(c.numPoints, 2);
    EXPECT_EQ(c.loopbackPointNum, 480);
    EXPECT_EQ(c.yVals[1], 0.0);
    EXPECT_EQ(c.xVals[479], 1.0);
    // The loopback point is set to an unusual value to show that changing the shape leaves it
    // alone.
    c.loopbackPointNum = 7;
    c.resetToTriangle(true);
    EXPECT_EQ(c.loopbackPointNum, 7);
    c.resetToLinear();
    EXPECT_EQ(c.numPoints, 1);
    EXPECT_EQ(c.loopbackPointNum, 7);
    c.resetToConstant();
    EXPECT_EQ(c.yVals[300], 0.5);

    LFOPathData p;
    // A new path starts at x = 0 while a reset one starts at 0.5, so the two are not
    // interchangeable. A reset also leaves isOpen as it was.
    EXPECT_EQ(p.numPoints, 1);
    EXPECT_FALSE(p.isOpen);
    EXPECT_EQ(p.xVals[0], 0.0);
    p.isOpen = true;
    p.reset();
    EXPECT_TRUE(p.isOpen);
    EXPECT_EQ(p.xVals[0], 0.5);
}

TEST(CurveDataTest, JsonWritesNothingForDefaultsAndRoundTripsThroughJq)
{
    // The stale member shows that the writer replaces what the object held before instead of
    // adding to it.
    json out = json{{"stale", 1}};
    curveToJson(LFOCurveData{}, out, false);
    EXPECT_EQ(out, json::object());
    LFOCurveData read;
    // An empty object means the default curve, so the 5 must not survive the read.
    read.numPoints = 5;
    EXPECT_TRUE(curveFromJson(read, json::object(), false, false));
    EXPECT_FALSE(read.differsFrom(LFOCurveData{}));

    std::mt19937 rng(7);
    LFOCurveData c = randomCurve(rng, 9);
    c.loopbackPointNum = 4;
    curveToJson(c, out, false);
    const std::string path = writeFile("curve.json", out.dump());
    // Nine points are written as ten x values because the closing point is included. The entries
    // behind it are not in the file; they match afterwards because both curves got them from the
    // defaults.
    EXPECT_EQ(testsupport::commandOutput("jq -c '[.numPoints, .loopbackPointNum, (.xVals | length)]' '" +
                                         path + "'"),
              "[9,4,10]\n");
    const json reparsed = json::parse(testsupport::commandOutput("jq -c . '" + path + "'"));
    LFOCurveData back;
    ASSERT_TRUE(curveFromJson(back, reparsed, false, false));
    EXPECT_FALSE(back.differsFrom(c));

    // The writer measures a path against the reset one, so that is the path that produces an empty
    // object.
    LFOPathData path2;
    path2.reset();
    path2.toJson(out);
    EXPECT_EQ(out, json::object());
    path2.numPoints = 3;
    path2.isOpen = true;
    path2.xVals[2] = 0.25;
    path2.toJson(out);
    const std::string pathFile = writeFile("path.json", out.dump());
    EXPECT_EQ(testsupport::commandOutput("jq -c '[.numPoints, .isOpen, .xVals[2]]' '" + pathFile + "'"),
              "[3,true,0.25]\n");
    LFOPathData pathBack;
    EXPECT_TRUE(pathBack.fromJson(json::parse(testsupport::commandOutput("jq -c . '" + pathFile + "'"))));
    EXPECT_FALSE(pathBack.differsFrom(path2));
    EXPECT_TRUE(pathBack.fromJson(json()));  // null: the reset path
    EXPECT_EQ(pathBack.numPoints, 1);
    EXPECT_EQ(pathBack.xVals[0], 0.5);
}

TEST(CurveDataTest, CurveReaderBringsValuesIntoRangeAndKeepsTheShapeOnErrors)
{
    struct Case
    {
        const char* name;
        json in;
        bool linear;
        int32_t numPoints;
        int32_t loopback;
        int32_t index;
        double x;
    };
    // An x beyond 1 takes its predecessor's value in a linear curve but is clamped to 1 in a
    // triangle. A loopback outside its range becomes 481, which stands for none, and a missing one
    // becomes the default 480.
    const std::vector<Case> cases = {
        {"linear x 1.5 raised to its predecessor",
         {{"xVals", {0, 0.2, 0.4, 1.5}}, {"numPoints", 3}},
         true,
         3,
         99,
         3,
         0.4},
        {"triangle x 1.5 clamped", {{"xVals", {0, 0.2, 0.4, 1.5}}, {"numPoints", 3}}, false, 3, 480, 3, 1.0},
        {"first x forced to 0", {{"xVals", {0.3, 0.2}}}, false, 2, 480, 0, 0.0},
        {"loopback -3 cleared", {{"loopbackPointNum", -3}}, false, 2, 481, 1, 0.5},
        {"loopback 600 cleared", {{"loopbackPointNum", 600}}, false, 2, 481, 1, 0.5},
        {"linear ignores loopback", {{"loopbackPointNum", 5}}, true, 1, 99, 1, 1.0},
        {"count above 479 becomes 1", {{"numPoints", 700}}, false, 1, 480, 1, 0.5},
        {"negative count becomes 0", {{"numPoints", -4}}, false, 0, 480, 1, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LFOCurveData curve;
        // Neither a default nor a value from the inputs, so a 99 afterwards proves that the linear
        // reader did not touch the field.
        curve.loopbackPointNum = 99;
        ASSERT_TRUE(curveFromJson(curve, c.in, c.linear, false));
        EXPECT_EQ(curve.numPoints, c.numPoints);
        EXPECT_EQ(curve.loopbackPointNum, c.loopback);
        EXPECT_DOUBLE_EQ(curve.xVals[c.index], c.x);
    }

    LFOCurveData curve;
    json bends = json::array();
    // 480 values fill the array exactly. A bend of 2 is out of range and becomes the straight 0.5
    // instead of being clamped to 1, while the 0.25 at the odd indexes passes unchanged.
    for (int i = 0; i < 480; ++i)
        bends.push_back(i % 2 == 0 ? 2.0 : 0.25);
    ASSERT_TRUE(curveFromJson(curve, {{"curveVals", bends}, {"numPoints", 479}}, false, false));
    EXPECT_EQ(curve.curveVals[0], 0.5);
    EXPECT_EQ(curve.curveVals[479], 0.25);
    const LFOCurveData before = curve;
    bends.push_back(0.5);
    try {
        curveFromJson(curve, {{"curveVals", bends}}, false, false);
        ADD_FAILURE() << "481 values were read";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "input too large");
    }
    EXPECT_THROW(curveFromJson(curve, {{"xVals", "0.5"}}, false, false), json::type_error);
    EXPECT_THROW(curveFromJson(curve, {{"yVals", {0.5, "x"}}}, false, false), json::type_error);
    EXPECT_FALSE(curve.differsFrom(before));  // every failed read left the curve as it was

    // Input of the wrong kind as a whole is reported by the return value and resets the curve,
    // unlike the exceptions above, which leave it alone.
    EXPECT_FALSE(curveFromJson(curve, json::array(), false, false));
    EXPECT_FALSE(curve.differsFrom(LFOCurveData{}));
}

TEST(CurveDataTest, PathReaderBoundsCountsAndKeepsThePathOnErrors)
{
    LFOPathData path;
    ASSERT_TRUE(path.fromJson({{"numPoints", 0}}));
    EXPECT_EQ(path.numPoints, 1);
    ASSERT_TRUE(path.fromJson({{"numPoints", 9999}, {"xVals", {0.1, 0.2}}}));
    EXPECT_EQ(path.numPoints, 480);
    const LFOPathData before = path;
    EXPECT_THROW(path.fromJson({{"yVals", std::vector<double>(481, 0.5)}}), std::out_of_range);
    // The path reader throws for an array where the curve reader returns false, so callers have to
    // handle the two differently.
    EXPECT_THROW(path.fromJson(json::array({1, 2})), json::type_error);
    EXPECT_THROW(path.fromJson({{"isOpen", "yes"}}), json::type_error);
    EXPECT_FALSE(path.differsFrom(before));
}

TEST(CurveDataTest, ByteBlocksOfAnySize)
{
    // The sizes sit around the limits: 7 bytes hold no double, 15 hold one and a remainder that is
    // ignored, and 3847 hold 480 and a remainder. 3848 bytes are 481 doubles, one too many.
    for (size_t size : {size_t{0}, size_t{7}, size_t{8}, size_t{15}, size_t{3840}, size_t{3847}, size_t{3848},
                        size_t{9000}}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i + 8 <= size; i += 8) {
            const double v = static_cast<double>(i / 8) + 0.5;
            std::memcpy(bytes.data() + i, &v, 8);
        }
        // The -1 marks entries that were not written, both behind the last copied value and after
        // a refused block.
        std::vector<double> target(480, -1.0);
        if (size >= 3848) {
            EXPECT_THROW(curveFromBytes(bytes, target.data()), std::out_of_range);
            EXPECT_EQ(target[0], -1.0);
            continue;
        }
        curveFromBytes(bytes, target.data());
        const size_t copied = size / 8;
        EXPECT_EQ(target[0], copied > 0 ? 0.5 : -1.0);
        if (copied > 0) {
            EXPECT_EQ(target[copied - 1], static_cast<double>(copied - 1) + 0.5);
        }
        if (copied < 480) {
            EXPECT_EQ(target[copied], -1.0);
        }
    }
}

TEST(CurveDataTest, ValueAtFollowsSegmentsBendsAndEnds)
{
    LFOCurveData c;
    c.resetToLinear();
    c.numPoints = 2;
    c.xVals[1] = 0.5;
    c.yVals[1] = 0.0;
    c.xVals[2] = 1.0;
    c.yVals[2] = 1.0;
    LFOPlaybackCurve p = playbackOf(c);
    p.y[2] = 0.25;  // a closing point that differs from point 0 shows where x = 1 reads
    EXPECT_FLOAT_EQ(LFOCurveData::valueAt(p, 0.0), 0.0f);
    EXPECT_FLOAT_EQ(LFOCurveData::valueAt(p, 0.25), 0.5f);
    EXPECT_FLOAT_EQ(LFOCurveData::valueAt(p, 0.5), 1.0f);
    EXPECT_FLOAT_EQ(LFOCurveData::valueAt(p, 1.0), 0.75f);

    const CurveShapeTable& table = CurveShapeTable::instance();
    for (double bend : {0.0, 1.0, 0.3}) {
        SCOPED_TRACE(bend);
        p.bend[0] = bend;
        // Phase 0.3 is 0.6 of the way through the segment from 0 to 0.5, which picks column 1228
        // of the shape table. The bend picks the row in reverse: 0 gives row 255 and 1 gives row
        // 0. The segment rises from 0 to 1, so the table value is the expected result itself.
        const int row = static_cast<int>(std::floor((1.0 - bend) * 255.0 + 0.5));
        const double expected = 1.0 - (1.0 - table.valueDouble(row, static_cast<int>(0.6 * 2047 + 0.5)));
        EXPECT_NEAR(LFOCurveData::valueAt(p, 0.3), expected, 1e-6);
    }

    // The kept segment gives the same answer as scanning from the start, in any order of phases.
    std::mt19937 rng(3);
    const LFOPlaybackCurve big = playbackOf(randomCurve(rng, 479));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int32_t hint = 1;
    for (int i = 0; i < 4000; ++i) {
        // The first half rises steadily, so the kept segment has to move forward a little at a
        // time; the random half makes it jump both ways.
        const double x = i < 2000 ? i / 2000.0 : u(rng);
        LFOPlaybackCurve scanned = big;
        int32_t fromStart = scanSegment(big, x);
        int32_t single = fromStart;
        ASSERT_EQ(LFOCurveData::valueAt(big, x, hint), LFOCurveData::valueAt(scanned, x, single)) << x;
        // The segment must match too, not just the value: where points share an x, the first
        // segment that reaches the phase is the one to keep.
        ASSERT_EQ(hint, fromStart) << x;
    }

    // A run of phases reads as the phases one by one: rising slowly and fast, wrapping, at random,
    // past the last point.
    std::vector<double> phases;
    for (int i = 0; i < 300; ++i)
        phases.push_back(i / 3000.0);
    for (int i = 0; i < 300; ++i)
        phases.push_back(std::fmod(0.9 + i * 0.013, 1.0));
    for (int i = 0; i < 300; ++i)
        phases.push_back(u(rng));
    phases.insert(phases.end(), {1.0, 1.0, 0.0, 1.5, 0.999});
    for (const LFOPlaybackCurve* curve : {static_cast<const LFOPlaybackCurve*>(&p), &big}) {
        std::vector<float> run(phases.size());
        // Segment 7 does not exist in the small curve, which ends at 2, so a hint left over from a
        // longer curve must be brought into range.
        int32_t runHint = 7;
        int32_t singleHint = 7;
        LFOCurveData::valuesAt(*curve, phases.data(), static_cast<int32_t>(phases.size()), run.data(),
                               runHint);
        for (size_t i = 0; i < phases.size(); ++i)
            ASSERT_EQ(run[i], LFOCurveData::valueAt(*curve, phases[i], singleHint)) << i << " " << phases[i];
        // Both ways must also leave the same hint, so that a caller can mix runs and single reads.
        EXPECT_EQ(runHint, singleHint);
    }
}

TEST(CurveDataTest, RenderTableRepairsTheCurveItRenders)
{
    LFOCurveData c;
    c.numPoints = -3;
    c.yVals[0] = 1.7;
    std::vector<float> table(64);
    // Rendering corrects the curve itself, not a copy: the count goes from -3 to 0 and the height
    // from 1.7 to 1, which sounds as 0.
    c.renderTable(table.data(), 64);
    EXPECT_EQ(c.numPoints, 0);
    EXPECT_EQ(c.yVals[0], 1.0);
    EXPECT_EQ(table.front(), 0.0f);

    c.resetToTriangle(false);
    c.renderTable(table.data(), 64);
    EXPECT_EQ(table.front(), 0.0f);
    EXPECT_EQ(table.back(), 0.0f);
    // Both ends are 0, so 63 steps cover the cycle and no entry falls on the peak: entry 32 is at
    // about 0.508, where the triangle has dropped to 0.984.
    EXPECT_NEAR(table[32], 1.0f, 0.04f);
}

TEST(CurveDataTest, TracingAWaveformKeepsItsShape)
{
    std::array<float, 2048> flat;
    flat.fill(0.3f);
    LFOCurveData c;
    c.fromWaveform(flat);
    EXPECT_EQ(c.numPoints, 1);
    EXPECT_EQ(c.loopbackPointNum, 481);

    for (int cycles : {1, 3, 40}) {
        SCOPED_TRACE(cycles);
        std::array<float, 2048> sine;
        for (int i = 0; i < 2048; ++i)
            sine[static_cast<size_t>(i)] =
                static_cast<float>(0.5 - 0.5 * std::sin(2.0 * M_PI * cycles * i / 2048.0));
        c.fromWaveform(sine);
        // Each cycle needs at least its high and its low point, so 40 cycles take 80 or more of
        // the 479 available.
        ASSERT_GE(c.numPoints, 2 * cycles);
        ASSERT_LE(c.numPoints, 479);
        for (int32_t i = 1; i <= c.numPoints; ++i)
            ASSERT_GE(c.xVals[i], c.xVals[i - 1]);
        // All 480 bends are checked, not just those in use. They must keep a small distance from 0
        // and 1.
        for (double bend : c.curveVals)
            ASSERT_TRUE(bend >= 1e-12 && bend <= 0.999999999998);
        // The rendered points stay near the waveform.
        std::vector<float> table(2048);
        c.renderTable(table.data(), 2048);
        double worst = 0.0;
        for (int i = 0; i < 2048; ++i)
            worst = std::max(worst,
                             std::fabs(table[static_cast<size_t>(i)] - (1.0 - sine[static_cast<size_t>(i)])));
        EXPECT_LT(worst, 0.2);
    }

    // A noisy waveform makes the tracer raise its thresholds instead of running out of points.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::array<float, 2048> noise;
    for (float& v : noise)
        v = u(rng);
    c.fromWaveform(noise);
    EXPECT_LE(c.numPoints, 479);
}

TEST(CurveDataTest, FlipsMirrorTheCurve)
{
    LFOCurveData c;
    c.resetToLinear();
    c.numPoints = 3;
    const double x[] = {0.0, 0.2, 0.7, 1.0};
    const double y[] = {0.9, 0.1, 0.4, 0.6};
    for (int i = 0; i < 4; ++i) {
        c.xVals[i] = x[i];
        c.yVals[i] = y[i];
        c.curveVals[i] = 0.1 * (i + 1);
    }
    LFOCurveData v = c;
    v.flip(false);
    // A vertical flip turns each height into 1 - y and leaves the bends as they are.
    EXPECT_DOUBLE_EQ(v.yVals[0], 1.0 - 0.9);
    EXPECT_DOUBLE_EQ(v.yVals[2], 1.0 - 0.4);
    EXPECT_DOUBLE_EQ(v.yVals[3], 0.6);  // the last point keeps its height
    EXPECT_DOUBLE_EQ(v.curveVals[1], 0.2);

    LFOCurveData h = c;
    h.flip(true);
    // A horizontal flip reverses the order of the inner points, so new point 1 is old point 2 at 1
    // - 0.7 = 0.3. The segments swap places too, and each bend is complemented because its segment
    // now runs backwards: new segment 0 gets 1 - 0.3 from old segment 2.
    EXPECT_DOUBLE_EQ(h.xVals[1], 1.0 - 0.7);
    EXPECT_DOUBLE_EQ(h.xVals[2], 1.0 - 0.2);
    EXPECT_DOUBLE_EQ(h.yVals[1], 0.4);
    EXPECT_DOUBLE_EQ(h.yVals[0], 0.9);
    EXPECT_DOUBLE_EQ(h.curveVals[0], 1.0 - 0.3);
    EXPECT_DOUBLE_EQ(h.curveVals[2], 1.0 - 0.1);
}

TEST(CurveDataTest, MidiFileNotesBecomeSteps)
{
    LFOCurveData c;
    std::string error;
    ASSERT_TRUE(c.loadFromMidiFile(csvToMidi("notes20", noteFileCsv(1, 20)), error)) << error;
    // The first 16 of the 20 notes are used, with two points each for a flat step. Point 31 ends
    // the sixteenth note, pitch 40 + 15 = 55, at x = 1, and entry 32 closes the cycle at the
    // height of the first.
    EXPECT_EQ(c.numPoints, 32);
    EXPECT_EQ(c.loopbackPointNum, 32);
    EXPECT_EQ(c.xVals[32], 1.0);
    EXPECT_DOUBLE_EQ(c.yVals[32], c.yVals[0]);
    EXPECT_DOUBLE_EQ(c.yVals[0], 1.0 - 40.0 / 128.0);
    EXPECT_DOUBLE_EQ(c.xVals[31], 1.0);
    EXPECT_DOUBLE_EQ(c.yVals[31], 1.0 - 55.0 / 128.0);

    const LFOCurveData before = c;
    struct Failure
    {
        std::string path;
        const char* error;
    };
    const std::vector<Failure> failures = {
        {::testing::TempDir() + "no-such-file.mid", "File not found"},
        {writeFile("garbage.mid", "MThd\0\0\0\6\0\1\0\1\1\xE0MTrk\0\0\7\xFF"), "Invalid MIDI file"},
        {writeFile("short.mid", "MThd\0\0"), "Invalid MIDI file"},
        {csvToMidi("two-tracks", noteFileCsv(2, 3)), "Invalid header - not a single-track MIDI file"},
        {csvToMidi("silent", noteFileCsv(1, 0)), "MIDI file does not contains any note on events"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.error);
        // Two neighbouring cases expect the same message, so an old text must not be able to
        // satisfy the check.
        error.clear();
        EXPECT_FALSE(c.loadFromMidiFile(f.path, error));
        EXPECT_EQ(error, f.error);
        EXPECT_FALSE(c.differsFrom(before));
    }
}

TEST(CurveDataTest, ExportedCurveReadsBackInMidicsv)
{
    LFOCurveData c;  // the triangle
    const std::string path = ::testing::TempDir() + "curve-export.mid";
    // Synced, one cycle a bar.
    ASSERT_TRUE(c.writeMidiFile(path, 15.0 / 42.0, false, false, false, 1.0));
    std::istringstream lines(testsupport::commandOutput("midicsv '" + path + "'"));
    std::string line;
    std::vector<std::pair<long, long>> bends;
    std::vector<std::string> header;
    int tracks = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ','))
            f.push_back(field.substr(field.find_first_not_of(' ')));
        if (f.size() >= 6 && f[2] == "Header")
            header = f;
        if (f.size() >= 3 && f[2] == "Start_track")
            ++tracks;
        // midicsv prints track, tick, type, channel and value for a pitch bend, so the pair holds
        // the tick and the 14-bit value.
        if (f.size() == 5 && f[2] == "Pitch_bend_c")
            bends.emplace_back(std::stol(f[1]), std::stol(f[4]));
    }
    ASSERT_EQ(header.size(), 6u);
    EXPECT_EQ(header[3], "1");
    EXPECT_EQ(header[4], "1");
    EXPECT_EQ(header[5], "960");
    EXPECT_EQ(tracks, 1);
    ASSERT_FALSE(bends.empty());
    EXPECT_EQ(bends.front().first, 0);

    // Every tick of the bar sounds the curve's value there.
    std::vector<float> table(65536);
    // renderTable() may correct the curve it is called on, so it works on a copy.
    LFOCurveData copy = c;
    copy.renderTable(table.data(), 65536);
    auto bendOf = [](float u) {
        // The upper half is scaled differently so that full height fits into 14 bits: 1.0 gives
        // 16383, where a plain factor of 16384 would be one too high. A height of 0.5 gives the
        // centre, 8192.
        return u > 0.5f ? static_cast<long>(u * 16382.0 + 1.0) : static_cast<long>(u * 16384.0);
    };
    size_t next = 0;
    long sounding = -1;
    // A bar is four quarters of 960 ticks. A bend holds until the next one, so ticks without an
    // event are compared with the last value; of several on one tick the last counts.
    for (long tick = 0; tick < 3840; ++tick) {
        while (next < bends.size() && bends[next].first == tick)
            sounding = bends[next++].second;
        // 65536 table entries over 3840 ticks make about 17.0667 entries a tick. The factor is a
        // float widened to double because its rounding decides what ceil returns when the product
        // is close to a whole number, as at tick 15 with 256.
        const auto index =
            static_cast<size_t>(static_cast<long>(std::ceil(tick * static_cast<double>(17.066667f))) % 65536);
        ASSERT_EQ(sounding, bendOf(table[index])) << tick;
    }
    // Bends left over would lie beyond the bar or out of order.
    EXPECT_EQ(next, bends.size());
    for (size_t i = 1; i < bends.size(); ++i)
        ASSERT_GE(bends[i].first, bends[i - 1].first);

    EXPECT_FALSE(
        c.writeMidiFile(::testing::TempDir() + "no-such-folder/x.mid", 0.5, false, false, true, 1.0));
}

TEST(CurveDataTest, PathPointsArcsAndInsertion)
{
    LFOPathData path;
    path.numPoints = 3;
    const double xs[] = {0.2, 0.8, 0.5};
    const double ys[] = {0.2, 0.2, 0.8};
    for (int i = 0; i < 3; ++i) {
        path.xVals[i] = xs[i];
        path.yVals[i] = ys[i];
    }
    float x = 0.0f, y = 0.0f;
    LFOPathData::pointAt(path, 1.0, x, y);
    EXPECT_FLOAT_EQ(x, 0.2f);  // closed: back at point 0
    path.isOpen = true;
    LFOPathData::pointAt(path, 1.0, x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.8f);
    // An open path of three points has two segments with equal shares of the phase, whatever their
    // length, so 0.25 is the middle of the first.
    LFOPathData::pointAt(path, 0.25, x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.2f);

    // Bent segments pass through both ends and bulge to opposite sides.
    path.isOpen = false;
    float sides[2];
    for (int k = 0; k < 2; ++k) {
        path.curveVals[0] = k == 0 ? 0.75 : 0.25;
        LFOPathData::pointAt(path, 0.0, x, y);
        EXPECT_NEAR(x, 0.2f, 1e-6);
        // Just short of a third, the phase still belongs to the first of the three segments and
        // reads its end.
        LFOPathData::pointAt(path, 1.0 / 3.0 - 1e-12, x, y);
        EXPECT_NEAR(x, 0.8f, 1e-5);
        EXPECT_NEAR(y, 0.2f, 1e-5);
        LFOPathData::pointAt(path, 1.0 / 6.0, x, y);
        EXPECT_NEAR(x, 0.5f, 1e-6);
        // The segment is 0.6 long. A quarter circle over it has a radius of 0.3 times the root of
        // 2 and its centre 0.3 from the chord, so it bulges by the difference, about 0.124.
        EXPECT_NEAR(std::fabs(y - 0.2f), 0.3 * (std::sqrt(2.0) - 1.0), 1e-5);
        sides[k] = y - 0.2f;
    }
    EXPECT_LT(sides[0] * sides[1], 0.0f);

    // The distance to a bent segment is measured to its arc.
    path.curveVals[0] = 0.75;
    LFOPathData::pointAt(path, 1.0 / 6.0, x, y);
    EXPECT_NEAR(pathSegmentDistance(path, 0, x, y), 0.0, 1e-9);
    path.curveVals[0] = 0.5;
    // The distance comes back squared: 0.1 away gives 0.01.
    EXPECT_DOUBLE_EQ(pathSegmentDistance(path, 0, 0.5, 0.1), 0.01);
    EXPECT_NEAR(pathSegmentDistance(path, 0, 0.0, 0.2), 0.04, 1e-12);  // beyond the end: to P0

    // The new point lies closest to segment 0, so it goes in behind point 0 and the later points
    // move up by one. It gets a straight bend.
    const int32_t at = path.insertPoint(0.5, 0.15);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(path.numPoints, 4);
    EXPECT_DOUBLE_EQ(path.xVals[2], 0.8);
    EXPECT_DOUBLE_EQ(path.xVals[1], 0.5);
    EXPECT_DOUBLE_EQ(path.curveVals[1], 0.5);

    LFOPathData full;
    full.numPoints = 480;
    const LFOPathData before = full;
    // A full path is left unchanged and the result is 480, one past the last valid index.
    EXPECT_EQ(full.insertPoint(0.3, 0.3), 480);
    EXPECT_FALSE(full.differsFrom(before));

    LFOPathData live = path;
    // The offset is added to the point in the base path, not to the live one, and the result is
    // clamped: 0.15 + 0.9 becomes 1. Selector 1 means y and 0 means x.
    LFOPathData::setPoint(live, 1, path, 1, 0.9f);
    EXPECT_DOUBLE_EQ(live.yVals[1], 1.0);
    LFOPathData::setPoint(live, 1, path, 0, -0.25f);
    EXPECT_DOUBLE_EQ(live.xVals[1], 0.25);
    // An unknown selector and an index past the last point both leave point 1 where it was.
    LFOPathData::setPoint(live, 1, path, 3, 0.5f);
    LFOPathData::setPoint(live, 480, path, 0, 0.5f);
    EXPECT_DOUBLE_EQ(live.xVals[1], 0.25);
}
