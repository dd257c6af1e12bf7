// The arpeggiator's step engine: for every shape but "Pattern" it steps through the held notes in
// the shape's order, plays each picked note transposed with a gate counted in samples and keeps
// the notes it sounds until their gates end.
#pragma once

#include "source/DSP/MidiProcessors/ArpNote.h"
#include "source/DSP/MidiProcessors/NoteExpressionLink.h"

#include <array>
#include <climits>
#include <cstdint>

struct TransportState;

// The settings a step plays with: the active clip's values shifted by the arpeggiator's modifiers.
struct ArpStepSettings
{
    int32_t shape = 1;
    int32_t transposeShape = 1;
    int32_t repeats = 0;
    int32_t range = 0;
    int32_t offset = 0;
    int32_t shift = 0;
    int32_t transpose = 0;
    double gatePercent = 100.0;
    double chance = 1.0;
    bool chancePre = false;
    bool velocityEnabled = false;
    double velocityDecaySeconds = 0.0;
    double velocityTarget = 1.0;
    bool beatSync = true;
    // Steps per song beat while synced; the free rate's step period in milliseconds otherwise.
    double rateFactor = 4.0;
    double freeMilliseconds = 100.0;
};

// What the engine needs of the arpeggiator that owns it.
class ArpStepHost
{
public:
    virtual const ArpStepSettings& stepSettings() = 0;
    // Whether note events can be sent now (only inside the chain's step of a sample).
    virtual bool canSend() const = 0;
    virtual void sendNoteOn(int16_t channel, int16_t pitch, float velocity, int32_t noteId) = 0;
    virtual void sendNoteOff(int16_t channel, int16_t pitch, float velocity, int32_t noteId) = 0;
    // A held note's expression for a generated note (4 as poly pressure); output-only events go
    // only to the host's MIDI output when the processor sends there directly.
    virtual void sendExpression(int32_t index, int16_t channel, int16_t pitch, int32_t noteId, double value,
                                bool outputOnly) = 0;
    virtual int32_t allocateNoteId() = 0;
    // The transposition sequence: its step count, the index it plays, and a move to a step.
    virtual int32_t transposeStep() const = 0;
    virtual int32_t transposeIndex() const = 0;
    virtual void setTransposeStep(int32_t step) = 0;
    // Whether expressions that differ from their defaults go out with each new note.
    virtual bool sendsExpressions() const = 0;

protected:
    ~ArpStepHost() = default;
};

class ArpStepEngine
{
public:
    static constexpr int32_t kMaxHeldNotes = 32;
    static constexpr int32_t kMaxSounding = 128;
    static constexpr float kReleaseVelocity = 64.0f / 127.0f;

    struct SoundingNote
    {
        int16_t channel = 0;
        int16_t pitch = 0;
        int32_t noteId = -1;
        int32_t remaining = 0;
        const ArpNote* held = nullptr;
        // The voice that follows the note's expressions, and its index there.
        NoteExpressionDest* receiver = nullptr;
        int32_t receiverIndex = -1;
    };

    // Random shapes and chance draw from the calling thread's note draws.
    ArpStepEngine(ArpStepHost& host, const TransportState& transport);

    // The held notes in play order (the arpeggiator keeps the array; `count` of them are used).
    void setHeldNotes(ArpNote* const* notes, const int32_t* count)
    {
        held_ = notes;
        heldCount_ = count;
    }

    // A new pass: optionally every sounding note ends; the shape's cycle over the held notes.
    void restartCycle(bool release, int32_t shape);
    // The clock restarts (for every shape but "Pattern").
    void resetTiming(int32_t shape);
    // Once per sample: gates end and a step is taken when one is due.
    void step();
    // Every sounding note ends (later, when nothing can be sent now).
    void releaseSoundingNotes();
    // Takes the rate of the settings: the free period, or the synced steps per beat.
    void updateRate(const ArpStepSettings& settings);
    // A held note's new expression value goes to every note sounding from it.
    void sendNoteExpression(const ArpNote* held, int32_t index, double value, bool outputOnly);
    // A value of a held note that another processor's note feeds goes to the voices that follow
    // the notes sounding from it (the host's changes reach them as events instead).
    void passLiveExpression(const ArpNote* held, int32_t index, double value);
    // The voice `receiver` (under `receiverIndex`) follows the sounding note of that id; with
    // `values` it gets the note's current values. False when no note of that id sounds.
    bool follow(int32_t noteId, int32_t receiverIndex, NoteExpressionSource::Values* values,
                NoteExpressionDest* receiver);
    // The voice of the note of that id ended, or the voice of that receiver index starts another.
    void voiceEnded(int32_t noteId);
    void detachReceiver(const NoteExpressionDest* receiver, int32_t receiverIndex);
    // The sounding notes are forgotten without note-offs (someone else ended them).
    void forgetSoundingNotes()
    {
        soundingCount_ = 0;
        releasePending = false;
    }
    // The sounding notes made from a held note that ends forget it.
    void forgetHeldNote(const ArpNote* held);
    // The cycle length of `shape` over the current held notes.
    void updateCycleLength(int32_t shape);
    // The synced step in progress is not taken again.
    void holdSyncedTick();
    // The shuffled order of "Rand Once" over the current held notes.
    void shuffleOnceOrder(uint32_t seed);

    int32_t sampleIndex = 0;
    int32_t cycleLength = 1;
    int32_t stepIndex = -1;
    int32_t noteLastRandom = -1;
    int32_t currentIndex = -1;
    double stepsPerBeat = 4.0;
    int64_t lastTick = INT64_MIN;
    double freePeriod = 4.41;
    double freeInterval = 4.41;
    double freeCount = 0.0;
    double nextFreeStep = -1.0;
    bool releasePending = false;
    bool stepNow = false;

    int32_t soundingCount() const { return soundingCount_; }
    // The tempo changed: the sounding notes' remaining samples scale by old tempo / new tempo.
    void scaleRemainingSamples(double ratio);
    const SoundingNote& sounding(int32_t index) const { return sounding_[static_cast<size_t>(index)]; }

private:
    int32_t heldCount() const { return heldCount_ ? *heldCount_ : 0; }
    void takeStep();
    void playHeldNote(const ArpNote& note, int32_t semitones, const ArpStepSettings& settings);
    void endSounding(int32_t index);
    double swungSongPosition() const;

    ArpStepHost& host_;
    const TransportState& transport_;
    ArpNote* const* held_ = nullptr;
    const int32_t* heldCount_ = nullptr;
    std::array<int32_t, kMaxHeldNotes> noteOnceOrder_{};
    std::array<SoundingNote, kMaxSounding> sounding_{};
    int32_t soundingCount_ = 0;
};
