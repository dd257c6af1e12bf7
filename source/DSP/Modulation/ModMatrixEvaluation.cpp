// The matrix's evaluation on the audio thread: a voice's connections sample by sample or over a
// run, the timed slots' smoothing and delay, the values the editor shows, and the source values
// the connections read.
#include "source/DSP/Modulation/ModMatrix.h"

#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/SkEnv.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint64_t bit(int32_t n)
{
    return uint64_t{1} << (n & 63);
}

}  // namespace

// Turns the 0 to 1 delay parameter into signed samples. The centre 0.5 is no delay, values below
// it give a negative result, and the distance from the centre, scaled to 0 to 1, sets the length.
double modSlotDelaySamples(double delay, bool synced, double tempo, double sampleRate)
{
    if (delay == 0.5)
        return 0.0;
    const double m = 2.0 * std::abs(delay - 0.5);
    const double sign = delay < 0.5 ? -1.0 : 1.0;
    double seconds;
    if (!synced) {
        // The fifth power gives fine control near the centre and 5 seconds at the ends. A delay of
        // 0.75 gives m = 0.5 and 0.15625 s, which is 7500 samples at 48 kHz.
        seconds = 5.0 * m * m * m * m * m;
    } else {
        // Synced, m picks one of 29 steps, p = 13 to 41. In each group of three the length goes
        // straight, triplet, dotted. At 120 BPM, m = 0.5 gives p = 27, r = 9 and 512 * 0.029296875
        // / 120 = 0.125 s, a sixteenth note; p = 28 gives 0.1667 s and p = 29, with r rounded up
        // to 10, gives 0.1875 s.
        const int32_t p = static_cast<int32_t>(m * 28.0 + 0.5) + 13;
        const int32_t r = static_cast<int32_t>(p / 3.0 + 0.5);
        static constexpr double kFactors[3] = {1.0, 1.3333333333333333, 0.75};
        // This is 2 to the power r, computed in float as exp(r * ln 2).
        const auto power = static_cast<double>(std::exp(static_cast<float>(r) * 0.6931472f));
        seconds = power * kFactors[p % 3] * 0.029296875 / (tempo > 0.0 ? tempo : 120.0);
    }
    return sign * seconds * sampleRate;
}

// --- evaluation -----------------------------------------------------------------------------------------

void ModMatrix::applyPanelScaling(VoiceState& vs)
{
    if (panelModule_ < 0)
        return;
    uint64_t* word = vs.moduleMasks[static_cast<size_t>(panelModule_)];
    if (word == nullptr || (*word & (bit(kPanelScalingEnvTime) | bit(kPanelScalingLfoTime) |
                                     bit(kPanelScalingLfoTimeSnap))) == 0)
        return;
    // Read from the modulated values, so modulation of the panel parameters in this voice reaches
    // the scaling as well.
    const double* panel = vs.modulated.data() + moduleBase_[static_cast<size_t>(panelModule_)];
    const auto copy = [](const ScalingRecord& r, double value) {
        if (r.destination == nullptr)
            return;
        *r.destination = value;
        *r.changedMask |= r.changedBit;
    };
    for (const ScalingRecord& r : vs.envScaling)
        copy(r, panel[kPanelScalingEnvTime]);
    for (const auto& pair : vs.lfoScaling) {
        copy(pair[0], panel[kPanelScalingLfoTime]);
        copy(pair[1], panel[kPanelScalingLfoTimeSnap]);
    }
    *word = 0;
}

// Works in two passes. Slots marked dirty are evaluated once and then rest until something marks
// them again; the entries in the voice's list are evaluated on every call, with their source
// objects advanced on the way. Each result is added to the base, never to the previous result, so
// nothing accumulates.
void ModMatrix::evaluateConnections(VoiceState& vs, int32_t v, const TransportState& transport)
{
    double* values = vs.sources.data();
    if (vs.dirty != 0) {
        // Keeps the bits of the used slots only: five used slots give the mask 31. The case of 64
        // is separate because bit(64) wraps to 1 and the mask would come out as 0.
        uint64_t dirty = vs.dirty & (usedSlots_ >= 64 ? ~uint64_t{0} : bit(usedSlots_) - 1);
        vs.dirty = 0;
        // Clearing the lowest set bit each round visits the marked slots in ascending order and
        // skips the rest.
        for (; dirty != 0; dirty &= dirty - 1) {
            const int32_t s = __builtin_ctzll(dirty);
            const SlotRecord& r = vs.records[static_cast<size_t>(s)];
            if (r.base == nullptr)
                continue;
            storeIfChanged(ModConnection::evaluate(slot(s).connection(), values) + *r.base, r.changedMask,
                           r.changedBit, r.destination);
        }
    }

    const int32_t length = vs.listLength;
    // List order matters: an entry refreshes its source and aux before it evaluates, and later
    // entries read the values it left in the table. Index 0 means there is nothing to refresh.
    for (int32_t i = 0; i < length; ++i) {
        const ListEntry& e = vs.list[static_cast<size_t>(i)];
        if (e.refreshSource != 0)
            values[e.refreshSource] =
                vs.objects[static_cast<size_t>(e.refreshSource)]->process(e.advanceSource, &transport);
        if (e.refreshAux != 0)
            values[e.refreshAux] =
                vs.objects[static_cast<size_t>(e.refreshAux)]->process(e.advanceAux, &transport);
        // An entry without a base only keeps its source objects moving.
        if (e.base == nullptr)
            continue;
        const ModSlot& sl = slot(e.slot);
        double result;
        // The smoothed value arrives through the reference and is what gets stored; the raw value
        // evaluateSlot returns is not used here.
        if ((sl.flags() & ModConnection::kTimed) != 0)
            evaluateSlot(e.slot, v, result);
        else
            result = ModConnection::evaluate(sl.connection(), values);
        storeIfChanged(result + *e.base, e.changedMask, e.changedBit, e.destination);
    }
}

// Tells whether evaluating this voice's list can write no destination but the given one and
// advance no source object but the voice's own. Pending dirty slots rule it out, since they could
// write elsewhere. A voice with an empty list passes.
bool ModMatrix::voiceMovesOnly(int32_t voice, const double* destination) const
{
    const VoiceState& vs = *voices_[static_cast<size_t>(voice)];
    // The amplitude envelope, when there is one, also has to report that it steps on quietly.
    if (vs.dirty != 0 || destination == nullptr ||
        (vs.amplitudeEnvelope != nullptr && !vs.amplitudeEnvelope->stepsOnQuietly()))
        return false;
    // Envelopes 2 to 4 and the LFOs' two outputs: objects of the voice alone.
    const auto ownObject = [](int32_t source) {
        // The amplitude envelope source falls outside these ranges, so an entry that refreshes it
        // makes the answer false.
        return source == 0 || (source > kAmplitudeEnvelopeSource && source < kFirstLFOSource + kNumLFOs) ||
               (source >= kFirstLFOYSource && source < kFirstLFOYSource + kNumLFOs);
    };
    for (int32_t i = 0; i < vs.listLength; ++i) {
        const ListEntry& e = vs.list[static_cast<size_t>(i)];
        if (!ownObject(e.refreshSource) || !ownObject(e.refreshAux) ||
            (e.base != nullptr && e.destination != destination))
            return false;
    }
    return true;
}

// Computes a run of destination values for a voice with a single moving connection, ending in the
// same state as evaluating sample by sample. levels supplies the amplitude envelope per sample;
// levels and values both need room for run.count entries, and count has to be at least 1 because
// the last sample is read back. When it returns false, values, the source table and the
// destination have not been written.
bool ModMatrix::evaluateMovingVoiceRun(int32_t voice, const RunPositions& run, const float* levels,
                                       double* values)
{
    const int32_t count = run.count;
    VoiceState& vs = voice_(voice);
    if (vs.listLength != 1 || count > kMaxMovingRun)
        return false;
    const ListEntry& e = vs.list[0];
    // The object must advance by exactly one step per sample, with no aux object moving beside it,
    // for processRun to stand in for the single steps.
    if (e.refreshSource == 0 || e.refreshAux != 0 || e.advanceSource != 1 || e.base == nullptr)
        return false;
    const ModSlot& sl = slot(e.slot);
    // Smoothing and delay keep state that evaluateSlot updates on each call, so timed slots are
    // not handled here.
    if ((sl.flags() & ModConnection::kTimed) != 0)
        return false;
    std::array<float, kMaxMovingRun> outputs;
    if (vs.objects[static_cast<size_t>(e.refreshSource)]->processRun(run, outputs.data()) != count)
        return false;
    // As evaluateConnections takes each sample: the source's value, the connection, the store.
    double* const sources = vs.sources.data();
    const ModConnection& connection = sl.connection();
    constexpr int32_t kShaped =
        ModConnection::kMainCurvature | ModConnection::kMainCustom | ModConnection::kAuxActive;
    // Without curvature, a custom curve or an aux the connection is linear, so the loop can do
    // without evaluate and without touching the source table.
    if ((connection.flags & ModConnection::kEnabled) != 0 && (connection.flags & kShaped) == 0) {
        // A plain connection: the source's value less the bipolar centre times the amount, over
        // the base; the destination and its change mark as the last store leaves them.
        const double centre = (connection.flags & ModConnection::kBipolar) != 0 ? 0.5 : 0.0;
        const double amount = connection.amount;
        const double base = *e.base;
        // Starting from the stored destination makes the comparison work as it would for single
        // stores: a run that never leaves this value sets no change mark.
        double last = *e.destination;
        bool changed = false;
        for (int32_t s = 0; s < count; ++s) {
            const double v = outputs[static_cast<size_t>(s)];
            // Bipolar with source 0.75, amount 0.4 and base 0.5 gives (0.75 - 0.5) * 0.4 + 0.5 =
            // 0.6; unipolar, the same input gives 0.8.
            const double value = (centre != 0.0 ? v - centre : v) * amount + base;
            if (value != last) {
                last = value;
                changed = true;
            }
            values[s] = last;
        }
        if (changed) {
            *e.destination = last;
            *e.changedMask |= e.changedBit;
        }
        // Only the last sample's sources need to remain, since each step of a sample by sample
        // evaluation would have overwritten the one before.
        sources[kAmplitudeEnvelopeSource] = levels[count - 1];
        sources[e.refreshSource] = outputs[static_cast<size_t>(count - 1)];
        return true;
    }
    for (int32_t s = 0; s < count; ++s) {
        // The level is written for each sample because the connection may read the amplitude
        // envelope, for example as its aux.
        sources[kAmplitudeEnvelopeSource] = levels[s];
        sources[e.refreshSource] = outputs[static_cast<size_t>(s)];
        storeIfChanged(ModConnection::evaluate(connection, sources) + *e.base, e.changedMask, e.changedBit,
                       e.destination);
        // Read back from the destination, so the run reports exactly what is stored there.
        values[s] = *e.destination;
    }
    return true;
}

// Writes one value to the destination of every list entry that has a base, so it suits a voice
// whose entries all share a destination. With markChange false the value changes without its
// change bit being set.
void ModMatrix::storeMovingValue(int32_t voice, double value, bool markChange)
{
    const VoiceState& vs = voice_(voice);
    for (int32_t i = 0; i < vs.listLength; ++i) {
        const ListEntry& e = vs.list[static_cast<size_t>(i)];
        if (e.base != nullptr && value != *e.destination) {
            *e.destination = value;
            if (markChange)
                *e.changedMask |= e.changedBit;
        }
    }
}

void ModMatrix::refreshSlotTimings(const TransportState& transport)
{
    // The relaxed load avoids an atomic write on calls where no curve is waiting. A bit that
    // arrives just after it stays set for the next call.
    if (renderedCurves_.load(std::memory_order_relaxed) != 0) {
        // Static connections that read a newly rendered curve are evaluated again.
        const uint64_t rendered = renderedCurves_.exchange(0, std::memory_order_acq_rel);
        for (auto& vp : voices_)
            vp->dirty |= rendered & vp->staticSlots;
    }
    if (usedSlots_ == 0)
        return;
    const double rate = transport.sampleRate;
    const bool rateChanged = rate != timingSampleRate_;
    if (rateChanged)
        timingSampleRate_ = rate;
    // Gives the share of the remaining distance covered per sample, where 1 means no smoothing.
    // The fourth root spreads the decay in inner over four samples. At 48 kHz a value of 0.5 gives
    // about 0.00215 and a value of 1 about 0.0000085, a time constant of roughly 2.4 s.
    const auto coefficient = [rate](double value) {
        if (value == 0.0)
            return 1.0;
        const double inner = 1.0 - ((1.0 - value) * (1.0 - value) * 1638.4 + 1.6384) / rate;
        // At a low rate inner can fall below zero, and the square root of that would be NaN; the
        // clamp turns it into a coefficient of 1.
        return 1.0 - std::sqrt(std::sqrt(std::clamp(inner, 0.0, 1.0)));
    };
    for (int32_t s = 0; s < kNumSlots; ++s) {
        ModSlot& sl = slot(s);
        const bool timed = (sl.flags() & ModConnection::kTimed) != 0;
        if (!timed)
            continue;
        SlotTiming& t = timing_[static_cast<size_t>(s)];
        const double rise = std::clamp(sl.param(ModSlot::kParamSmoothRise).normalized, 0.0, 1.0);
        const double fall = std::clamp(sl.param(ModSlot::kParamSmoothFall).normalized, 0.0, 1.0);
        // The parameter last used is kept beside its coefficient, so the roots are taken again
        // only after a change.
        if (rateChanged || rise != t.riseParam) {
            t.riseParam = rise;
            t.rise = coefficient(rise);
        }
        if (rateChanged || fall != t.fallParam) {
            t.fallParam = fall;
            t.fall = coefficient(fall);
        }
        const double delay = std::clamp(sl.param(ModSlot::kParamDelayOffset).normalized, 0.0, 1.0);
        const double synced = sl.param(ModSlot::kParamDelayBeatSync).normalized != 0.0 ? 1.0 : 0.0;
        // A synced delay depends on the tempo, so a tempo change recomputes it even when the
        // parameters stand still.
        if (rateChanged || transport.tempoChanged || delay != t.delayParam || synced != t.syncParam) {
            t.delayParam = delay;
            t.syncParam = synced;
            t.delay = modSlotDelaySamples(delay, synced != 0.0, transport.tempo, rate);
        }
    }
}

// Evaluates a timed slot for one voice, returning the raw result and passing the smoothed one out.
// Each call moves the smoothing one step, so an extra call for the same sample would make it run
// too fast.
double ModMatrix::evaluateSlot(int32_t s, int32_t v, double& smoothed)
{
    VoiceState& vs = voice_(v);
    const ModSlot& sl = slot(s);
    SlotRecord& r = vs.records[static_cast<size_t>(s)];
    const SlotTiming& t = timing_[static_cast<size_t>(s)];
    const int32_t lfoSource = sl.lfoSource();
    double result;
    // Only LFO sources are delayed; with another source the delay setting has no effect and the
    // live value is used.
    if (t.delay != 0.0 && lfoSource != 0) {
        const bool isY = lfoSource >= kFirstLFOYSource;
        LFO* lfo = vs.lfos[static_cast<size_t>(lfoSource - (isY ? kFirstLFOYSource : kFirstLFOSource))];
        // Without an LFO object, r.delayed keeps the value it had.
        if (lfo != nullptr)
            lfo->sampleDelayed(isY ? 1 : 0, t.delay, r.delayed);
        double& value = vs.sources[static_cast<size_t>(sl.source())];
        const double kept = value;
        // The delayed value takes the live one's place for this evaluation only. Without putting
        // it back, later slots that read the same LFO would see this slot's delay.
        value = r.delayed;
        result = ModConnection::evaluate(sl.connection(), vs.sources.data());
        value = kept;
    } else {
        result = ModConnection::evaluate(sl.connection(), vs.sources.data());
    }
    // One step towards the result, at the rise or fall rate depending on direction. From 0.2
    // towards 1.0 with rise 0.25 it reaches 0.4; a coefficient of 1 arrives at once.
    r.smoothed += (result - r.smoothed) * (result > r.smoothed ? t.rise : t.fall);
    smoothed = r.smoothed;
    return result;
}

// Fills the one set of display values from voice v, replacing those of the voice shown before.
void ModMatrix::updateDisplayValues(int32_t v)
{
    if (v < 0 || v >= kNumVoices)
        return;
    const VoiceState& vs = voice_(v);
    const double* values = vs.sources.data();
    // Past the used slots only the entries an earlier, longer matrix filled need clearing.
    for (int32_t s = usedSlots_; s < displayFilled_; ++s) {
        const auto k = static_cast<size_t>(s);
        display_.source[k] = display_.aux[k] = display_.output[k] = 0.0;
    }
    displayFilled_ = usedSlots_;
    for (int32_t s = 0; s < usedSlots_; ++s) {
        const auto k = static_cast<size_t>(s);
        // The values the connection reads: a per-slot random shows the slot's own draw.
        const ModConnection& c = slot(s).connection();
        display_.source[k] = values[c.source];
        display_.aux[k] = values[c.aux];
        if ((c.flags & ModConnection::kTimed) != 0) {
            // What the delay and smoothing path last applied, on the display amount's scale.
            const double smoothed = vs.records[k].smoothed;
            // The smoothed value already contains the connection's amount, so it is rescaled by
            // the ratio: 0.2 at amount 0.5 shows as 0.4 for a display amount of 1. An amount of
            // zero shows 0 and avoids the division.
            display_.output[k] = c.amount != 0.0 ? smoothed * (c.displayAmount / c.amount) : 0.0;
        } else {
            display_.output[k] = ModConnection::evaluateWithAux(c, values);
        }
    }
    display_.amplitude = vs.amplitude;
}

// --- sources ------------------------------------------------------------------------------------------

uint64_t ModMatrix::setSourceValue(double value, int32_t source, int32_t voice)
{
    if (source < 0 || source >= kNumSourceValues || voice < -1 || voice >= kNumVoices)
        return 0;
    // A value still parked by setSharedSourceValue is handed to the voices first. If it stayed
    // parked, a later takeSharedSources would overwrite the newer value written here.
    if (source < 64 && (staleSharedSources_ & bit(source)) != 0)
        takeSharedSources(bit(source));
    const auto write = [&](VoiceState& vs) {
        vs.sources[static_cast<size_t>(source)] = value;
        // Dependents are looked up under the index namedModSource gives, while the value itself is
        // stored under the raw source index.
        const uint64_t mask = vs.dependents[static_cast<size_t>(namedModSource(source))];
        vs.dirty |= mask;
        return mask;
    };
    if (voice >= 0)
        return write(voice_(voice));
    uint64_t mask = 0;
    for (auto& vp : voices_)
        mask = write(*vp);
    return mask;
}

void ModMatrix::setSourceValues(const double* values, int32_t first, int32_t count, int32_t voice)
{
    // Comparing first with kNumSourceValues - count avoids the sum first + count, which could
    // overflow for large arguments.
    if (first < 0 || count <= 0 || first > kNumSourceValues - count || voice < 0 || voice >= kNumVoices)
        return;
    if (staleSharedSources_ != 0)
        for (int32_t source = first; source < std::min(first + count, 64); ++source)
            if ((staleSharedSources_ & bit(source)) != 0)
                takeSharedSources(bit(source));
    VoiceState& vs = voice_(voice);
    uint64_t dirty = vs.dirty;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t source = first + k;
        vs.sources[static_cast<size_t>(source)] = values[k];
        dirty |= vs.dependents[static_cast<size_t>(namedModSource(source))];
    }
    vs.dirty = dirty;
}

// Saves the write to every voice while no slot reads the source: the value is parked and its stale
// bit set, and repeated calls just replace the parked value.
void ModMatrix::setSharedSourceValue(double value, int32_t source)
{
    if (source < 0 || source >= 64)
        return;
    if ((slotReadSources_ & bit(source)) != 0) {
        setSourceValue(value, source, -1);
        return;
    }
    // No slot reads it, so no connection depends on it: nothing to mark.
    sharedSourceValues_[static_cast<size_t>(source)] = value;
    staleSharedSources_ |= bit(source);
}

// Copies parked values into every voice and clears their stale bits. Pass only sources whose bit
// is set, since for others an old parked value would replace the current one. No slot is marked
// dirty here.
void ModMatrix::takeSharedSources(uint64_t sources)
{
    staleSharedSources_ &= ~sources;
    for (; sources != 0; sources &= sources - 1) {
        const auto source = static_cast<size_t>(__builtin_ctzll(sources));
        for (auto& vp : voices_)
            vp->sources[source] = sharedSourceValues_[source];
    }
}

// Reads macro k again from each voice's own object, so the voices may end up with different
// values. An index outside the macros, such as -1, is ignored.
void ModMatrix::updateSourceForAllVoices(int32_t k)
{
    if (k < 0 || k >= kNumMacros)
        return;
    // Built once, on the first call, and then shared by later ones.
    static const TransportState defaults = [] {
        TransportState t;
        t.init();
        return t;
    }();
    const int32_t source = kFirstMacroSource + k;
    for (int32_t v = 0; v < kNumVoices; ++v) {
        VellModSource* object = voice_(v).objects[static_cast<size_t>(source)];
        if (object != nullptr)
            setSourceValue(object->process(0, &defaults), source, v);
    }
}
