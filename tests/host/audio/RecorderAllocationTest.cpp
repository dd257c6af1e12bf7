// The recorder's per-block paths on the engine thread: playing across halves at several speeds and
// in both directions, winding, recording across halves, a block whose half is still loading, and
// the clock without a file. None may allocate, free or lock a mutex.
#include "DSP/AllocationCounter.h"

#include "host/audio/recorder/Recorder.h"
#include "host/audio/recorder/RecorderFileWav.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 256;

struct Buffers
{
    std::vector<std::vector<float>> data =
        std::vector<std::vector<float>>(2, std::vector<float>(kFrames, 0.25f));
    std::vector<float*> pointers = {data[0].data(), data[1].data()};
};

std::string rampFile(int frames)
{
    const std::string path = (testsupport::scratchDir("norva_recorder_alloc_") / "ramp.wav").string();
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[size_t(i)] = right[size_t(i)] = float(i) / float(frames);
    const float* channels[] = {left.data(), right.data()};
    CRecorderFileWav file;
    file.SetFormat(1000, 2, 32, true);
    EXPECT_TRUE(file.Open(path.c_str(), true));
    int written = 0;
    file.Write(channels, frames, &written);
    return path;
}

void waitForDisk(const CRecorder& recorder)
{
    while (CRecorder::DiskThread()->HasPending(&recorder))
        std::this_thread::yield();
}

// Blocks until the transport stops or `blocks` ran; every block is counted.
void runBlocks(CRecorder& recorder, int blocks, bool waitForLoads = true)
{
    Buffers buffers;
    for (int b = 0; b < blocks && recorder.GetState() != CRecorder::kStopped; ++b) {
        if (waitForLoads)
            waitForDisk(recorder);
        EXPECT_REALTIME_SAFE([&] { recorder.ProcessAdd(buffers.pointers.data(), 2, kFrames); });
    }
}

TEST(RecorderAllocation, PlayingAndWindingAcrossHalves)
{
    const std::string path = rampFile(3000);
    struct Case
    {
        double speed;
        bool wind;
        bool waitForLoads;
    };
    for (const Case c : {Case{1, false, true}, Case{0.91875, false, true}, Case{-1, false, true},
                         Case{1, false, false}, Case{8, true, true}, Case{3, true, false}}) {
        SCOPED_TRACE(c.speed);
        CRecorder recorder;
        recorder.SetFormat(1000, 2, 32, true);
        recorder.SetWindLevel(-1, 0.5);
        recorder.SetAutoRepeat(true);
        ASSERT_TRUE(recorder.SetFileName(path));
        if (c.speed < 0)
            recorder.Locate(2999);
        ASSERT_TRUE(c.wind ? recorder.Forward(c.speed) : recorder.Play(c.speed));
        runBlocks(recorder, 16, c.waitForLoads);
        waitForDisk(recorder);
    }
}

TEST(RecorderAllocation, RecordingAcrossHalvesAndToItsEnd)
{
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled);
        CRecorder recorder;
        recorder.SetFormat(1000, 2, 16, false);
        recorder.SetFileName((testsupport::scratchDir("norva_recorder_alloc_") / "take.wav").string());
        ASSERT_TRUE(recorder.Record());
        // Without waiting for the disk, the recording may also end at a half still being written.
        runBlocks(recorder, 12, !stalled);
        EXPECT_TRUE(recorder.Stop());
    }
}

TEST(RecorderAllocation, TheClockWithoutAFile)
{
    CRecorder recorder;
    recorder.SetPlayerSync(true);
    ASSERT_TRUE(recorder.Play(1));
    runBlocks(recorder, 4);
    ASSERT_TRUE(recorder.Rewind(2));
    runBlocks(recorder, 4);
}

}  // namespace
