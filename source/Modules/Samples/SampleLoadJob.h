#pragma once
// Loads the samples of one SFZ instrument on the sample thread pool, one task per sample, and
// returns at once. The tasks count themselves and keep a progress value for the editor; the last
// one prepares the regions and hands the instrument over by an atomic pointer exchange. A load
// can be cancelled; it is stopped (cancelled and waited for) before another starts and when the
// job is destroyed.

#include "source/Core/BackgroundLoad.h"
#include "source/Core/TaskThreadPool.h"
#include "source/Modules/Samples/SfzSound.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The audio thread's count of block starts and whether a block runs now. An instrument that a
// load replaced may still be read by the block that runs during the hand-over; it is freed once a
// later block has started (which reads the new one), or at once while no block runs.
struct BlockStartClock
{
    std::atomic<uint64_t> starts{0};
    std::atomic<bool> inBlock{false};

    // The audio thread, around every block that renders voices.
    void enter()
    {
        starts.fetch_add(1);
        inBlock.store(true);
    }
    void leave() { inBlock.store(false); }
};

class SampleLoadJob
{
public:
    // Fills the sample without its file (channels, counts, rate, loop, pyramids, error code 0)
    // and answers true, or answers false to have the file loaded.
    using Filter = std::function<bool(libsfz::Sample&)>;
    // Called with a sample whose file failed to load.
    using Fallback = std::function<void(libsfz::Sample&)>;
    // Receives the key of every sample that failed (the owner queues its load-error record).
    using ErrorSink = std::function<void(const std::string& key)>;
    // Called once a load has finished, after the instrument has been handed over.
    using Finished = std::function<void(const libsfz::Sound&)>;

    // Tasks go to the given pool, or to the process-wide sample thread pool when it is null.
    explicit SampleLoadJob(TaskThreadPool* pool = nullptr);
    ~SampleLoadJob();
    SampleLoadJob(const SampleLoadJob&) = delete;
    SampleLoadJob& operator=(const SampleLoadJob&) = delete;

    void setErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }
    void setFinished(Finished finished) { finished_ = std::move(finished); }
    // The clock that tells when a replaced instrument can no longer be read (none: freed at once).
    void setBlockClock(const BlockStartClock* clock) { clock_ = clock; }

    // Stops the running load, then submits one task per sample of the sound.
    void start(std::shared_ptr<libsfz::Sound> sound, Filter filter = {}, Fallback fallback = {});
    // Stops the running load and hands the sound over as it stands, its samples not loaded.
    void publish(std::shared_ptr<libsfz::Sound> sound);
    // Sets the cancel flag: tasks that have not begun return at once; the regions are not prepared.
    void cancel() { cancelled_.store(true); }
    // Cancels and returns when every task of the load has run.
    void stop();
    // Returns when every task of the load has run, without cancelling.
    void wait();

    // done / (samples + 1) while loading, 1.0 when finished; it never falls during one load.
    double progress() const { return status_.progress.load(); }
    // Busy from a start with samples to load until that load finishes or is stopped; with the
    // progress, for the editor.
    const BackgroundLoad& status() const { return status_; }
    int failedCount() const { return failed_.load(); }
    // Whether a sample failed since the last call.
    bool takeChanged() { return changed_.exchange(false); }
    // The instrument of the last finished load, for any thread (the audio thread included). The
    // instrument it replaced stays alive until releaseRetired.
    const libsfz::Sound* published() const { return published_.load(std::memory_order_acquire); }
    // Frees the instruments that earlier loads replaced and that no block can still read.
    void releaseRetired();
    // The instrument of the current or last load.
    const std::shared_ptr<libsfz::Sound>& sound() const { return sound_; }

private:
    struct Task;
    void runTask(const std::shared_ptr<libsfz::Sound>& sound, libsfz::Sample& sample, const std::string& key,
                 int count, const Filter& filter, const Fallback& fallback);
    void finish(const std::shared_ptr<libsfz::Sound>& sound);
    void raiseProgress(double value);
    void reportFailure(libsfz::Sample& sample, const std::string& key, const Fallback& fallback);

    TaskThreadPool* pool_;
    ErrorSink errorSink_;
    Finished finished_;
    std::shared_ptr<libsfz::Sound> sound_;
    std::vector<std::future<void>> pending_;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> done_{0};
    std::atomic<int> failed_{0};
    std::atomic<bool> changed_{false};
    BackgroundLoad status_;
    std::atomic<const libsfz::Sound*> published_{nullptr};
    std::mutex ownersMutex_;  // guards the owners of published and replaced instruments
    std::shared_ptr<libsfz::Sound> publishedOwner_;
    // Replaced instruments with the block count at their replacement.
    std::vector<std::pair<std::shared_ptr<libsfz::Sound>, uint64_t>> retired_;
    const BlockStartClock* clock_ = nullptr;
};

// The process-wide pool of the sample loads: one thread per logical processor, made on first use
// and ended when the module is unloaded.
TaskThreadPool& getSampleThreadPool();
