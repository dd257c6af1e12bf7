// The voice's sub oscillator (the sub slot): one of six band-limited shapes read from its octave
// pyramid at the note's pitch or at a fixed pitch, shifted by octave, coarse and fine offsets, with
// a smoothed phase offset or a phase carried from voice to voice, and level and pan with smoothed
// gains and a gliding pan.
#pragma once

#include "source/DSP/Oscillators/DirectOscillator.h"
#include "source/DSP/Simd/CpuPath.h"
#include "source/DSP/Tables/OctavePyramidReader.h"

#include <cstdint>

class SubOscState;

class SubOsc : public DirectOscillator
{
public:
    // log2 of middle C in Hz: the pitch of an untracked sub at no offset.
    static constexpr double kUntrackedPitch = 8.03136;
    static constexpr double kLowestFrequency = 2.13333333;
    static constexpr double kHighestFrequency = 18000.0;
    // Per render call, the phase offset moves this part of the way to its target ...
    static constexpr double kOffsetSmoothing = 0.0001250547217;
    // ... and snaps to it within this distance.
    static constexpr double kOffsetSnap = 0.004;

    explicit SubOsc(OscState* module);

    int32_t setSampleRate(float rate) override;
    // The sub pitch in octaves (log2 Hz).
    double liveValue() const override { return subPitch_; }
    // The slot's sub-samples (renderFactor()) of one output sample into out.
    void render(const RenderContext& context, OscChannelPair out, const VoiceSourceSlots& sources) override;
    void applyLevelPan(int32_t count, float gain, float* left, float* right) override;

    // count samples of both channels (the same signal); zeros while the slot is off.
    void renderBlock(float* left, float* right, int32_t count);
    // The next render starts the note: phase from "Phase", or the slot's shared phase with
    // contiguous phase on.
    void markStart() { start_ = true; }
    // With contiguous phase on, the slot's shared phase becomes this oscillator's phase.
    void storePhase();
    // The pan position and its gains at once (the voice's refresh of the sub's pan).
    void setPan(float pan);
    // The instruction-set path of the read loop (chosen once; tests compare both).
    void setCpuPath(CpuPath path) { path_ = path; }

    double phase() const { return phase_; }
    double increment() const { return increment_; }
    // The frequency in Hz that the current increment plays.
    double frequency() const { return increment_ / samplePeriod_; }
    double samplePeriod() const { return samplePeriod_; }
    float pan() const { return pan_; }

private:
    void updatePitch();
    void updateShape();
    // The offset target from "Phase"; unclamped with "Wrap Phase" outside first-generation mode.
    double phaseTarget() const;
    template <bool Wide>
    [[gnu::always_inline]] inline void readShape(float* left, float* right, int32_t count);
    void readShapeBaseline(float* left, float* right, int32_t count);
#if defined(__x86_64__) && defined(__GNUC__)
    void readShapeAvx2(float* left, float* right, int32_t count);
#endif

    SubOscState* state_;
    OctavePyramidReader reader_;
    double phase_ = 0.0;
    double increment_ = 261.6 / 44100.0;
    double offset_ = 0.0;
    double offsetTarget_ = 0.0;
    double samplePeriod_ = 1.0 / 44100.0;
    double subPitch_ = 8.333333333333334;
    double lastPitchSum_ = kNeverSeen;
    int32_t shape_ = -1;
    bool start_ = true;
    float pan_ = 0.5f;
    float panLeft_ = 1.0f;
    float panRight_ = 1.0f;
    CpuPath path_;
};
