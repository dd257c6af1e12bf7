// The MIDI processors between the host's events and the voices (clip player, arpeggiator, pitch
// quantizer), and the chain that holds them.
#pragma once

#include "source/DSP/Realtime/EventPool.h"

#include "sdk/vst3/ivstevents.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TransportState;
class MidiProcessorHandler;

// Takes events handed on through the chain: the receiver owns the node from then on.
class IEventReceiver
{
public:
    virtual void receive(PoolEventRef&& event) = 0;

protected:
    ~IEventReceiver() = default;
};

// Sends an event straight to the host's MIDI output of the current block.
class IEventOutput
{
public:
    virtual void sendEvent(const vst3::Event& event) = 0;

protected:
    ~IEventOutput() = default;
};

// One MIDI processor: events of the current block wait in the due queue until the per-sample
// dispatch reaches their sample offset; later ones wait in the later queue. The queues are
// reserved once and never grow: an event that finds its queue full is dropped and counted.
class MidiProcessor : public IEventReceiver
{
public:
    // Twice the events the processor accepts from the host in one block, so that note-offs and
    // controller changes find room after a block full of new notes.
    static constexpr size_t kQueueCapacity = 131072;
    static constexpr size_t kCountChangeCapacity = 9000;

    struct CountChange
    {
        int32_t delta;
        int32_t time;
    };

    MidiProcessor(TransportState* transport, EventPool* pool);
    virtual ~MidiProcessor() = default;
    MidiProcessor(const MidiProcessor&) = delete;
    MidiProcessor& operator=(const MidiProcessor&) = delete;

    // Into the due queue when the event falls inside the current block, else into the later queue.
    void receive(PoolEventRef&& event) override;
    virtual void beginBlock(IEventReceiver* output);
    virtual void endBlock(IEventReceiver* output);
    // True when a trigger key of this processor plays the event (the chain then routes it here).
    virtual bool isTriggerKeyEvent(const vst3::Event& event);
    // Forgets every note and event in flight.
    virtual void resetState();
    virtual void transportStarted(bool newPosition);
    virtual void transportStopped();
    virtual void transportJumped(bool newPosition);
    virtual void setMpeEnabled(bool enabled);
    virtual void setMpePitchBendRange(int32_t semitones);
    // True when the processor consumed the event; false lets it (possibly changed) continue.
    virtual bool processEvents(vst3::Event& event);
    // True while an event must not be passed on yet.
    virtual bool holdsEvent(const vst3::Event& event);
    // One sample position of the chain: passes the due events at `position` to `output`.
    virtual void runAtSample(IEventReceiver* output, int32_t position);
    // Takes `position` as the current sample and answers whether runAtSample there would do
    // nothing: no event due at it and no other work of the processor's own waiting. Not virtual:
    // the chain asks every processor at every sample, and each keeps its own work marked.
    bool idleAt(int32_t position)
    {
        currentSample_ = position;
        return position < nextDueOffset_ && ownWork_ == 0;
    }
    // The first position at which runAtSample may do something: the next due event, or 0 while
    // work of the processor's own waits. Only an event received or work of its own moves it.
    int32_t idleUntil() const { return ownWork_ == 0 ? nextDueOffset_ : 0; }

    // Moves the later events that now fall inside the block to the end of the due queue; answers
    // how many moved.
    int32_t deliverDueEvents();
    // Emits a controller change of the processor's own (flags 0xC000 plus `flagByte`): to the
    // direct output when one is set, and into this processor's queues.
    void emitControllerEvent(uint16_t controller, double value, int32_t sampleOffset, double ppqPosition,
                             uint8_t flagByte);
    // A count change dated `time` samples into the block.
    void addCountChange(int32_t delta, int32_t time);

    int32_t currentSample() const { return currentSample_; }
    int32_t activeNoteCount() const { return activeNoteCount_; }
    const int32_t* activeNoteCountAddress() const { return &activeNoteCount_; }
    size_t dueCount() const { return dueQueue_.size(); }
    size_t laterCount() const { return laterQueue_.size(); }
    // The event of a later-queue entry, in arrival order (null when handed on or out of range).
    const vst3::Event* laterEvent(size_t index) const
    {
        return index < laterQueue_.size() && laterQueue_[index] ? &laterQueue_[index]->event : nullptr;
    }
    bool mpeEnabled() const { return mpeEnabled_; }
    int32_t mpePitchBendRange() const { return mpePitchBendRange_; }
    // Events and count changes dropped because their list was full.
    uint64_t droppedCount() const { return dropped_; }

    IEventOutput* directOutput = nullptr;
    MidiProcessorHandler* chainOwner = nullptr;
    // The processor after this one in the chain (null for the last).
    MidiProcessor* nextInChain = nullptr;
    bool lenientNoteOffMatch = false;
    // Whether what the processor generates is copied to the host's MIDI output.
    bool sendsToMidiOutput = false;

protected:
    // Hands every due event at `position` that the hold test releases and processEvents does not
    // consume to `output`; consumed events go back to the pool.
    void passDueEventsAt(IEventReceiver* output, int32_t position);
    int32_t blockLength() const;
    double musicalPosition() const;
    void countDrop() { ++dropped_; }
    // Marks or clears one kind of the processor's own work (a bit of its choosing) that waits
    // for its next runAtSample besides the due events.
    void setOwnWork(uint32_t kind, bool waiting) { ownWork_ = waiting ? ownWork_ | kind : ownWork_ & ~kind; }
    // Appends to a reserved list, or drops and counts the event.
    void append(EventRefList& list, PoolEventRef&& event);

    // Events the processor generates (flags 0xC000), handed to `to`, the next processor of the
    // chain; the direct output, when set, is shown each one first and takes over the copy to the
    // host's MIDI output. An event no one takes goes back to the pool, freeing a generated note id
    // that a note-off carries. Output-only events reach only the direct output when there is one.
    void emitNoteOn(IEventReceiver* to, int16_t channel, int16_t pitch, float velocity, int32_t noteId,
                    int32_t sampleOffset, double ppq);
    void emitNoteOff(IEventReceiver* to, int16_t channel, int16_t pitch, float velocity, int32_t noteId,
                     int32_t sampleOffset, double ppq);
    void emitPolyPressure(IEventReceiver* to, int16_t channel, int16_t pitch, float pressure, int32_t noteId,
                          int32_t sampleOffset, double ppq, bool outputOnly);
    // Expression index 0 volume, 1 pan, 2 tuning, 3 brightness; any other sends nothing.
    void emitNoteExpression(IEventReceiver* to, int32_t index, int32_t noteId, double value,
                            int32_t sampleOffset, double ppq, bool outputOnly);
    // The event in a node of the pool, to `to`; back to the pool when no one takes it.
    void handOn(IEventReceiver* to, const vst3::Event& e);
    // A controller (0..127, 128 channel pressure) of a value 0..1 on channel 0.
    void emitController(IEventReceiver* to, uint16_t controller, double value, int32_t sampleOffset,
                        double ppq, bool outputOnly);
    // A value of 0..1 (0.5 the centre) as a 14-bit bend on channel 0.
    void emitPitchBend(IEventReceiver* to, double value, int32_t sampleOffset, double ppq, bool outputOnly);

    TransportState* transport_;
    EventPool* pool_;
    EventRefList laterQueue_{kQueueCapacity};
    EventRefList dueQueue_{kQueueCapacity};
    int32_t currentSample_ = 0;
    int32_t activeNoteCount_ = 0;
    std::vector<CountChange> pendingCountChanges_;
    bool mpeEnabled_ = false;
    int32_t mpePitchBendRange_ = 48;
    IEventReceiver* output_ = nullptr;

private:
    // Index of the first due entry not yet handed on, and the smallest sample offset among the
    // entries from there (INT32_MAX when none): a position below it has nothing to hand on.
    size_t dueCursor_ = 0;
    int32_t nextDueOffset_ = INT32_MAX;
    uint32_t ownWork_ = 0;
    uint64_t dropped_ = 0;
};
