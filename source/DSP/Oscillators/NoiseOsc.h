// The voice's noise oscillator (the noise slot): white, pink and brown noise through a colour
// filter, Geiger clicks, or the slot's noise sample played from its octave pyramids (looping or
// one-shot, with a smoothed phase offset); a stereo width mix of two generators, and level and
// pan with smoothed gains.
#pragma once

#include "source/DSP/Oscillators/DirectOscillator.h"
#include "source/DSP/Oscillators/FastNoiseRandom.h"
#include "source/DSP/Simd/CpuPath.h"
#include "source/DSP/Tables/OctavePyramidReader.h"

#include <array>
#include <cstdint>

class NoiseOscState;

// One channel's state-variable filter (damping sqrt 2) of the colour stage.
struct NoiseColourFilter
{
    float s1 = 0.0f;
    float s2 = 0.0f;

    // One sample with the smoothed coefficient G, 1 / (G (G + sqrt 2) + 1) and the output
    // weights of the input, band and low outputs.
    [[gnu::always_inline]] inline float process(float x, float G, float norm, float wIn, float wBand,
                                                float wLow)
    {
        const float band = ((x - s2) * G + s1) * norm;
        s1 = 2.0f * band - s1;
        const float low = G * band + s2;
        s2 = 2.0f * low - s2;
        return x * wIn + band * wBand + low * wLow;
    }
};

class NoiseOsc : public DirectOscillator
{
public:
    enum NoiseType : int32_t
    {
        kSample = 0,
        kWhite,
        kPink,
        kBrown,
        kGeiger
    };
    static constexpr uint64_t kLeftSeed = 0xdeadf00dcafebabeull;
    static constexpr uint64_t kRightSeed = 0xcafebabedeadf00dull;
    // Lowest pitch of key-tracked sample playback, in octaves.
    static constexpr double kLowestTrackedPitch = -8.8726748825;
    // Per render call, the smoothed sample phase offset moves this part of the way to its target.
    static constexpr double kOffsetSmoothing = 0.002;

    explicit NoiseOsc(OscState* module);

    int32_t setSampleRate(float rate) override;
    // The noise pitch in octaves.
    double liveValue() const override { return noisePitch_; }
    // The slot's sub-samples (renderFactor()) of one output sample into out.
    void render(const RenderContext& context, OscChannelPair out, const VoiceSourceSlots& sources) override;
    void applyLevelPan(int32_t count, float gain, float* left, float* right) override;

    // count samples of both channels; zeros while the slot is off or has nothing to play.
    void renderBlock(float* left, float* right, int32_t count);
    // The type a normalised "Noise Type" value selects.
    static NoiseType typeOf(double normalized);
    // Recomputes the sample playback step when the pitch inputs changed.
    void updateRate();
    // Note start with a 64-bit random draw: the sample's start position from "Phase" and its random
    // amount, the offset smoothing starting at "Phase"; readers bound again on the next render.
    void randomizeStartPhase(uint64_t draw);
    // Note start without legato: a finished one-shot plays again.
    void restartOneShot() { finished_ = false; }
    // The level and pan gains jump to their targets on the next block.
    void resetLevelPan() { firstRun_ = true; }
    // The instruction-set path of the sample loop (chosen once; tests compare both).
    void setCpuPath(CpuPath path) { path_ = path; }

    const FastNoiseRandom& generator(int32_t channel) const { return generators_[size_t(channel & 1)]; }
    double position() const { return position_; }
    double playbackStep() const { return step_; }
    bool oneShotFinished() const { return finished_; }
    // The oversampled step scales of key-tracked and free playback.
    double trackedStepScale() const { return trackedScale_; }
    double freeStepScale() const { return freeScale_; }

private:
    struct Colour
    {
        float target = 0.0f;  // g for the cut-off
        float smoothed = 0.0f;
        float wIn = 1.0f, wBand = 0.0f, wLow = 0.0f;
    };

    NoiseOscState* state() const { return state_; }
    void updateColour(double colour);
    void updateGeiger(double colour);
    // Binds the readers again after a start or a new sample.
    void attachReaders();
    template <typename Draw>
    [[gnu::always_inline]] inline void renderColoured(float* left, float* right, int32_t count, float h,
                                                      float l, Draw draw);
    void renderGeiger(float* left, float* right, int32_t count, float h, float l);
    template <bool Wide>
    [[gnu::always_inline]] inline void renderSample(float* left, float* right, int32_t count);
    void renderSampleBaseline(float* left, float* right, int32_t count);
#if defined(__x86_64__) && defined(__GNUC__)
    void renderSampleAvx2(float* left, float* right, int32_t count);
#endif

    NoiseOscState* state_;
    std::array<FastNoiseRandom, 2> generators_{};
    std::array<NoiseColourFilter, 2> filters_{};
    Colour colour_;
    double lastColour_ = kNeverSeen;
    double lastFilterRate_ = kNeverSeen;
    double lastGeigerColour_ = kNeverSeen;
    double lastGeigerRate_ = kNeverSeen;
    float geigerThreshold_ = 1.0f;
    float geigerHeight_ = 0.0f;

    // Sample playback.
    std::array<OctavePyramidReader, 2> readers_{};
    double position_ = 0.0;
    double step_ = 0.0;
    double offset_ = 0.0;
    double detune_ = 0.0;
    double noisePitch_ = kNeverSeen;
    double lastTracked_ = kNeverSeen;
    double trackedScale_ = 0.2;
    double freeScale_ = 0.0;
    uint32_t generation_ = 0;
    bool finished_ = false;
    bool reattach_ = true;
    bool stereo_ = false;

    // Level and pan.
    bool firstRun_ = true;
    double lastGain_ = kNeverSeen;
    double lastVolume_ = kNeverSeen;
    double lastPan_ = kNeverSeen;
    float targetLeft_ = 0.0f;
    float targetRight_ = 0.0f;

    CpuPath path_;
};
