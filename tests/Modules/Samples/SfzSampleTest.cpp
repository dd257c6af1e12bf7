/*
 * Writes small audio files with sox and checks that Sample loads them with the audio, rate,
 * channels and loop points expected, taking sox's own decode as the reference. Files with no
 * usable audio must be refused and leave the sample's fields at zero. A last test sets sample and
 * region fields by hand and checks the play range and loop that Region::prepare works out, so it
 * needs no audio.
 */
#include "SfzTestSupport.h"
#include "support/CommandOutput.h"
#include "support/SamplerLoopChunk.h"

#include "source/Modules/AudioFile/SoundFileIO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using libsfz::Region;
using libsfz::Sample;

namespace {

// A wave file made by sox, with a sampler chunk of one forward loop appended.
std::filesystem::path soxWaveWithLoop(const std::string& name, const std::string& soxFormat,
                                      uint32_t loopStart, uint32_t loopEnd)
{
    // A loopEnd of 0 asks for a file without a sampler chunk.
    const auto path = sfztest::scratchDir() / name;
    // Dither is off (-D), so the samples are the same on every run. With two channels each gets
    // its own sine, which makes swapped channels show up as a mismatch.
    const std::string command = "sox -D -n -r 44100 " + soxFormat + " '" + path.string() +
                                "' synth 0.05 sine 441 sine 882 gain -3 2>&1";
    // stderr is merged into the captured output, so a sox warning fails the test as well as an
    // error.
    EXPECT_EQ(testsupport::commandOutput(command), "");
    if (loopEnd != 0)
        testsupport::appendSamplerLoop(path, loopStart, loopEnd);
    return path;
}

// sox's own decode of a file, one float array per channel.
std::vector<std::vector<float>> soxDecode(const std::filesystem::path& path, int channels)
{
    // Here stderr is dropped instead, since a message mixed into the raw bytes would shift the
    // samples.
    const std::string raw = testsupport::commandOutput("sox '" + path.string() +
                                                       "' -t f32 -e floating-point "
                                                       "-L - 2>/dev/null");
    std::vector<float> interleaved(raw.size() / 4);
    std::memcpy(interleaved.data(), raw.data(), interleaved.size() * 4);
    // Frame by frame order: with 2 channels, value 5 goes to channel 1 as its third sample.
    std::vector<std::vector<float>> out((size_t)channels);
    for (size_t i = 0; i < interleaved.size(); ++i)
        out[i % (size_t)channels].push_back(interleaved[i]);
    return out;
}

// Compares level 0 of the pyramid. A failed ASSERT leaves this helper but not the calling test,
// which goes on with its next check.
void expectSameAudio(const OctavePyramid& pyramid, const std::vector<float>& expected)
{
    // Equal lengths must be settled first, because the loop indexes both arrays by the expected
    // size.
    ASSERT_EQ(pyramid.length(0), (int)expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(pyramid.data(0)[i], expected[i], 1e-6f) << i;
}

}  // namespace

TEST(SfzSampleLoad, SoxFilesLoadWithTheirLoops)
{
    struct Case
    {
        const char* name;
        const char* format;
        int channels;
        // Frame numbers as written into the chunk; 0, 0 means no chunk.
        uint32_t loopStart, loopEnd;
    };
    const Case cases[] = {
        {"stereo16.wav", "-c 2 -b 16", 2, 100, 1500},
        {"mono24.wav", "-c 1 -b 24", 1, 7, 2000},
        {"monofloat.wav", "-c 1 -e floating-point -b 32", 1, 0, 0},
        {"stereo.aiff", "-c 2 -b 16", 2, 0, 0},
        {"mono.flac", "-c 1 -b 16", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = soxWaveWithLoop(c.name, c.format, c.loopStart, c.loopEnd);
        Sample sample(path.string());
        ASSERT_TRUE(sample.load());
        EXPECT_EQ(sample.errorCode, 0);
        EXPECT_EQ(sample.channels, c.channels);
        EXPECT_EQ(sample.sampleRate, 44100);
        // 0.05 s at 44100 Hz gives 2205 frames.
        EXPECT_EQ(sample.frames64, 2205);
        EXPECT_EQ(sample.frames, 2205);
        EXPECT_EQ(sample.loopStart, c.loopStart);
        // The sampler chunk names the loop's last frame: the loop ends after it.
        EXPECT_EQ(sample.loopEnd, c.loopEnd == 0 ? 0 : c.loopEnd + 1);
        const auto expected = soxDecode(path, c.channels);
        expectSameAudio(sample.left, expected[0]);
        if (c.channels == 2)
            expectSameAudio(sample.right, expected[1]);
        else
            EXPECT_TRUE(sample.right.empty());
        EXPECT_TRUE(sample.isLoaded());
    }
}

TEST(SfzSampleLoad, RefusedFilesLeaveNoAudio)
{
    const auto dir = sfztest::scratchDir();
    // A well-formed file that sox writes without complaint; its three channels are the reason for
    // the refusal.
    EXPECT_EQ(testsupport::commandOutput("sox -n -r 8000 -c 3 -b 16 '" + (dir / "three.wav").string() +
                                         "' synth 0.01 sine 300 2>&1"),
              "");
    // Trimming to length 0 leaves a valid header with no frames.
    EXPECT_EQ(testsupport::commandOutput("sox -n -r 8000 -c 1 -b 16 '" + (dir / "empty.wav").string() +
                                         "' trim 0 0 2>&1"),
              "");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // load() reads it.
    std::ofstream(dir / "text.wav") << "this is not a sound file at all";

    struct Case
    {
        std::string path;
        int errorCode;
    };
    // An error code is expected where the file cannot be opened. Files that open but hold nothing
    // usable are refused with code 0, so the return value of load() has to be checked too.
    const Case cases[] = {
        {(dir / "missing.wav").string(), kSoundFileCannotOpen},
        {(dir / "three.wav").string(), 0},
        {(dir / "empty.wav").string(), 0},
        {(dir / "text.wav").string(), 0},
        {"", kSoundFileCannotOpen},
    };
    for (const Case& c : cases) {
        Sample sample(c.path);
        EXPECT_FALSE(sample.load()) << c.path;
        EXPECT_EQ(sample.errorCode, c.errorCode) << c.path;
        EXPECT_FALSE(sample.isLoaded());
        EXPECT_EQ(sample.frames64, 0);
        EXPECT_EQ(sample.sampleRate, 0);
        EXPECT_EQ(sample.channels, 0);
    }
}

TEST(SfzRegionPrepare, PlayRangeFromRegionAndFile)
{
    // The region's loopEnd and end name the last frame played, while fileLoopEnd and the three
    // play values lie one past it. An end of 0 means the whole file.
    struct Case
    {
        const char* name;
        int32_t loopMode;
        int64_t loopStart, loopEnd, end;
        int64_t fileLoopStart, fileLoopEnd;
        int64_t playEnd, playLoopStart, playLoopEnd;
        bool loopOn;
    };
    // In sample loop mode the file must have a loop, yet the region's own points win: 10 to 20
    // over a file loop of 5 to 50 plays 10 to 21. A region loop whose end is not above its start
    // gives way to the file's, taken as 5 to 50 unchanged. Loop points are then cut to playEnd:
    // with end 499 that is 500, so 700 to 900 collapses to 500, 500 and the loop is off.
    const Case cases[] = {
        {"no loop", libsfz::kLoopNoLoop, 10, 20, 0, 5, 50, 1000, 0, 0, false},
        {"one shot never loops", libsfz::kLoopOneShot, 10, 20, 0, 5, 50, 1000, 0, 0, false},
        {"sample loop from the file", libsfz::kLoopSampleLoop, 10, 20, 0, 5, 50, 1000, 10, 21, true},
        {"sample loop without one", libsfz::kLoopSampleLoop, 10, 20, 0, 0, 0, 1000, 0, 0, false},
        {"continuous, own loop (its end the last frame)", libsfz::kLoopContinuous, 10, 20, 0, 5, 50, 1000, 10,
         21, true},
        {"continuous, file loop", libsfz::kLoopContinuous, 20, 20, 0, 5, 50, 1000, 5, 50, true},
        {"continuous, no loop anywhere", libsfz::kLoopContinuous, 20, 10, 0, 0, 0, 1000, 0, 0, false},
        {"sustain, loop past the end", libsfz::kLoopSustain, 100, 5000, 0, 0, 0, 1000, 100, 1000, true},
        {"end shortens", libsfz::kLoopContinuous, 100, 900, 499, 0, 0, 500, 100, 500, true},
        {"end beyond the file", libsfz::kLoopNoLoop, 0, 0, 5000, 0, 0, 1000, 0, 0, false},
        {"loop after the end", libsfz::kLoopContinuous, 700, 900, 499, 0, 0, 500, 500, 500, false},
    };
    // The path need not exist, as load() is not called; the frame count is set by hand.
    Sample sample("x.wav");
    sample.frames64 = 1000;
    for (const Case& c : cases) {
        Region region;
        region.sample = &sample;
        region.loopMode = c.loopMode;
        region.loop_start = c.loopStart;
        region.loop_end = c.loopEnd;
        region.end = c.end;
        // The sample is shared by all cases, so both file loop points are set each time, before
        // prepare() reads them.
        sample.loopStart = c.fileLoopStart;
        sample.loopEnd = c.fileLoopEnd;
        region.prepare();
        EXPECT_EQ(region.playEnd, c.playEnd) << c.name;
        EXPECT_EQ(region.playLoopStart, c.playLoopStart) << c.name;
        EXPECT_EQ(region.playLoopEnd, c.playLoopEnd) << c.name;
        EXPECT_EQ(region.loopOn, c.loopOn) << c.name;
    }
    // A region with no sample assigned must end up with an empty range, even when its mode and
    // loop_end ask for a loop.
    Region unloaded;
    unloaded.loopMode = libsfz::kLoopContinuous;
    unloaded.loop_end = 50;
    unloaded.prepare();
    EXPECT_EQ(unloaded.playEnd, 0);
    EXPECT_FALSE(unloaded.loopOn);
}
