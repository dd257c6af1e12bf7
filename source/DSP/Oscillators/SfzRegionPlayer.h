// Plays one region of an SFZ instrument in one unison voice of a multisample oscillator: the
// region's rate, gain and equal-power pan, its loop (forward, backward, alternate) with a
// cross-fade, its start offsets and its amplitude envelope (delay, attack, hold, decay, sustain,
// release), read band-limited through the sample's octave pyramids, with the sample warp modes.
#pragma once

#include "source/DSP/Oscillators/SampleUnisonVoice.h"
#include "source/DSP/Tables/OctavePyramidReader.h"

#include <array>
#include <cstdint>
#include <optional>

class VoiceDeallocateNotifier;
namespace libsfz {
struct Region;
}

class SfzRegionPlayer
{
public:
    // Envelope stages.
    static constexpr int32_t kDelay = 0;
    static constexpr int32_t kAttack = 1;
    static constexpr int32_t kHold = 2;
    static constexpr int32_t kDecay = 3;
    static constexpr int32_t kSustain = 4;
    static constexpr int32_t kRelease = 5;
    static constexpr int32_t kDone = 6;

    // An envelope in the region's units: seconds and percent.
    struct Envelope
    {
        float delay = 0.0f, start = 0.0f, attack = 0.0f, hold = 0.0f, decay = 0.0f, sustain = 100.0f,
              release = 0.5f;
    };

    // Starts the region for a note; a region without playable audio leaves the player as it is.
    void start(int32_t note, float velocity, const libsfz::Region* region, float rate, float startOffset,
               float timeOffset, const std::optional<Envelope>& envelopeOverride,
               const std::optional<float>& velTrackOverride, float keyScale);
    // A glide start: the source's state without its readers, filters and notifier, retuned.
    void retune(const SfzRegionPlayer& source, int32_t note, float keyScale);
    void nextEnvelopeStage(bool restart);
    bool setEnvelopeStage(int32_t stage, float level, float seconds);
    // Note-off and choke: the release from the level reached. A loop_sustain region leaves its
    // loop.
    void release();
    void setWarpModes(int32_t mode1, float amount1, int32_t mode2, float amount2, float second1,
                      float second2);
    // Becomes idle at once (no notification).
    void reset();

    float renderPlain();
    float renderSample(float gain, double frequencyOffset, double phaseOffset, double linearOffset);
    template <bool Warped>
    float renderSecondChannel(float gain);
    // The same through the AVX2 kernel, for processors that have it (the reader's path).
    float renderPlainAvx2();
    float renderSampleAvx2(float gain, double frequencyOffset, double phaseOffset, double linearOffset);
    template <bool Warped>
    float renderSecondChannelAvx2(float gain);

    bool playing() const { return playing_; }
    bool stereo() const { return stereo_; }
    const libsfz::Region* region() const { return region_; }
    int32_t stage() const { return stage_; }
    double position() const { return position_; }
    // The play position in frames of the region's sample.
    double framePosition() const { return position_ * size_; }
    double baseStep() const { return baseStep_; }
    float leftGain() const { return leftGain_; }
    float rightGain() const { return rightGain_; }
    float envelopeOutput() const { return envelopeOutput_; }
    std::array<SampleUnisonVoice::Warp, 2>& warps() { return warps_; }
    const std::array<SampleUnisonVoice::Warp, 2>& warps() const { return warps_; }

    // Written by the oscillator.
    double effectiveStep = 0.0;
    float effectiveLeft = 0.0f;
    float effectiveRight = 0.0f;
    VoiceDeallocateNotifier* notifier = nullptr;
    int32_t sourceCode = -1;
    // The owning oscillator's patches of the loops' levels (null: the levels as they are).
    LoopLevelPatches* loopPatches = nullptr;

private:
    // Moves the position by one step (loop, finish); answers whether the player finished.
    bool advance(double step);
    // The channel-1 read at the last read position with the loop cross-fade; advances the
    // envelope when the read lies inside the sample.
    template <bool Wide>
    [[gnu::always_inline]] inline float readFirst();
    template <bool Wide>
    [[gnu::always_inline]] inline float readWith(OctavePyramidReader& reader, double at) const;
    template <bool Wide>
    [[gnu::always_inline]] inline float renderPlainOn();
    template <bool Wide>
    [[gnu::always_inline]] inline float renderSampleOn(float gain, double frequencyOffset, double phaseOffset,
                                                       double linearOffset);
    template <bool Warped, bool Wide>
    [[gnu::always_inline]] inline float renderSecondChannelOn(float gain);
    void finish();
    void stepEnvelope();

    // Envelope.
    int32_t stage_ = kDone;
    float level_ = 0.0f;
    float multiplier_ = 0.0f;
    float increment_ = 0.0f;
    float rate_ = 0.0f;
    int32_t remaining_ = 0;
    int32_t counting_ = 1;
    Envelope times_;

    std::array<OctavePyramidReader, 2> readers_;
    const libsfz::Region* region_ = nullptr;
    double baseStep_ = 0.0;
    double position_ = 0.0;
    double inverseSize_ = 0.0;
    double end_ = 0.0;
    double size_ = 0.0;
    double loopStart_ = 0.0, loopEnd_ = 0.0, loopLength_ = 0.0, loopInverse_ = 0.0;
    double direction_ = 1.0;
    double crossfadeInverse_ = 0.0;
    float leftGain_ = 0.0f;
    float rightGain_ = 0.0f;
    bool loopOn_ = true;
    bool wrapped_ = false;  // the player has wrapped at its loop's end since the note began
    bool playing_ = false;
    bool stereo_ = false;
    float envelopeOutput_ = 0.0f;
    float lastFirst_ = 0.0f;
    float lastOutput_ = 0.0f;
    double lastRead_ = 0.0;
    bool readInside_ = false;
    std::array<SampleUnisonVoice::Warp, 2> warps_;
};
