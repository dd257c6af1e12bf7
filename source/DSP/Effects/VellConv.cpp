/*
 * Runs each channel through its own convolver and rebuilds the impulse they play when a shaping
 * knob or the rate changes. Each block copies the knobs into atomics; the worker compares them
 * with the last set it built from, shapes a new impulse and puts it in the engine's mailbox, and
 * the next block that gets the flag commits it. Offline there is no worker, and the same check and
 * build run inside process. Installing and clearing stop the worker first, because it reads the
 * engine pointer without the flag, and then swap that pointer under the flag.
 */
#include "source/DSP/Effects/VellConv.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Effects/Convolution/MinimumPhase.h"
#include "source/Parameters/Definitions/EffectModuleParams.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <system_error>

namespace {

// The knobs the impulse is shaped by, in the order of VellConv::Shaping.
constexpr std::array<int32_t, 5> kShapingParams = {VellConv::kParamSize, VellConv::kParamMinPhase,
                                                   VellConv::kParamAttack, VellConv::kParamDecay,
                                                   VellConv::kParamDamping};

// Also bounds a stop: joining the worker waits for at most one such sleep plus a pass already
// running.
constexpr auto kWorkerPoll = std::chrono::milliseconds(10);

// Linear interpolation of src (frames samples) at steps of `step`, into out[0..count).
void resampleLinear(const float* src, int32_t frames, float step, float* out, int32_t count)
{
    // With one frame the index limit below would be -1, so this case must leave before the loop.
    if (frames == 1) {
        out[0] = src[0];  // a single pulse stays a pulse at any size
        return;
    }
    // The index stops at frames - 2 so that src[idx + 1] exists. With 4 frames and a step of 0.5,
    // i = 5 gives position 2.5 and the mean of samples 2 and 3. Positions past the last frame
    // would extrapolate, so the caller has to limit count.
    for (int32_t i = 0; i < count; ++i) {
        const float pos = static_cast<float>(i) * step;
        const auto idx = std::min(static_cast<int32_t>(pos), frames - 2);
        const float a = src[idx];
        out[i] = a + (src[idx + 1] - a) * (pos - static_cast<float>(idx));
    }
}

// A lowpass whose cutoff falls exponentially from Nyquist to (1 - 0.99 h) x Nyquist over the
// impulse: the tail is darkened more than the start.
void applyDamping(float* p, int32_t length, double h)
{
    // At h = 1 the end factor is 0.01, so the cutoff is a tenth of Nyquist halfway through and a
    // hundredth at the end. The 0.99 keeps the logarithm's argument above zero.
    const float lnEnd = std::log(1.0f - 0.99f * static_cast<float>(h));
    const float perSample = lnEnd / static_cast<float>(length);
    constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
    constexpr float kSqrt2 = std::numbers::sqrt2_v<float>;
    float s1 = 0.0f, s2 = 0.0f;
    for (int32_t i = 0; i < length; ++i) {
        const float f = std::exp(static_cast<float>(i) * perSample);
        const float g = std::tan(f * kHalfPi);
        // A state-variable lowpass with Butterworth damping (the square root of 2). Dividing by
        // this term solves the feedback within the sample, which keeps the filter stable while g
        // changes at every step. At i = 0, g is huge and the output is practically the input.
        const float q = 1.0f / ((g + kSqrt2) * g + 1.0f);
        const float band = q * ((p[i] - s2) * g + s1);
        const float low = band * g + s2;
        p[i] = low;
        // Trapezoidal integrator updates: both need the band and low values of this same sample,
        // so they come last.
        s1 = 2.0f * band - s1;
        s2 = 2.0f * low - s2;
    }
}

// The longest run of samples (all channels below a level no input could lift out of the
// rack's silence) that ends in a sample that sounds: the impulse's silent lead or widest gap.
int32_t longestSilentStretch(const MultiChannelBuffer& ir, int32_t channels, int32_t length)
{
    constexpr float kQuiet = 1e-8f;
    int32_t longest = 0, run = 0;
    for (int32_t i = 0; i < length; ++i) {
        bool sounds = false;
        for (int32_t c = 0; c < channels; ++c)
            sounds = sounds || std::fabs(ir.channel(c)[i]) > kQuiet;
        // A run counts only once a sounding sample ends it. Two silent samples, a pulse, three
        // silent, a pulse and ten silent give 3; an impulse that is silent throughout gives 0.
        if (sounds) {
            longest = std::max(longest, run);
            run = 0;
        } else {
            ++run;
        }
    }
    return longest;
}

}  // namespace

int32_t VellConv::maxLengthFor(int32_t frames)
{
    // Computed in 64 bits because ten times a large frame count overflows int32_t. 10 frames give
    // 256, 1000 give 10000 and 200000 give the cap of 1764000. The size knob stretches by at most
    // 5, which leaves a factor of 2 for rate conversion before buildImpulse has to cut.
    const int64_t w = std::max<int64_t>(10 * static_cast<int64_t>(frames), kMinShapedLength);
    return static_cast<int32_t>(std::min<int64_t>(w, kMaxImpulseLength));
}

VellConv::VellConv(int32_t instance)
    : VellFX(fxConvParamSpecs().data(), &FXConvParamNames, static_cast<int32_t>(fxConvParamSpecs().size()),
             "FXConv", instance)
{
    // Published before any audio runs, so an impulse installed ahead of the first block is shaped
    // by the real knob values.
    publishShaping(valuesData);
    setSampleRate(44100.0f);
    clear();
}

VellConv::~VellConv()
{
    // The thread uses this object's members and a joinable std::thread may not be destroyed, so it
    // has to end before the members go.
    stopWorker();
}

void VellConv::resetToDefaults(uint8_t writer)
{
    VellFX::resetToDefaults(writer);
    // Publishes the defaults straight away, so the worker can reshape without waiting for the next
    // block. The loaded impulse itself is untouched.
    publishShaping(valuesData);
    setImpulseInfo(0, false, false);
    display_.fileError = 0;
}

void VellConv::reset()
{
    resetToDefaults(0);
}

void VellConv::setImpulseInfo(int64_t byteSize, bool embeddable, bool embedded)
{
    // The name is taken from path_, so a caller that changes the path must do so before calling
    // this.
    setDisplayName(path_);
    display_.byteSize = byteSize;
    display_.embeddable = embeddable;
    display_.embedded = embedded;
}

void VellConv::setDisplayName(const std::string& name)
{
    // Leaves room for the terminator: at most 1023 bytes are copied. If byte 1023 continues a
    // character that began at 1022, n steps back to 1022 and the whole character is dropped.
    size_t n = std::min(name.size(), kNameCapacity - 1);
    // Never cut a UTF-8 sequence in two.
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    display_.nameSequence.fetch_add(1, std::memory_order_acq_rel);
    std::memcpy(display_.name, name.data(), n);
    display_.name[n] = '\0';
    display_.nameSequence.fetch_add(1, std::memory_order_release);
}

void VellConv::setEmbedContent(bool embed)
{
    if (display_.embeddable)
        display_.embedded = embed;
}

void VellConv::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_.store(rate, std::memory_order_relaxed);
    for (PreDelayLine& line : preDelays_)
        line.setSampleRate(rate);
    mix_.resetForRate(rate);
    for (ToneFilter& tone : tone_)
        tone.setRate(rate);
    // Values no knob can have, so the next applyParameters sets the delays and tone filters again
    // for the new rate. The wet and impulse gains do not depend on the rate and keep their cached
    // values.
    lastPredelay_ = lastTone_ = -1e300;
    offlineCountdown_ = 0;
    // The next check rebuilds the impulse for the new rate.
    rebuildRequested_.store(true, std::memory_order_release);
}

void VellConv::setOffline(bool offline)
{
    if (offline == offline_)
        return;
    // Must change before the call below, as startWorker does nothing while offline_ is set. Going
    // offline, stopWorker takes back an untaken impulse and requests a rebuild, which the audio
    // thread then carries out.
    offline_ = offline;
    if (offline)
        stopWorker();
    else
        startWorker();
    offlineCountdown_ = 0;
}

void VellConv::clear()
{
    {
        ScopedSpinTryLock guard(lock_);
        if (guard.owned() && engine_) {
            engine_->left->reset();
            engine_->right->reset();
        } else if (!guard.owned()) {
            // Another thread holds the flag, so the convolvers cannot be touched now; the next
            // process that owns it resets them.
            resetPending_.store(true, std::memory_order_release);
        }
    }
    for (PreDelayLine& line : preDelays_)
        line.clear();
    for (ToneFilter& tone : tone_)
        tone.clear();
}

int32_t VellConv::tailSamples(double /*sampleRate*/) const
{
    // Output can stay silent this long and still sound again: a pre-delay of 4410 samples and a
    // gap of 1000 give 5410.
    const double longer = std::max(preDelays_[0].delaySamples(), preDelays_[1].delaySamples());
    return static_cast<int32_t>(longer) + impulseSilence_.load(std::memory_order_relaxed);
}

// ---- audio thread ----

void VellConv::publishShaping(const double* params)
{
    // The slots follow kShapingParams, and currentShaping reads them back in that same order, so
    // the two must change together. The five stores are separate: a reader may catch a mix of old
    // and new values, but its next check sees the difference and rebuilds.
    for (size_t i = 0; i < kShapingParams.size(); ++i)
        liveShaping_[i].store(liveParam(params, kShapingParams[i]), std::memory_order_relaxed);
}

VellConv::Shaping VellConv::currentShaping() const
{
    Shaping s;
    s.size = liveShaping_[0].load(std::memory_order_relaxed);
    s.minPhase = liveShaping_[1].load(std::memory_order_relaxed);
    s.attack = liveShaping_[2].load(std::memory_order_relaxed);
    s.decay = liveShaping_[3].load(std::memory_order_relaxed);
    s.damping = liveShaping_[4].load(std::memory_order_relaxed);
    return s;
}

void VellConv::applyParameters(const double* params, const FXProcessContext& context)
{
    // Each group below is recalculated only when its knob differs from the cached value; the
    // caches start at -1e300, so the first block computes them all.
    const auto p = [params](int32_t index) { return liveParam(params, index); };
    const double wet = p(kParamWet);
    if (wet != lastWet_) {
        lastWet_ = wet;
        MixSmoother::wetDryGains(wet, wetGain_, dryGain_);
    }
    const double irGain = p(kParamIpTrim);
    if (irGain != lastIrGain_) {
        lastIrGain_ = irGain;
        // A knob at 0.85 gives unity, 0 gives about 0.02 (-34 dB) and 1 about 2 (+6 dB).
        impulseGain_ = std::pow(10.0f, static_cast<float>(2.0 * irGain - 1.7));
    }
    const double tone = p(kParamTone);
    if (tone != lastTone_) {
        lastTone_ = tone;
        // The second argument is 0.95 with the knob centred and falls linearly to 0 at either end.
        for (ToneFilter& filter : tone_)
            filter.setTone(tone, 0.95 - 1.9 * std::fabs(tone - 0.5));
    }
    const double preDelay = p(kParamPredelay), sync = p(kParamPredelayBeatSync);
    // A synced pre-delay follows the tempo too.
    if (preDelay != lastPredelay_ || sync != lastBeatSync_ || (sync >= 0.5 && context.tempo != lastTempo_)) {
        lastPredelay_ = preDelay;
        lastBeatSync_ = sync;
        lastTempo_ = context.tempo;
        for (PreDelayLine& line : preDelays_)
            line.setDelay(preDelay, sync, context.tempo);
    }
    level_ = static_cast<float>(p(kParamLevelOut));
}

void VellConv::commitPending(int32_t count)
{
    // Precondition: the caller owns the flag and engine_ is set.
    Engine& engine = *engine_;
    if (!offline_) {
        if (engine.mailbox) {
            // The worker keeps its own reference, so dropping this one frees nothing here.
            const std::shared_ptr<convolverir> next = std::move(engine.mailbox);
            // Each commit swaps one convolver's impulse. Both run between the same two samples, so
            // left and right change together.
            next->leftCommit();
            next->rightCommit();
            impulseSilence_.store(next->silentStretch, std::memory_order_relaxed);
        }
        return;
    }
    // Once the countdown has run out, every block checks the knobs; only a detected change starts
    // it again, at 441 samples for 44.1 kHz. Continuous knob movement therefore costs at most one
    // rebuild per 10 ms of audio.
    offlineCountdown_ -= count;
    if (offlineCountdown_ > 0 || !impulseSettingsChanged())
        return;
    offlineCountdown_ = static_cast<int32_t>(sampleRate_.load(std::memory_order_relaxed) * 0.01f);
    try {
        const std::shared_ptr<convolverir> next = buildImpulse(engine, lastShaping_);
        next->leftCommit();
        next->rightCommit();
        impulseSilence_.store(next->silentStretch, std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
        // No clamped knob equals this value, so the next comparison is bound to find a change.
        lastShaping_.size = -1e300;  // try again at the next check
    }
}

void VellConv::process(float* left, float* right, int32_t count, const double* params,
                       const FXProcessContext& context)
{
    applyParameters(params, context);
    publishShaping(params);
    const float wet = wetGain_, dry = dryGain_, level = level_;
    // Held for the whole block, so an installer or the worker waits until the block ends, while
    // this thread never waits for them.
    ScopedSpinTryLock guard(lock_);
    if (guard.owned() && engine_ && engine_->left && engine_->right) {
        // The plain load keeps the usual block free of an atomic exchange; the exchange then
        // consumes the request.
        if (resetPending_.load(std::memory_order_relaxed) && resetPending_.exchange(false)) {
            engine_->left->reset();
            engine_->right->reset();
        }
        commitPending(count);
        PFFFTConvolver& convolverL = *engine_->left;
        PFFFTConvolver& convolverR = *engine_->right;
        const float gain = impulseGain_;
        for (int32_t i = 0; i < count; ++i) {
            const float yL = convolverL.process(preDelays_[0].process(left[i]) * gain);
            const float yR = convolverR.process(preDelays_[1].process(right[i]) * gain);
            const float wetR = tone_[1].process(yR);
            const float wetL = tone_[0].process(yL);
            mix_.process(left[i], right[i], wetL, wetR, wet, dry, level);
        }
        return;
    }
    // Busy or empty: the input stands in for the wet signal.
    for (int32_t i = 0; i < count; ++i)
        mix_.process(left[i], right[i], left[i], right[i], wet, dry, level);
}

// ---- impulse shaping (worker, installer, or the audio thread when offline) ----

bool VellConv::impulseSettingsChanged()
{
    const Shaping now = currentShaping();
    // The request is cleared before the build, so one that arrives during the build survives for
    // the next check. The exchange stands apart from the comparison so that it runs either way.
    const bool requested = rebuildRequested_.exchange(false, std::memory_order_acq_rel);
    const bool changed = requested || !(now == lastShaping_);
    lastShaping_ = now;
    return changed;
}

std::shared_ptr<VellConv::convolverir> VellConv::buildImpulse(Engine& engine, const Shaping& shaping)
{
    const float fs = sampleRate_.load(std::memory_order_relaxed);
    const int32_t w = engine.maxLength;
    const int32_t channels = engine.channels();
    const int32_t frames = engine.frames();
    auto ir = std::make_shared<convolverir>(w);

    // Samples out per sample in. Size 0.5 gives 1, 0 gives a fifth and 1 gives five times the
    // length; a 44.1 kHz file at 88.2 kHz doubles that, so the middle setting reads it at a step
    // of 0.5.
    const float ratio =
        std::pow(5.0f, static_cast<float>(2.0 * shaping.size - 1.0)) * fs / engine.impulseRate;
    const float step = 1.0f / ratio;
    const bool minPhase = shaping.minPhase >= 0.5;
    const auto attack = static_cast<int32_t>(toPlainValue(kParamAttack, shaping.attack) * fs);
    // The gain per sample that reaches e^-6, about -52 dB, after the decay time. The knob's top
    // position means no decay at all.
    const double decayFactor =
        shaping.decay == 1.0 ? 1.0 : std::exp(-6.0 / (toPlainValue(kParamDecay, shaping.decay) * fs));
    const float stretchedF = std::floor(static_cast<float>(frames) * ratio);
    const auto stretched = static_cast<int64_t>(stretchedF);
    // A stretched length of 100 still gives j = 256, with zeros after the 100 samples; one above W
    // is cut to W.
    const int32_t j =
        w < stretched ? w : static_cast<int32_t>(std::max<int64_t>(stretched, kMinShapedLength));
    const auto copied = static_cast<int32_t>(std::min<int64_t>(stretched, j));

    float largest = 0.0f, smallest = 0.0f;
    for (int32_t c = 0; c < channels; ++c) {
        float* out = ir->channels.channel(c);
        const float* src = engine.source[static_cast<size_t>(c)].data();
        if (step == 1.0f) {
            std::copy_n(src, std::min(copied, frames), out);
        } else {
            // Keeps each read position below the last source frame: 4 frames at a ratio of 2 give
            // 6 samples, at positions 0 to 2.5.
            const auto n = static_cast<int32_t>(
                std::min<int64_t>(copied, static_cast<int64_t>(static_cast<float>(frames - 1) * ratio)));
            resampleLinear(src, frames, step, out, frames == 1 ? std::min(copied, 1) : n);
        }
        // Done before the fades: minimum phase moves energy towards the start and would undo an
        // attack ramp applied earlier.
        if (minPhase)
            makeMinimumPhase(out, j);
        if (shaping.damping > 0.0)
            applyDamping(out, j, shaping.damping);
        // Ramps up from zero: with a = 4 the first samples are scaled by 0, 0.25, 0.5 and 0.75.
        if (attack > 0) {
            const int32_t a = std::min(attack, j);
            for (int32_t i = 0; i < a; ++i)
                out[i] *= static_cast<float>(i) / static_cast<float>(a);
        }
        if (stretched > kMaxImpulseLength) {
            // Cut at W: fade out over the last second.
            const int32_t start = std::max(j - static_cast<int32_t>(fs), 0);
            const auto span = static_cast<float>(std::max(j - start, 1));
            for (int32_t i = start; i < j; ++i)
                out[i] *= 1.0f - static_cast<float>(i - start) / span;
        }
        if (decayFactor != 1.0 && j > 1) {
            // A running product in double replaces a pow per sample and keeps rounding small over
            // more than a million steps. Sample 0 stays at full level.
            double m = 1.0;
            for (int32_t i = 1; i < j; ++i) {
                m *= decayFactor;
                out[i] *= static_cast<float>(m);
            }
        }
        const auto [lo, hi] = std::minmax_element(out, out + j);
        largest = std::max(largest, *hi);
        smallest = std::min(smallest, *lo);
    }
    // One scale for both channels keeps their balance. A peak of 0.25 is raised by 4; the floor of
    // 0.001 limits the boost to 1000 and avoids dividing by zero for a silent impulse.
    const float scale = 1.0f / std::max(std::max(largest, -smallest), 0.001f);
    for (int32_t c = 0; c < channels; ++c) {
        float* out = ir->channels.channel(c);
        for (int32_t i = 0; i < j; ++i)
            out[i] *= scale;
    }

    const float* left = ir->channels.channel(0);
    // As j is at least 256, each point covers at least one sample. With j = 1000, point 1 covers
    // samples 3 to 6.
    for (int32_t b = 0; b < kEnvelopePoints; ++b) {
        const auto from =
            static_cast<int32_t>(static_cast<float>(b) * static_cast<float>(j) / kEnvelopePoints);
        const auto to = std::min(
            j, static_cast<int32_t>(static_cast<float>(b + 1) * static_cast<float>(j) / kEnvelopePoints));
        float peak = 0.0f;
        for (int32_t i = from; i < to; ++i)
            peak = std::max(peak, std::fabs(left[i]));
        display_.envelope[b] = peak;
    }

    ir->length = j;
    // Measured after scaling, so the quiet threshold is relative to the normalised peak.
    ir->silentStretch = longestSilentStretch(ir->channels, channels, j);
    // The convolvers keep playing their present impulse until these commits are run. A mono
    // impulse feeds channel 0 to both.
    ir->leftCommit = engine.left->prepareImpulse(ir->channels.channel(0), j);
    ir->rightCommit = engine.right->prepareImpulse(ir->channels.channel(channels == 2 ? 1 : 0), j);
    return ir;
}

// ---- installing and the worker ----

bool VellConv::installImpulse(std::vector<std::vector<float>> channels, float rate)
{
    // The negated comparison also rejects a NaN rate.
    if (channels.empty() || channels.size() > 2 || channels[0].empty() ||
        channels[0].size() > static_cast<size_t>(INT32_MAX) || !(rate > 0.0f) || !std::isfinite(rate))
        return false;
    // The worker would otherwise use engine_ while it is replaced, and write the display envelope
    // at the same time as the build below.
    stopWorker();
    std::unique_ptr<Engine> fresh;
    int32_t silence = 0;
    try {
        const auto frames = static_cast<int32_t>(channels[0].size());
        // The first channel sets the length: a shorter second one is padded with zeros, a longer
        // one cut.
        for (std::vector<float>& channel : channels)
            channel.resize(static_cast<size_t>(frames), 0.0f);
        fresh = std::make_unique<Engine>();
        fresh->maxLength = maxLengthFor(frames);
        fresh->left = createZeroLatencyConvolver(fresh->maxLength);
        fresh->right = createZeroLatencyConvolver(fresh->maxLength);
        fresh->source = std::move(channels);
        fresh->impulseRate = rate;
        const std::shared_ptr<convolverir> shaped = buildImpulse(*fresh, currentShaping());
        // No audio runs through the new engine yet, so the impulses are set directly and the
        // prepared commits are left unused.
        fresh->left->setImpulse(shaped->channels.channel(0), shaped->length);
        fresh->right->setImpulse(shaped->channels.channel(fresh->channels() == 2 ? 1 : 0), shaped->length);
        silence = shaped->silentStretch;
    } catch (const std::bad_alloc&) {
        display_.fileError = 1;
        // The old engine is still in place and needs its worker back.
        startWorker();
        return false;
    }
    {
        // Only the swap happens under the flag. A block that meets it busy passes its input as the
        // wet signal.
        ScopedSpinLock guard(lock_);
        std::swap(engine_, fresh);
        impulseSilence_.store(silence, std::memory_order_relaxed);
    }
    display_.missing = {};
    fresh.reset();  // the old engine, now that the audio thread cannot reach it
    startWorker();
    return true;
}

void VellConv::clearImpulse()
{
    // Not started again afterwards, since without an engine there is nothing to shape.
    stopWorker();
    std::unique_ptr<Engine> old;
    {
        ScopedSpinLock guard(lock_);
        std::swap(engine_, old);
        impulseSilence_.store(0, std::memory_order_relaxed);
    }
    old.reset();
    // Emptied before setImpulseInfo, which copies the path into the displayed name.
    path_.clear();
    setImpulseInfo(0, false, false);
    display_.channels = display_.frames = display_.sampleRate = 0;
    std::fill(std::begin(display_.envelope), std::end(display_.envelope), 0.0f);
    display_.missing = {};
}

void VellConv::startWorker()
{
    // A worker that requestStop has ended is still joinable, so stopWorker must join it before a
    // new one can start.
    if (offline_ || !engine_ || worker_.joinable())
        return;
    // Has to precede the thread's creation, or the new loop could see the old stop request and end
    // at once.
    stop_.store(false);
    try {
        worker_ = std::thread([this] { workerLoop(); });
    } catch (const std::system_error&) {
        // No worker: the impulse plays as installed; the knobs reshape it again once a later
        // install or a switch to realtime manages to start one.
    }
}

void VellConv::stopWorker()
{
    stop_.store(true);
    // A thread cannot join itself.
    if (!worker_.joinable() || worker_.get_id() == std::this_thread::get_id())
        return;
    worker_.join();
    // An impulse still in the mailbox is taken back (and rebuilt by the next worker), so that the
    // audio thread never holds the last reference to one.
    std::shared_ptr<convolverir> untaken;
    // With the worker gone only the audio thread can still reach the mailbox, and taking the flag
    // shuts it out. The rebuild request is needed because lastShaping_ already holds the dropped
    // impulse's knobs, so a comparison alone would find no change.
    if (engine_) {
        ScopedSpinLock guard(lock_);
        untaken = std::move(engine_->mailbox);
    }
    if (untaken)
        rebuildRequested_.store(true, std::memory_order_release);
    // Taking the flag above (or the audio thread never having had an engine) means it has let go of
    // every impulse it took.
    held_.clear();
}

void VellConv::workerLoop()
{
    while (!stop_.load()) {
        // Sleeps first and checks again, so a stop that arrives during the sleep does not begin
        // another costly rebuild.
        std::this_thread::sleep_for(kWorkerPoll);
        if (stop_.load())
            break;
        runWorkerPass();
    }
}

void VellConv::runWorkerPass()
{
    if (engine_ && impulseSettingsChanged()) {
        try {
            // Built without the flag, so the audio thread goes on playing meanwhile; only the
            // handover below takes it.
            std::shared_ptr<convolverir> next = buildImpulse(*engine_, lastShaping_);
            // Stored before the handover, so the audio thread's reference is not the last one. A
            // count of 1 in the sweep below then means that neither the mailbox nor the audio
            // thread still has it.
            held_.push_back(next);
            ScopedSpinLock guard(lock_);
            // A replaced impulse the audio thread never took stays alive in held_ until below.
            engine_->mailbox = std::move(next);
        } catch (const std::bad_alloc&) {
            lastShaping_.size = -1e300;  // try again at the next pass
        }
    }
    // Impulses the audio thread has committed and let go of are freed here, not there.
    std::erase_if(held_, [](const std::shared_ptr<convolverir>& ir) { return ir.use_count() == 1; });
}
