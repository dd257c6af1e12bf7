// A voice's analyses of the table's frames: found among those kept or made, and shaped into the
// frame the voice plays.
#include "source/DSP/Oscillators/SpectralVoice.h"

#include "source/DSP/Oscillators/SpectralBinPlacement.h"
#include "source/DSP/Oscillators/SpectralComplex.h"
#include "source/DSP/Oscillators/SpectralFFT.h"
#include "source/DSP/Oscillators/SpectralPriming.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace {

constexpr int32_t kBins = spectral::kBins;
constexpr int32_t kN = SpectralVoice::kFrame;

using spectral::Complex;
using spectral::load;

}  // namespace

SpectralAnalysisKey SpectralVoice::analysisKey(int64_t start, int32_t channel, bool withTransients) const
{
    SpectralAnalysisKey key;
    key.data = channels[size_t(channel)];
    key.frameCount = frameCount;
    key.start = start;
    key.size = size;
    key.direction = region.direction > 0.0 ? 1 : -1;
    key.transients = withTransients;
    const SampleLoopRegion& g = region;
    if (!(g.mode == SampleLoopRegion::kNoLoop || manual || key.data == nullptr || !(g.loopLength > 0.0))) {
        key.loopMode = g.mode;
        key.loopStart = g.loopStart;
        key.loopEnd = g.loopEnd;
        key.crossfadeInverse = g.crossfadeInverse;
    }
    return key;
}

bool shapingForVoice(const SpectralVoice& v, SpectralShapedFrame& shaping)
{
    shaping.lowBin = v.lowBin;
    shaping.highBin = v.highBin;
    shaping.smoothLimits = v.smoothLimits;
    shaping.limitsAfterWarps = v.limitsAfterWarps;
    return !spectral::changesSpectrum(v.warps[0].mode) && !spectral::changesSpectrum(v.warps[1].mode);
}

namespace {

// The analysis (its back transformed) kept in the slot's start frames, with the steps after it for
// the voice's band limits when its warps leave the spectrum as it is.
const SpectralPrimedFrames::Frame& keepStartFrame(const SpectralVoice& v, const SpectralAnalysis& a,
                                                  SpectralWorkspace& ws)
{
    SpectralShapedFrame shaping;
    const bool shapes = shapingForVoice(v, shaping);
    return ws.startFrames->keep(a.key, a.spectrum, a.back, a.crossfading, shapes ? &shaping : nullptr,
                                ws.work, ws.partials);
}

}  // namespace

const SpectralAnalysis& SpectralVoice::analysisOf(int64_t start, int32_t channel, bool withTransients,
                                                  bool withBack, SpectralWorkspace& ws)
{
    SpectralAnalysis& a = ws.analyses[size_t(channel)];
    const SpectralTables& t = SpectralTables::instance();
    const auto transformBack = [&] {
        for (int32_t n = 0; n < kN; ++n)
            a.back[n] *= t.kaiser[n];
        ws.transform->forward(a.back, a.back);
        a.backTransformed = true;
    };
    const SpectralAnalysisKey key = analysisKey(start, channel, withTransients);
    // Made ahead, or by an earlier start, by the same code: read in place, leaving the channel's
    // own analysis alone.
    const auto viewOf = [&](const SpectralPrimedFrames::Frame& f) -> const SpectralAnalysis& {
        SpectralAnalysis& view = ws.primedView;
        view.spectrum = const_cast<float*>(f.spectrum);
        view.back = const_cast<float*>(f.back);
        view.time = nullptr;
        view.key = key;
        view.crossfading = f.crossfading;
        view.backTransformed = true;
        view.shaped = f.hasShaped ? &f.shaped : nullptr;
        view.valid = true;
        region.crossfading = f.crossfading;
        return view;
    };
    // A start's frame without transients is kept for the slot's next starts, its back transformed.
    const bool keeps = ws.startFrames != nullptr && !withTransients && key.data != nullptr;
    if (ws.priming != nullptr) {
        const SpectralPrimedFrames::Frame* f = ws.primed != nullptr ? ws.primed->find(key) : nullptr;
        ws.priming->ask(key, f != nullptr);
        if (f == nullptr && keeps)
            f = ws.startFrames->find(key);
        if (f != nullptr)
            return viewOf(*f);
    }
    if (a.valid && a.key == key) {
        region.crossfading = a.crossfading;
        if ((withBack || keeps) && !a.backTransformed)
            transformBack();
        if (keeps)
            return viewOf(keepStartFrame(*this, a, ws));
        return a;
    }
    const float* data = channels[size_t(channel)];
    float* r = a.spectrum;
    gatherFrame(data, r, start);
    if (withTransients) {
        // The frame weighted by time from its centre: with the frame's own transform, each bin's
        // time offset.
        float* s = ws.work;
        for (int32_t n = 0; n < kN; ++n)
            s[n] = (float(n) / 2048.0f - 1.0f) * r[n] * t.synthesis[n];
        ws.transform->forward(s, s);
        for (int32_t n = 0; n < kN; ++n)
            r[n] *= t.kaiser[n];
        ws.transform->forward(r, r);
        for (int32_t k = 0; k < kBins; ++k)
            a.time[k] = 2.0f * (r[2 * k] * s[2 * k] + r[2 * k + 1] * s[2 * k + 1]);
    } else {
        for (int32_t n = 0; n < kN; ++n)
            r[n] *= t.kaiser[n];
        ws.transform->forward(r, r);
    }
    // One hop earlier in the playing direction: the prediction of this frame's phases. Its read
    // also leaves the region's cross-fade state, so it is gathered even when not transformed.
    gatherFrame(data, a.back, key.direction > 0 ? start - kHop : start + kHop);
    a.backTransformed = false;
    if (withBack || keeps)
        transformBack();
    a.key = key;
    a.crossfading = region.crossfading;
    a.valid = true;
    if (keeps)
        return viewOf(keepStartFrame(*this, a, ws));
    return a;
}

bool SpectralVoice::analyseAhead(const SpectralAnalysisKey& key, SpectralFFT& transform, float* work,
                                 float* spectrum, float* back, bool& crossfading)
{
    if (key.transients || key.data == nullptr)
        return false;
    SpectralVoice v;
    v.channels[0] = key.data;
    v.frameCount = int32_t(key.frameCount);
    v.size = key.size;
    v.region.direction = double(key.direction);
    if (key.loopMode >= 0) {
        v.region.mode = key.loopMode;
        v.region.loopStart = key.loopStart;
        v.region.loopEnd = key.loopEnd;
        // The reads only ask whether the loop has a length; the key holds one only when it has.
        v.region.loopLength = 1.0;
        v.region.crossfadeInverse = key.crossfadeInverse;
    }
    if (!(v.analysisKey(key.start, 0, false) == key))
        return false;
    SpectralWorkspace ws;
    ws.transform = &transform;
    ws.work = work;
    SpectralAnalysis& a = ws.analyses[0];
    a.spectrum = spectrum;
    a.back = back;
    v.analysisOf(key.start, 0, false, true, ws);
    crossfading = a.crossfading;
    return true;
}

namespace {

// One smoothing pass e = 2/3 e + take E over the bins, in place, starting from the state
// `initial`, forwards or backwards. The chain from bin to bin is cut into eight spans that run side
// by side; each span but the first takes up its state over the 96 bins before it, where the first
// one's influence has fallen below 1e-16.
template <bool Backward>
float smoothPass(float* e, float take, float initial)
{
    constexpr int32_t kLanes = 8;
    constexpr int32_t kSpan = kBins / kLanes;
    constexpr int32_t kLead = 96;
    constexpr float kKeep = 2.0f / 3.0f;
    const auto at = [](int32_t lane, int32_t i) {
        const int32_t k = lane * kSpan + i;
        return Backward ? kBins - 1 - k : k;
    };
    float acc[kLanes];
    acc[0] = initial;
    for (int32_t lane = 1; lane < kLanes; ++lane)
        acc[lane] = 0.0f;
    for (int32_t i = -kLead; i < 0; ++i)
        for (int32_t lane = 1; lane < kLanes; ++lane)
            acc[lane] = acc[lane] * kKeep + e[at(lane, i)] * take;
    for (int32_t i = 0; i < kSpan; ++i)
        for (int32_t lane = 0; lane < kLanes; ++lane) {
            float& v = e[at(lane, i)];
            v = acc[lane] = acc[lane] * kKeep + v * take;
        }
    return acc[kLanes - 1];
}

// The partials of a frame: the runs of bins whose power is above the envelope, each at its
// power-weighted centre, at most SpectralVoice::kMaxPartials of them. A frame has hundreds of runs
// of one to a few bins, so the bins above are found four at a time as bit masks and the scan jumps
// from run to run; each run's sums still add its bins in order.
int32_t partialsAboveEnvelope(const float* power, const float* e, spectral::Partial* partials)
{
    constexpr int32_t kWords = kBins / 64;
    uint64_t above[kWords];
    for (int32_t w = 0; w < kWords; ++w) {
        uint64_t bits = 0;
        for (int32_t j = 0; j < 16; ++j) {
            const int32_t k = 64 * w + 4 * j;
            const __m128 greater = _mm_cmpgt_ps(_mm_loadu_ps(power + k), _mm_loadu_ps(e + k));
            bits |= uint64_t(uint32_t(_mm_movemask_ps(greater))) << (4 * j);
        }
        above[w] = bits;
    }
    // The first bin from k on that is above the envelope (or, with set false, not above), else kBins.
    const auto next = [&above](int32_t k, bool set) {
        while (k < kBins) {
            const int32_t w = k >> 6;
            const uint64_t bits = (set ? above[w] : ~above[w]) >> (k & 63);
            if (bits != 0)
                return k + __builtin_ctzll(bits);
            k = (w + 1) << 6;
        }
        return kBins;
    };
    int32_t count = 0;
    for (int32_t k = next(0, true); k < kBins && count < SpectralVoice::kMaxPartials; k = next(k, true)) {
        const int32_t end = next(k, false);
        double sum = 0.0, moment = 0.0;
        for (; k < end; ++k) {
            sum += power[k];
            moment += double(k) * power[k];
        }
        partials[count++].position = float(sum > 0.0 ? moment / sum : double(end - 1));
    }
    return count;
}

}  // namespace

namespace {

// A partial's frequency from the phase its strongest bin turned through in one hop: the prediction
// is the frame a hop earlier advanced at the bin's centre frequency, so the angle between the
// frame and it is the partial's offset from that centre (a quarter turn per bin at a hop of a
// quarter frame). The power-weighted centre leans towards the neighbouring partials' leakage; a
// moved partial keeps that error times its pitch ratio less one, several cents on a saw.
void refinePartialPositions(const float* spectrum, const float* predicted, const float* power,
                            spectral::Partial* partials, int32_t count)
{
    constexpr float kBinsPerRadian = float(2.0 / M_PI);
    for (int32_t p = 0; p < count; ++p) {
        const float centre = partials[p].position;
        const int32_t near = std::clamp(int32_t(std::lround(centre)), 0, kBins - 1);
        int32_t peak = near;
        for (int32_t k = std::max(near - 1, 0); k <= std::min(near + 1, kBins - 1); ++k)
            if (power[k] > power[peak])
                peak = k;
        const Complex turn = mulConj(load(spectrum + 2 * peak), load(predicted + 2 * peak));
        if (!(norm(turn) > 0.0f))
            continue;
        const float position = float(peak) + std::atan2(turn.im, turn.re) * kBinsPerRadian;
        if (std::fabs(position - centre) < 1.0f)
            partials[p].position = position;
    }
}

}  // namespace

int32_t SpectralVoice::shapeFrame(const SpectralAnalysis& a, const float* previous, bool afterSilence,
                                  bool withTransients, float* warped, float* predicted, float* power,
                                  float* timeBefore, float* e, spectral::Partial* partials, float* work) const
{
    const SpectralTables& t = SpectralTables::instance();
    std::memcpy(warped, a.spectrum, sizeof(float) * kN);
    if (!limitsAfterWarps)
        spectral::applyBandLimits(warped, lowBin, highBin, smoothLimits, 2);
    for (const Warp& w : warps)
        spectral::spectralWarp(warped, work, w.mode, w.amount, w.variation, previous);
    for (int32_t k = 0; k < kBins; ++k)
        power[k] = warped[2 * k] * warped[2 * k] + warped[2 * k + 1] * warped[2 * k + 1];
    // Without transients the time measure is never read.
    if (withTransients)
        std::memcpy(timeBefore, a.time, sizeof(float) * kBins);
    // The prediction, unwarped.
    if (!afterSilence) {
        std::memcpy(predicted, a.back, sizeof(float) * kN);
        if (!limitsAfterWarps)
            spectral::applyBandLimits(predicted, lowBin, highBin, smoothLimits, 2);
        for (int32_t k = 0; k < kBins; ++k)
            store(predicted + 2 * k, mul(load(predicted + 2 * k), load(t.advance + 2 * k)));
    }

    // The power envelope: two backward and forward smoothing passes of e += (E - e) / 3, written
    // as e = 2/3 e + E/3 so that the chain from one bin to the next is one multiply and one add.
    constexpr float kTake = 1.0f / 3.0f;
    for (int32_t k = 0; k < kBins; ++k)
        e[k] = power[k] * kTake;
    float acc = smoothPass<true>(e, 1.0f, 0.0f);
    acc = smoothPass<false>(e, kTake, acc);
    acc = smoothPass<true>(e, kTake, acc);
    smoothPass<false>(e, kTake, acc);

    // Partials: runs of bins above the envelope, at their power-weighted centres.
    return partialsAboveEnvelope(power, e, partials);
}

bool SpectralVoice::shapedFits(const SpectralShapedFrame* shaped) const
{
    return shaped != nullptr && shaped->lowBin == lowBin && shaped->highBin == highBin &&
           shaped->smoothLimits == smoothLimits && shaped->limitsAfterWarps == limitsAfterWarps &&
           !spectral::changesSpectrum(warps[0].mode) && !spectral::changesSpectrum(warps[1].mode);
}

void SpectralVoice::shapeAhead(const float* spectrum, const float* back, float* block, float* work,
                               spectral::Partial* partials, SpectralShapedFrame& shaped)
{
    constexpr size_t kGuard = SpectralShapedFrame::kGuardBins;
    std::memset(block, 0, sizeof(float) * SpectralShapedFrame::kFloats);
    float* warped = block + 2 * kGuard;
    float* predicted = block + 2 * (kBins + 2 * kGuard) + 2 * kGuard;
    float* power = block + 4 * (kBins + 2 * kGuard) + kGuard;
    float* e = block + 5 * (kBins + 2 * kGuard);
    float* positions = e + kBins;
    SpectralVoice v;
    v.lowBin = shaped.lowBin;
    v.highBin = shaped.highBin;
    v.smoothLimits = shaped.smoothLimits;
    v.limitsAfterWarps = shaped.limitsAfterWarps;
    SpectralAnalysis a;
    a.spectrum = const_cast<float*>(spectrum);
    a.back = const_cast<float*>(back);
    // No transients: no time measure (the work block stands in for its field).
    const int32_t count =
        v.shapeFrame(a, nullptr, false, false, warped, predicted, power, work, e, partials, work);
    for (int32_t p = 0; p < count; ++p)
        positions[p] = partials[p].position;
    float* refined = positions + SpectralVoice::kMaxPartials;
    refinePartialPositions(warped, predicted, power, partials, count);
    for (int32_t p = 0; p < count; ++p)
        refined[p] = partials[p].position;
    shaped.warped = warped;
    shaped.predicted = predicted;
    shaped.power = power;
    shaped.envelope = e;
    shaped.positions = positions;
    shaped.refined = refined;
    shaped.count = count;
}

void SpectralVoice::analyseFrame(int64_t start, int32_t channel, const float* previous, bool afterSilence,
                                 bool withTransients, const SpectralRecords& rec, SpectralWorkspace& ws)
{
    // After silence the carried phase is zero whatever the prediction: it is neither transformed
    // nor propagated.
    const SpectralAnalysis& a = analysisOf(start, channel, withTransients, !afterSilence, ws);
    const float* warped = rec.warped;
    const float* predicted = rec.predicted;
    const float* power = rec.power;
    float* timeBefore = rec.timeBefore;
    const float* e = ws.envelope;
    spectral::Partial* partials = ws.partials;
    int32_t count = 0;
    // Where there is a frame a hop earlier, the partials move by the frequencies their phases tell
    // (made ahead with the steps before).
    bool refine = !afterSilence && !spectral::changesSpectrum(warps[0].mode) &&
                  !spectral::changesSpectrum(warps[1].mode);
    if (!withTransients && shapedFits(a.shaped)) {
        // Made ahead by shapeFrame for these band limits: read in place.
        const SpectralShapedFrame& shaped = *a.shaped;
        warped = shaped.warped;
        predicted = shaped.predicted;
        power = shaped.power;
        e = shaped.envelope;
        count = shaped.count;
        const float* positions = refine ? shaped.refined : shaped.positions;
        for (int32_t p = 0; p < count; ++p)
            partials[p].position = positions[p];
        refine = false;
    } else {
        count = shapeFrame(a, previous, afterSilence, withTransients, rec.warped, rec.predicted, rec.power,
                           timeBefore, ws.envelope, partials, ws.work);
    }
    if (withTransients && count > 0) {
        int32_t from = 0;
        for (int32_t p = 0; p < count; ++p) {
            const int32_t to =
                p + 1 < count ? std::clamp(int32_t(std::ceil(partials[p].position)), 0, kBins) : kBins;
            double time = 0.0, sum = 0.0;
            for (int32_t k = from; k < to; ++k) {
                time += timeBefore[k];
                sum += power[k];
            }
            const auto value = float(sum > 0.0 ? -time / sum : 0.0);
            for (int32_t k = from; k < to; ++k)
                timeBefore[k] = value;
            from = std::max(from, to);
        }
    }
    if (refine)
        refinePartialPositions(warped, predicted, power, partials, count);
    for (int32_t p = 0; p < count; ++p)
        partials[p].frequency = float((partials[p].position + 0.5) * binRatio / double(kN));
    for (const Warp& w : warps)
        spectral::warpPartials(w.mode, w.amount, w.variation, partials, count, e);
    for (int32_t p = 0; p < count; ++p) {
        partials[p].moved = float(double(kN) * partials[p].frequency - 0.5);
        partials[p].shift = partials[p].position - partials[p].moved;
    }

    float* x = rec.x;
    float* propagated = rec.propagated;
    float* neighbour1 = rec.neighbour1;
    float* neighbour4 = rec.neighbour4;
    float* targetPower = rec.targetPower;
    float* time = rec.time;
    if (count == 0) {
        std::memcpy(targetPower, power, sizeof(float) * kBins);
        std::memcpy(x, warped, sizeof(float) * kN);
        if (withTransients)
            std::memcpy(time, timeBefore, sizeof(float) * kBins);
        for (int32_t k = 0; k < kBins; ++k) {
            const Complex xk = load(warped + 2 * k);
            if (!afterSilence) {
                const Complex v = load(previous + 2 * k);
                const float divisor = std::max(norm(v), power[k] + 1e-15f);
                store(propagated + 2 * k,
                      scaled(mul(mulConj(xk, load(predicted + 2 * k)), v), 1.0f / divisor));
            }
            store(neighbour1 + 2 * k, k >= 1 ? mulConj(xk, load(warped + 2 * (k - 1))) : Complex{0, 0});
            store(neighbour4 + 2 * k, k >= 4 ? mulConj(xk, load(warped + 2 * (k - 4))) : Complex{0, 0});
        }
        return;
    }

    // Every output bin's source position: moved with the partials, blended smoothly between them;
    // first the positions (whole bin, fraction) and power slopes, then the records from them.
    const SpectralBinPlacement placement(ws.sourceBins, ws.work, ws.work + kBins);
    placement.place(partials, count);
    placement.read(
        {power, warped, withTransients ? timeBefore : nullptr, afterSilence ? nullptr : predicted, previous},
        rec);
}
