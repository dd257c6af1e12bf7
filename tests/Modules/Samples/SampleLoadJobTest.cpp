/*
 * Drives SampleLoadJob from start to publishing, mostly with instruments whose sample files do not
 * exist. A filter passed to start fills the samples in memory on a pool thread, so a test can
 * watch progress, cancel or throw from inside a running task. The job counts one step per sample
 * and one for publishing, which is also what prepares the regions. Where samples load, results are
 * read after wait, and the locals captured by the filters have to live until then.
 */
#include "SfzTestSupport.h"

#include "source/Modules/Samples/SampleLoadJob.h"

#include <gtest/gtest.h>

#include <barrier>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An instrument of count regions, each with its own sample file (which need not exist).
std::shared_ptr<libsfz::Sound> instrument(int count, const std::string& folder = "/nonexistent-norva")
{
    // The path has to be set before parse, which resolves the sample names against its folder.
    auto sound = std::make_shared<libsfz::Sound>();
    sound->setSfzPath(folder + "/set.sfz");
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<region> sample=s" + std::to_string(i) + ".wav loop_mode=loop_continuous\n";
    sound->parse(text);
    return sound;
}

// Fills the sample with 100 silent frames, as embedded audio would.
bool fillSample(libsfz::Sample& sample)
{
    // Returning true tells the job that the sample is filled, so its file is not read. The length
    // of 100 and the loop start of 10 reappear in the prepared regions.
    OctavePyramidBuilder builder;
    const std::vector<float> silence(100, 0.0f);
    sample.channels = 1;
    sample.frames = 100;
    sample.frames64 = 100;
    sample.sampleRate = 44100;
    sample.loopStart = 10;
    sample.loopEnd = 90;
    buildOctavePyramid(builder, sample.left, 100, silence.data(), false, 1.0f);
    sample.errorCode = 0;
    return true;
}

// Collects the paths of failed samples from the error sink, which can be called on pool threads,
// hence the lock. The tests read keys without it, but only after wait.
struct Records
{
    std::mutex mutex;
    std::vector<std::string> keys;
    void add(const std::string& key)
    {
        std::lock_guard lock(mutex);
        keys.push_back(key);
    }
};

}  // namespace

// One worker fixes the order and lets seen do without a lock. Ten samples make 11 steps: the tasks
// see 0/11 to 9/11, since a task counts only once it has ended, and publishing brings progress to
// 1.
TEST(SampleLoadJob, ProgressCountsTasksAndTheLastPublishes)
{
    TaskThreadPool pool(1);
    SampleLoadJob job(&pool);
    std::vector<double> seen;
    int finishedCalls = 0;
    job.setFinished([&](const libsfz::Sound&) { ++finishedCalls; });
    auto sound = instrument(10);
    job.start(sound, [&](libsfz::Sample& sample) {
        seen.push_back(job.progress());
        return fillSample(sample);
    });
    job.wait();
    ASSERT_EQ(seen.size(), 10u);
    for (size_t k = 0; k < seen.size(); ++k)
        EXPECT_DOUBLE_EQ(seen[k], (double)k / 11.0) << k;
    EXPECT_EQ(job.progress(), 1.0);
    EXPECT_EQ(job.published(), sound.get());
    EXPECT_EQ(finishedCalls, 1);
    EXPECT_EQ(job.failedCount(), 0);
    EXPECT_FALSE(job.takeChanged());
    for (const libsfz::Region& region : sound->regions()) {
        EXPECT_EQ(region.playEnd, 100);
        EXPECT_TRUE(region.loopOn);
        EXPECT_EQ(region.playLoopStart, 10);
    }
    // Stopping a finished load returns at once.
    job.stop();
    EXPECT_EQ(job.progress(), 1.0);
}

// The editor's view of the load: busy from the start until the last task has published, or until
// a stopped load has ended; an instrument without samples never reads busy.
TEST(SampleLoadJob, TheStatusIsBusyWhileSamplesLoad)
{
    TaskThreadPool pool(1);
    SampleLoadJob job(&pool);
    EXPECT_FALSE(job.status().busy.load());
    EXPECT_EQ(job.status().progress.load(), 0.0);

    std::vector<bool> busyInTasks;
    job.start(instrument(4), [&](libsfz::Sample& sample) {
        busyInTasks.push_back(job.status().busy.load());
        return fillSample(sample);
    });
    job.wait();
    EXPECT_EQ(busyInTasks, std::vector<bool>(4, true));
    EXPECT_FALSE(job.status().busy.load());
    EXPECT_EQ(job.status().progress.load(), 1.0);

    // A load cancelled by its first sample ends busy once stopped, its progress where it stopped.
    job.start(instrument(4), [&](libsfz::Sample& sample) {
        // Cancelling from inside a task does not undo that task: its sample still counts, 1 of 4 +
        // 1 steps, and the other three do not.
        job.cancel();
        return fillSample(sample);
    });
    job.wait();
    job.stop();
    EXPECT_FALSE(job.status().busy.load());
    EXPECT_DOUBLE_EQ(job.status().progress.load(), 1.0 / 5.0);

    // With nothing to load, start finishes the load before it returns, so no wait is needed.
    job.start(instrument(0));
    EXPECT_FALSE(job.status().busy.load());
    EXPECT_EQ(job.status().progress.load(), 1.0);
}

TEST(SampleLoadJob, CancelAfterTwoLeavesTheRegionsUnprepared)
{
    TaskThreadPool pool(1);
    SampleLoadJob job(&pool);
    auto sound = instrument(10);
    int calls = 0;
    job.start(sound, [&](libsfz::Sample& sample) {
        // The second sample cancels and still counts, which gives 2/11. With one worker no third
        // call can have begun, so calls is exactly 2.
        if (++calls == 2)
            job.cancel();
        return fillSample(sample);
    });
    job.wait();
    EXPECT_EQ(calls, 2);
    EXPECT_DOUBLE_EQ(job.progress(), 2.0 / 11.0);
    EXPECT_EQ(job.published(), nullptr);
    for (const libsfz::Region& region : sound->regions())
        EXPECT_EQ(region.playEnd, 0);

    // The next load starts again from 0 and publishes its own instrument.
    auto next = instrument(3);
    std::vector<double> seen;
    job.start(next, [&](libsfz::Sample& sample) {
        seen.push_back(job.progress());
        return fillSample(sample);
    });
    job.wait();
    // Three samples and the publishing make four steps, and quarters are exact in a double, so
    // plain equality works.
    EXPECT_EQ(seen, (std::vector<double>{0.0, 0.25, 0.5}));
    EXPECT_EQ(job.published(), next.get());
}

// The sample s2.wav fails in three ways: its file is missing, the filter throws, or the fallback
// throws after the missing file. Each way must cost one record and one fallback call, while the
// other samples load and the instrument is published.
TEST(SampleLoadJob, FailuresGiveOneRecordEachAndTheLoadStillFinishes)
{
    struct Case
    {
        const char* name;
        bool throwInFilter;
        bool throwInFallback;
    };
    for (const Case& c : {Case{"missing file", false, false}, Case{"throwing filter", true, false},
                          Case{"throwing fallback", false, true}}) {
        TaskThreadPool pool(2);
        SampleLoadJob job(&pool);
        Records records;
        job.setErrorSink([&](const std::string& key) { records.add(key); });
        auto sound = instrument(4);
        const std::string failing = "/nonexistent-norva/s2.wav";
        std::atomic<int> fallbacks{0};
        job.start(
            sound,
            [&](libsfz::Sample& sample) {
                if (sample.path != failing)
                    return fillSample(sample);
                if (c.throwInFilter)
                    throw std::runtime_error("bad embedded audio");
                return false;  // the file is read, and it is missing
            },
            [&](libsfz::Sample&) {
                ++fallbacks;
                if (c.throwInFallback)
                    throw std::runtime_error("fallback failed");
            });
        job.wait();
        EXPECT_EQ(records.keys, std::vector<std::string>{failing}) << c.name;
        EXPECT_EQ(job.failedCount(), 1) << c.name;
        // Reading the flag clears it, so the second call gives false.
        EXPECT_TRUE(job.takeChanged()) << c.name;
        EXPECT_FALSE(job.takeChanged()) << c.name;
        EXPECT_EQ(fallbacks.load(), 1) << c.name;
        EXPECT_EQ(job.progress(), 1.0) << c.name;
        EXPECT_EQ(job.published(), sound.get()) << c.name;
        // Every region is prepared, the one of the failed sample with an empty range.
        for (const libsfz::Region& region : sound->regions())
            EXPECT_EQ(region.playEnd, region.sample->path == failing ? 0 : 100) << c.name;
    }
}

// Neither task can pass the barrier alone. If the job ran them one after the other, the first
// would wait for ever and the test would hang rather than fail, so the pool needs two threads.
TEST(SampleLoadJob, TasksOfOneJobRunTogether)
{
    TaskThreadPool pool(2);
    SampleLoadJob job(&pool);
    std::barrier meeting(2);
    job.start(instrument(2), [&](libsfz::Sample& sample) {
        meeting.arrive_and_wait();  // returns only when both tasks run at once
        return fillSample(sample);
    });
    job.wait();
    EXPECT_EQ(job.progress(), 1.0);
}

TEST(SampleLoadJob, EmptyInstrumentFinishesAtOnce)
{
    TaskThreadPool pool(1);
    SampleLoadJob job(&pool);
    int finishedCalls = 0;
    job.setFinished([&](const libsfz::Sound&) { ++finishedCalls; });
    auto sound = instrument(0);
    job.start(sound);
    EXPECT_EQ(job.progress(), 1.0);
    EXPECT_EQ(finishedCalls, 1);
    EXPECT_EQ(job.published(), sound.get());
    EXPECT_EQ(pool.queuedCount() + pool.runningCount(), 0u);
}

TEST(SampleLoadJob, ReplacedInstrumentsLiveUntilReleased)
{
    TaskThreadPool pool(1);
    SampleLoadJob job(&pool);
    auto first = instrument(1);
    std::weak_ptr<libsfz::Sound> watch = first;
    // Moving first in leaves no owner in the test, so watch tells whether the job still holds the
    // instrument. The second load replaces it, yet it stays alive until releaseRetired.
    job.start(std::move(first), fillSample);
    job.wait();
    job.start(instrument(1), fillSample);
    job.wait();
    EXPECT_FALSE(watch.expired());
    job.releaseRetired();
    EXPECT_TRUE(watch.expired());
}

// A job built without a pool uses the shared one, and without a filter it reads the files. The sox
// program has to be installed to make them: 0.1 s at 22050 Hz gives the 2205 frames expected as
// playEnd.
TEST(SampleLoadJob, RealFilesThroughTheSharedPool)
{
    const auto dir = sfztest::scratchDir() / "job";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(std::system(("sox -n -r 22050 -c 1 -b 16 '" +
                               (dir / ("s" + std::to_string(i) + ".wav")).string() +
                               "' synth 0.1 sine 300 2>/dev/null")
                                  .c_str()),
                  0);
    SampleLoadJob job;
    Records records;
    job.setErrorSink([&](const std::string& key) { records.add(key); });
    auto sound = instrument(4, dir.string());  // s3.wav does not exist
    job.start(sound);
    job.wait();
    EXPECT_EQ(records.keys, std::vector<std::string>{(dir / "s3.wav").string()});
    EXPECT_EQ(job.progress(), 1.0);
    EXPECT_EQ(sound->regions()[0].playEnd, 2205);
    EXPECT_GE(getSampleThreadPool().threadCount(), 1u);
}
