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
    // The unison voice as the renders left it.
    const SampleUnisonVoice& unisonVoice(int32_t i)
    {
        readsAhead_[size_t(i)].settle(voices_[size_t(i)]);
        return voices_[size_t(i)];
    }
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

    // The plain sub-samples of one unison voice read ahead of the renders that play them. While
    // they are taken only the voice's position follows; the rest of the voice settles when they
    // run out, and before anything else changes or reads the voice (settle()).
    class PlainReadAhead
    {
    public:
        static constexpr int32_t kAhead = 16;
        // The next plain sub-sample of v: both channels' samples as renderSample<false> and
        // renderSecondChannel<false> give them at gain 1 (the first twice for a mono voice); false,
        // with v settled, when none is left.
        [[gnu::always_inline]] bool take(SampleUnisonVoice& v, float& first, float& second)
        {
            if (cursor_ >= count_) {
                settle(v);
                return false;
            }
            const int32_t k = cursor_++;
            // The step as the read-ahead took it.
            lastRead_ = v.region.position;
            v.region.position = lastRead_ + advance_;
            first = first_[k];
            second = second_[k];
            return true;
        }
        // Reads ahead from where the settled voice v stands; answers how many sub-samples.
        int32_t read(SampleUnisonVoice& v, CpuPath path)
        {
            double positions[kAhead + 1];
            const int32_t k = v.readPlainAhead(kAhead, path, positions, first_, second_);
            advance_ = v.region.direction * v.step;
            const float gain = v.region.gain < 1e-20f ? 0.0f : v.region.gain;
            for (int32_t i = 0; i < k; ++i)
                first_[i] *= gain;
            if (v.stereo) {
                for (int32_t i = 0; i < k; ++i)
                    second_[i] *= gain;
            } else {
                for (int32_t i = 0; i < k; ++i)
                    second_[i] = first_[i];
            }
            count_ = k;
            cursor_ = 0;
            return k;
        }
        // The voice as the sub-samples taken so far leave it; what is left is dropped.
        void settle(SampleUnisonVoice& v)
        {
            if (cursor_ > 0)
                v.settlePlainReads(lastRead_, first_[cursor_ - 1]);
            count_ = cursor_ = 0;
        }

    private:
        int32_t count_ = 0;
        int32_t cursor_ = 0;
        double advance_ = 0.0;
        double lastRead_ = 0.0;
        float first_[kAhead];
        float second_[kAhead];
    };
    void settleReadsAhead()
    {
        for (int32_t i = 0; i < kMaxUnison; ++i)
            readsAhead_[size_t(i)].settle(voices_[size_t(i)]);
    }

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
    std::array<PlainReadAhead, kMaxUnison> readsAhead_;
    LoopLevelPatches loopPatches_;  // the unison voices' loop, shared by all of them
};
