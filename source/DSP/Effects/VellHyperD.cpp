/*
 * Two stages run in series on the same buffers: a unison made of moving delay taps, then a widener
 * made of four slowly crossfaded delays. VellHyperD owns both, splits its parameter block into one
 * view per stage and calls them in that order. Each stage caches the controls that are costly to
 * convert and spoils the cache when the sample rate changes. The unison's modulator phases outlive
 * clear; they change through process, a random draw, a retrigger or the saved state.
 */
#include "source/DSP/Effects/VellHyperD.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/ModulationEffectParams.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Each modulator runs at Rate^2 Hz times its factor.
constexpr double kLeftFactors[VellHyper::kVoices] = {
    0.98047643,         1.06216538,         0.88997686,         1.2968395546510096,
    0.7071067811865475, 1.5422108254079407, 0.5946035575013605, 1.8340080864093424};
// In every voice one side runs faster than Rate^2 and the other slower, as voice 0 with 0.98 left
// and 1.02 right, so the two channels drift apart.
constexpr double kRightFactors[VellHyper::kVoices] = {
    1.01991221,         0.9371156,          1.10745242,        0.773782496771195,
    1.4142135623730951, 0.6484197773255048, 1.681792830507429, 0.5452538663326288};

}  // namespace

// --- unison stage ----------------------------------------------------------------------------------

VellHyper::VellHyper()
    : VellFX(fxHyperParamSpecs().data(), &FXHyperParamNames, static_cast<int32_t>(fxHyperParamSpecs().size()),
             "FXHyper", 0)
{
    // The lines get their full length once, here; clear just refills them, so process never
    // allocates.
    for (std::vector<float>& line : lines_)
        line.assign(kLineLength, 0.0f);
    setSampleRate(sampleRate_);
    clear();
}

void VellHyper::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_ = rate;
    const double f = std::min(120.0 / rate, 0.25);
    const double s = std::sin(kPi * f);
    filterG_ = static_cast<float>(2.0 * s);
    // The first term is 2/g - g, a bound that matters only when the sample rate is very low; at
    // 44.1 kHz it is above 100 and the fixed damping is used.
    filterQ_ = static_cast<float>(std::min({1.0 / s - 2.0 * s, 2.0, 1.3675444}));
    mix_.resetForRate(rate);
    // The increments are divided by the sample rate, so they must be recomputed even if the Rate
    // control stays put.
    cachedRate_ = -1e300;
}

void VellHyper::clear()
{
    for (std::vector<float>& line : lines_)
        std::fill(line.begin(), line.end(), 0.0f);
    write_ = 0;
    filters_ = {};
    outputs_ = {};
    // Equal counter and length mean no fade is running, so outputs_ follows the taps directly.
    fadeCounter_ = fadeLength_ = 1;
    cachedRate_ = -1e300;
}

void VellHyper::drawPhases(std::mt19937_64& generator)
{
    // Scales a 64-bit draw to 0..1. A draw that rounds up to exactly 1 is brought back by the wrap
    // in process.
    for (double& p : phases_)
        p = static_cast<double>(generator()) * 0x1p-64;
}

// Puts all modulators at phase 0, where every tap lies half the depth behind the newest sample.
// The taps jump there, so a 1 ms fade (44 samples at 44.1 kHz) leads the output from its last
// value to the new one. The line contents stay.
void VellHyper::retrigger()
{
    phases_.fill(0.0);
    fadeCounter_ = 0;
    fadeLength_ = std::max(1, static_cast<int32_t>(sampleRate_ * 0.001));
}

void VellHyper::process(float* left, float* right, int32_t count, const double* params,
                        const FXProcessContext& /*context*/)
{
    // Truncates, so 0.5 gives 3 voices; at most seven of the voices run, and a control below 1/7
    // gives none.
    const int32_t voices = static_cast<int32_t>(7.0 * liveParam(params, kParamUnison));
    const double wet = liveParam(params, kParamWet);
    if (wet != cachedWet_) {
        cachedWet_ = wet;
        // Raised cosine: 0 at 0, 0.5 at 0.5 and 1 at 1, flat at both ends.
        wetGain_ = static_cast<float>(0.5 * (1.0 - std::cos(kPi * wet)));
    }
    const float dryTarget = kDryGain - 0.55366f * wetGain_;
    const double rate = liveParam(params, kParamRate);
    if (rate != cachedRate_) {
        cachedRate_ = rate;
        const double r = rate * rate / sampleRate_;
        for (int32_t k = 0; k < kVoices; ++k) {
            increments_[static_cast<size_t>(k)] = r * kLeftFactors[k];
            increments_[static_cast<size_t>(kVoices + k)] = r * kRightFactors[k];
        }
    }
    // The taps stay inside the lines at any rate.
    depth_ = std::min(static_cast<float>((0.04 * liveParam(params, kParamDetune) + 0.0004) * sampleRate_),
                      2.0f * (kLineLength - 4));
    const auto level = static_cast<float>(liveParam(params, kParamLevelOut));
    // With no voices the lines, filters and phases stand still, and just the dry signal passes
    // through the mixer, which keeps its smoothing going.
    if (voices < 1) {
        for (int32_t i = 0; i < count; ++i)
            mix_.process(left[i], right[i], 0.0f, 0.0f, 0.0f, kDryGain, level);
        return;
    }
    const float g = filterG_, q = filterQ_, depth = depth_;
    for (int32_t i = 0; i < count; ++i) {
        // Phases advance once per sample for both sides together, before the channel loop reads
        // them. An increment is far below 1, so one subtraction is enough to wrap.
        for (int32_t k = 0; k < voices; ++k)
            for (const int32_t v : {k, kVoices + k}) {
                double& p = phases_[static_cast<size_t>(v)];
                p += increments_[static_cast<size_t>(v)];
                if (p >= 1.0)
                    p -= 1.0;
            }
        const float in[2] = {left[i], right[i]};
        float wetOut[2];
        // The current input is stored after the taps are read, so the newest sample sits one slot
        // behind write_.
        const int32_t newest = write_ > 0 ? write_ - 1 : kLineLength - 1;
        for (int c = 0; c < 2; ++c) {
            InputFilter& f = filters_[static_cast<size_t>(c)];
            const float x = in[c];
            // Two steps of a state-variable filter on the same input, written out. The cubic terms
            // hold back the band state when it grows large. The second step's high-pass output
            // feeds the line, so the lowest frequencies reach the output through the dry path
            // alone.
            const float low1 = f.low + g * f.band;
            const float band1 = f.band + g * (x - q * f.band - low1) - 0.15f * f.band * f.band * f.band;
            const float low2 = low1 + g * band1;
            const float high2 = x - q * band1 - low2;
            f.band = band1 + g * high2 - 0.15f * band1 * band1 * band1;
            f.low = low2;
            const float* line = lines_[static_cast<size_t>(c)].data();
            const double* phases = phases_.data() + c * kVoices;
            float sum = 0.0f;
            for (int32_t k = 0; k < voices; ++k) {
                // |phase - 0.5| is a triangle, so the tap moves at constant speed each way and
                // shifts the pitch up on one half and down on the other. At 44.1 kHz and full
                // detune the depth is about 1782 samples, so phase 0 reads 891 samples back and
                // phase 0.5 the newest one.
                float position =
                    static_cast<float>(newest) - static_cast<float>(std::fabs(phases[k] - 0.5)) * depth;
                if (position < 0.0f)
                    position += kLineLength;
                const auto at = static_cast<int32_t>(position);
                const float frac = position - static_cast<float>(at);
                const float a = line[at];
                const float b = line[at + 1 < kLineLength ? at + 1 : 0];
                // The voices are summed without dividing by their number, so more voices make the
                // wet part louder.
                sum += a + (b - a) * frac;
            }
            lines_[static_cast<size_t>(c)][static_cast<size_t>(write_)] = high2;
            wetOut[c] = sum;
        }
        // Moves on only after both channels have stored their sample, since they share the index.
        write_ = write_ + 1 < kLineLength ? write_ + 1 : 0;
        float a = 1.0f;
        // The first faded sample has a = 0 and repeats the last output; once the fade is over a
        // stays 1 and outputs_ equals the tap sum.
        if (fadeCounter_ < fadeLength_)
            a = static_cast<float>(fadeCounter_++) / static_cast<float>(fadeLength_);
        outputs_[0] += (wetOut[0] - outputs_[0]) * a;
        outputs_[1] += (wetOut[1] - outputs_[1]) * a;
        mix_.process(left[i], right[i], outputs_[0], outputs_[1], wetGain_, dryTarget, level);
    }
}

// --- dimension stage -------------------------------------------------------------------------------

float VellDimE::GlideDelayLine::process(float v)
{
    if (current != target)
        current += (target - current) * glide;
    double position = write - current;
    if (position < 0.0)
        position += kLineLength;
    // A tiny negative position can round to kLineLength when wrapped. The clamp then leaves frac
    // at 1, which reads slot 0, the right sample.
    const auto at = std::min(static_cast<int32_t>(position), kLineLength - 1);
    const auto frac = static_cast<float>(position - at);
    const float a = buffer[static_cast<size_t>(at)];
    const float b = buffer[static_cast<size_t>(at + 1 < kLineLength ? at + 1 : 0)];
    write = write + 1 < kLineLength ? write + 1 : 0;
    buffer[static_cast<size_t>(write)] = v;
    return a + (b - a) * frac;
}

VellDimE::VellDimE()
    : VellFX(fxDimEParamSpecs().data(), &FXDimEParamNames, static_cast<int32_t>(fxDimEParamSpecs().size()),
             "FXDimE", 0)
{
    setSampleRate(sampleRate_);
    clear();
}

void VellDimE::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_ = rate;
    // About 0.45 Hz, one turn in 2.2 seconds.
    increment_ = 0.45454547f / rate;
    // A time constant of about 20 ms: 50 / 44100 closes 0.11 % of the distance per sample.
    for (GlideDelayLine& line : lines_)
        line.glide = 50.0 / static_cast<int32_t>(rate);
    cachedSize_ = -1e300;
}

// The current delay times are kept, so each line goes on gliding from where it was.
void VellDimE::clear()
{
    for (GlideDelayLine& line : lines_) {
        std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
        line.write = 0;
    }
    phase_ = 0.0f;
    cachedSize_ = -1e300;
}

void VellDimE::process(float* left, float* right, int32_t count, const double* params,
                       const FXProcessContext& /*context*/)
{
    const auto w = static_cast<float>(liveParam(params, kParamDimEWet) * 0.25);
    const double levelN = liveParam(params, kParamDimELevelOut);
    // Square law with unity at the middle: 0.5 gives 1 and full level gives 4.
    const auto gain = static_cast<float>(4.0 * levelN * levelN);
    const double size = liveParam(params, kParamDimESize);
    if (size != cachedSize_) {
        cachedSize_ = size;
        // The first line runs from 15 ms to 115 ms, and each further one is 1.18 times longer: at
        // size 0 they are 15, 17.7, 20.9 and 24.6 ms.
        const double d = std::max((0.1 * size + 0.015) * sampleRate_, 0.015001);
        double spread = 1.0;
        for (GlideDelayLine& line : lines_) {
            line.target = std::min(d * spread, static_cast<double>(kLineLength));
            spread *= 1.18;
        }
    }
    constexpr float kTwoPi = static_cast<float>(2.0 * kPi);
    for (int32_t i = 0; i < count; ++i) {
        phase_ += increment_;
        if (phase_ >= 1.0f)
            phase_ -= 1.0f;
        const float m = left[i] + right[i];
        const float a0 = lines_[0].process(m), a1 = lines_[1].process(m), a2 = lines_[2].process(m),
                    a3 = lines_[3].process(m);
        const float angle = kTwoPi * phase_;
        // Two line pairs are weighted by a sine and a cosine, so one fades in while the other
        // fades out and their combined power stays level.
        const float x =
            ((a3 - a1) * std::sin(angle + static_cast<float>(kPi / 2)) + (a0 - a2) * std::sin(angle)) * w;
        // x is added on the left and subtracted on the right, so it cancels in a mono sum: L + R
        // comes out as the input sum times gain.
        left[i] = (left[i] + x) * gain;
        right[i] = (right[i] - x) * gain;
    }
}

// --- the combined effect ---------------------------------------------------------------------------

VellHyperD::VellHyperD(int32_t instance)
    : VellFX(fxHyperDParamSpecs().data(), &FXHyperDParamNames,
             static_cast<int32_t>(fxHyperDParamSpecs().size()), "FXHyperD", instance)
{}

void VellHyperD::randomGeneratorChanged()
{
    // Without a generator the phases stay as they are.
    if (randomGenerator)
        hyper_.drawPhases(*randomGenerator);
}

void VellHyperD::setSampleRate(float rate)
{
    hyper_.setSampleRate(rate);
    dimE_.setSampleRate(rate);
}

void VellHyperD::clear()
{
    hyper_.clear();
    dimE_.clear();
}

// The larger of the two stages' delays is enough, not their sum: the second stage passes its input
// straight through, so the unison's sound is heard before its echo and no silent gap spans both.
// The + 1 is there because both stages read their lines before storing the new sample.
int32_t VellHyperD::tailSamples(double /*sampleRate*/) const
{
    double longest = hyper_.longestTap();
    for (int32_t k = 0; k < 4; ++k)
        longest = std::max(longest, dimE_.line(k).current);
    return static_cast<int32_t>(longest) + 1;
}

void VellHyperD::process(float* left, float* right, int32_t count, const double* params,
                         const FXProcessContext& context)
{
    // The combined block has to begin with the unison's parameters in the unison's own order, as
    // they are copied index for index.
    for (int32_t i = 0; i < VellHyper::kNumParams; ++i)
        hyperView_[static_cast<size_t>(i)] = liveParam(params, i);
    // These four must stand in the order of the indices that VellDimE reads with.
    dimView_ = {liveParam(params, 0), liveParam(params, kParamDimESize), liveParam(params, kParamDimEWet),
                liveParam(params, kParamDimELevelOut)};
    hyper_.process(left, right, count, hyperView_.data(), context);
    dimE_.process(left, right, count, dimView_.data(), context);
}

void VellHyperD::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    auto it = parent.find(jsonKey(omitIndex));
    if (it == parent.end() || !it->is_object())
        return;
    nlohmann::json lfo = nlohmann::json::array();
    // Two arrays, left then right, matching phases_, where the right side starts at kVoices.
    for (int32_t side = 0; side < 2; ++side) {
        nlohmann::json phases = nlohmann::json::array();
        for (int32_t k = 0; k < VellHyper::kVoices; ++k)
            phases.push_back(static_cast<float>(hyper_.phase(side * VellHyper::kVoices + k)));
        lfo.push_back(std::move(phases));
    }
    (*it)["lfo"] = std::move(lfo);
}

bool VellHyperD::fromJson(const nlohmann::json& parent)
{
    const bool result = VellModule::fromJson(parent);
    // A locked module keeps its running phases.
    if (!result || owner != 0)
        return result;
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return result;
    const auto it = node.find("lfo");
    if (it == node.end())
        return result;
    const auto& sides = it->get_ref<const nlohmann::json::array_t&>();
    for (size_t side = 0; side < std::min<size_t>(2, sides.size()); ++side) {
        const auto& phases = sides[side].get_ref<const nlohmann::json::array_t&>();
        for (size_t k = 0; k < std::min<size_t>(VellHyper::kVoices, phases.size()); ++k) {
            const nlohmann::json& v = phases[k];
            // A value that is not a number becomes -1 and so ends as phase 0, as does a phase that
            // was rounded up to 1 when saved as a float. Phases beyond the end of a short array
            // keep their values.
            const double p = v.is_number() ? v.get<double>() : -1.0;
            hyper_.setPhase(static_cast<int32_t>(side * VellHyper::kVoices + k),
                            p >= 0.0 && p < 1.0 ? p : 0.0);
        }
    }
    return result;
}
