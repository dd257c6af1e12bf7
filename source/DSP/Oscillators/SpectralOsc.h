// The per-voice player of a main slot whose type is spectral: plays the slot's sample through
// short-time spectral analysis and resynthesis, every 1024 output samples one 4096-sample frame per
// unison voice and channel, so that pitch and scan speed are independent; up to 7 unison voices,
// the two spectral warp slots, band limits, the slot's filter shape, masking and vocoding by
// another sound. The frame engine's blocks are made off the audio thread by prepareStorage;
// an object without them is silent.
#pragma once

#include "source/DSP/Oscillators/SpectralFFT.h"
#include "source/DSP/Oscillators/SpectralVoice.h"
#include "source/DSP/Oscillators/WarpOscillator.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class OscSample;
class SpectralOscState;

class SpectralOsc : public WarpOscillator
{
public:
    static constexpr int32_t kMaxSpectralUnison = 7;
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
    static constexpr int32_t kParamPitchBendTrack = 51;
    static constexpr int32_t kParamLinkLoopLength = 52;
    static constexpr int32_t kParamLoopEndsAtRelease = 53;
    static constexpr int32_t kParamManualPositionMode = 54;
    static constexpr int32_t kParamWrapPosition = 55;
    static constexpr int32_t kParamScanBPMDivide = 56;
    static constexpr int32_t kParamScanRange = 57;
    static constexpr int32_t kParamScanTempoLock = 58;
    static constexpr int32_t kParamBaseTempo = 59;

    SpectralOsc(OscState* module, OscVoiceParams* slotParams, const TransportState* transport);
    ~SpectralOsc() override;

    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override;
    double liveValue() const override { return pitch_; }
    bool isKeyTracked() const override;
    void render(const RenderContext& context, OscChannelPair out, const VoiceSourceSlots& sources) override;

    // Makes the blocks of the frame engine for all 7 unison voices once (allocates: never on the
    // audio thread, which renders silence until they are complete).
    void prepareStorage() override;
    bool buffersReady() const { return buffersReady_.load(std::memory_order_acquire); }
    bool storageReady() const override { return buffersReady(); }

    // Note start with the voice's random value x; also run when the slot's sample changed.
    void startNote(float x);
    // The note start of a slot that plays another kind now: the first render starts the note.
    void startAtFirstRender(float x)
    {
        heldRandom_ = x;
        pendingStart_ = true;
    }
    // A glided note: goes on where the other voice's object plays (its positions, overlap-add
    // buffers and phases), or starts afresh when that one plays no longer the slot's sample.
    void continueFrom(const SpectralOsc& other, float x);
    // Note-off: the unison voices' loop release rules apply from now on.
    void release();

    OscVoiceParams& spectralParams() { return spectralParams_; }
    const SpectralVoice& unisonVoice(int32_t i) const { return voices_[size_t(i)]; }
    const OscSample* playedSample() const { return sample_; }
    bool plainPlayback() const { return plain_; }

private:
    void startVoice(int32_t i, float x, double start, double manualPosition);
    void update();
    void updateRegion(bool reverse);
    void applyManualPosition();
    void retuneVoices();
    void primePendingVoices();
    double positionValue() const;
    double spectralValue(int32_t k) const { return spectralParams_.value(k); }
    template <bool Warped>
    void renderVoices(const VoiceSourceSlots& sources, float* left, float* right);

    SpectralOscState* state_;
    OscVoiceParams spectralParams_;
    // The transform with its work block and the frame engine's blocks: made with the storage.
    std::unique_ptr<SpectralFFT> transform_;
    fft::AlignedBuffer work_;
    SpectralWorkspace workspace_;
    std::array<SpectralVoice, kMaxSpectralUnison> voices_;
    const OscSample* sample_ = nullptr;
    uint64_t generation_ = 0;
    bool stereo_ = false;
    double inverseSize_ = 1.0;
    double sampleRate_ = 44100.0;
    double rootOffset_ = 0.0;
    bool plain_ = true;
    double scanFactor_ = 1.0;
    double lengthFactor_ = 1.0;
    double pitch_ = kNeverSeen;
    double tempoCache_ = kNeverSeen;
    double sliceStart_ = 0.0;
    float heldRandom_ = 0.0f;
    bool lastReverse_ = false;
    bool pendingStart_ = false;
    std::atomic<bool> buffersReady_{false};
    int32_t mode1_ = 0;
    int32_t mode2_ = 0;
};
