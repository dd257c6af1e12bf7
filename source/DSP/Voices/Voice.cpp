/*
 * Carries a voice through its note: binding and building the oscillators, starting, retriggering
 * and releasing them, and deciding when the voice may be freed. Key and velocity zones are worked
 * out first, because the start steps read the zone offset and state they leave per slot.
 * Oscillator starts then refresh each holder's current object and rebuild the links through which
 * the oscillators see each other. After note-off, envelopes and multisample zone players report
 * their ends to checkDeallocate, which hands the voice back through the deallocator. Steps that
 * change what a slot plays also forget the steady record, so the render cannot reuse a stale one.
 */
#include "source/DSP/Voices/Voice.h"

#include "source/Core/Math/CurveShapeTable.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/Oscillators/MultiSampleOsc.h"
#include "source/DSP/Oscillators/NoiseOsc.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SubOsc.h"
#include "source/Modules/Wavetable/NoiseOscState.h"

#include <algorithm>
#include <cmath>

// The voice's slot numbers also index the binding's oscillator modules, so both classes must
// number the noise and sub slots alike.
static_assert(Voice::kNoiseSlot == OscState::kNoiseSlot && Voice::kSubSlot == OscState::kSubSlot);

Voice::Voice() : modSources_(std::make_unique<VoiceModSources>())
{
    modSources_->expression.resetExpressions();
}

Voice::~Voice() = default;

void Voice::setRates(double sampleRate, int32_t subSamples, double tuningReference)
{
    sampleRate_ = sampleRate;
    subSamples_ = subSamples;
    tuningReference_ = tuningReference;
    // A zero, negative or non-finite reference has no usable logarithm, so the previous offset
    // stays. For 440 the result is about 105.376.
    if (tuningReference > 0.0 && std::isfinite(tuningReference))
        referenceOffset_ = 12.0 * std::log2(tuningReference);
    for (OscillatorHolder& holder : holders)
        holder.setSampleRate(static_cast<float>(sampleRate));
    // The noise and sub objects are null until createOscillators, which passes them the stored
    // rate itself, so either call order works.
    if (noise_)
        noise_->setSampleRate(static_cast<float>(sampleRate));
    if (sub_)
        sub_->setSampleRate(static_cast<float>(sampleRate));
    // The filters run at the voice's rate; a new rate starts them from silence.
    const auto filterRate = static_cast<float>(sampleRate * subSamples);
    for (auto& filter : filters_) {
        if (!filter)
            continue;
        // Setting the rate clears a filter's sound, so it is done only when the rate really
        // differs; the tuning reference is passed on each time.
        if (filter->sampleRate() != filterRate)
            filter->setSampleRate(filterRate);
        filter->setTuningReference(tuningReference);
    }
}

void Voice::setSourceValue(int32_t source, double value)
{
    // Sources outside 0..63 are ignored here and read as 0 in sourceValue.
    if (source >= 0 && source < kNumModSources)
        sources_[static_cast<size_t>(source)] = value;
}

double Voice::sourceValue(int32_t source) const
{
    return source >= 0 && source < kNumModSources ? sources_[static_cast<size_t>(source)] : 0.0;
}

SkEnv& Voice::envelope(int32_t k)
{
    // The index is not checked: k must be 0..3.
    return modSources_->envelopes[static_cast<size_t>(k)];
}

const SkEnv& Voice::envelope(int32_t k) const
{
    return modSources_->envelopes[static_cast<size_t>(k)];
}

bool Voice::isReleased() const
{
    return envelope(0).released();
}

// Envelopes and holders are released before the final check, so that it sees any release regions
// the note-off has just started. The check uses source -1, which belongs to no envelope and
// therefore skips the end-flag filter.
void Voice::releaseOscillators()
{
    for (SkEnv& env : modSources_->envelopes)
        env.release();
    for (OscillatorHolder& holder : holders)
        holder.release();
    // A voice kept for release regions that none started (or nothing left sounding) ends here.
    if (envelopeEndMode)
        checkDeallocate(-1);
}

void Voice::resetToIdle()
{
    steady.forget();
    for (SkEnv& env : modSources_->envelopes)
        env.resetToIdle();
    for (LFO& lfo : modSources_->lfos)
        lfo.retrigger();
}

int32_t Voice::longestReleaseSamples() const
{
    // Envelope 1 counts in both modes; the others count only if they are flagged and the end-flag
    // rule is in force.
    int32_t longest = envelope(0).releaseLength();
    if (envelopeEndMode)
        for (int32_t k = 1; k < kNumEnvelopes; ++k)
            if (envelopeEndFlags[static_cast<size_t>(k)])
                longest = std::max(longest, envelope(k).releaseLength());
    // A sounding multisample slot's players release over the slot's "Release" time.
    for (const OscillatorHolder& holder : holders) {
        const MultiSampleOscState* state =
            holder.module() != nullptr ? holder.module()->multiSample() : nullptr;
        if (state == nullptr || !holder.multiSampleSounding())
            continue;
        const double r = std::clamp(state->param(MultiSampleOscState::kParamEnvRelease).normalized, 0.0, 1.0);
        // The release time is 32 r^5 seconds: r = 0.5 gives 1 second, or 44100 samples at 44.1
        // kHz, and r = 1 gives 32 seconds. The cap of 1e9 is applied before the conversion, so the
        // value fits in 32 bits.
        const double samples = sampleRate_ * 32.0 * r * r * r * r * r;
        longest = std::max(longest, static_cast<int32_t>(std::min(samples, 1e9)));
    }
    return longest;
}

// Called with the source that has just ended. It frees the voice only if nothing that is allowed
// to hold it remains; otherwise it returns and waits for a later report.
void Voice::checkDeallocate(int32_t source)
{
    if (deallocator_ == nullptr)
        return;
    // Without the end-flag rule envelope 1 alone decides, and reports from other envelopes or zone
    // players change nothing.
    if (!envelopeEndMode) {
        if (source == 0)
            deallocator_->deallocateVoice(binding_.index);
        return;
    }
    // The end of an unflagged envelope cannot free the voice. Zone sources 4..6 and the -1 from
    // note-off pass on to the full checks.
    if (source >= 0 && source < kNumEnvelopes && !envelopeEndFlags[static_cast<size_t>(source)])
        return;
    for (int32_t k = 0; k < kNumEnvelopes; ++k)
        if (envelopeEndFlags[static_cast<size_t>(k)] && envelope(k).isSounding())
            return;
    // Multisample zone players keep the voice while they sound; each reports its end. A held
    // note whose note-off starts release regions keeps it too, silent, until those regions play.
    for (size_t k = 0; k < holders.size(); ++k) {
        const OscillatorHolder& holder = holders[k];
        // A slot holds the voice only if it is inside its zones, has a module and is switched on;
        // a disabled slot's players are not waited for.
        if (zoneState[k] != Oscillator::kZoneOutside && holder.module() != nullptr &&
            holder.module()->param(OscState::kParamEnable).plain >= 0.5 &&
            (holder.multiSampleSounding() || holder.multiSampleAwaitsRelease()))
            return;
    }
    deallocator_->deallocateVoice(binding_.index);
}

double Voice::glideRemaining(int32_t k, int32_t curve) const
{
    // Position runs from 0 to 1, so x is the part of the glide still to go.
    const double x = 1.0 - glide[static_cast<size_t>(k)].position;
    if (curve < 0 || curve >= CurveShapeTable::kRows)
        return x;
    // Rounds x to the nearest table column: 0.25 gives 511.75 + 0.5, so column 512, and x = 1
    // gives 2047. The clamp keeps the index inside the table.
    const int column = std::clamp(static_cast<int>(x * 2047.0 + 0.5), 0, CurveShapeTable::kColumns - 1);
    return CurveShapeTable::instance().value(curve, column);
}

double Voice::currentGlidePitch(int32_t k, int32_t curve) const
{
    if (!glide[static_cast<size_t>(k)].gliding)
        return glideTarget[static_cast<size_t>(k)];
    return glideValue(k, curve);
}

double Voice::currentGlideNote(int32_t curve) const
{
    if (!glide[0].gliding)
        return glideTargetNote;
    // Weights the distance from the target by what remains: from note 60 to 72 with 0.25
    // remaining, -12 * 0.25 + 72 = 69.
    return (glideStartNote - glideTargetNote) * glideRemaining(0, curve) + glideTargetNote;
}

double Voice::currentGlideVelocity(int32_t curve) const
{
    if (!glide[0].gliding)
        return glideTargetVelocity;
    return (glideStartVelocity - glideTargetVelocity) * glideRemaining(0, curve) + glideTargetVelocity;
}

// --- oscillator slots ---------------------------------------------------------------------------------

namespace {

// Indices into a slot module's parameters, read by applyKeyVelocityZones.
constexpr int32_t kParamKeyZoneMin = 37;
constexpr int32_t kParamKeyZoneMax = 38;
constexpr int32_t kParamKeyZoneFold = 39;
constexpr int32_t kParamKeyZoneWarp = 40;
constexpr int32_t kParamVelocityZoneMin = 41;
constexpr int32_t kParamVelocityZoneMax = 42;
constexpr int32_t kNumRetriggerBits = 20;

}  // namespace

void Voice::bindHolders()
{
    for (int32_t k = 0; k < static_cast<int32_t>(holders.size()); ++k) {
        holders[static_cast<size_t>(k)].bind(binding_.oscillators != nullptr ? binding_.oscillators[k]
                                                                             : nullptr);
    }
}

// Must run before the oscillators start for a note: slotNote reads the offset stored here and
// refreshHolder the state.
void Voice::applyKeyVelocityZones(int32_t note, int32_t velocity)
{
    if (binding_.oscillators == nullptr)
        return;
    // Velocities 0 and below count as 1.
    const int32_t v = velocity < 2 ? 1 : velocity;
    steady.forget();
    for (int32_t k = 0; k < kNumSlots; ++k) {
        const OscState& osc = *binding_.oscillators[k];
        const auto min = static_cast<int32_t>(osc.param(kParamKeyZoneMin).plain);
        const auto max = static_cast<int32_t>(osc.param(kParamKeyZoneMax).plain);
        const bool fold = osc.param(kParamKeyZoneFold).plain != 0.0;
        const bool warp = osc.param(kParamKeyZoneWarp).plain != 0.0;
        const auto velMin = static_cast<int32_t>(osc.param(kParamVelocityZoneMin).plain);
        const auto velMax = static_cast<int32_t>(osc.param(kParamVelocityZoneMax).plain);
        double offset = 0.0;
        int32_t state = 0;
        // The velocity range is tested only for notes inside the key range.
        if (note < min || note > max) {
            // Both ends belong to the zone, so 48..59 is 12 wide. Folding moves the note by whole
            // widths: note 40 gets ceil(8 / 12) * 12 = 12 and plays 52; note 75 gets floor(-16 /
            // 12) * 12 = -24 and plays 51. Zones narrower than 12 do not fold.
            const int32_t width = max + 1 - min;
            if (width >= 12 && fold)
                offset = note < min ? std::ceil(static_cast<double>(min - note) / width) * width
                                    : std::floor(static_cast<double>(max - note) / width) * width;
            else
                state = warp ? 1 : 2;
        } else if (v < velMin || v > velMax) {
            state = warp ? 1 : 2;
        }
        zoneState[static_cast<size_t>(k)] = state;
        zoneOffset[static_cast<size_t>(k)] = static_cast<float>(offset);
        // Holders pass the state to their current object; noise and sub have no holder, so their
        // objects are written directly, if they exist.
        if (k < static_cast<int32_t>(holders.size()))
            holders[static_cast<size_t>(k)].setZoneState(state);
        else if (Oscillator* o = slotObject(k))
            o->zoneState = state;
    }
}

// Bits 1..3 are the main slots, 4 the sub, 5 the noise, 7..9 envelopes 2..4 and 10..19 the ten
// LFOs; bit 6 does nothing.
void Voice::retrigger(uint64_t mask, bool keepRunning)
{
    for (int32_t b = 0; b < kNumRetriggerBits; ++b) {
        if (((mask >> b) & 1u) == 0)
            continue;
        if (b == 0) {
            // With keepRunning only bit 0 is skipped; other bits set in the mask still act.
            if (keepRunning)
                continue;
            // Filling the mask inside the loop makes every later pass find its bit set, so a mask
            // of 1 restarts everything.
            mask = ~uint64_t{0};
            envelope(0).start(true);
        } else if (b <= 3) {
            refreshHolder(holders[static_cast<size_t>(b - 1)]);
        } else if (b == 4) {
            if (sub_)
                sub_->markStart();
        } else if (b == 5) {
            if (noise_) {
                randomizeNoiseStart();
                noise_->restartOneShot();
            }
        } else if (b >= 7 && b <= 9) {
            envelope(b - 6).start(false);
        } else if (b >= 10) {
            modSources_->lfos[static_cast<size_t>(b - 10)].retrigger();
        }
    }
}

void Voice::refreshHolder(OscillatorHolder& holder)
{
    // Selecting comes before the zone state, so the state reaches the object that is current from
    // now on. The slot number comes from the holder's address, so the argument must be an element
    // of this voice's holders.
    steady.forget();
    holder.selectObject();
    const auto k = static_cast<size_t>(&holder - holders.data());
    holder.setZoneState(zoneState[k]);
}

void Voice::createOscillators()
{
    for (OscillatorHolder& holder : holders)
        holder.createObjects(binding_.transport);
    // Zone players report as sources 4..6, above the envelopes' 0..3, so checkDeallocate can tell
    // them apart.
    for (size_t k = 0; k < holders.size(); ++k)
        if (MultiSampleOsc* m = holders[k].multiSample())
            m->setNotifier(this, kFirstZoneSource + static_cast<int32_t>(k));
    for (OscillatorHolder& holder : holders)
        holder.setSampleRate(static_cast<float>(sampleRate_));
    if (binding_.oscillators != nullptr) {
        noise_ = std::make_unique<NoiseOsc>(binding_.oscillators[OscState::kNoiseSlot]);
        sub_ = std::make_unique<SubOsc>(binding_.oscillators[OscState::kSubSlot]);
        noise_->setSampleRate(static_cast<float>(sampleRate_));
        sub_->setSampleRate(static_cast<float>(sampleRate_));
        noiseObject_ = noise_.get();
        subObject_ = sub_.get();
    }
    // Comes last because the links point at the objects built above.
    rebuildLinks();
}

void Voice::publishOscillators(std::vector<PublisherEntry>& entries)
{
    for (OscillatorHolder& holder : holders)
        holder.publishLiveValues(entries);
    if (noise_)
        noise_->publishLiveValues(entries);
    if (sub_)
        sub_->publishLiveValues(entries);
    // Drops entries without a module, such as those of an unbound slot. This covers the whole
    // list, including entries that were there before the call.
    std::erase_if(entries, [](const PublisherEntry& e) { return e.module == nullptr; });
}

void Voice::rebuildLinks()
{
    // Holders receive the address of this voice's own links, so the links must be rebuilt after a
    // slot's current object changes, or they would still name the old one.
    links_ = {};
    for (int32_t k = 0; k < kNumSlots; ++k)
        links_.oscillators[static_cast<size_t>(k)] = slotObject(k);
    if (binding_.oscillators != nullptr)
        for (int32_t k = 0; k < kNumSlots; ++k)
            links_.modules[static_cast<size_t>(k)] = binding_.oscillators[k];
    for (OscillatorHolder& holder : holders)
        holder.setLinks(&links_);
}

void Voice::startEnvelopesAndLFOs()
{
    for (SkEnv& env : modSources_->envelopes) {
        // Lifts a forced release left from earlier use before the envelope starts.
        env.setForcedRelease(false);
        env.start(false);
    }
    for (LFO& lfo : modSources_->lfos)
        lfo.retrigger();
}

int32_t Voice::slotNote(int32_t k) const
{
    // The offset is a whole number of semitones, so the cast loses nothing: note 40 with offset 12
    // gives 52. The clamp keeps the result a valid note number.
    return std::clamp(note.note + static_cast<int32_t>(zoneOffset[static_cast<size_t>(k)]), 0, 127);
}

void Voice::startOscillators(float x, float level, bool noiseLegato, bool legato)
{
    steady.forget();
    for (size_t k = 0; k < holders.size(); ++k)
        holders[k].startObjects(slotNote(static_cast<int32_t>(k)), x, level, legato);
    if (sub_) {
        sub_->markStart();
        if (!legato)
            updateSubPan();
    }
    // Filters restart and the noise level and pan are reset even in legato; the legato flags
    // protect only the sub's pan, the noise start position and the unison state.
    resetFilters();
    if (noise_) {
        if (!noiseLegato)
            randomizeNoiseStart();
        noise_->resetLevelPan();
    }
}

void Voice::randomizeNoiseStart()
{
    OscState* module = binding_.oscillators != nullptr ? binding_.oscillators[OscState::kNoiseSlot] : nullptr;
    // Draws a random number only when there is a noise object to use it.
    if (noise_ && module != nullptr)
        noise_->randomizeStartPhase(module->random());
}

void Voice::updateSubPan()
{
    if (sub_)
        sub_->setPan(static_cast<float>(sub_->slotParams().value(OscState::kParamPan)));
}

void Voice::linkOscillators(float x, uint32_t flags, const Voice* source)
{
    for (size_t k = 0; k < holders.size(); ++k) {
        OscillatorHolder& holder = holders[k];
        // The refresh comes first so that startNote works with the slot's present kind. A source
        // equal to this voice counts as none, since a holder cannot continue from itself.
        refreshHolder(holder);
        holder.startNote(slotNote(static_cast<int32_t>(k)), x, flags,
                         source != nullptr && source != this ? &source->holders[k] : nullptr,
                         note.startVelocity);
    }
    if (noise_) {
        if ((flags & OscillatorHolder::kStartKeepRunning) == 0)
            noise_->restartOneShot();
        // The newest note's noise shows its play position in the editor.
        if (NoiseOscState* state = noise_->module() != nullptr ? noise_->module()->noise() : nullptr)
            state->displayOwner = noise_.get();
    }
    rebuildLinks();
}

void Voice::refreshPerVoicePhases()
{
    for (OscillatorHolder& holder : holders)
        holder.refreshPerVoicePhases();
}

void Voice::switchOscillatorType(int32_t slot)
{
    if (slot < 0 || slot >= static_cast<int32_t>(holders.size()))
        return;
    OscillatorHolder& holder = holders[static_cast<size_t>(slot)];
    refreshHolder(holder);
    // The current object is null for kinds that have none. Clearing its unison keeps the new kind
    // from continuing state left from when it last played.
    if (Oscillator* current = holder.current())
        current->clearUnison();
    rebuildLinks();
}

void Voice::storeUnisonPhases(int32_t k, bool force)
{
    // Noise and sub have no holder, so other slot numbers are ignored.
    if (k >= 0 && k < static_cast<int32_t>(holders.size()))
        holders[static_cast<size_t>(k)].storeUnisonPhases(force);
}

void Voice::storeContiguousPhases()
{
    // Unforced, so each holder stores only if its slot keeps contiguous phases.
    for (OscillatorHolder& holder : holders)
        holder.storeUnisonPhases(false);
    if (sub_)
        sub_->storePhase();
}
