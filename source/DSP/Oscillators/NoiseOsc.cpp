/*
 * Fills the voice's noise buffers in two stages. renderBlock() clears both channels, reads the
 * type and either mixes two random generators or hands over to the sample loop; applyLevelPan()
 * scales a block with smoothed gains. Coefficients are cached beside the inputs they came from and
 * worked out again when an input changes. A note start or a new sample only sets flags, which
 * updateRate() and attachReaders() consume on a later sample render, the step always before the
 * readers.
 */
#include "source/DSP/Oscillators/NoiseOsc.h"

#include "source/Core/Math/UnitDraw.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Wavetable/NoiseOscState.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSqrt2 = 1.4142135f;
// The noise colour: 10 Hz at the ends of the control, 22 kHz at its middle.
constexpr double kColourSpan = 7.696213;
// Level and pan: the pan law of the slot's volume and pan controls.
constexpr float kPanLaw = DirectOscillator::kPanLawFactor;

}  // namespace

NoiseOsc::NoiseOsc(OscState* module)
    : DirectOscillator(module, module != nullptr ? module->noise() : nullptr),
      state_(module != nullptr ? module->noise() : nullptr), path_(detectedCpuPath())
{
    generators_[0].seed(kLeftSeed);
    generators_[1].seed(kRightSeed);
    generators_[0].next();
}

int32_t NoiseOsc::setSampleRate(float rate)
{
    const int32_t changes = noteRateChanges(rate);
    if (changes > 0) {
        const double e = 1.0 / oversampledRate();
        trackedScale_ = 8192.0 * e;
        freeScale_ = 44100.0 * e;
    }
    return changes;
}

NoiseOsc::NoiseType NoiseOsc::typeOf(double normalized)
{
    // NaN fails the comparison and becomes 0, the sample type. The second min is for 1.0, which
    // gives 5, one past kGeiger; 0.5 gives 2, kPink.
    const double v = normalized >= 0.0 ? std::min(normalized, 1.0) : 0.0;
    return NoiseType(std::min(int32_t(v * 5.0), int32_t(kGeiger)));
}

void NoiseOsc::updateRate()
{
    const double p = typeValue(NoiseOscState::kParamColor);
    const double fine = 2.0 * typeValue(NoiseOscState::kParamFine) - 1.0;
    const bool tracked = isKeyTracked();
    double u;
    if (tracked) {
        u = ((p * 128.0 + fine) + notePitch_ - 94.0) / 12.0 + detune_;
        u = u >= kLowestTrackedPitch ? u : kLowestTrackedPitch;  // NaN too
    } else if (p > 0.5) {
        // The two halves meet at 0 octaves when the control is at 0.5. Before the fine offset, the
        // upper one reaches 4 at the top and the lower one -16 at the bottom.
        u = fine * 0.05 + p * 8.0 - 4.0;
    } else {
        u = fine * 0.08 + p * 32.0 - 16.0;
    }
    u = std::min(u, 8.0);
    const double trackedFlag = tracked ? 1.0 : 0.0;
    // The flags force a new step when the pitch is the same but the rate scales or the sample's
    // own playback step may have changed.
    if (u != noisePitch_ || trackedFlag != lastTracked_ || rateChanged_ || pitchUpdate_) {
        const double sampleStep = state_ != nullptr ? state_->playbackStep() : 1.0;
        step_ = std::exp2(u) * sampleStep * (tracked ? trackedScale_ : freeScale_);
        noisePitch_ = u;
        lastTracked_ = trackedFlag;
        rateChanged_ = false;
        pitchUpdate_ = false;
    }
}

void NoiseOsc::randomizeStartPhase(uint64_t draw)
{
    if (state_ == nullptr || state_->length() <= 0 || state_->channels() == 0)
        return;
    const double amount = typeValue(NoiseOscState::kParamRandomPhase);
    const double initial = typeValue(NoiseOscState::kParamInitialPhase);
    // The random part scales with the squared amount: a draw of 0.8 at amount 0.5 adds 0.2, so
    // with an initial phase of 0.25 a 1000-frame sample starts at frame 450.
    const double phase = unitFromDraw(draw) * amount * amount + initial;
    const double length = double(state_->length());
    position_ = std::clamp(phase * length, 0.0, std::max(length - state_->playbackStep(), 0.0));
    // Starting the smoothed offset at its target keeps renderSample() from gliding the position
    // away from the start just chosen.
    offset_ = initial;
    detune_ = std::isfinite(state_->detune()) ? state_->detune() : 0.0;
    reattach_ = true;
    pitchUpdate_ = true;
}

void NoiseOsc::updateColour(double o)
{
    const double rate = oversampledRate();
    if (o == lastColour_ && rate == lastFilterRate_)
        return;
    const bool first = lastColour_ == kNeverSeen;
    lastColour_ = o;
    lastFilterRate_ = rate;
    // Each half of the control sweeps the cut-off upwards from 10 Hz: 0.25 and 0.75 both give x =
    // 0.5, about 469 Hz. The cap just below half the rate keeps tan() short of its pole.
    const double x = o < 0.5 ? 2.0 * o : 2.0 * o - 1.0;
    const double cutoff = std::min(10.0 * std::exp(kColourSpan * x), 0.49 * rate);
    colour_.target = float(std::tan(kPi * cutoff / rate));
    // Around the middle the input passes unfiltered. Above it, band and low are subtracted from
    // the input, which leaves a high-pass; below it the low output is used alone.
    if (std::abs(o - 0.5) < 0.01) {
        colour_.wIn = 1.0f, colour_.wBand = 0.0f, colour_.wLow = 0.0f;
    } else if (o >= 0.5) {
        colour_.wIn = 1.0f, colour_.wBand = -kSqrt2, colour_.wLow = -1.0f;
    } else {
        colour_.wIn = 0.0f, colour_.wBand = 0.0f, colour_.wLow = 1.0f;
    }
    if (first)
        colour_.smoothed = colour_.target;
}

void NoiseOsc::updateGeiger(double colour)
{
    const double rate = oversampledRate();
    if (colour == lastGeigerColour_ && rate == lastGeigerRate_)
        return;
    lastGeigerColour_ = colour;
    lastGeigerRate_ = rate;
    // q runs from 0.05 to 0.55. Dividing by the rate keeps oversampling from raising the number of
    // clicks per second. At 44100, colour 1 gives a threshold of about 0.9085 and a height of
    // 1.54, colour 0 about 0.999994 and 4.45, so rarer clicks are taller.
    const double q = colour * 0.5 + 0.05;
    geigerThreshold_ = float(1.0 - q * q * q * q * 44100.0 / rate);
    geigerHeight_ = float(8.0 - std::sqrt(std::sqrt(q)) * 7.5);
}

template <typename Draw>
[[gnu::always_inline]] inline void NoiseOsc::renderColoured(float* left, float* right, int32_t count, float h,
                                                            float l, Draw draw)
{
    FastNoiseRandom& a = generators_[0];
    FastNoiseRandom& b = generators_[1];
    NoiseColourFilter fl = filters_[0], fr = filters_[1];
    const float target = colour_.target;
    const float wIn = colour_.wIn, wBand = colour_.wBand, wLow = colour_.wLow;
    float G = colour_.smoothed;
    float norm = 1.0f / (G * (G + kSqrt2) + 1.0f);
    for (int32_t i = 0; i < count; ++i) {
        const float x = draw(a);
        const float y = draw(b);
        if (G != target) {
            // Halves the distance each sample; the last float steps snap.
            G += (target - G) * 0.5f;
            if (std::abs(target - G) <= 1e-6f * target)
                G = target;
            norm = 1.0f / (G * (G + kSqrt2) + 1.0f);
        }
        left[i] = fl.process(x * h + y * l, G, norm, wIn, wBand, wLow);
        right[i] = fr.process(y * h + x * l, G, norm, wIn, wBand, wLow);
    }
    colour_.smoothed = G;
    filters_[0] = fl;
    filters_[1] = fr;
}

void NoiseOsc::renderGeiger(float* left, float* right, int32_t count, float h, float l)
{
    const float u = geigerThreshold_;
    const float v = geigerHeight_;
    auto click = [u, v](float w) { return std::abs(w) >= u ? std::copysign(v, w) : 0.0f; };
    for (int32_t i = 0; i < count; ++i) {
        const float x = click(generators_[0].next());
        const float y = click(generators_[1].next());
        left[i] = x * h + y * l;
        right[i] = y * h + x * l;
    }
}

void NoiseOsc::attachReaders()
{
    reattach_ = false;
    const NoiseOscState& s = *state_;
    stereo_ = s.channels() > 1 && !s.pyramid(1).empty();
    readers_[0].attach(&s.pyramid(0));
    // The level is chosen from the step as a fraction of the full sample, so step_ must already be
    // current. An empty reader gives 0 instead of a division by zero.
    const double scale = readers_[0].fullLength() > 0 ? 1.0 / double(readers_[0].fullLength()) : 0.0;
    readers_[0].selectLevel(float(step_ * scale));
    if (stereo_) {
        readers_[1].attach(&s.pyramid(1));
        readers_[1].selectLevel(float(step_ * scale));
    } else {
        readers_[1].attach(nullptr);
    }
    const double length = double(s.length());
    // A new sample may be shorter than the old one: frame 1500 wraps to 500 in 1000 frames.
    // Negative or NaN positions restart at 0.
    if (!(position_ >= 0.0 && position_ < length))
        position_ = position_ >= length ? std::fmod(position_, length) : 0.0;
}

void NoiseOsc::render(const RenderContext& /*context*/, OscChannelPair out,
                      const VoiceSourceSlots& /*sources*/)
{
    renderBlock(out.left, out.right, factor_);
}

void NoiseOsc::renderBlock(float* left, float* right, int32_t count)
{
    // The early returns, and a one-shot that ends inside the block, leave the remaining samples
    // untouched, so silence has to be written first.
    std::fill(left, left + count, 0.0f);
    std::fill(right, right + count, 0.0f);
    if (!slotEnabled() || state_ == nullptr)
        return;
    const NoiseType t = typeOf(typeValue(NoiseOscState::kParamNoiseType));
    if (t == kSample) {
        if (const uint32_t g = state_->sampleGeneration(); g != generation_) {
            generation_ = g;
            reattach_ = true;
            pitchUpdate_ = true;
            detune_ = std::isfinite(state_->detune()) ? state_->detune() : 0.0;
        }
    }
    updateRate();
    const double colour = typeValue(NoiseOscState::kParamColor);
    // The start-phase parameter serves the generated types as stereo width: 1 gives h = 1 and l =
    // 0, two separate channels; 0 gives 0.5 each, the same mix on both sides.
    const double width = typeValue(NoiseOscState::kParamInitialPhase);
    const auto h = float((1.0 + width) * 0.5);
    const auto l = float((1.0 - width) * 0.5);
    switch (t) {
    case kWhite:
        updateColour(colour);
        renderColoured(left, right, count, h, l, [](FastNoiseRandom& g) { return g.next(); });
        break;
    case kPink:
        updateColour(colour);
        renderColoured(left, right, count, h, l, [](FastNoiseRandom& g) { return g.nextPink(); });
        break;
    case kBrown:
        updateColour(colour);
        renderColoured(left, right, count, h, l, [](FastNoiseRandom& g) { return g.nextBrown(); });
        break;
    case kGeiger:
        updateGeiger(colour);
        renderGeiger(left, right, count, h, l);
        break;
    case kSample:
#if defined(__x86_64__) && defined(__GNUC__)
        if (path_ == CpuPath::Avx2)
            renderSampleAvx2(left, right, count);
        else
#endif
            renderSampleBaseline(left, right, count);
        break;
    }
}

void NoiseOsc::applyLevelPan(int32_t count, float gain, float* left, float* right)
{
    if (!slotEnabled() && !(state_ != nullptr && state_->usesInput))
        return;
    const double v = slotValue(OscState::kParamVolume);
    const double p = slotValue(OscState::kParamPan);
    if (double(gain) != lastGain_ || v != lastVolume_ || p != lastPan_) {
        lastGain_ = double(gain);
        lastVolume_ = v;
        lastPan_ = p;
        const auto pan = float(p);
        // The extra term is 0 at either end of the pan range and largest at the centre. Volume is
        // squared, so 0.5 gives a quarter of the gain.
        const float e = kPanLaw * pan * (1.0f - pan);
        const float level = float(v * v) * gain;
        targetLeft_ = (1.0f - pan + e) * level;
        targetRight_ = (pan + e) * level;
    }
    if (firstRun_) {
        gains_.jumpTo(targetLeft_, targetRight_);
        firstRun_ = false;
    }
    gains_.apply(count, targetLeft_, targetRight_, left, right);
}
