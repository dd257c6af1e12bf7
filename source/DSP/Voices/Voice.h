// One of the 32 voices of the engine: the per-voice state that renders a note.
#pragma once

#include "source/DSP/Modulation/ExpressionSmoother.h"
#include "source/DSP/Modulation/VellModSource.h"
#include "source/DSP/Voices/OscillatorHolder.h"
#include "source/DSP/Voices/SteadyVoice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct TransportState;
class VellModule;
class ModMatrix;
class OscState;
class VellFilter;
class LFOState;
class SkEnv;
class VoiceModSources;
class MtsEspClient;
class NoiseOsc;
class SubOsc;
struct LFOPointModAssignment;
struct LFOPlaybackShape;

// The processor's side of a voice that has finished: frees the voice's slot.
class VoiceDeallocator
{
public:
    virtual void deallocateVoice(int32_t index) = 0;

protected:
    ~VoiceDeallocator() = default;
};

// The note a voice plays, as voice start writes it.
struct VoiceNote
{
    int32_t noteId = -1;
    int32_t channel = 0;
    int32_t note = 69;
    float velocity = 100.0f / 127.0f;
    // The velocity the oscillators start with (refresh and note start read it).
    float startVelocity = 100.0f / 127.0f;
    // The velocity through the velocity curve, at least 1/127.
    float curvedVelocity = 100.0f / 127.0f;
    double tuning = 0.0;  // cents, from the note event
};

// Portamento of one oscillator slot (A, B, C, noise, sub); pitches in semitones - 130.
struct GlideRecord
{
    bool gliding = false;
    double rate = 1.0;      // progress per sample
    double position = 0.0;  // 0 at the start, 1 at the end
    double start = 199.0;   // the pitch the glide starts from
};

class Voice : public VoiceDeallocateNotifier
{
public:
    static constexpr int32_t kNumModSources = 64;
    static constexpr int32_t kNumSlots = 5;  // oscillators A, B, C, noise and sub
    static constexpr int32_t kNoiseSlot = 3;
    static constexpr int32_t kSubSlot = 4;
    static constexpr int32_t kNumEnvelopes = 4;
    static constexpr int32_t kNumLFOs = 10;
    // The end report of a multisample zone player of main slot k is source kFirstZoneSource + k.
    static constexpr int32_t kFirstZoneSource = 4;

    Voice();
    virtual ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // The modules this voice reads; set once by the processor after construction.
    struct Binding
    {
        int32_t index = 0;
        TransportState* transport = nullptr;
        VellModule* voicePanel = nullptr;
        VellModule* const* routingSlots = nullptr;  // 7
        LFOState* const* lfos = nullptr;            // 10
        VellModule* const* lfoBuses = nullptr;      // 16
        ModMatrix* matrix = nullptr;
        OscState* const* oscillators = nullptr;  // 5
        VellFilter* const* filters = nullptr;    // 2
    };

    void bind(const Binding& binding) { binding_ = binding; }
    const Binding& binding() const { return binding_; }
    int32_t index() const { return binding_.index; }
    // Who frees this voice when it reports its end.
    void setDeallocator(VoiceDeallocator* deallocator) { deallocator_ = deallocator; }

    // Host rate, sub-samples per output sample and the tuning reference.
    void setRates(double sampleRate, int32_t subSamples, double tuningReference);
    double sampleRate() const { return sampleRate_; }
    int32_t subSamples() const { return subSamples_; }

    void setSourceValue(int32_t source, double value);
    double sourceValue(int32_t source) const;

    // The voice's envelopes, LFOs, macros and the other objects the modulation matrix binds.
    VoiceModSources& modSources() { return *modSources_; }
    const VoiceModSources& modSources() const { return *modSources_; }
    SkEnv& envelope(int32_t k);
    const SkEnv& envelope(int32_t k) const;
    // Envelope 1 is in its release (or has never started).
    bool isReleased() const;

    // --- oscillator slots ------------------------------------------------------------------------------
    std::array<OscillatorHolder, 3> holders{};
    // The render's record of the voice while it is steady.
    SteadyVoice steady;
    // Binds the holders to the slot modules of the binding.
    void bindHolders();
    // Builds the oscillator objects of the three holders, the noise and the sub oscillator.
    // Allocates: only while the processor is built, after bindHolders.
    void createOscillators();
    // The noise (slot 3) and sub (slot 4) oscillators; null before createOscillators.
    NoiseOsc* noise() const { return noise_.get(); }
    SubOsc* sub() const { return sub_.get(); }
    // The object slot k plays: the holder's current object for A, B and C, then the noise and the
    // sub oscillator; null for other k or a slot without one.
    Oscillator* slotObject(int32_t k) const
    {
        if (k >= 0 && k < static_cast<int32_t>(holders.size()))
            return holders[static_cast<size_t>(k)].current();
        return k == kNoiseSlot ? noiseObject_ : k == kSubSlot ? subObject_ : nullptr;
    }
    // The sub oscillator's pan jumps to the slot's pan setting (a new note does not glide from the
    // last note's pan).
    void updateSubPan();
    // Appends the live-value entries of the holders and their objects for the modulation matrix.
    void publishOscillators(std::vector<PublisherEntry>& entries);
    // Key and velocity zones of the five slots for a note and a velocity number 0..127.
    void applyKeyVelocityZones(int32_t note, int32_t velocity);
    // Restarts what the retrigger mask names (bit 0 restarts everything unless keepRunning).
    void retrigger(uint64_t mask, bool keepRunning);
    // The holder's object of the slot's current kind, with the note's zone state.
    void refreshHolder(OscillatorHolder& holder);
    // Note start, in this order: envelopes and LFOs restart at their next step; the oscillators
    // start at the random value x and the level (legato keeps their unison state); each holder
    // takes the note with the start flags, continuing `source`'s holder when given, and the
    // voice's oscillator links are rebuilt; "Per Voice" phase memory sets the unison voices up.
    void startEnvelopesAndLFOs();
    void startOscillators(float x, float level, bool noiseLegato, bool legato);
    void linkOscillators(float x, uint32_t flags, const Voice* source);
    void refreshPerVoicePhases();
    // Note-off: every envelope enters its release and the holders are marked released.
    void releaseOscillators();
    // A slot's "Type" changed: the holder plays the object of the new kind, from a clear state.
    void switchOscillatorType(int32_t slot);
    // Phase memory of main slot k, and the contiguous phases of every slot.
    void storeUnisonPhases(int32_t k, bool force);
    void storeContiguousPhases();
    // The current objects of the five slots and the slot modules, as the warp modes read them.
    const VoiceOscillatorLinks& oscillatorLinks() const { return links_; }

    // --- filters ------------------------------------------------------------------------------------
    static constexpr int32_t kNumFilters = 2;
    // Builds the voice's two filters, following the binding's filter modules. Allocates: only while
    // the processor is built.
    void createFilters();
    // Appends the filters' entries: each takes this voice's modulated values of its module.
    void publishFilters(std::vector<PublisherEntry>& entries);
    // Filter f in place on count sub-samples of both channels (at most two, the voice's render);
    // the result is also kept as the filter's last output.
    void renderFilter(int32_t f, float* left, float* right, int32_t count);
    // renderFilter in steps, for filters of several voices run side by side: filter f with its
    // key tracking brought up to date (null: none), the values it renders with, and keeping its
    // output.
    VellFilter* filterToRender(int32_t f);
    const double* filterValues(int32_t f) const;
    void keepFilterOutput(int32_t f, const float* left, const float* right, int32_t count);
    // Both filters start from silence: models reset, cached values unset, last outputs cleared.
    void resetFilters();
    VellFilter* filter(int32_t f) const
    {
        return f >= 0 && f < kNumFilters ? filters_[static_cast<size_t>(f)].get() : nullptr;
    }
    // The last sub-samples filter f rendered.
    struct FilterOutput
    {
        std::array<float, 2> left{};
        std::array<float, 2> right{};
    };
    const FilterOutput& filterOutput(int32_t f) const { return filterOutputs_[static_cast<size_t>(f)]; }

    // --- note ---------------------------------------------------------------------------------------
    VoiceNote note;
    // Every envelope and LFO back to its state before a note.
    void resetToIdle();
    // The longest release that can still sound, in samples: envelope 1's, the flagged envelopes'
    // when the end-flag rule is in force.
    int32_t longestReleaseSamples() const;

    // --- end of the voice ------------------------------------------------------------------------------
    // Source 0..3: envelope k finished; 4..6: a multisample zone player of slot 0..2 finished.
    void checkDeallocate(int32_t source) override;
    // Which envelopes must end before the voice may be freed, and whether that rule is in force.
    std::array<bool, kNumEnvelopes> envelopeEndFlags{};
    bool envelopeEndMode = false;

    // --- glide -----------------------------------------------------------------------------------------
    std::array<GlideRecord, kNumSlots> glide{};
    uint32_t glideMask = 0;
    double glideStartVelocity = 0.0;
    double glideStartNote = 0.0;
    bool noteCurveGlides = false;
    bool velocityCurveGlides = false;
    // Per slot: the note pitch in semitones, the MTS-ESP retuning (semitones).
    std::array<double, kNumSlots> basePitch{};
    std::array<double, kNumSlots> retune{};
    // Per slot: the semitone offset after key-zone folding.
    std::array<float, kNumSlots> zoneOffset{};
    // Per slot: 0 plays; 1 and 2 are the silent states of the key and velocity zones.
    std::array<int32_t, kNumSlots> zoneState{};
    // One smoother per note expression, and which of them are in the processor's smoothing list.
    std::array<ExpressionSmoother, 5> expressionSmoothers{};
    uint8_t smoothingExpressions = 0;
    // The expression tuning (semitones) that note expression gives.
    double expressionTuning = 0.0;
    // The glide position of slot k shaped by a curvature row (linear for -1 or 256 and above): 1
    // at the start, 0 at the end.
    double glideRemaining(int32_t k, int32_t curve) const;
    // The glided pitch of slot k between its origin and its target, whether or not it glides.
    float glideValue(int32_t k, int32_t curve) const;

    // --- pitch -------------------------------------------------------------------------------------
    // What the per-sample pitch update of a voice reads.
    struct PitchUpdate
    {
        uint32_t mask = 0x1f;         // slots whose pitch is handed over
        uint32_t trackedMask = 0x1f;  // slots whose pitch follows the note
        double bend = 0.0;            // semitones
        double base = 0.0;            // the master tuning, semitones
        int32_t curve = -1;           // portamento curve row; linear for -1 or 256 and above
    };
    // Hands the pitches of the slots in the mask to their objects (only the changed ones): the
    // glided target with the MTS-ESP retuning and the expression tuning; a slot that does not
    // follow the note plays its kind's fixed pitch. Also sets the key-track value.
    void updatePitches(const PitchUpdate& update);
    // What one glide step produced: the glided note and velocity looked up in the key and velocity
    // tables (slot 0 only, while the curves glide).
    struct GlideStep
    {
        bool note = false;
        bool velocity = false;
        double noteValue = 0.0;
        double velocityValue = 0.0;
    };
    using CurveTable = std::array<double, 128>;
    // Advances the glide of slot k by its rate; at 1 it stays there and the slot stops gliding.
    GlideStep stepGlide(int32_t k, const CurveTable& keyTable, const CurveTable& velocityTable,
                        int32_t curve);
    // Slot k's MTS-ESP retuning from the client (any channel with anyChannel); a changed value
    // reaches the slot's objects at the next pitch update. False when the slot does not follow the
    // note or nothing changed.
    bool retuneSlotMTS(int32_t k, const MtsEspClient& client, bool anyChannel, uint32_t trackedMask);
    // The retuning in semitones of a note through the client (0 where the master gives nothing).
    static double mtsRetune(const MtsEspClient& client, int32_t note, int32_t channel);
    // The pitch last handed to slot k, on the scale of semitones - 130 (before the kind's fixed
    // pitch, the bend and the reference).
    double slotPitch(int32_t k) const { return slotPitch_[static_cast<size_t>(k)]; }
    // The pitch value last handed to the noise (k = 3, semitones) or the sub (k = 4, 12 log2 Hz).
    double handedPitch(int32_t k) const { return handedPitch_[static_cast<size_t>(k)]; }
    // The value the voice filters' key tracking adds to the cutoff (units of 128 semitones, 0 at
    // middle C).
    double keyTrackValue() const { return keyTrackValue_; }
    // Semitones of a pitch value on the objects' scale ((value + 61) / 12 = log2 Hz) above the
    // slot pitch scale: 12 log2 of the tuning reference.
    double referenceOffset() const { return referenceOffset_; }

    // --- LFOs --------------------------------------------------------------------------------------
    // A transport jump to `position`: tempo-synced LFO anchors after it move back by whole
    // periods (to 0 for a period of 0.01 or less, or when that would pass 0).
    void realignLFOAnchors(double position, double period);
    // Per block: the LFOs that the point-modulation entries name play this voice's own copies of
    // their modules' shapes, with the named points moved by the buses' values in this voice; the
    // other LFOs play their modules' shapes. Entries with a bus above 15, an LFO above 9, an
    // unknown kind or coordinate, a point beyond the shape or an LFO without its copy made are
    // skipped.
    void applyLFOPointModulation(const LFOPointModAssignment* entries, int32_t count);
    // The voice's copy of LFO k's shape, made off the audio thread before point modulation names
    // the LFO (the processor's preparePointShapes) and taken under the message lock, unless the
    // voice has one; kept from then on.
    bool hasPointShape(int32_t k) const { return pointShapes_[static_cast<size_t>(k)] != nullptr; }
    void installPointShape(int32_t k, std::unique_ptr<LFOPlaybackShape>& shape);
    // The shape LFO k plays in this voice when point modulation moves it, else null.
    const LFOPlaybackShape* pointModulatedShape(int32_t k) const;
    // The pitch, note and velocity the glide of slot k has reached.
    double currentGlidePitch(int32_t k, int32_t curve) const;
    double currentGlideNote(int32_t curve) const;
    double currentGlideVelocity(int32_t curve) const;
    // The glide target pitch of slot k (semitones - 130) and the note and velocity targets.
    std::array<double, kNumSlots> glideTarget{};
    double glideTargetNote = 0.0;
    double glideTargetVelocity = 0.0;

    bool active = false;

private:
    Binding binding_;
    VoiceDeallocator* deallocator_ = nullptr;
    std::unique_ptr<VoiceModSources> modSources_;
    double sampleRate_ = 44100.0;
    int32_t subSamples_ = 1;
    double tuningReference_ = 440.0;
    VoiceOscillatorLinks links_;
    std::unique_ptr<NoiseOsc> noise_;
    std::unique_ptr<SubOsc> sub_;
    // The two as the render loop asks for them, per sample.
    Oscillator* noiseObject_ = nullptr;
    Oscillator* subObject_ = nullptr;
    std::array<std::unique_ptr<VellFilter>, kNumFilters> filters_;
    std::array<LivePublisher, kNumFilters> filterValues_{};
    std::array<FilterOutput, kNumFilters> filterOutputs_{};
    std::array<double, kNumFilters> filterKeyTrack_{};
    // Per LFO, the shape point modulation plays (none until made), and which LFOs play them.
    std::array<std::unique_ptr<LFOPlaybackShape>, kNumLFOs> pointShapes_;
    uint32_t pointModulated_ = 0;
    std::array<double, kNumSlots> slotPitch_{};
    std::array<double, kNumSlots> handedPitch_{};
    double keyTrackValue_ = 0.0;
    double referenceOffset_ = 105.37631656229591;  // 12 log2 440

    void rebuildLinks();
    // The noise oscillator's note start: a random start position from the slot's generator.
    void randomizeNoiseStart();
    // The note of main slot k after its key-zone folding.
    int32_t slotNote(int32_t k) const;
    std::array<double, kNumModSources> sources_{};
};
