// One main oscillator slot of a voice (A, B or C): the slot module, the kind it plays and one
// pre-built oscillator object per kind, so that changing a slot's kind never allocates.
#pragma once

#include "source/DSP/Oscillators/Oscillator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class GranularOsc;
class MultiSampleOsc;
class OscState;
class SampleOsc;
class SpectralOsc;
class WTOsc;
class WarpOscillator;
struct TransportState;

class OscillatorHolder
{
public:
    // 0 wavetable, 1 multisample, 2 sample, 3 granular, 4 spectral; 5 the noise slot, 6 the sub slot.
    static constexpr int32_t kNumKinds = 5;
    static constexpr int32_t kWavetableKind = 0;
    static constexpr int32_t kMultiSampleKind = 1;
    static constexpr int32_t kSampleKind = 2;
    static constexpr int32_t kGranularKind = 3;
    static constexpr int32_t kSpectralKind = 4;
    static constexpr int32_t kNoiseKind = 5;
    static constexpr int32_t kSubKind = 6;
    // Note start flags: keep the running per-note state (legato); new start phases.
    static constexpr uint32_t kStartKeepRunning = 1;
    static constexpr uint32_t kStartNewPhases = 8;
    static constexpr uint32_t kStartLegatoPhase = 16;

    void bind(OscState* module);
    // Builds the objects of every kind this build has, bound to the module and the holder's
    // parameter block. Allocates: only while the processor is built.
    void createObjects(const TransportState* transport);
    // Installs the object of a kind, deleting the one it replaces, and selects again.
    void setObject(int32_t kind, std::unique_ptr<Oscillator> object);
    // Reads the slot's kind from its module; the current object is the one of that kind, none for
    // the noise and sub slots, other values or kinds without an object.
    void selectObject();
    // The zone state of the note, held by the current object (and taken by the next one).
    void setZoneState(int32_t state);

    // Note start of the objects (the holder's part of a voice's oscillator start): the wavetable
    // object starts at the note with the random value x and the level; without legato every
    // object's unison records are clear afterwards (only those that played are written).
    void startObjects(int32_t note, float x, float level, bool legato);
    // The refresh of a note start: every object takes the note and the start flags; with a glide
    // source (the same slot's holder of another voice) the objects continue its unison state. The
    // multisample object chooses its zones for the note and the velocity.
    void startNote(int32_t note, float x, uint32_t flags, const OscillatorHolder* source, float velocity);
    // Phase memory: the wavetable object's unison phases into the slot's stored phases, when the
    // slot keeps contiguous phases or when forced.
    void storeUnisonPhases(bool force);
    // "Per Voice" phase memory: the wavetable object sets its unison voices up again.
    void refreshPerVoicePhases();
    // Note-off of the objects: the multisample object releases its zones and starts the release
    // regions.
    void release();
    // Both pitches to every object; true when they changed.
    bool setPitch(double start, double glided);
    // Tells every object the engine rate; answers the current object's change count.
    int32_t setSampleRate(float rate);
    // The cross-oscillator links every object of the slot reads.
    void setLinks(const VoiceOscillatorLinks* links);
    // Appends the holder's parameter block with its module and every object's entries.
    void publishLiveValues(std::vector<PublisherEntry>& entries);

    OscState* module() const { return module_; }
    int32_t kind() const { return kind_; }
    Oscillator* current() const { return current_; }
    Oscillator* object(int32_t kind) const { return objects_[static_cast<size_t>(kind)].get(); }
    WTOsc* wavetable() const;
    SampleOsc* sample() const;
    MultiSampleOsc* multiSample() const;
    GranularOsc* granular() const;
    SpectralOsc* spectral() const;
    // Whether the slot plays its multisample object and one of its zones still sounds.
    bool multiSampleSounding() const;
    // A multisample slot whose held note's note-off will start release regions.
    bool multiSampleAwaitsRelease() const;
    // The slot's modulated parameters in this voice, shared by the five objects.
    OscVoiceParams& slotParams() { return slotParams_; }
    const OscVoiceParams& slotParams() const { return slotParams_; }
    // Set at note-off, cleared at note start.
    bool released() const { return released_; }
    double startPitch() const { return startPitch_; }
    double glidedPitch() const { return glidedPitch_; }

private:
    OscState* module_ = nullptr;
    int32_t kind_ = 0;
    Oscillator* current_ = nullptr;
    OscVoiceParams slotParams_;
    std::array<std::unique_ptr<Oscillator>, kNumKinds> objects_;
    // The objects of the warp-capable kinds, for the per-sample pitch hand-over.
    std::array<WarpOscillator*, kNumKinds> warps_{};
    double startPitch_ = -1e300;
    double glidedPitch_ = -1e300;
    bool released_ = false;
    int32_t zoneState_ = Oscillator::kZonePlays;
    // The kinds whose objects were current since their unison records were last cleared.
    uint32_t recordsWritten_ = ~0u;
};
