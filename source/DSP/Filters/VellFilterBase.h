#pragma once
// The interface of a filter model: one mono channel processed in place. A model is told its
// rate, the tuning reference and the knob record; it recomputes its coefficients only then, never
// in the sample loop.
#include "source/DSP/Simd/CpuPath.h"

#include <cstdint>

struct VellFilterPZData;
class VellFilterBase;

// A kernel that runs several models of one kind side by side, model i on buffers[i] in place: the
// drive stage, the model and the flush of tiny state, each lane rounded as process() rounds it.
using FilterLaneKernel = void (*)(VellFilterBase* const* models, float* const* buffers, int lanes, int count,
                                  CpuPath path);

// The knob record a model is set from. `level` is 1 for the voice filters and the display.
struct FilterSettings
{
    int32_t type = 0;
    double cutoff = 0.5;  // pitch 0..1.06875 (128 semitones per unit above MIDI note 0)
    double resonance = 0.0;
    double var = 0.0;
    double drive = 0.0;
    double wet = 1.0;
    double level = 1.0;
    double x = 0.0;
    double y = 0.0;
};

inline constexpr double kMaxCutoffPitch = 1.06875;

// Hz of a cutoff pitch for the tuning reference (440 places A4 at 440 Hz).
double cutoffPitchToHz(double pitch, double tuningReference);

class VellFilterBase
{
public:
    virtual ~VellFilterBase() = default;

    // A rate that is not finite and positive is ignored. Sizes the model's buffers for the rate
    // (may allocate: never on the audio thread unless the rate is unchanged) and recomputes the
    // coefficients.
    void setSampleRate(float rate);
    float getSampleRate() const { return sampleRate_; }
    // A reference that is not finite and positive is ignored.
    void setTuningReference(double reference);
    double getTuningReference() const { return tuningReference_; }
    // Clean drive: the drive stage keeps the level (saturation without the gain).
    void setCleanDrive(bool clean);

    void setCoefficients(const FilterSettings& settings);
    const FilterSettings& settings() const { return settings_; }
    // The cutoff in Hz the coefficients were made for, at most 0.49 of the rate.
    double cutoffHz() const { return cutoffHz_; }

    void reset() { resetState(); }
    // Drive stage, then the model, over `count` samples in place.
    void process(float* buffer, int count);
    // The model alone, without the drive stage (for models made of other models).
    void processWithoutDrive(float* buffer, int count);
    // processPair without the drive stages (for models made of other models).
    void processPairWithoutDrive(VellFilterBase& partner, float* own, float* other, int count);
    // This model on `own` and `partner`, a model of the same type, on `other`; models with a
    // two-lane kernel run both channels at once.
    void processPair(VellFilterBase& partner, float* own, float* other, int count);

    // The pole-zero model reads the filter's four live sets (kept alive by the filter); the
    // others ignore them.
    virtual void attachPZSets(const VellFilterPZData* /*sets*/) {}

    // The kernel that runs models of this one's kind in lanes, or null (a model of its own).
    virtual FilterLaneKernel laneKernel() const { return nullptr; }

protected:
    // Called with a new rate before the coefficients are recomputed: models with delay lines size
    // them here for the longest delay they can ask for at that rate.
    virtual void prepareForRate(double /*rate*/) {}
    virtual void updateCoefficients(const FilterSettings& settings, double hz, double rate) = 0;
    virtual void processBlock(float* buffer, int count) = 0;
    // Both channels at once; false when the model has no two-lane kernel.
    virtual bool processPairBlock(VellFilterBase& /*partner*/, float* /*own*/, float* /*other*/,
                                  int /*count*/)
    {
        return false;
    }
    virtual void resetState() = 0;
    float driveGain() const { return driveGain_; }
    float driveOutGain() const { return driveOutGain_; }
    // Zeroes state values too small to hear (the models never rely on flush-to-zero).
    virtual void flushTinyState() = 0;

private:
    void recompute();

    FilterSettings settings_;
    float sampleRate_ = 48000.0f;
    double tuningReference_ = 440.0;
    double cutoffHz_ = 0.0;
    float driveGain_ = 1.0f;
    float driveOutGain_ = 1.0f;
    bool cleanDrive_ = false;
    bool prepared_ = false;
};

// The drive stage of the filters: s = clamp(g x, -1.5, 1.5), s - (4/27) s^3, times outGain.
void applyDriveStage(float* buffer, int count, float gain, float outGain);
// (1 + clamp(drive, 0, 1))^4
float driveGainOf(double drive);
