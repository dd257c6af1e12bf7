// The multisample type state of a main slot ("MultiSampleOsc"): its settings (two warp stages,
// timbre shift, random phase, an amplitude envelope that can override the instrument's, velocity
// tracking) and the SFZ instrument the slot plays. The instrument is parsed on the message
// thread; its samples load on the sample thread pool, and the last sample task hands the
// prepared instrument to the voices by an atomic pointer exchange. Instruments a load replaced
// stay alive until releaseRetiredInstruments.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/Modules/Samples/SampleLoadJob.h"
#include "source/Modules/Samples/SfzSound.h"
#include "source/Modules/Wavetable/OscLoadError.h"
#include "source/Modules/Wavetable/ZonePlayerStorage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class SpinFlag;
class TaskThreadPool;
namespace vst3 {
class ParameterContainer;
}

// Where a type state queues its failed loads for the controller (any thread but the audio
// thread).
class LoadErrorQueue
{
public:
    virtual void addLoadError(const OscLoadError& record) = 0;

protected:
    ~LoadErrorQueue() = default;
};

// The "MultiSampleOsc" parameter table, shared by the state and the controller's parameters.
const std::vector<ModuleParamSpec>& multiSampleOscParamSpecs();

// The content root's "Multisamples/" folder (empty without a root).
std::string getMultisamplesFolder();

// The SFZ path a "MultiSampleOsc" object names ('/' separators): "sfzPathRelative" (or
// "factory_multisample") inside multisampleFolder, else "sfzPath", else the older "base_path" and
// "table_name" when they make a full path; empty when it names none.
std::string sfzPathFromJson(const nlohmann::json& node, const std::string& multisampleFolder);

class MultiSampleOscState : public VellModule
{
public:
    enum Param : int32_t
    {
        kParamWarp = 0,
        kParamWarpVar,
        kParamWarpMenu,
        kParamWarp2,
        kParamWarpVar2,
        kParamWarpMenu2,
        kParamTimbreShift,
        kParamRandomPhase,
        kParamEnvOverride,
        kParamEnvDelay,
        kParamEnvAttack,
        kParamEnvHold,
        kParamEnvDecay,
        kParamEnvSustain,
        kParamEnvRelease,
        kParamVelTrackOverride,
        kParamVelTrack,
        kNumAutomatableParams,
        kParamEnvDelayBeatSync = kNumAutomatableParams,
        kNumParams
    };
    // SFZ files larger than this are refused as unreadable.
    static constexpr int64_t kMaxSfzFileBytes = int64_t(64) << 20;
    // Files of the user's own multisamples lie in this folder of the multisample folder.
    static constexpr const char* kUserFolder = "User";

    // The sample tasks go to the given pool, or to the process-wide sample thread pool.
    MultiSampleOscState(int32_t slot, LoadErrorQueue* owner, TaskThreadPool* pool = nullptr);
    ~MultiSampleOscState() override;

    // The controller's parameters of main oscillator `instance` (0..2).
    static void createParams(int32_t instance, vst3::ParameterContainer* container);

    // Parameters to their defaults; unless the state is claimed and writer is 0, an empty
    // instrument replaces the loaded one.
    void resetToDefaults(uint8_t writer) override;
    // The embed flag, when the instrument has samples that are not factory content.
    void setContentFlag(bool flag) override;
    // "plainParams" and, when the instrument has a region, the SFZ path, its text, and the
    // samples (their audio under "embedded_audio" when embedded, else their sizes under "files").
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // The instrument's keys of the module object (toJson writes them unless instrumentInJson is
    // off). Waits for a running sample load; reads no state the audio thread changes.
    void writeInstrument(nlohmann::json& node) const;
    // Restores the parameters and the instrument: from the stored SFZ text with the embedded
    // audio first, else from the SFZ file. True also when the state holds no multisample.
    bool fromJson(const nlohmann::json& parent) override;

    // Loads an SFZ file as the instrument and starts loading its samples. A file that cannot be
    // read or parsed, or that gives no region, queues one load error and answers false. With "Env Override" off the
    // envelope takes the first region's values; those writes take the lock when one is given.
    bool loadSfz(const std::string& path, SpinFlag* lock = nullptr);
    // Loads the source state's SFZ file here; a source without an instrument leaves this state
    // empty. Parameters are not copied.
    bool copyInstrumentFrom(const MultiSampleOscState& source, SpinFlag* lock);
    // Exchanges parameters, instrument, loads and what the editor shows with another slot's
    // state. Both loads finish first.
    void swapWith(MultiSampleOscState& other);
    // Copies an instrument from outside the multisample folder into a folder of its own in the
    // user multisample folder, the samples beside a new SFZ file, and plays that file from then
    // on. True when files were copied.
    bool consolidateContent();
    // Points the sample whose key is oldPath at newPath and loads it. On success the new audio
    // and the regions' play ranges change under the lock (when given); a file that does not load
    // changes only that sample's path and error code. False when nothing was replaced.
    bool replaceSample(const std::string& oldPath, const std::string& newPath, SpinFlag* lock);
    // Appends {4 bytes x the frames of the samples that are not factory content, embed flag}.
    void getEmbedInfo(std::vector<std::pair<int64_t, bool>>& list) const;
    // The SFZ path a module object names (empty when none).
    std::string sfzPathFromJson(const nlohmann::json& node) const;

    // Cancels the running sample load and returns when every task of it has run.
    void stopBackgroundLoading();
    // Returns when every task of the running load has run.
    void waitForLoading() const;

    // The instrument the voices play: the last one whose samples finished loading (any thread).
    const libsfz::Sound* playedInstrument() const { return job_->published(); }
    // Frees the instruments that loads replaced and that no block can still read (see
    // BlockStartClock); the ones a running block may still read stay for a later call.
    void releaseRetiredInstruments() { job_->releaseRetired(); }
    // The processor's block clock, which tells when a replaced instrument is out of the voices'
    // reach.
    void setBlockClock(const BlockStartClock* clock);
    // The voices' oscillators of this slot (message thread). Their zone players are made when the
    // slot is first given an instrument, or at once when it has been given one already.
    void attachZonePlayers(ZonePlayerStorage* storage);
    void detachZonePlayers(ZonePlayerStorage* storage);
    // The instrument of the current or last load (message thread).
    const std::shared_ptr<libsfz::Sound>& instrument() const { return instrument_; }
    // The region of the displayed voice, or else the first region whose sample holds audio; null
    // when none. Waits for a running load.
    const libsfz::Region* currentRegion() const;

    // What the editor shows.
    std::string displayName() const;
    std::string sfzPath() const;
    const std::string& sfzText() const { return sfzText_; }
    bool hasEmbeddableSamples() const { return hasEmbeddable_.load(); }
    bool embedFlag() const { return embed_; }
    int32_t failedSamples() const { return failed_.load(); }
    // 0..1 while samples load, 1 once a load has finished.
    double progress() const { return job_->progress(); }
    // The sample load as the editor's background loaders show it.
    const BackgroundLoad& loadStatus() const { return job_->status(); }
    // True once per change of instrument, path, embed state or failed sample.
    bool takeChanged() { return changed_.exchange(false); }

    // Written by the voice that last started a region, read by the editor.
    std::atomic<const libsfz::Region*> displayedRegion{nullptr};
    std::atomic<const void*> displayedOscillator{nullptr};
    std::atomic<double> displayedPosition{0.0};

    std::string multisampleFolder;
    // Off while the processor writes its state under the processing lock: the instrument's keys
    // (with any embedded audio) are written after the lock is released.
    bool instrumentInJson = true;

private:
    void bindJob();
    // Every attached oscillator makes its zone players (before any instrument reaches them).
    void makeZonePlayers();
    void makeZonePlayersFor(const libsfz::Sound& sound);
    // The editor's view of a path and instrument: name, path, embeddable samples, no displayed
    // region, changed.
    void setSfzPath(const std::string& path, const libsfz::Sound* sound);
    // A new empty instrument, no text, not embedded, no failures.
    void clearInstrument();
    // The instrument as it stands is handed to the voices without loading its samples.
    void publishWithoutLoading();
    void applyFirstRegionEnvelope(SpinFlag* lock);
    void sampleFailed(const std::string& key);
    // The SFZ folder of the instrument's path, ending with '/'.
    std::string sfzFolder() const;
    std::string relativeKey(const std::string& key) const;

    LoadErrorQueue* owner_;
    const BlockStartClock* clock_ = nullptr;
    std::unique_ptr<SampleLoadJob> job_;
    std::shared_ptr<libsfz::Sound> instrument_;
    std::string sfzText_;
    bool embed_ = false;
    std::atomic<bool> hasEmbeddable_{false};
    std::atomic<int32_t> failed_{0};
    std::atomic<bool> changed_{false};
    mutable std::mutex infoMutex_;  // the name and path, written by the last sample task
    std::string displayName_;
    std::string infoPath_;
    std::mutex zonePlayersMutex_;
    std::vector<ZonePlayerStorage*> zonePlayers_;
    std::atomic<bool> zonePlayersMade_{false};  // written under the mutex
};
