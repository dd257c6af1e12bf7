// The transport fed block by block: speeds, channels, the ends with and without repeat, winding,
// pause, recording in halves (also with a stalled disk thread), file names, time texts and the
// transport that runs without a file.
#include "RecorderFixtures.h"

#include "host/audio/recorder/Recorder.h"
#include "support/SoxRead.h"
#include "support/Soxi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace recordertest;

namespace {

// Drives CRecorder block by block with ramp samples that carry their own channel and frame, so a
// skipped, repeated or misplaced frame shows up as a wrong number. For playback, writeRamp makes
// the file, Player opens it, block runs the transport and frameOf turns the output back into frame
// numbers. For recording, recordRamp feeds the same ramp in and expectRamp checks the file through
// the sox tools. The disk thread is shared by the recorders, so the helpers wait for it before a
// block; without that, results would depend on timing. At 1000 Hz a half holds 1000 frames.
constexpr double kScale = 1.0 / 1048576;  // ramp values are exact in float

// Frame i of channel c of a ramp file: every value names its frame and channel.
float ramp(int c, int64_t i)
{
    // The + 1 keeps frame 0 of channel 0 from being zero, which frameOf takes for silence.
    // Channels lie 100000 apart, so a file has to stay shorter than that for its values to be
    // unique: frame 4 of channel 1 is 100005 / 1048576.
    return float(double(i + 1 + 100000 * c) * kScale);
}

// The frame a played ramp value came from (or -1 for silence).
int64_t frameOf(float value, int c = 0)
{
    // Undoes ramp: 5 / 1048576 on channel 0 gives 5, less 1 is frame 4. Give the channel the value
    // was played on, or the result is off by 100000 for each channel.
    return value == 0.0f ? -1 : int64_t(std::lround(value / kScale)) - 1 - 100000 * c;
}

// Writes the ramp through CRecorderFileWav itself in 32-bit samples, so the values come back
// exactly and the tests can compare with equality instead of a tolerance.
std::string writeRamp(const std::string& name, uint32_t rate, int channels, int frames)
{
    const std::string path = scratch(name);
    Channels data(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            data.data[size_t(c)][size_t(i)] = ramp(c, i);
    CRecorderFileWav file;
    file.SetFormat(rate, channels, 32, true);
    EXPECT_TRUE(file.Open(path.c_str(), true));
    int written = 0;
    EXPECT_TRUE(file.Write(data.table(), frames, &written));
    // Closed before the path is returned, because the callers open the file for reading straight
    // away.
    file.Close();
    return path;
}

void waitForDisk(const CRecorder& recorder)
{
    // Asks about this recorder's requests only. There is no time limit, so calling it while
    // something holds the disk thread would hang the test.
    while (CRecorder::DiskThread()->HasPending(&recorder))
        std::this_thread::yield();
}

// One block, after the disk thread has done what the last one asked for (as it would have within
// a real block period).
Channels block(CRecorder& recorder, int channels, int frames, float fill = 0.0f)
{
    waitForDisk(recorder);
    Channels out(channels, frames);
    for (auto& channel : out.data)
        std::fill(channel.begin(), channel.end(), fill);
    // ProcessAdd mixes into what the buffer already holds, so a non-zero fill shows which channels
    // were left untouched.
    recorder.ProcessAdd(out.table(), channels, frames);
    return out;
}

// A recorder at the device rate playing a ramp file of the given rate, length and channels.
struct Player
{
    CRecorder recorder;

    Player(uint32_t deviceRate, uint32_t fileRate, int frames, int fileChannels = 1, int formatChannels = 2)
    {
        recorder.SetFormat(deviceRate, formatChannels, 32, true);
        // Rate, length and channel count go into the name, so players with different files don't
        // overwrite each other's within a scratch folder.
        const std::string path = writeRamp("ramp_" + std::to_string(fileRate) + "_" + std::to_string(frames) +
                                               "_" + std::to_string(fileChannels) + ".wav",
                                           fileRate, fileChannels, frames);
        EXPECT_TRUE(recorder.SetFileName(path)) << recorder.LastError();
    }
};

TEST(RecorderPlay, SpeedFollowsTheFileRate)
{
    struct Case
    {
        uint32_t device;
        uint32_t file;
        double speed;
        double expected;
    };
    // The speed is the asked one times file rate over device rate: 44100 / 48000 = 0.91875, and
    // 44100 / 22050 = 2.
    for (const Case c : {Case{48000, 44100, 1, 0.91875}, Case{44100, 44100, 1, 1},
                         Case{48000, 44100, -1, -0.91875}, Case{22050, 44100, 1, 2}}) {
        Player player(c.device, c.file, 1000);
        ASSERT_TRUE(player.recorder.Play(c.speed));
        EXPECT_DOUBLE_EQ(player.recorder.GetSpeed(), c.expected);
        // Backwards only the speed is checked, since playing back from frame 0 would meet the
        // start at once. Forwards, 256 frames at speed 2 reach 512, well inside the 1000 frames of
        // the file.
        if (c.speed > 0) {
            block(player.recorder, 2, 256);
            EXPECT_NEAR(player.recorder.GetPosition(), 256 * c.expected, 1e-9);
        }
    }
}

TEST(RecorderPlay, PlaysTheFileSampleForSampleAcrossHalves)
{
    // About three halves, in blocks that do not divide a half, at the file's rate and at 0.91875
    // (a 1470 Hz file on a 1600 Hz device: no interpolation, each output frame takes the file frame
    // its position lies in).
    for (const auto& [device, file] : {std::pair{1000u, 1000u}, std::pair{1600u, 1470u}}) {
        SCOPED_TRACE(device);
        Player player(device, file, 3000);
        ASSERT_TRUE(player.recorder.Play(1));
        const double speed = player.recorder.GetSpeed();
        double position = 0;
        int blocks = 0;
        // The block count only guards against a transport that never stops: at 0.91875 the 3000
        // file frames take 3266 output frames, or 35 blocks.
        while (player.recorder.GetState() == CRecorder::kPlaying && ++blocks < 100) {
            Channels out = block(player.recorder, 2, 96);
            // The position runs on across blocks, and the cast cuts it down to the file frame it
            // lies in. At 0.91875, which is 147 / 160, every 160th output frame falls on a whole
            // file frame, where the result hangs on how the sum rounds. Output past the end of the
            // file is not compared.
            for (int i = 0; i < 96 && position < 3000; ++i, position += speed)
                ASSERT_EQ(frameOf(out.data[0][size_t(i)]), int64_t(position)) << position;
        }
        EXPECT_GE(position, 3000);
        EXPECT_EQ(player.recorder.GetState(), CRecorder::kStopped);
        // A transport that ran off the end rests on the last frame, 2999, not on the length.
        EXPECT_EQ(player.recorder.GetPosition(), 2999);
    }
}

TEST(RecorderPlay, ARateChangeOfTheDeviceKeepsWhatTheHalvesHold)
{
    Player player(1000, 1000, 3000);
    ASSERT_TRUE(player.recorder.Play(1));
    block(player.recorder, 1, 96);
    // The new device rate halves the speed to 0.5 in the middle of playing. The next block must
    // still begin at frame 96, where the last one ended, with its sample at hand.
    EXPECT_TRUE(player.recorder.SetFormat(2000, 2, 32, true));
    const Channels out = block(player.recorder, 1, 8);
    EXPECT_EQ(frameOf(out.data[0][0]), 96);
}

TEST(RecorderPlay, ChannelsBeyondTheFileOrTheFormatAreLeftAlone)
{
    struct Case
    {
        int fileChannels;
        int formatChannels;
        int outputs;
        int played;
    };
    // The number of channels played is the smallest of the file's, the format's and the output's:
    // 4, 2 and 4 give 2.
    for (const Case c : {Case{1, 2, 2, 1}, Case{4, 2, 4, 2}, Case{2, 2, 1, 1}}) {
        SCOPED_TRACE(c.fileChannels);
        Player player(1000, 1000, 500, c.fileChannels, c.formatChannels);
        ASSERT_TRUE(player.recorder.Play(1));
        Channels out = block(player.recorder, c.outputs, 64, 0.5f);
        for (int ch = 0; ch < c.outputs; ++ch)
            for (int i = 0; i < 64; ++i) {
                // The sum is exact in float, as both parts are multiples of 1 / 1048576 and stay
                // below 1, so equality holds. Channels that are not played must still hold the
                // bare 0.5.
                const float expected = ch < c.played ? float(0.5f + double(ramp(ch, i))) : 0.5f;
                ASSERT_EQ(out.data[size_t(ch)][size_t(i)], expected) << ch << " " << i;
            }
    }
}

TEST(RecorderPlay, EndsStopOrWrap)
{
    constexpr int kLength = 2500;
    struct Case
    {
        const char* what;
        double start;
        double speed;
        bool repeat;
        int stopsAfter;  // frames played before stopping, -1: keeps playing
        double position;
    };
    // Forwards from 2490, ten frames remain (2490 to 2499). Backwards from 10, eleven do, since
    // frame 0 is played too. With repeat, 256 frames from 2490 lead to 2746 - 2500 = 246, and
    // backwards to 10 - 256 + 2500 = 2254.
    for (const Case c : {Case{"forwards", kLength - 10, 1, false, 10, kLength - 1},
                         Case{"forwards, repeat", kLength - 10, 1, true, -1, 256 - 10},
                         Case{"backwards", 10, -1, false, 11, 0},
                         Case{"backwards, repeat", 10, -1, true, -1, 10 - 256 + kLength}}) {
        SCOPED_TRACE(c.what);
        Player player(1000, 1000, kLength);
        player.recorder.SetAutoRepeat(c.repeat);
        ASSERT_TRUE(player.recorder.Locate(c.start));
        ASSERT_TRUE(player.recorder.Play(c.speed));
        Channels out = block(player.recorder, 1, 256, 0.0f);
        EXPECT_EQ(player.recorder.GetPosition(), c.position);
        EXPECT_EQ(player.recorder.GetState(), c.stopsAfter < 0 ? CRecorder::kPlaying : CRecorder::kStopped);
        EXPECT_EQ(frameOf(out.data[0][0]), int64_t(c.start));
        if (c.stopsAfter >= 0) {
            // Checks that the very last frame before the stop was still played; the loop below
            // then requires silence for the rest of the block.
            EXPECT_NE(out.data[0][size_t(c.stopsAfter - 1)], 0.0f);
            for (int i = c.stopsAfter; i < 256; ++i)
                ASSERT_EQ(out.data[0][size_t(i)], 0.0f) << i;
        } else {
            // The frame after the end is the other end's (once the wrapped block has loaded).
            const float wrapped = out.data[0][size_t(c.speed > 0 ? 10 : 11)];
            // Silence is accepted here because the other end's half may not be loaded yet within
            // the block that wraps.
            EXPECT_TRUE(wrapped == 0.0f || frameOf(wrapped) == (c.speed > 0 ? 0 : kLength - 1)) << wrapped;
        }
    }
}

TEST(RecorderWind, UsesTheWindingLevelsAndJumpsToTheEnds)
{
    Player player(1000, 1000, 2500);
    // Winding is silent until a level is set, yet the position moves on: 32 output frames at speed
    // 8 make 256 file frames.
    ASSERT_TRUE(player.recorder.Forward(8));
    EXPECT_EQ(player.recorder.GetState(), CRecorder::kWinding);
    Channels silent = block(player.recorder, 1, 32);
    for (float v : silent.data[0])
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(player.recorder.GetPosition(), 256);
    player.recorder.SetWindLevel(-1, 1.0);
    Channels heard = block(player.recorder, 1, 32);
    EXPECT_EQ(frameOf(heard.data[0][0]), 256);
    // Winding takes every eighth file frame as it is, so the frame after 256 is 264.
    EXPECT_EQ(frameOf(heard.data[0][1]), 264);
    EXPECT_FALSE(player.recorder.TogglePause());

    struct Case
    {
        bool rewind;
        double position;
    };
    for (const Case c : {Case{true, 0}, Case{false, 2499}}) {
        // A speed of -1 winds nothing: it jumps to the first or last frame at once and leaves the
        // transport stopped.
        ASSERT_TRUE(c.rewind ? player.recorder.Rewind(-1) : player.recorder.Forward(-1));
        EXPECT_EQ(player.recorder.GetState(), CRecorder::kStopped);
        EXPECT_EQ(player.recorder.GetPosition(), c.position);
    }
    ASSERT_TRUE(player.recorder.Rewind(4));
    // Rewind takes a positive speed and stores it negated.
    EXPECT_EQ(player.recorder.GetSpeed(), -4);
}

TEST(RecorderPause, OnlyWhileRecordingOrPlaying)
{
    Player player(1000, 1000, 2500);
    EXPECT_FALSE(player.recorder.TogglePause());
    ASSERT_TRUE(player.recorder.Play(1));
    EXPECT_TRUE(player.recorder.TogglePause());
    EXPECT_EQ(player.recorder.GetState(), CRecorder::kPlayingPaused);
    block(player.recorder, 1, 64);
    // A paused transport still gets its blocks but doesn't move.
    EXPECT_EQ(player.recorder.GetPosition(), 0);
    // Play while paused resumes at the speed it had.
    ASSERT_TRUE(player.recorder.Play(3));
    EXPECT_EQ(player.recorder.GetState(), CRecorder::kPlaying);
    EXPECT_EQ(player.recorder.GetSpeed(), 1);
    // The second argument starts paused. Unlike the resume above, this call comes while playing,
    // so its speed is taken over.
    ASSERT_TRUE(player.recorder.Play(2, true));
    EXPECT_EQ(player.recorder.GetState(), CRecorder::kPlayingPaused);
    EXPECT_EQ(player.recorder.GetSpeed(), 2);
    ASSERT_TRUE(player.recorder.Stop());
    EXPECT_FALSE(player.recorder.TogglePause());
}

// Records `frames` frames of a ramp in blocks of 100 (of which the recorder takes what it can).
void recordRamp(CRecorder& recorder, int frames, bool waitEachBlock = true)
{
    // Whole blocks of 100 go in, so a frame count that is not a multiple of 100 is rounded up. The
    // ramp starts again at 0 with each call.
    for (int done = 0; done < frames; done += 100) {
        // Waiting must be off while the disk thread is held on purpose, as the recorder's requests
        // would stay pending for ever.
        if (waitEachBlock)
            waitForDisk(recorder);
        Channels in(1, 100);
        for (int i = 0; i < 100; ++i)
            in.data[0][size_t(i)] = ramp(0, done + i);
        recorder.ProcessAdd(in.table(), 1, 100);
    }
}

void expectRamp(const std::string& path, int frames)
{
    // soxi reports the length the header claims, while the samples below come from the data, so a
    // header that lags behind the data is caught too. The exact comparison needs a 32-bit
    // recording.
    EXPECT_EQ(testsupport::soxi("-s", path), std::to_string(frames));
    const std::vector<float> samples = testsupport::soxFloatSamples(path);
    ASSERT_EQ(samples.size(), size_t(frames));
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(samples[size_t(i)], ramp(0, i)) << i;
}

TEST(RecorderRecord, WritesWholeHalvesAndTheRestAtStop)
{
    CRecorder recorder;
    recorder.SetFormat(1000, 1, 32, true);
    const std::string path = scratch("recording.wav");
    // The call fails, but the name is kept, and Record creates the file under it.
    EXPECT_FALSE(recorder.SetFileName(path));  // nothing there yet to play
    ASSERT_TRUE(recorder.Record());
    EXPECT_EQ(recorder.GetState(), CRecorder::kRecording);
    recordRamp(recorder, 2500);
    waitForDisk(recorder);
    // The time counts all 2500 recorded frames, although the last 500 are still in memory.
    EXPECT_EQ(recorder.FormatTime(true), "2.500");
    // Two full halves are on disk, with sizes a reader takes.
    expectRamp(path, 2000);
    // Stop returns only once the remaining 500 frames are in the file and its header is up to
    // date; the check right after relies on that.
    ASSERT_TRUE(recorder.Stop());
    expectRamp(path, 2500);
    EXPECT_EQ(recorder.GetState(), CRecorder::kStopped);
    EXPECT_EQ(recorder.GetPosition(), 0);
    EXPECT_FALSE(recorder.IsWriting());
    EXPECT_EQ(recorder.GetLength(), 2500);
    const std::string bytes = readBytes(path);
    // The header, then 2500 mono frames of 4 bytes, with nothing behind them.
    ASSERT_EQ(bytes.size(), size_t(CRecorderFileWav::kHeaderBytes + 2500 * 4));
    // What was recorded plays back.
    ASSERT_TRUE(recorder.Play(1));
    Channels out = block(recorder, 1, 8);
    EXPECT_EQ(frameOf(out.data[0][7]), 7);
}

TEST(RecorderRecord, ARecordingPausedRecordsNothing)
{
    CRecorder recorder;
    recorder.SetFormat(1000, 1, 16, false);
    ASSERT_FALSE(recorder.SetFileName(scratch("paused.wav")));
    ASSERT_TRUE(recorder.Record(true));
    EXPECT_EQ(recorder.GetState(), CRecorder::kRecordingPaused);
    // These 300 frames arrive while paused and are dropped; the 300 after TogglePause are the ones
    // soxi counts.
    recordRamp(recorder, 300);
    EXPECT_TRUE(recorder.TogglePause());
    recordRamp(recorder, 300);
    ASSERT_TRUE(recorder.Stop());
    EXPECT_EQ(testsupport::soxi("-s", scratch("paused.wav")), "300");
    EXPECT_EQ(testsupport::soxi("-b", scratch("paused.wav")), "16");
}

// Holds the shared disk thread in one request until released.
struct DiskStaller : IRecorderDiskClient
{
    // Both flags are shared between the test's thread and the disk thread. A test has to set
    // release before it ends, or the disk thread stays in the handler.
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    void HandleDiskRequest(int, int, int64_t, uint32_t) override
    {
        entered = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST(RecorderRecord, AStalledDiskEndsTheRecordingWithoutAGap)
{
    CRecorder recorder;
    recorder.SetFormat(1000, 1, 32, true);
    const std::string path = scratch("stalled.wav");
    recorder.SetFileName(path);
    ASSERT_TRUE(recorder.Record());
    DiskStaller staller;
    ASSERT_TRUE(CRecorder::DiskThread()->Post(&staller, 0, 0, 0, 1));
    // Recording starts only when the disk thread is known to be held, so no half can slip through
    // to the file first.
    while (!staller.entered)
        std::this_thread::yield();
    // The first half waits for the disk when the second is full: the recording ends there.
    recordRamp(recorder, 3000, false);
    EXPECT_EQ(recorder.GetState(), CRecorder::kStopped);
    EXPECT_TRUE(recorder.IsWriting());
    EXPECT_EQ(recorder.GetPosition(), 2000);
    // Released before Stop, because Stop waits for the two halves to be written.
    staller.release = true;
    ASSERT_TRUE(recorder.Stop());
    expectRamp(path, 2000);
}

TEST(RecorderFiles, SameNameInOtherCaseDoesNothing)
{
    Player player(1000, 1000, 500);
    const CRecorderFile* file = player.recorder.File();
    std::string upper = player.recorder.FileName();
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // On a case-sensitive file system the upper-case path names no file, so success means that the
    // names were compared and nothing was opened.
    EXPECT_TRUE(player.recorder.SetFileName(upper));
    EXPECT_EQ(player.recorder.File(), file);
    EXPECT_NE(player.recorder.FileName(), upper);
}

TEST(RecorderFiles, BadFilesFailAndTheRecorderStaysUsable)
{
    CRecorder recorder;
    recorder.SetFormat(1000, 2, 16, false);
    writeBytes(scratch("garbage.wav"), "RIFF\x10\0\0\0WAVEfmt \xff\xff\xff\x7f");
    // This byte lacks the run of set bits that begins an MPEG frame, so no frame can be found in
    // the file.
    writeBytes(scratch("garbage.mp3"), std::string(3000, '\x5a'));
    for (const char* name : {"garbage.wav", "garbage.mp3", "missing.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(recorder.SetFileName(scratch(name)));
        EXPECT_FALSE(recorder.LastError().empty());
        EXPECT_FALSE(recorder.Play(1));
        EXPECT_EQ(recorder.GetState(), CRecorder::kStopped);
        // Processing must also cope with a recorder that has no usable file.
        block(recorder, 2, 64);
    }
    EXPECT_FALSE(recorder.SetFileName(scratch("take.mp3")));
    // A missing file can be recorded under a .wav name, but not under an .mp3 name.
    EXPECT_FALSE(recorder.Record());
    const std::string good = writeRamp("good.wav", 1000, 1, 500);
    ASSERT_TRUE(recorder.SetFileName(good));
    ASSERT_TRUE(recorder.Play(1));
    EXPECT_EQ(frameOf(block(recorder, 2, 4).data[0][3]), 3);
}

TEST(RecorderFiles, PlaysAnMp3FileAsTheReferenceDecoderDecodesIt)
{
    const std::string source = scratch("player_source.wav");
    const std::string mp3 = scratch("player.mp3");
    const std::string reference = scratch("player_reference.wav");
    // -D turns dithering off. At 8000 Hz, 1.5 seconds make the 12000 frames expected below.
    run("sox -D -n -r 8000 -c 1 -b 16 -t wavpcm '" + source + "' synth 1.5 sine 300 vol 0.5");
    run("lame --quiet -b 32 '" + source + "' '" + mp3 + "'");
    run("mpg123 -q --cpu generic -w '" + reference + "' '" + mp3 + "'");
    int frames = 0;
    const Channels expected = readWav(reference, &frames);
    // The same length as the source: the delay and padding added by the encoder are gone from the
    // reference, so the recorder has to leave them out as well.
    ASSERT_EQ(frames, 12000);
    CRecorder recorder;
    recorder.SetFormat(8000, 2, 16, false);
    ASSERT_TRUE(recorder.SetFileName(mp3)) << recorder.LastError();
    EXPECT_EQ(recorder.GetFileSampleRate(), 8000u);
    EXPECT_EQ(recorder.GetLength(), 12000);
    EXPECT_EQ(recorder.FormatTime(true), "1.500");
    ASSERT_TRUE(recorder.Play(1));
    // Across the first half's end, sample for sample (the second half is loaded after a seek, where
    // the decoder may round a sample to the neighbouring step).
    for (int b = 0; b < 40; ++b) {
        const Channels out = block(recorder, 2, 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR(out.data[0][size_t(i)], expected.data[0][size_t(b * 256 + i)], 1.01 / 32767)
                << b * 256 + i;
    }
}

TEST(RecorderTime, Texts)
{
    CRecorder recorder;
    recorder.SetPlayerSync(true);
    for (const auto& [seconds, text] : {std::pair{3725.5, "1:02:05.500"}, std::pair{65.25, "1:05.250"},
                                        std::pair{5.25, "5.250"}, std::pair{0.0, "0.000"}}) {
        // Without a file, positions count at 44100 frames per second. Hours and minutes appear
        // only when they are needed: 65.25 seconds read 1:05.250, and 5.25 read 5.250.
        ASSERT_TRUE(recorder.Locate(seconds * 44100));
        EXPECT_EQ(recorder.FormatTime(false), text);
        EXPECT_EQ(recorder.FormatTime(true), text);
    }
}

TEST(RecorderSync, RunsAsAClockWithoutAFile)
{
    CRecorder recorder;
    recorder.SetFormat(48000, 2, 32, false);
    // With no file, Play and Locate fail until SetPlayerSync lets the transport run on its own.
    EXPECT_FALSE(recorder.Play(1));
    EXPECT_FALSE(recorder.Locate(100));
    recorder.SetPlayerSync(true);
    ASSERT_TRUE(recorder.Play(1));
    EXPECT_EQ(recorder.GetState(), CRecorder::kPlaying);
    EXPECT_DOUBLE_EQ(recorder.GetSpeed(), 0.91875);
    Channels out = block(recorder, 2, 480);
    // 480 device frames at 0.91875 are 441 frames at 44100 Hz, exactly 10 ms.
    EXPECT_DOUBLE_EQ(recorder.GetPosition(), 441);
    EXPECT_EQ(recorder.FormatTime(false), "0.010");
    EXPECT_EQ(recorder.FormatTime(true), "0.010");
    for (float v : out.data[0])
        ASSERT_EQ(v, 0.0f);
    // Backwards past 0 the clock stops at 0, repeat or not.
    recorder.SetAutoRepeat(true);
    ASSERT_TRUE(recorder.Play(-1));
    // 960 frames go back 882, twice the 441 there are, so the clock reaches 0 within the block.
    block(recorder, 2, 960);
    EXPECT_EQ(recorder.GetState(), CRecorder::kStopped);
    EXPECT_EQ(recorder.GetPosition(), 0);
}

}  // namespace
