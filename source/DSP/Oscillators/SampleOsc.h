// The per-voice player of a main slot's sample: plays the slot's OscSample from a start to an end
// at the note's pitch and the scan speed, forwards or reversed, with the slot's loop modes, loop
// cross-fade and loop release, slices, up to 16 unison voices with start offsets and the sample
// warp modes; mono and stereo samples are read band-limited through their octave pyramids.
#pragma once

#include "source/DSP/Oscillators/SampleUnisonVoice.h"
#include "source/DSP/Oscillators/WarpOscillator.h"

#include <array>
#include <cstdint>

class OscSample;
class SampleOscState;

class SampleOsc : public WarpOscillator
{
public:
    // Slot parameters read here (the slot module's indices).
    static constexpr int32_t kParamReverse = 12;
    static constexpr int32_t kParamScanRate = 13;
    static constexpr int32_t kParamScanBPMRate = 14;
    static constexpr int32_t kParamLoopCrossfade = 19;
    static constexpr int32_t kParamLoopMode = 20;
    static constexpr int32_t kParamLoopStartLink = 21;
    static constexpr int32_t kParamRandomStart = 30;
    static constexpr int32_t kParamPitchBendTrack = 51;
    static constexpr int32_t kParamLinkLoopLength = 52;
    static constexpr int32_t kParamLoopEndsAtRelease = 53;
    static constexpr int32_t kParamScanBPMDivide = 56;
    static constexpr int32_t kParamScanRange = 57;
    static constexpr int32_t kParamScanTempoLock = 58;
    static constexpr int32_t kParamBaseTempo = 59;

    SampleOsc(OscState* module, OscVoiceParams* slotParams, const TransportState* transport);

    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override;
    double liveValue() const override { return pitch_; }
    void render(const RenderContext& context, OscChannelPair out, const VoiceSourceSlots& sources) override;

    // Note start with the voice's random value x; also run when the slot's sample was replaced.
    void startNote(float x);
    void prepareUnisonVoice(int32_t i, float x, double sliceStart);
    // The note start of a slot that plays another kind now: the first render starts the note
    // with x.
    void startAtFirstRender(float x)
    {
        lastRandom_ = x;
        pendingStart_ = true;
    }
    // Glide and legato start in another voice: the unison voices go on where `other` plays them
    // (when both play the slot's current sample; else the note starts afresh with x).
    void continueFrom(const SampleOsc& other, float x);
    // Note-off: the unison voices' loop release rules apply from now on.
    void release();

    // The sample module's block the modulation system fills for this voice.
    OscVoiceParams& sampleParams() { return sampleParams_; }
    const SampleUnisonVoice& unisonVoice(int32_t i) const { return voices_[size_t(i)]; }
    const OscSample* playedSample() const { return sample_; }
    bool fastPath() const { return fastPath_; }
    // Whether every unison voice reached the end of its range.
    bool finished() const;

private:
    void updateBlock();
    void repitch();
    double sampleValue(int32_t k) const { return sampleParams_.value(k); }
    template <bool Warped, bool Wide>
    [[gnu::always_inline]] inline void renderVoices(const VoiceSourceSlots& sources, float* left,
                                                    float* right);
    void renderVoicesBaseline(const VoiceSourceSlots& sources, float* left, float* right);
    // The same through the AVX2 kernel, on processors that have it.
    void renderVoicesAvx2(const VoiceSourceSlots& sources, float* left, float* right);

    SampleOscState* state_;
    OscVoiceParams sampleParams_;
    const OscSample* sample_ = nullptr;
    uint64_t generation_ = 0;
    bool stereo_ = false;
    double inverseSize_ = 1.0;
    double sampleRate_ = 44100.0;
    double tailConstant_ = 1.0;
    double basePitchOffset_ = 0.0;
    bool fastPath_ = true;
    double pitch_ = kNeverSeen;
    double tempoCache_ = kNeverSeen;
    double sliceStart_ = 0.0;
    float lastRandom_ = 0.0f;
    double scanBase_ = 1.0;
    bool reversed_ = false;
    bool released_ = false;
    bool pendingStart_ = false;
    std::array<SampleUnisonVoice, kMaxUnison> voices_;
    LoopLevelPatches loopPatches_;  // the unison voices' loop, shared by all of them
};
