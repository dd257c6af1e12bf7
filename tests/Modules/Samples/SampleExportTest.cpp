/*
 * Exports samples with writeSampleWav and reads the files back with outside tools, so the writer
 * is not judged by its own reading code. A table varies channels, rate and marker count over the
 * same 1000-frame buffers. The written paths are collected in row order, because the cue check
 * after the loop matches them to the rows by index. Samples and paths that cannot be written come
 * last and must give false.
 */
#include "source/Modules/Samples/SampleExport.h"

#include "source/Modules/Samples/OscSample.h"
#include "tests/support/RiffCommentAndCues.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SoxRead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <vector>

namespace fs = std::filesystem;

// Mono samples pass one channel and stereo two, at the sample's rate, as 32-bit float, without the
// guard samples, the markers as cue points (sox and a RIFF walker read them back).
TEST(SampleExport, WritesChannelsRateAndCues)
{
    const fs::path dir = testsupport::scratchDir() / "sample_export";
    fs::create_directories(dir);
    std::vector<float> left(1000), right(1000);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = float(i) / 1000.0f;
        right[i] = -float(i) / 1000.0f;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With 1000 frames, 0.25 becomes frame 250 and 0.5005, at 500.5, becomes 500. The 1.5 is held
    // at 1000 and -1.0 at 0, still in the order given, and the NaN gives no cue, so six markers
    // leave five.
    const double markers[] = {0.0, 0.25, 0.5005, 1.5, -1.0, nan};

    struct Row
    {
        const char* name;
        bool stereo;
        double rate;
        size_t markerCount;
        const char* cues;
    };
    const Row rows[] = {
        {"mono.wav", false, 44100.0, 0, "|"},
        {"stereo.wav", true, 48000.0, 3, "|0,250,500"},
        {"held.wav", false, 22050.0, 6, "|0,250,500,1000,0"},
    };
    std::vector<fs::path> written;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OscSample sample(left.data(), row.stereo ? right.data() : nullptr, 1000, row.rate);
        const fs::path path = dir / row.name;
        ASSERT_TRUE(writeSampleWav(path.string(), sample, markers, row.markerCount));
        EXPECT_EQ(testsupport::soxiFields(path, "-c -r -b -s"),
                  (row.stereo ? "2|" : "1|") + std::to_string(int(row.rate)) + "|32|1000");
        written.push_back(path);
        const std::vector<float> samples = testsupport::soxFloatSamples(path);
        // Stereo comes back interleaved: frame 999 has its left value at index 1998 and its right
        // one at 1999.
        ASSERT_EQ(samples.size(), row.stereo ? 2000u : 1000u);
        const size_t step = row.stereo ? 2 : 1;
        EXPECT_EQ(samples[0], 0.0f);
        EXPECT_NEAR(samples[999 * step], 0.999f, 1e-7f);
        if (row.stereo) {
            EXPECT_NEAR(samples[999 * 2 + 1], -0.999f, 1e-7f);
        }
    }

    const std::vector<std::string> cues = testsupport::riffCommentAndCues(written);
    ASSERT_EQ(cues.size(), std::size(rows));
    for (size_t i = 0; i < cues.size(); ++i)
        EXPECT_EQ(cues[i], rows[i].cues) << rows[i].name;

    // Without channel data the sample is refused, although its length is 10.
    OscSample empty(nullptr, nullptr, 10, 44100.0);
    EXPECT_FALSE(writeSampleWav((dir / "empty.wav").string(), empty, nullptr, 0));
    OscSample mono(left.data(), nullptr, 1000, 44100.0);
    EXPECT_FALSE(writeSampleWav((dir / "no folder" / "x.wav").string(), mono, nullptr, 0));
    EXPECT_FALSE(writeSampleWav("", mono, nullptr, 0));
}
