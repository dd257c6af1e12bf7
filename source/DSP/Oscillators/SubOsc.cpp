/*
 * Renders a voice's sub oscillator by reading one wavetable shape at a phase that advances by the
 * pitch's increment. Each block first refreshes pitch and shape, then settles the phase (start,
 * disabled slot, gliding offset), and only then reads samples, through an AVX2 or a baseline build
 * of the same loop. Level and pan are applied in a separate pass. With contiguous phase on, voices
 * pass the running phase on through the shared state object.
 */
#include "source/DSP/Oscillators/SubOsc.h"

#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Wavetable/SubOscState.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
// Lets single functions use AVX2 and FMA while the rest keeps the baseline, so they may run only
// behind the path_ check.
#define NORVA_SUB_AVX2 __attribute__((target("avx2,fma")))
#endif

namespace {

constexpr double kPhaseUnit = double(SubOscState::kPhaseUnit);

}  // namespace

SubOsc::SubOsc(OscState* module)
    : DirectOscillator(module, module != nullptr ? module->sub() : nullptr),
      state_(module != nullptr ? module->sub() : nullptr), path_(detectedCpuPath())
{}

int32_t SubOsc::setSampleRate(float rate)
{
    const int32_t changes = noteRateChanges(rate);
    if (changes > 0) {
        const float product = float(factor_) * rate;
        // A zero, negative or non-finite product falls back to oversampledRate(). increment_ keeps
        // the old period until updatePitch recomputes it.
        samplePeriod_ =
            product > 0.0f && std::isfinite(product) ? 1.0 / double(product) : 1.0 / oversampledRate();
    }
    return changes;
}

// Sums the pitch in octaves. For knobs from 0 to 1, octave gives nine steps from -4 to 4, fine
// spans one semitone either way and coarse 64 semitones either way. A non-finite sum becomes the
// untracked pitch.
void SubOsc::updatePitch()
{
    const bool tracked = isKeyTracked();
    const double base = tracked ? notePitch_ / 12.0 : kUntrackedPitch;
    const auto steps = int32_t(slotValue(OscState::kParamOctave) * 9.0);
    const double octave = steps < 9 ? double(steps - 4) : 4.0;
    const double fine = slotValue(OscState::kParamFine) / 6.0 - 1.0 / 12.0;
    const double coarse = slotValue(OscState::kParamCoarsePit) * 32.0 / 3.0 - 16.0 / 3.0;
    double sum = base + octave + fine + coarse;
    if (!std::isfinite(sum))
        sum = kUntrackedPitch;
    // Skips the exp2 while nothing has changed. start_ is still set here because renderBlock
    // clears it later.
    if (sum == lastPitchSum_ && !rateChanged_ && !pitchUpdate_ && !start_)
        return;
    lastPitchSum_ = sum;
    subPitch_ = sum;
    rateChanged_ = false;
    pitchUpdate_ = false;
    const double frequency = std::clamp(std::exp2(sum), kLowestFrequency, kHighestFrequency);
    increment_ = frequency * samplePeriod_;
}

// Must run after updatePitch, since the level is selected from increment_.
void SubOsc::updateShape()
{
    if (state_ == nullptr)
        return;
    const auto shape =
        int32_t(std::lround(typeValue(SubOscState::kParamShape) * (SubOscState::kNumShapes - 1)));
    if (shape == shape_)
        return;
    shape_ = shape;
    reader_.attach(&state_->shapePyramid(shape));
    reader_.selectLevel(float(increment_));
}

double SubOsc::phaseTarget() const
{
    const bool clamped =
        typeValue(SubOscState::kParamWrapPhase) < 0.5 || (module_ != nullptr && module_->firstGeneration);
    if (clamped)
        return typeValue(SubOscState::kParamInitialPhase);
    // Read directly so that whole turns survive: a target of 1.25 starts at phase 0.25 but keeps
    // offset 1.25 for later glides.
    const double raw =
        typeParams_.values != nullptr ? typeParams_.values[SubOscState::kParamInitialPhase] : 0.0;
    return std::isfinite(raw) ? raw : 0.0;
}

void SubOsc::render(const RenderContext& /*context*/, OscChannelPair out, const VoiceSourceSlots& /*sources*/)
{
    renderBlock(out.left, out.right, factor_);
}

void SubOsc::renderBlock(float* left, float* right, int32_t count)
{
    updatePitch();
    updateShape();
    const bool contiguous = typeValue(SubOscState::kParamContiguousPhase) >= 0.5;
    if (!contiguous)
        offsetTarget_ = phaseTarget();
    if (start_) {
        start_ = false;
        if (contiguous && state_ != nullptr) {
            phase_ = double(state_->sharedPhase()) / kPhaseUnit;
            phase_ -= std::floor(phase_);
        } else {
            phase_ = offsetTarget_ - std::floor(offsetTarget_);
            offset_ = offsetTarget_;
        }
        reader_.selectLevel(float(increment_));
    }
    // Pitch and shape are already up to date, but the phase stands still while the slot is off.
    if (!slotEnabled()) {
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
        return;
    }
    if (offset_ != offsetTarget_) {
        // One smoothing step per call, not per sample. The phase moves by the change in offset, so
        // a new start phase glides in, and the snap ends the approach.
        double next = offset_ + (offsetTarget_ - offset_) * kOffsetSmoothing;
        if (std::abs(offsetTarget_ - next) < kOffsetSnap)
            next = offsetTarget_;
        phase_ += next - offset_;
        phase_ -= std::floor(phase_);
        offset_ = next;
    }
#if defined(NORVA_SUB_AVX2)
    if (path_ == CpuPath::Avx2)
        readShapeAvx2(left, right, count);
    else
#endif
        readShapeBaseline(left, right, count);
}

// Both channels get the same sample, read before the phase advances. One subtraction is enough to
// wrap only while the increment stays below 1.
template <bool Wide>
inline void SubOsc::readShape(float* left, float* right, int32_t count)
{
    double phase = phase_;
    const double increment = increment_;
    const auto step = float(increment);
    for (int32_t i = 0; i < count; ++i) {
        const float s = reader_.advanceOn<Wide>(phase, step);
        left[i] = s;
        right[i] = s;
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }
    phase_ = phase;
}

void SubOsc::readShapeBaseline(float* left, float* right, int32_t count)
{
    readShape<false>(left, right, count);
}

#if defined(NORVA_SUB_AVX2)
NORVA_SUB_AVX2 void SubOsc::readShapeAvx2(float* left, float* right, int32_t count)
{
    readShape<true>(left, right, count);
}
#endif

// Stores the phase as an integer count of kPhaseUnit, which the next contiguous start in
// renderBlock divides back.
void SubOsc::storePhase()
{
    if (state_ != nullptr && typeValue(SubOscState::kParamContiguousPhase) >= 0.5)
        state_->setSharedPhase(int64_t(phase_ * kPhaseUnit));
}

// Jumps straight to the pan without a glide; a non-finite value becomes the centre.
void SubOsc::setPan(float pan)
{
    pan_ = std::isfinite(pan) ? std::clamp(pan, 0.0f, 1.0f) : 0.5f;
    panLeft_ = panLeft(pan_);
    panRight_ = panRight(pan_);
}

void SubOsc::applyLevelPan(int32_t count, float gain, float* left, float* right)
{
    if (!slotEnabled())
        return;
    const auto v = float(slotValue(OscState::kParamVolume));
    const float m = module_ != nullptr && module_->firstGeneration ? 1.0f : 0.0f;
    // The volume is squared unless the module is firstGeneration: 0.5 gives 0.25, or 0.5 with the
    // flag.
    const float level = ((1.0f - m) * v + m) * v * gain;
    const auto panTarget = float(slotValue(OscState::kParamPan));
    if (pan_ == panTarget) {
        gains_.apply(count, level * panLeft_, level * panRight_, left, right);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Moves 1% of the remaining distance per sample: from 0 to 1 it goes 0.01, 0.0199 and so
        // on. Landing exactly on the target lets later blocks take the constant-gain path above.
        float p = pan_ + (panTarget - pan_) * 0.01f;
        // Within the snap distance, or where the step no longer moves a float.
        if (std::abs(panTarget - p) < 1e-7f || p == pan_)
            p = panTarget;
        pan_ = p;
        panLeft_ = panLeft(p);
        panRight_ = panRight(p);
        gains_.apply(1, level * panLeft_, level * panRight_, left + i, right + i);
    }
}
