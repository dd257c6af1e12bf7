/*
 * Exports wavetables to real files in scratch folders and reads them back with outside tools, so
 * the writers are not judged by code of their own. Most tests build a source table whose frames
 * each hold one constant, so a single decoded sample shows which frame landed where. Such tables
 * go through the raw 8-bit writer, the whole-table WAV writer and the one-file-per-frame writer,
 * while byte encoding and path naming are tested without files. The last test takes its source
 * from a live table instead. Interpolation mode and marks are set on the table after it is built,
 * and they decide which frames the whole-table writer leaves out.
 */
#include "source/Modules/Wavetable/WavetableExport.h"

#include "source/Modules/Wavetable/WavetableFrames.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RiffCommentAndCues.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SoxRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

using testsupport::commandOutput;
using testsupport::riffCommentAndCues;
namespace fs = std::filesystem;

constexpr int kFrameSize = WavetableExportSource::kFrameSize;

// A table whose frame f holds the constant value(f).
template <typename Value>
WavetableExportSource constantFrames(int count, Value value)
{
    WavetableExportSource table;
    table.frameCount = count;
    // Frames lie end to end, so frame f starts at f * kFrameSize: with 2048 samples a frame, frame
    // 3 starts at sample 6144. The vector has to match frameCount, as both are set by hand here.
    table.samples.resize(size_t(count) * kFrameSize);
    for (int f = 0; f < count; ++f)
        std::fill_n(table.samples.begin() + std::ptrdiff_t(f) * kFrameSize, kFrameSize, float(value(f)));
    return table;
}

}  // namespace

TEST(WavetableExport, Raw256ByteEncoding)
{
    struct Row
    {
        float average;
        uint8_t byte;
    };
    // The finite rows fit (average + 1) * 127.5, rounded to the nearest integer and kept to its
    // low eight bits. For 0.5 that is 191.25, so 191; for 1.1 it is 267.75, so 268, which wraps to
    // 12; for -1.1 it is -12.75, so -13, which wraps to 243. NaN and infinity give the same byte
    // as silence.
    const Row rows[] = {
        {-1.0f, 0},
        {0.0f, 128},
        {1.0f, 255},
        {0.5f, 191},
        {-0.5f, 64},
        {1.1f, 12},
        {-1.1f, 243},  // beyond full scale the byte wraps
        {std::numeric_limits<float>::quiet_NaN(), 128},
        {std::numeric_limits<float>::infinity(), 128},
    };
    for (const Row& row : rows) {
        // One byte stands for eight samples, which is how 2048 samples become 256 bytes. Eight
        // equal inputs make their average the row's value, so only the mapping to a byte is under
        // test.
        float eight[8];
        std::fill_n(eight, 8, row.average);
        EXPECT_EQ(encodeRaw256Byte(eight), row.byte) << row.average;
    }
}

// 256 frames give exactly 65,536 bytes; frames of -1, 0 and 1 give bytes 0, 128 and 255 (read by
// xxd and compared by cmp); a second export to the same name goes to "Table 1.256".
TEST(WavetableExport, Raw256FileOfAWholeTable)
{
    const fs::path dir = testsupport::scratchDir() / "raw256";
    fs::create_directories(dir);
    // Frames from 2 on all hold 1.0, so the file should be 256 zeros, 256 bytes of 128 and then
    // 255 up to the end.
    const auto table = constantFrames(256, [](int f) { return f == 0 ? -1.0 : f == 1 ? 0.0 : 1.0; });

    std::string written;
    ASSERT_TRUE(writeWavetableRaw256((dir / "Table").string(), table, &written));
    EXPECT_EQ(written, (dir / "Table.256").string());
    EXPECT_EQ(fs::file_size(dir / "Table.256"), 65536u);
    EXPECT_EQ(commandOutput("xxd -p -s 0 -l 2 '" + written + "'"), "0000\n");
    // Offset 256 is the first byte of frame 1; a frame that took more or fewer bytes would shift
    // this value.
    EXPECT_EQ(commandOutput("xxd -p -s 256 -l 2 '" + written + "'"), "8080\n");
    EXPECT_EQ(commandOutput("xxd -p -s 65534 -l 2 '" + written + "'"), "ffff\n");

    std::vector<uint8_t> expected(65536, 255);
    std::fill_n(expected.begin(), 256, 0);
    std::fill_n(expected.begin() + 256, 256, 128);
    testsupport::writeFileBytes(dir / "expected.bin", expected);
    // cmp prints nothing and exits with zero when the files are equal, so "same" appears only if
    // every byte matches; a difference leaves other output or none.
    EXPECT_EQ(commandOutput("cmp '" + written + "' '" + (dir / "expected.bin").string() + "' && echo same"),
              "same\n");

    // This path already ends in .256, so the extension is not added twice. As the file exists, the
    // number goes before the extension and the first export is left in place.
    ASSERT_TRUE(writeWavetableRaw256(written, table, &written));
    EXPECT_EQ(written, (dir / "Table 1.256").string());
    EXPECT_EQ(fs::file_size(written), 65536u);

    // An empty path, a table without frames and a missing parent folder are each refused; the
    // writer does not create folders. These calls also show that the pointer for the written name
    // is optional.
    EXPECT_FALSE(writeWavetableRaw256("", table));
    EXPECT_FALSE(writeWavetableRaw256((dir / "Empty").string(), WavetableExportSource{}));
    EXPECT_FALSE(writeWavetableRaw256((dir / "no folder" / "Table").string(), table));
}

TEST(WavetableExport, WavPaths)
{
    struct Row
    {
        const char* path;
        int frame;  // -1: the whole-table path
        const char* expected;
    };
    // Only all-lower and all-upper case extensions count as present, so "Table.Wav" gains a second
    // one. Frame indices start at 0 but file numbers at 1, padded to three digits: index 9 gives
    // _010. In "/t/a.b/Table" the dot belongs to the folder and is not taken for an extension.
    const Row rows[] = {
        {"/t/Table.wav", -1, "/t/Table.wav"},     {"/t/Table.WAV", -1, "/t/Table.WAV"},
        {"/t/Table.Wav", -1, "/t/Table.Wav.wav"}, {"/t/Table", -1, "/t/Table.wav"},
        {"/t/Table.wav", 0, "/t/Table_001.wav"},  {"/t/Table.wav", 255, "/t/Table_256.wav"},
        {"Table.wav", 1, "Table_002.wav"},        {"/t/a.b/Table", 9, "/t/a.b/Table_010.wav"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.frame < 0 ? wavetableWavPath(row.path) : wavetableFramePath(row.path, row.frame),
                  row.expected)
            << row.path << " " << row.frame;
}

// Whole tables and selections: 44,100 Hz mono at 16 or 32 bits (soxi), the marker comment with the
// interpolation mode (a RIFF walker), interpolated frames left out and exactly the selected
// frames written, in table order (sox decodes them).
TEST(WavetableExport, WavOfWholeTablesAndSelections)
{
    const fs::path dir = testsupport::scratchDir() / "wav";
    fs::create_directories(dir);
    // Frame f holds 0.05 * (f + 1), from 0.05 to 0.50, so no frame is silent and no two are alike.
    auto table = constantFrames(10, [](int f) { return 0.05 * (f + 1); });

    // A selection with nothing set has to act like a null one and export the whole table.
    WavetableFrameSelection none{};
    WavetableFrameSelection block{};
    block[3] = block[4] = block[5] = true;
    WavetableFrameSelection gaps{};
    gaps[1] = gaps[7] = true;
    gaps[200] = true;  // past the table's frames

    struct Row
    {
        const char* name;
        const WavetableFrameSelection* selection;
        bool sixteenBit;
        int interpolationMode;
        std::vector<int> frames;  // expected, in order
    };
    // Marked frames are dropped only when the mode is not 0: the first five rows run with the same
    // marks and lose nothing to them. With mode 2 the frames 0, 3, 6 and 9 remain, and the block 3
    // to 5 shrinks to frame 3, since selection and marks both apply.
    const Row rows[] = {
        {"all32", nullptr, false, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"all16", nullptr, true, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"none", &none, false, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"block", &block, false, 0, {3, 4, 5}},
        {"gaps", &gaps, false, 0, {1, 7}},
        {"interp", nullptr, false, 2, {0, 3, 6, 9}},
        {"interpSel", &block, false, 2, {3}},
    };
    for (int f = 0; f < 10; ++f)
        table.interpolated[size_t(f)] = f % 3 != 0;  // 6 of 10 marked
    std::vector<fs::path> written;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one table, so the mode is set anew for each. The last row leaves it at 2,
        // which the "nothing left to write" check after the loop depends on.
        table.interpolationMode = row.interpolationMode;
        const fs::path path = dir / (std::string(row.name) + ".wav");
        ASSERT_TRUE(writeWavetableWav((dir / row.name).string(), table, row.selection, row.sixteenBit));
        EXPECT_EQ(testsupport::soxiFields(path, "-r -c -b -e -s"),
                  std::string("44100|1|") +
                      (row.sixteenBit ? "16|Signed Integer PCM|" : "32|Floating Point PCM|") +
                      std::to_string(row.frames.size() * kFrameSize));

        // Paths are gathered in row order, so that comments[i] can later be matched with rows[i].
        written.push_back(path);

        const std::vector<float> samples = testsupport::soxFloatSamples(path);
        ASSERT_EQ(samples.size(), row.frames.size() * kFrameSize);
        // sox carries 32-bit integers: float data comes back within 2^-24.
        const float tolerance = row.sixteenBit ? 1e-4f : 1e-7f;
        for (size_t i = 0; i < row.frames.size(); ++i) {
            // 16-bit output is scaled slightly below full scale. Frame 9 shows it: 0.5 becomes
            // about 0.499845, a shift of 0.000155, which is more than the tolerance of 0.0001.
            const double scale = row.sixteenBit ? 0.99969 : 1.0;
            const float expected = float(0.05 * (row.frames[i] + 1) * scale);
            // The first and the last sample of each frame are compared, so a shift at either
            // boundary shows up.
            EXPECT_NEAR(samples[i * kFrameSize], expected, tolerance) << i;
            EXPECT_NEAR(samples[i * kFrameSize + kFrameSize - 1], expected, tolerance) << i;
        }
    }

    const std::vector<std::string> comments = riffCommentAndCues(written);
    // The loop below indexes rows by the number of comments, so a different count has to stop the
    // test here.
    ASSERT_EQ(comments.size(), std::size(rows));
    for (size_t i = 0; i < comments.size(); ++i) {
        // The marker is 16 characters: eight for "<!>2048 ", the mode digit and seven zeros. Mode
        // 2 gives "<!>2048 20000000".
        const std::string marker =
            std::string("<!>2048 ") + char('0' + rows[i].interpolationMode) + "0000000";
        EXPECT_EQ(comments[i].substr(0, 16), marker) << rows[i].name;
        EXPECT_NE(comments[i].find(" wavetable ("), std::string::npos) << rows[i].name;
        EXPECT_EQ(comments[i].back(), '|') << rows[i].name;  // no cue points
    }

    // Nothing left to write: every selected frame is interpolated.
    WavetableFrameSelection onlyInterpolated{};
    // Frames 1 and 2 are both marked, because neither index divides by 3. The refused export must
    // leave no empty file behind.
    onlyInterpolated[1] = onlyInterpolated[2] = true;
    EXPECT_FALSE(writeWavetableWav((dir / "nothing").string(), table, &onlyInterpolated, false));
    EXPECT_FALSE(fs::exists(dir / "nothing.wav"));
    EXPECT_FALSE(writeWavetableWav((dir / "no folder" / "x").string(), table, nullptr, false));
}

// Full-scale frames keep off the 16-bit clip point.
TEST(WavetableExport, SixteenBitFullScaleDoesNotClip)
{
    const fs::path dir = testsupport::scratchDir() / "fullscale";
    fs::create_directories(dir);
    auto table = constantFrames(2, [](int f) { return f == 0 ? 1.0 : -1.0; });
    ASSERT_TRUE(writeWavetableWav((dir / "full").string(), table, nullptr, true));
    // Frame 0 is at +1 and frame 1 at -1, so the first and last decoded samples cover both ends of
    // the range. The level 0.99969 is about 32758 of 32768, some nine steps below the largest
    // 16-bit value.
    const std::vector<float> samples = testsupport::soxFloatSamples(dir / "full.wav");
    ASSERT_EQ(samples.size(), size_t(2 * kFrameSize));
    EXPECT_NEAR(samples.front(), 0.99969f, 1e-4f);
    EXPECT_NEAR(samples.back(), -0.99969f, 1e-4f);
    EXPECT_LT(samples.front(), 32767.0f / 32768.0f);
}

// One file per frame, named _001 on, every frame written (interpolated ones too) without a comment.
TEST(WavetableExport, SingleCycleFilesPerFrame)
{
    const fs::path dir = testsupport::scratchDir() / "frames";
    fs::create_directories(dir);
    auto table = constantFrames(3, [](int f) { return -0.25 * f; });
    // With this mode and mark a whole-table export would leave frame 1 out; here it still has to
    // get its own file.
    table.interpolationMode = 1;
    table.interpolated[1] = true;
    ASSERT_TRUE(writeWavetableFrameWavs((dir / "Table.wav").string(), table, false));
    // A bare "|" means an empty comment before the bar and no cue points after it.
    EXPECT_EQ(riffCommentAndCues({dir / "Table_001.wav", dir / "Table_002.wav", dir / "Table_003.wav"}),
              (std::vector<std::string>{"|", "|", "|"}));
    for (int f = 0; f < 3; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "Table_%03d.wav", f + 1);
        const fs::path path = dir / name;
        SCOPED_TRACE(name);
        EXPECT_EQ(testsupport::soxiFields(path, "-r -c -b -e -s"), "44100|1|32|Floating Point PCM|2048");
        EXPECT_NEAR(testsupport::soxFloatSamples(path).at(100), float(-0.25 * f), 1e-7f);
    }
    EXPECT_FALSE(fs::exists(dir / "Table_004.wav"));
    // Index 3 is one past the last of three frames, so the single-frame writer refuses it.
    EXPECT_FALSE(writeWavetableFrameWav((dir / "Table.wav").string(), table, 3, false));
    EXPECT_FALSE(writeWavetableFrameWavs((dir / "no folder" / "T.wav").string(), table, false));
}

// The copy taken of a live table holds its frames, count, mode and interpolated marks.
TEST(WavetableExport, CopyOfALiveTable)
{
    WavetableFrames frames;
    // A mode other than 0 is needed along with the mark for the skipsFrame check at the end to
    // mean anything.
    frames.setInterpolationMode(3);
    frames.setInterpolated(0, true);
    const WavetableExportSource copy = WavetableExportSource::copyOf(frames);
    EXPECT_EQ(copy.frameCount, frames.frameCount());
    EXPECT_EQ(copy.samples.size(), size_t(copy.frameCount) * kFrameSize);
    EXPECT_EQ(copy.interpolationMode, 3);
    EXPECT_TRUE(copy.interpolated[0]);
    EXPECT_TRUE(copy.skipsFrame(0));
}
