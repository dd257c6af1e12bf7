// The per-voice granular player of a main slot's sample: a scan head moves through the sample
// with the sample oscillator's rules, and each unison voice launches grains at the head's
// position at a rate the density sets (free, tempo-synced or per grain length), each lasting the
// grain length, at the note's pitch with the voice's detune; up to 256 grains sound at once,
// limited by "Max Grains". The grains themselves take memory only once the slot plays the
// granular kind: `prepareStorage` makes them off the audio thread, and until then the oscillator
// is silent and starts its note at the first render after they exist.
#pragma once

#include "source/DSP/Oscillators/Grain.h"
#include "source/DSP/Oscillators/SampleLoopRegion.h"
#include "source/DSP/Oscillators/WarpOscillator.h"
#include "source/Modules/Wavetable/GranularOscState.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class OscSample;

class GranularOsc : public WarpOscillator
{
public:
    static constexpr int32_t kNumGrains = 256;
    // Slot parameters read here (the slot module's indices).
    static constexpr int32_t kParamReverse = 12;
    static constexpr int32_t kParamScanRate = 13;
    static constexpr int32_t kParamScanBPMRate = 14;
    static constexpr int32_t kParamScanKeyTrack = 15;
    static constexpr int32_t kParamPosition = 16;
    static constexpr int32_t kParamLoopCrossfade = 19;
    static constexpr int32_t kParamLoopMode = 20;
    static constexpr int32_t kParamLoopStartLink = 21;
    static constexpr int32_t kParamRandomStart = 30;
    static constexpr int32_t kParamSliceMode = 50;
    static constexpr int32_t kParamPitchBendTrack = 51;
    static constexpr int32_t kParamLinkLoopLength = 52;
    static constexpr int32_t kParamLoopEndsAtRelease = 53;
    static constexpr int32_t kParamManualPositionMode = 54;
    static constexpr int32_t kParamWrapPosition = 55;
    static constexpr int32_t kParamScanBPMDivide = 56;
    static constexpr int32_t kParamScanRange = 57;
    static constexpr int32_t kParamScanTempoLock = 58;
    static constexpr int32_t kParamBaseTempo = 59;
    // Unison trigger patterns.
    static constexpr int32_t kTogether = 0;
    static constexpr int32_t kEven = 1;
    static constexpr int32_t kExponential = 2;
    static constexpr int32_t kRandom = 3;

    GranularOsc(OscState* module, OscVoiceParams* slotParams, const TransportState* transport);
    ~GranularOsc() override;

    // Makes the grains (about 1 MB) unless they exist; any thread but the audio thread.
    void prepareStorage() override;
    bool grainsReady() const { return bankReady_.load(std::memory_order_acquire); }
    bool storageReady() const override { return grainsReady(); }

    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override;
    const UnisonRecord* unisonState(int32_t i) const override;
    void clearUnison() override;
    double liveValue() const override { return pitch_; }
    bool isKeyTracked() const override;
    void render(const RenderContext& context, OscChannelPair out, const VoiceSourceSlots& sources) override;

    // Note start with the voice's random value x; also run when the slot's sample was replaced.
    void startNote(float x);
    // The note start of a slot that plays another kind now: the first render starts the note.
    void startAtFirstRender(float x)
    {
        lastRandom_ = x;
        pendingStart_ = true;
    }
    // The processor's fill after a block: the grains of the state's display oscillator into the
    // state's records; idle records without one or while the display voice is silent.
    static void fillDisplay(GranularOscState& state, bool voiceSounding);
    // Note-off: the scan head's and every grain's loop release rules apply from now on.
    void release();

    // The granular module's block the modulation system fills for this voice.
    OscVoiceParams& granularParams() { return granularParams_; }
    // Only once the grains exist.
    const Grain& grain(int32_t i) const { return bank_->grains[size_t(i)]; }
    // One more than the highest grain slot in use (at least 1).
    int32_t slotsInUse() const { return slotsInUse_; }
    // Grains playing now.
    int32_t busyGrains() const { return busy_; }
    // Grains the timing expects to overlap, bounded by "Max Grains".
    int32_t grainsInFlight() const { return inFlight_; }
    const SampleLoopRegion& scanHead() const { return scan_; }
    // The density interval and the grain length in sub-samples.
    double interval() const { return interval_; }
    double grainLength() const { return length_; }
    const OscSample* playedSample() const { return sample_; }

private:
    // Changes of the granular values that reached no changed bit (the module's own values, which
    // the voice reads as set) become changed bits.
    void noticeGranularChanges();
    void updateBlock();
    void updateTiming(bool rephase, double lengthScale);
    void resetTriggers(int64_t offset, bool newRandomValues);
    void launchGrain(int32_t slot, int32_t voice);
    // The oscillator's current step, length, window, random amounts and warps into a grain about
    // to launch.
    void prepareGrain(Grain& g);
    void updateRegion(bool fresh);
    void restep();
    double grainPitch(bool second);
    double scanStartPosition() const;
    double lengthKeyTrackScale();
    void triggerGrains();
    void retire(int32_t slot);
    double randomValue();
    double grainValue(int32_t k) const { return granularParams_.value(k); }
    template <bool Warped, bool Wide>
    [[gnu::always_inline]] inline void renderGrains(const VoiceSourceSlots& sources, float* left,
                                                    float* right);
    void renderGrainsBaseline(const VoiceSourceSlots& sources, float* left, float* right);
    // The same through the AVX2 kernel, on processors that have it.
    void renderGrainsAvx2(const VoiceSourceSlots& sources, float* left, float* right);

    struct GrainBank
    {
        std::array<Grain, kNumGrains> grains;
        LoopLevelPatches loopPatches;  // the grains' loop, shared by all of them
        alignas(16) std::array<UnisonRecord, kNumGrains> records{};
    };
    std::array<Grain, kNumGrains>& grains() { return bank_->grains; }

    GranularOscState* state_;
    OscVoiceParams granularParams_;
    std::array<double, GranularOscState::kNumParams> seenGranular_{};
    std::unique_ptr<GrainBank> bank_;  // set before `bankReady_` is
    std::atomic<bool> bankReady_{false};
    std::array<int64_t, kMaxUnison> countdowns_{};
    // The fraction of an output sample each countdown carries, so that the grain rate keeps its
    // average over any number of intervals.
    std::array<double, kMaxUnison> carries_{};
    std::array<double, kMaxUnison> patternRandoms_{};
    std::array<double, kMaxUnison> startOffsets_{};
    std::array<double, kMaxUnison> voiceSteps_{};
    GrainRandomAmounts random_;
    SampleWarpSetting warps_;
    double baseDirection_ = 1.0;
    double windowAmount_ = 1.0;
    double windowSkew_ = 0.5;
    int32_t windowShape_ = kWindowHann;
    const OscSample* sample_ = nullptr;
    uint64_t generation_ = 0;
    SampleLoopRegion scan_;
    double pitch_ = kNeverSeen;
    double interval_ = 1.0;       // sub-samples
    double countInterval_ = 1.0;  // output samples
    double length_ = 1.0;         // sub-samples
    double lengthScale_ = 1.0;
    double inverseSize_ = 1.0;
    double sampleRate_ = 44100.0;
    double tailConstant_ = 1.0;
    double rootOffset_ = 0.0;
    double sliceStart_ = 0.0;
    double scanStep_ = 0.0;
    double scanBase_ = 1.0;
    double tempoCache_ = kNeverSeen;
    float lastRandom_ = 0.0f;
    int32_t inFlight_ = 1;
    int32_t busy_ = 0;
    int32_t nextSlot_ = 0;
    int32_t slotsInUse_ = 1;
    int32_t realUnison_ = 1;
    int32_t maxGrains_ = 128;
    bool stereo_ = false;
    bool fastPath_ = true;
    bool loopGrains_ = false;
    bool reversed_ = false;
    bool manual_ = false;
    bool released_ = false;
    bool pendingStart_ = false;
};
