// The rack's convolution reverb: each channel convolved with an impulse response from an audio
// file or from the preset, shaped by the effect's knobs (size by resampling, minimum phase,
// damping, attack, decay), behind a pre-delay and an impulse gain, through a tone control and the
// effect mixer. Zero-latency convolvers run one per channel, so the effect adds no latency.
//
// Shaping is expensive, so it happens off the audio thread: while processing in realtime a
// worker thread polls the shaping knobs every 10 ms, rebuilds the impulse when they change and
// leaves it in a one-slot mailbox; the audio thread takes it between two samples and commits it
// to the convolvers (input already inside finishes on the old impulse). The mailbox, the engine
// pointer and the convolvers' impulses are guarded by a one-byte spin flag that the audio thread
// only tries: while it is busy, samples pass with the input as the wet signal. Offline, the audio
// thread itself checks the knobs every 10 ms of audio and rebuilds in place.
#pragma once

#include "source/DSP/Effects/Convolution/PFFFTConvolver.h"
#include "source/DSP/Effects/PreDelayLine.h"
#include "source/DSP/Effects/ToneFilter.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/MultiChannelBuffer.h"
#include "source/DSP/Output/MixSmoother.h"
#include "source/DSP/Realtime/SpinFlag.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class VellConv final : public VellFX
{
public:
    static constexpr int32_t kParamEnable = 0;
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamMinPhase = 2;
    static constexpr int32_t kParamLevelOut = 3;
    static constexpr int32_t kParamSize = 4;
    static constexpr int32_t kParamAttack = 5;
    static constexpr int32_t kParamDecay = 6;
    static constexpr int32_t kParamIpTrim = 7;
    static constexpr int32_t kParamTone = 8;
    static constexpr int32_t kParamPredelay = 9;
    static constexpr int32_t kParamPredelayBeatSync = 10;
    static constexpr int32_t kParamDamping = 11;

    // 40 s at 44.1 kHz: the longest impulse the convolvers are built for.
    static constexpr int32_t kMaxImpulseLength = 1764000;
    static constexpr int32_t kMinShapedLength = 256;
    static constexpr int32_t kEnvelopePoints = 256;
    static constexpr size_t kNameCapacity = 1024;

    // What the editor shows of the impulse. The name is rewritten between two steps of its
    // sequence count (odd while writing), so a reader can tell a torn copy.
    struct DisplayRecord
    {
        char name[kNameCapacity] = {};  // UTF-8, null-terminated: the impulse's path
        std::atomic<uint32_t> nameSequence{0};
        bool embeddable = false;  // the impulse may be stored inside the preset (not factory content)
        bool embedded = false;    // it is stored inside the preset
        int32_t fileError = 0;    // code of the last file read, 0 when it succeeded
        int32_t channels = 0, frames = 0, sampleRate = 0;
        int64_t byteSize = 0;  // channels x frames x 4
        // Peak of each 1/256 of the shaped left impulse.
        float envelope[kEnvelopePoints] = {};
        // The impulse file a sound named that failed to load, with the description the sound
        // stored of it (all 0 when none); an empty path once an impulse is installed or cleared.
        // Written and read on the message thread only.
        struct MissingImpulse
        {
            std::string path;
            int32_t channels = 0, frames = 0, sampleRate = 0;
        } missing;
    };

    // One shaped impulse ready to commit. The commits refer to its own channel data, so it lives
    // until both have run; whoever built it keeps a reference until the audio thread has let go.
    // Once run, the commits hold the spectra of the impulse they replaced, freed with it.
    struct convolverir
    {
        explicit convolverir(int32_t maxLength) : channels(2, maxLength) {}
        MultiChannelBuffer channels;  // 2 x W, zero past the shaped length
        std::function<void()> leftCommit, rightCommit;
        int32_t length = 0;  // J, the shaped length
        // The longest silent stretch before a sample that sounds (the silent lead, or a gap).
        int32_t silentStretch = 0;
    };

    // The loaded impulse and the convolvers sized for it.
    struct Engine
    {
        int32_t maxLength = 0;  // W
        std::unique_ptr<PFFFTConvolver> left, right;
        std::vector<std::vector<float>> source;  // channels x frames, as loaded
        std::shared_ptr<convolverir> mailbox;
        float impulseRate = 44100.0f;

        int32_t channels() const { return static_cast<int32_t>(source.size()); }
        int32_t frames() const { return source.empty() ? 0 : static_cast<int32_t>(source[0].size()); }
    };

    // The shaping knobs' clamped normalised values.
    struct Shaping
    {
        double size = 0.5, minPhase = 0.0, attack = 0.0, decay = 1.0, damping = 0.0;
        bool operator==(const Shaping&) const = default;
    };

    // W for an impulse of `frames` frames: ten times its length, at least 256 and at most 40 s.
    static int32_t maxLengthFor(int32_t frames);

    explicit VellConv(int32_t instance);
    ~VellConv() override;

    void resetToDefaults(uint8_t writer) override;
    void setContentFlag(bool flag) override { setEmbedContent(flag); }
    void setEmbedContent(bool embed) override;
    const void* getMeterData() const override { return &display_; }
    void setSampleRate(float rate) override;
    void setOffline(bool offline) override;
    void clear() override;
    void requestStop() override { stop_.store(true); }
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;
    // The pre-delay and the impulse's longest silent stretch before it sounds.
    int32_t tailSamples(double sampleRate) const override;

    // The module JSON with the impulse's reference: "relativePathToIR" (inside the impulses
    // folder) or "pathToIR", its "numChannels", "numFrames", "sampleRate", and when embedded its
    // "sourceRate" and "embeddedIR" (one array of samples per channel, before shaping).
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Reads the parameters and the impulse: the embedded one when present, else the file.
    // Values of the wrong kind under "embeddedIR" raise the JSON library's type errors.
    bool fromJson(const nlohmann::json& parent) override;

    // A path without a folder clears the impulse. Otherwise the file is read and installed when
    // it is 1- or 2-channel audio; anything else answers false and keeps the impulse there was.
    bool loadImpulse(const std::string& path, bool embed);
    // Parameters to their defaults and the impulse's flags cleared; the impulse stays.
    void reset();
    void setImpulseInfo(int64_t byteSize, bool embeddable, bool embedded);
    // Installs channels (1 or 2 of equal length) at their sample rate: shaped and set into a
    // new engine, which replaces the old one between two samples. False (file error 1) when
    // memory runs out; the old impulse stays.
    bool installImpulse(std::vector<std::vector<float>> channels, float rate);

    // Shapes the engine's source impulse with the knobs at the effect's rate; prepares the commits
    // against the engine's convolvers and writes the display envelope.
    std::shared_ptr<convolverir> buildImpulse(Engine& engine, const Shaping& shaping);
    // True when a shaping knob moved since the last call (or a rebuild was asked for); takes the
    // values.
    bool impulseSettingsChanged();
    // One pass of the worker: rebuild when the knobs changed and leave the result in the mailbox;
    // release impulses the audio thread has finished with.
    void runWorkerPass();

    const DisplayRecord& display() const { return display_; }
    const std::string& impulsePath() const { return path_; }
    // Copies the impulse's file, when it lies outside `folder`, into the folder's user area and
    // takes the copy as its path, no longer embedded. True when the path changed.
    bool consolidateImpulse(const std::string& folder);
    bool hasImpulse() const { return engine_ != nullptr; }
    const Engine* engine() const { return engine_.get(); }
    bool workerRunning() const { return worker_.joinable(); }
    bool offline() const { return offline_; }
    float sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

    // Starts the worker when processing in realtime with an impulse and none runs. Without a
    // thread to be had the impulse keeps playing as installed.
    void startWorker();
    // Ends the worker and waits for it; an impulse it left untaken is dropped and built again
    // by the next one.
    void stopWorker();

private:
    void workerLoop();
    void applyParameters(const double* params, const FXProcessContext& context);
    void publishShaping(const double* params);
    Shaping currentShaping() const;
    void commitPending(int32_t count);
    void clearImpulse();
    void setDisplayName(const std::string& name);

    std::atomic<bool> stop_{false};
    std::thread worker_;
    std::string path_;
    std::array<PreDelayLine, 2> preDelays_;
    std::unique_ptr<Engine> engine_;
    // The silent stretch of the impulse the convolvers play (set where they take it).
    std::atomic<int32_t> impulseSilence_{0};
    SpinFlag lock_;
    std::atomic<float> sampleRate_{44100.0f};
    float wetGain_ = 0.0f, dryGain_ = 1.0f, impulseGain_ = 1.0f, level_ = 0.5f;
    bool offline_ = false;
    int32_t offlineCountdown_ = 0;
    MixSmoother mix_;
    double lastWet_ = -1e300, lastIrGain_ = -1e300, lastPredelay_ = -1e300, lastBeatSync_ = -1e300,
           lastTempo_ = -1e300, lastTone_ = -1e300;
    // The shaping knobs as the audio thread last read them, for the worker.
    std::array<std::atomic<double>, 5> liveShaping_;
    Shaping lastShaping_{-1e300, -1e300, -1e300, -1e300, -1e300};
    // Set by a rate change or a dropped mailbox: the next check rebuilds whatever the knobs say.
    std::atomic<bool> rebuildRequested_{false};
    // Impulses the worker built and keeps until the audio thread has let go of them.
    std::vector<std::shared_ptr<convolverir>> held_;
    // A clear that found the flag busy: the next process resets the convolvers.
    std::atomic<bool> resetPending_{false};
    DisplayRecord display_;
    std::array<ToneFilter, 2> tone_;
};
