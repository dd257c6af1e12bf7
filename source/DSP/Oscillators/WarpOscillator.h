// The common base of the warp-capable oscillator kinds: rates, the slot's pitch offset in its four
// pitch modes, pitch following, level and pan, the unison machinery (random values, detune ratios,
// stereo gains, per-voice warp amounts, span, the mix-down with the 2:1 decimator at factor 4),
// the cross-modulation of the two warp slots and the declick.
#pragma once

#include "source/DSP/Oscillators/Oscillator.h"
#include "source/DSP/Oscillators/UnisonStereoSums.h"
#include "source/DSP/Resampling/HalfbandFilter4.h"

#include <algorithm>
#include <array>
#include <cstdint>

class OscState;
struct TransportState;

// What the cross-modulation of the two warp slots hands one unison voice for one sub-sample.
struct CrossModRecord
{
    float slot0 = 0.0f;
    float frequency = 0.0f;        // FM and exponential FM
    float linearFrequency = 0.0f;  // linear FM
    float phaseOffset = 0.0f;      // phase distortion
    float gain = 1.0f;             // AM and RM
    float mask = 0.0f;
    float vocoder = 0.0f;

    float& slot(int32_t k) { return (&slot0)[k]; }
};

class OscSample;

class WarpOscillator : public Oscillator
{
public:
    static constexpr double kNeverSeen = -1e300;
    static constexpr int32_t kDeclickLength = 256;
    // The slot's "Pitch Mode" parameter (the slot module's index).
    static constexpr int32_t kParamPitchModeIndex = 34;
    // The slot's "Fine" parameter.
    static constexpr int32_t kParamFineIndex = 5;
    // The slot's "Enable", "Volume" and "Pan" bits, which the output stage reads.
    static constexpr uint64_t kLevelPanParams = 0x7;

    WarpOscillator(OscState* module, OscVoiceParams* params, const TransportState* transport);

    int32_t setSampleRate(float rate) override;
    const UnisonRecord* unisonState(int32_t i) const override;
    void clearUnison() override;
    double liveValue() const override { return -130.0; }
    bool isKeyTracked() const override;
    void applyLevelPan(int32_t count, float gain, float* left, float* right) override;
    // Whether applyLevelPan at two sub-samples with this gain would leave the level and the pan as
    // they are (the slot enabled, the pan at its setting, the level settled at its target): it then
    // scales left by levelPanLeft() and right by levelPanRight().
    bool levelPanSettled(float gain) const;
    // No change has reached the parameters applyLevelPan reads (enable, volume, pan) since the
    // render last took the slot's changes.
    bool levelPanParamsUnchanged() const { return (params_->changedMask & kLevelPanParams) == 0; }
    float levelPanLeft() const { return level_ * leftGain_; }
    float levelPanRight() const { return rightGain_ * level_; }
    void randomizeUnisonPhases() override;

    // Glide and legato start: the unison random values, rate, count, level, pan and gains of the
    // same kind's object in another voice.
    void copyUnisonStateFrom(const WarpOscillator& other);
    // Jumps level and pan to their targets (note start).
    void resetLevelPan(float gain);
    // Fades the previous note's last output out under the next one.
    void requestDeclick();

    // Set by the voice.
    void setLinks(const VoiceOscillatorLinks* links) { links_ = links; }
    // Note pitch and second note pitch in semitones ((value + 61) / 12 = log2 Hz); a change raises
    // the tuning-changed flag.
    void setNotePitch(double pitch, double second);
    int32_t note = 60;
    double noteFine = 0.0;
    bool noteStarted = false;
    bool refreshPending = true;
    bool tuningChanged = false;

    OscState* module() const { return module_; }
    int32_t unisonCount() const { return unisonCount_; }
    int32_t renderFactor() const { return renderFactor_; }
    int32_t scaleStep() const { return scaleStep_; }
    double followedPitch() const { return followedPitch_; }
    float levelState() const { return level_; }
    UnisonGain panGains() const { return {leftGain_, rightGain_}; }

    // Pure unison helpers of the kinds (see the definitions for the shapes).
    static void unisonDetuneRatios(double* ratios, const double* randoms, int32_t n, float detune,
                                   float range, float stack, float detuneMode, float rotate);
    static void unisonStereoGains(UnisonGain* gains, int32_t n, float blend, float width);
    static float unisonWarpAmount(int32_t i, float amount, float spread);

protected:
    // Middle C on the scale of notePitch_ + 61 (semitones above the lowest note's frequency).
    static constexpr double kMiddleCPitch = 96.37631656229601;
    // The sample-playing kinds' pitch in octaves: the followed pitch in pitch mode 3, else the
    // note's (middle C's when the slot follows neither the key nor the bend) with `offset`
    // semitones and the slot's pitch offset added.
    double samplePitch(int32_t mode, double offset, bool bendTracked);
    // The tempo factor of a sample's scan: tempo over the slot's base tempo when locked to it (else
    // 1), or with "BPM Divide" the sample's length against the division `rate` at the tempo.
    static double scanTempoFactor(double tempo, double baseTempo, bool divide, bool locked, double rate,
                                  const OscSample* sample, double sampleRate);
    // The slot's pitch offset in semitones; note < 0 means the oscillator's own note and fine.
    double pitchOffset(int32_t note, int32_t cacheIndex);
    // Ratio mode: follows the pitch of the oscillator the Pitch Source names.
    void followPitchSource()
    {
        if (pitchMode() != 3) {
            followedPitchChanged_ = false;
            return;
        }
        followRatioPitchSource();
    }
    double unisonSpanOffset(int32_t i, int32_t n) const;
    // The detune ratios of n unison voices from the slot's Detune, Unison Range, Stack, Detune
    // Mode and Rotate rows.
    void updateUnisonDetuneRatios(int32_t n);
    // Mixes f sub-samples of n unison voices (the unison records) into left/right in the order
    // UnisonStereoSums sets; factor 4 decimates to 2 sub-samples.
    void mixUnisonVoices(const UnisonGain* gains, int32_t n, float* left, float* right);
    // The same from the unison voices' partial sums.
    void mixUnisonSums(const UnisonStereoSums& sums, float* left, float* right);
    // Binds the two warp slots to their sources (source and kind of each, Part of the mode tables).
    void bindCrossModulation(int32_t source1, int32_t source2, int32_t kind1, int32_t kind2);
    void crossModulationValues(int32_t i, int32_t s, CrossModRecord& out, float a1, float a2,
                               const VoiceSourceSlots& sources) const;
    bool crossModulationIdle() const { return idle_; }
    // Adds the declick fade to one output sub-sample pair, or holds it while no fade runs.
    void declick(float& left, float& right)
    {
        if (declickCount_ <= 0.0f) {
            heldLeft_ = left;
            heldRight_ = right;
            return;
        }
        declickCount_ -= 1.0f;
        const float w = declickCount_ / float(kDeclickLength);
        left += w * heldLeft_;
        right += w * heldRight_;
    }
    void clearDecimators();

    double value(int32_t k) const { return params_->value(k); }
    // The slot's pitch mode, 0..3 (3 is the ratio mode).
    int32_t pitchMode() const
    {
        return std::min(int32_t(std::max(value(kParamPitchModeIndex), 0.0) * 4.0), 3);
    }
    double plainUnison() const;

    OscState* module_;
    OscVoiceParams* params_;
    const TransportState* transport_;
    const VoiceOscillatorLinks* links_ = nullptr;
    float engineRate_ = 44100.0f;
    double octaveSize_ = 12.0;
    std::array<double, 2> pitchCache_{};
    // The last pitch offset without the fine pitch, and whether a new fine pitch alone makes the
    // next offset (offsetBesideFine_ + fine, as pitchOffset would sum it).
    double offsetBesideFine_ = 0.0;
    bool fineAddsAlone_ = false;
    int32_t scaleStep_ = -1;
    int32_t unisonCount_ = 1;
    int32_t renderFactor_ = 2;
    double lastFactor_ = kNeverSeen;
    double lastRate_ = kNeverSeen;
    double followedPitch_ = kNeverSeen;
    bool followedPitchChanged_ = false;
    double notePitch_ = 0.0;
    double secondNotePitch_ = 0.0;
    float oversampledRate_ = 44100.0f;
    double inverseRate_ = 1.0 / 44100.0;
    double frequencyOffsetScale_ = 1.0;  // 88200 / oversampled rate
    float pan_ = 0.5f;
    float level_ = 1.0f;
    // The bits of the level target at which the level's step leaves level_ as it is, or
    // kUnsettled (outside any float's bits) while it moves.
    static constexpr uint64_t kUnsettled = ~uint64_t{0};
    uint64_t settledTarget_ = kUnsettled;
    float leftGain_ = 1.0f;
    float rightGain_ = 1.0f;
    float outputGain_ = 1.0f;
    // Latest sub-samples of each unison voice; others read them for cross-modulation (a kind may
    // keep some of them elsewhere and write them here when they are asked for).
    alignas(16) mutable std::array<UnisonRecord, kMaxUnison> unison_{};
    std::array<UnisonGain, kMaxUnison> unisonGains_{};
    std::array<double, kMaxUnison> warp1Amounts_{};
    std::array<double, kMaxUnison> warp2Amounts_{};
    std::array<double, kMaxUnison> detuneRatios_{};
    std::array<double, kMaxUnison> unisonRandoms_{};
    HalfbandFilter4 decimatorLeft_;
    HalfbandFilter4 decimatorRight_;
    float heldLeft_ = 0.0f;
    float heldRight_ = 0.0f;
    float declickCount_ = 0.0f;

    // Left and right gains of a pan with the output gain factor.
    void setPanGains(float pan);
    // The unison count's gain, and the pan and unison stereo gains of n voices where the pan,
    // the count or the stereo rows (slotMask) moved.
    void setUnisonGain(int32_t count);
    void updatePanAndUnisonStereo(uint64_t slotMask, bool unisonChanged, int32_t n);
    // Hz Offset moves the pitch only in ratio mode (mode 3): true when it moved there.
    bool hzOffsetMovesPitch(int32_t mode);
    double panCache_ = kNeverSeen;
    double hzOffsetCache_ = kNeverSeen;
    float unisonGain_ = 1.0f;
    // The level's target: the slot's volume squared times the gain.
    float levelTarget(float gain) const;

    // The mixed sub-samples ({left 0, right 0, left 1, right 1} in low, sub-samples 2 and 3 in
    // high) to the outputs, through the decimators at factor 4.
    void writeMix(__m128 low, __m128 high, float* left, float* right);
    // Four summed sub-samples per channel to the outputs (writeMix), with the declick.
    void writeSummedSubSamples(const float* left, const float* right, OscChannelPair out);

    // The two warp slots of the sample-playing kinds from their module block (amount, second
    // value and menu of slot 1 at 0..2, of slot 2 at 3..5): the per-voice amounts of n unison
    // voices, the cross-modulation binding and the fast path, where the changed bits ask for them.
    struct SampleWarpSetting
    {
        int32_t mode1 = 0, mode2 = 0;
        float second1 = 0.0f, second2 = 0.0f;
        bool changed = false;  // the voices take modes, amounts and second values again
    };
    SampleWarpSetting updateSampleWarps(const OscVoiceParams& block, uint64_t blockMask, uint64_t slotMask,
                                        bool unisonChanged, int32_t n, bool& fastPath);

private:
    void followRatioPitchSource();

    // Cross-modulation binding.
    struct WarpSlotBinding
    {
        int32_t recordSlot = 0;
        int32_t halfRate = 0;
        int32_t sourceSlot = 0;  // source slot of noise, sub or a filter
        int32_t unisonMask = 1;
        const Oscillator* oscillator = nullptr;
        bool fromSourceSlot = false;
        float base = 0.0f, baseOffset = 0.0f, multiplier = 1.0f, multiplierOffset = 0.0f;
        float sampleOffset = 0.0f, noiseWeight = 0.0f, sampleGain = 1.0f;
        bool exponential = false;
    };
    float crossModSample(const WarpSlotBinding& b, int32_t i, int32_t s,
                         const VoiceSourceSlots& sources) const;

    bool idle_ = true;
    std::array<WarpSlotBinding, 2> warpSlots_{};
    float gainMultiplier_ = 0.0f;
    float gainBase_ = 0.0f;
};
