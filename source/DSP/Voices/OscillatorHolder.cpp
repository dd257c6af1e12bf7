/*
 * Holds one oscillator object per kind for a slot and passes note starts, pitch, release and
 * sample rate on to them. The bound module's slot kind picks the current object; the others stay
 * allocated, so a change of kind only moves a pointer. For a new note startObjects belongs before
 * startNote: it clears the unison records, and startNote then takes over state from a glide
 * source. The kind, the released flag and the mask of written records are shared by these steps.
 */
#include "source/DSP/Voices/OscillatorHolder.h"

#include "source/DSP/Oscillators/GranularOsc.h"
#include "source/DSP/Oscillators/MultiSampleOsc.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SampleOsc.h"
#include "source/DSP/Oscillators/SpectralOsc.h"
#include "source/DSP/Oscillators/WTOsc.h"
#include "source/Modules/Wavetable/WTOscState.h"

void OscillatorHolder::bind(OscState* module)
{
    module_ = module;
    selectObject();
}

// Needs a bound module that has a wavetable state; otherwise nothing is created. The wavetable
// object is then made unconditionally, the others only where the module has the matching state.
// They are all handed the same slotParams_.
void OscillatorHolder::createObjects(const TransportState* transport)
{
    if (module_ == nullptr || module_->wavetable() == nullptr)
        return;
    setObject(kWavetableKind, std::make_unique<WTOsc>(module_, &slotParams_, transport));
    if (module_->multiSample() != nullptr)
        setObject(kMultiSampleKind, std::make_unique<MultiSampleOsc>(module_, &slotParams_, transport));
    if (module_->sampleState() != nullptr)
        setObject(kSampleKind, std::make_unique<SampleOsc>(module_, &slotParams_, transport));
    if (module_->granularState() != nullptr)
        setObject(kGranularKind, std::make_unique<GranularOsc>(module_, &slotParams_, transport));
    if (module_->spectralState() != nullptr)
        setObject(kSpectralKind, std::make_unique<SpectralOsc>(module_, &slotParams_, transport));
}

void OscillatorHolder::setObject(int32_t kind, std::unique_ptr<Oscillator> object)
{
    if (kind < 0 || kind >= kNumKinds)
        return;
    objects_[static_cast<size_t>(kind)] = std::move(object);
    // Caches the same object under its warp interface, or null if it has none, so the loops over
    // warps_ need no cast. The cached pointer does not own the object and must be renewed with it.
    warps_[static_cast<size_t>(kind)] =
        dynamic_cast<WarpOscillator*>(objects_[static_cast<size_t>(kind)].get());
    // Replacing an object destroys the old one, which current_ may still point to, so the
    // selection is made again.
    selectObject();
}

void OscillatorHolder::selectObject()
{
    current_ = nullptr;
    if (module_ == nullptr)
        return;
    // An unknown kind, or one without an object, leaves current_ null while kind_ still holds the
    // module's number. Callers therefore test both the kind and the object.
    kind_ = module_->slotKind();
    if (kind_ >= 0 && kind_ < kNumKinds)
        current_ = objects_[static_cast<size_t>(kind_)].get();
    if (current_ != nullptr) {
        current_->zoneState = zoneState_;
        // The bit is set on selection, not on rendering, so a kind that was current even briefly
        // gets its records cleared at the next new note.
        recordsWritten_ |= 1u << kind_;
    }
}

void OscillatorHolder::setZoneState(int32_t state)
{
    // Only the current object is read for its zone; an object takes the slot's zone state when
    // it becomes current.
    zoneState_ = state;
    if (current_ != nullptr)
        current_->zoneState = state;
}

// This cast and those in the accessors below are unchecked. They rely on setObject being given the
// class that belongs to the kind, as createObjects does. The result is null when that kind was not
// created.
WTOsc* OscillatorHolder::wavetable() const
{
    return static_cast<WTOsc*>(objects_[kWavetableKind].get());
}

SampleOsc* OscillatorHolder::sample() const
{
    return static_cast<SampleOsc*>(objects_[kSampleKind].get());
}

MultiSampleOsc* OscillatorHolder::multiSample() const
{
    return static_cast<MultiSampleOsc*>(objects_[kMultiSampleKind].get());
}

GranularOsc* OscillatorHolder::granular() const
{
    return static_cast<GranularOsc*>(objects_[kGranularKind].get());
}

SpectralOsc* OscillatorHolder::spectral() const
{
    return static_cast<SpectralOsc*>(objects_[kSpectralKind].get());
}

bool OscillatorHolder::multiSampleSounding() const
{
    const MultiSampleOsc* m = multiSample();
    return kind_ == kMultiSampleKind && m != nullptr && m->sounding();
}

// True only until release() sets the flag; from then until the next note start the answer is
// false.
bool OscillatorHolder::multiSampleAwaitsRelease() const
{
    const MultiSampleOsc* m = multiSample();
    return kind_ == kMultiSampleKind && m != nullptr && !released_ && m->releaseStartsRegions();
}

void OscillatorHolder::startObjects(int32_t note, float x, float level, bool legato)
{
    released_ = false;
    if (WTOsc* wt = wavetable())
        wt->startNote(x, level, note, legato);
    // The note number reaches the warp objects of every kind, legato or not, so one that becomes
    // current later already has it.
    for (WarpOscillator* warp : warps_)
        if (warp != nullptr)
            warp->note = note;
    // A legato note keeps the sample playing where it is; the new pitch reaches it. A slot of
    // another kind leaves its sample object to start at its first render, so that its unison
    // random values come from the slot's generator only when it plays.
    if (SampleOsc* s = sample(); s != nullptr && !legato) {
        if (kind_ == kSampleKind)
            s->startNote(x);
        else
            s->startAtFirstRender(x);
    }
    if (GranularOsc* g = granular(); g != nullptr && !legato) {
        if (kind_ == kGranularKind)
            g->startNote(x);
        else
            g->startAtFirstRender(x);
    }
    if (SpectralOsc* s = spectral(); s != nullptr && !legato) {
        if (kind_ == kSpectralKind)
            s->startNote(x);
        else
            s->startAtFirstRender(x);
    }
    // A legato note leaves the records and their mask alone, so bits of kinds selected meanwhile
    // add up until the next new note.
    if (legato)
        return;
    // Only a rendered object writes its unison records, and only the current object renders:
    // the others still hold the zeros of their last clear. The wavetable object also takes a
    // glide source's state at a note start, so it is always cleared.
    const uint32_t written = recordsWritten_ | 1u << kWavetableKind;
    // If the slot went from sample to granular since the last new note, both bits are set: those
    // two objects and the wavetable one are cleared, and the mask then restarts with the granular
    // bit alone.
    for (int32_t k = 0; k < kNumKinds; ++k)
        if (Oscillator* object = objects_[static_cast<size_t>(k)].get(); object && ((written >> k) & 1u) != 0)
            object->clearUnison();
    recordsWritten_ = current_ != nullptr ? 1u << kind_ : 0u;
}

void OscillatorHolder::startNote(int32_t note, float x, uint32_t flags, const OscillatorHolder* source,
                                 float velocity)
{
    released_ = false;
    if (MultiSampleOsc* m = multiSample()) {
        // A source that is this holder itself counts as no source, here and below, so a voice
        // never copies from its own objects.
        const MultiSampleOsc* from = source != nullptr && source != this ? source->multiSample() : nullptr;
        // Three cases: a slot of another kind defers the start to a first render, a glide takes
        // over from the source's object, and a plain note starts afresh with its velocity.
        if (kind_ != kMultiSampleKind)
            m->startAtFirstRender(note, velocity);
        else if (from != nullptr)
            m->startFromGlideSource(note, flags, *from);
        else
            m->noteStart(note, velocity, flags);
    }
    // A glided note continues the sample where the glide source's voice plays it.
    if (SampleOsc* s = sample(); s != nullptr && kind_ == kSampleKind && source != nullptr && source != this)
        if (const SampleOsc* from = source->sample())
            s->continueFrom(*from, x);
    if (SpectralOsc* s = spectral();
        s != nullptr && kind_ == kSpectralKind && source != nullptr && source != this)
        if (const SpectralOsc* from = source->spectral())
            s->continueFrom(*from, x);
    WTOsc* wt = wavetable();
    if (wt == nullptr)
        return;
    // The source's unison state has to be in place before refresh runs for the new note.
    if (source != nullptr && source != this)
        if (const WTOsc* from = source->wavetable())
            wt->copyUnisonStateFrom(*from);
    wt->refresh(note, x, static_cast<uint8_t>(flags & (kStartNewPhases | kStartLegatoPhase)));
}

void OscillatorHolder::storeUnisonPhases(bool force)
{
    if (kind_ != kWavetableKind)
        return;
    if (WTOsc* wt = wavetable())
        wt->storeUnisonPhases(force);
}

void OscillatorHolder::refreshPerVoicePhases()
{
    WTOsc* wt = wavetable();
    if (kind_ != kWavetableKind || wt == nullptr || module_->wavetable() == nullptr)
        return;
    if (module_->wavetable()->phaseMemoryMode() == WTOscState::kPhaseMemoryPerVoice)
        wt->setupUnison(0.0f);
}

// Sample, granular and spectral objects are told whatever the slot's kind is, but the multisample
// object only while it is the current kind.
void OscillatorHolder::release()
{
    released_ = true;
    if (SampleOsc* s = sample())
        s->release();
    if (GranularOsc* g = granular())
        g->release();
    if (SpectralOsc* s = spectral())
        s->release();
    if (MultiSampleOsc* m = multiSample(); m != nullptr && kind_ == kMultiSampleKind)
        m->releaseZonesForNote();
}

bool OscillatorHolder::setPitch(double start, double glided)
{
    // Exact comparison is enough here: it only skips repeated values, and the answer tells the
    // caller whether the warp objects got a new pitch.
    if (start == startPitch_ && glided == glidedPitch_)
        return false;
    startPitch_ = start;
    glidedPitch_ = glided;
    for (WarpOscillator* warp : warps_)
        if (warp != nullptr)
            warp->setNotePitch(start, glided);
    return true;
}

// Every object gets the rate, so a later change of kind finds it set, but only the current
// object's result is returned; without a current object that is 0.
int32_t OscillatorHolder::setSampleRate(float rate)
{
    int32_t changes = 0;
    for (auto& object : objects_) {
        if (!object)
            continue;
        const int32_t c = object->setSampleRate(rate);
        if (object.get() == current_)
            changes = c;
    }
    return changes;
}

void OscillatorHolder::setLinks(const VoiceOscillatorLinks* links)
{
    for (WarpOscillator* warp : warps_)
        if (warp != nullptr)
            warp->setLinks(links);
}

void OscillatorHolder::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    if (module_ == nullptr)
        return;
    // The slot's own parameters go in first, paired with the module, followed by the entries of
    // each existing object, current or not.
    entries.push_back({&slotParams_, module_});
    for (auto& object : objects_)
        if (object)
            object->publishLiveValues(entries);
}
