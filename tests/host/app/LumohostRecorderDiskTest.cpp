// A recording whose disk gives out: a file that reaches the process's size limit (as a full disk
// would) stops the take with its error, and the file keeps, as a valid WAV, what was written before;
// a folder made read-only keeps the take already open and refuses the next one with its reason.
#include "host/binding/engine/SpecPlugInHost.h"
#include "support/Soxi.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One block of a steady level at 48 kHz into the recorder, as the engine hands it over.
void recordBlock(CRecorder& recorder)
{
    std::vector<float> left(480, 0.25f), right(480, 0.25f);
    float* channels[] = {left.data(), right.data()};
    recorder.ProcessAdd(channels, 2, 480);
}

// The size limit for this process while it lives; the signal is ignored as the host's main does,
// so that the write fails with EFBIG instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousAction_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousAction_);
    }

private:
    rlimit previous_{};
    void (*previousAction_)(int) = SIG_DFL;
};

}  // namespace

TEST(LumohostRecorderDisk, AFailedWriteStopsTheTakeAndKeepsWhatWasRecorded)
{
    testsupport::TempHome home;
    CSpecPlugInHost engine(nullptr);
    engine.SetSampleRate(48000);
    CRecorder& recorder = engine.Recorder();
    const fs::path take = home.path() / "take.wav";
    recorder.SetFileName(take.string());
    {
        const FileSizeLimit limit(450000);
        ASSERT_TRUE(recorder.Record());
        // A second of 16-bit stereo is 192,000 bytes, written a second at a time: the third fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int block = 0; block < 400; ++block) {
            recordBlock(recorder);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (recorder.WriteErrno() == 0 && std::chrono::steady_clock::now() < deadline) {
            recordBlock(recorder);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(recorder.WriteErrno(), EFBIG);
        recordBlock(recorder);
        EXPECT_EQ(recorder.GetState(), CRecorder::kStopped);
        EXPECT_TRUE(recorder.IsWriting());
        // Stopping finishes the file while the limit still holds.
        EXPECT_TRUE(recorder.Stop());
    }
    recorder.CloseFile();
    const std::string samples = testsupport::soxi("-s", take.string());
    ASSERT_FALSE(samples.empty()) << "not a readable WAV";
    const long frames = std::stol(samples);
    EXPECT_EQ(frames, 96000);
    EXPECT_EQ(testsupport::soxi("-r", take.string()), "48000");
    EXPECT_EQ(long(fs::file_size(take)), frames * 4 + 46) << "the header's size is not the data's";

    // The next take without the limit records in full.
    ASSERT_TRUE(recorder.Record());
    EXPECT_EQ(recorder.WriteErrno(), 0);
    for (int block = 0; block < 100; ++block)
        recordBlock(recorder);
    EXPECT_TRUE(recorder.Stop());
    recorder.CloseFile();
    EXPECT_EQ(testsupport::soxi("-s", take.string()), "48000");
}

TEST(LumohostRecorderDisk, AFolderMadeReadOnlyKeepsTheOpenTakeAndRefusesTheNext)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    testsupport::TempHome home;
    const fs::path folder = home.path() / "takes";
    fs::create_directories(folder);
    CSpecPlugInHost engine(nullptr);
    engine.SetSampleRate(48000);
    CRecorder& recorder = engine.Recorder();
    recorder.SetFileName((folder / "first.wav").string());
    ASSERT_TRUE(recorder.Record());
    for (int block = 0; block < 50; ++block)
        recordBlock(recorder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    for (int block = 0; block < 50; ++block)
        recordBlock(recorder);
    EXPECT_TRUE(recorder.Stop());
    EXPECT_EQ(recorder.WriteErrno(), 0);
    recorder.CloseFile();
    EXPECT_EQ(testsupport::soxi("-s", (folder / "first.wav").string()), "48000");

    recorder.SetFileName((folder / "second.wav").string());
    EXPECT_FALSE(recorder.Record());
    EXPECT_NE(recorder.LastError().find("Permission denied"), std::string::npos) << recorder.LastError();
    EXPECT_EQ(recorder.GetState(), CRecorder::kStopped);
    fs::permissions(folder, fs::perms::owner_all);
}
