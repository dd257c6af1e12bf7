// The chain of the three MIDI processors: routes incoming events, steps the processors sample by
// sample in order, keeps the notes that left the chain and flushes them after a reset request.
#pragma once

#include "source/DSP/MidiProcessors/MidiProcessor.h"
#include "source/DSP/MidiProcessors/SoundingNoteList.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

class MidiProcessorHandler final : public MidiProcessor
{
public:
    static constexpr int32_t kNumProcessors = 3;
    static constexpr size_t kSoundingNoteCapacity = 65536;

    using SoundingNote = SoundingNoteList::Note;

    // Stands between the last processor and the engine during one chain step: keeps the list of
    // sounding notes current and forwards every event.
    class EventReceiverProxy : public IEventReceiver
    {
    public:
        EventReceiverProxy(IEventReceiver* target, MidiProcessorHandler* handler)
            : target_(target), handler_(handler)
        {}
        void receive(PoolEventRef&& event) override;

    private:
        IEventReceiver* target_;
        MidiProcessorHandler* handler_;
    };

    MidiProcessorHandler(TransportState* transport, EventPool* pool);

    // Installs the clip player, the arpeggiator and the pitch quantizer in chain order.
    void install(MidiProcessor* clipPlayer, MidiProcessor* arp, MidiProcessor* quantizer);
    MidiProcessor* processor(int32_t index) const { return processors_[static_cast<size_t>(index)]; }

    // Routes an event into the chain: to the first processor whose trigger keys play it, else to
    // the clip player.
    void receive(PoolEventRef&& event) override;
    // Into the handler's own queues: such events pass none of the three processors.
    void receiveDirect(PoolEventRef&& event) { MidiProcessor::receive(std::move(event)); }

    void beginBlock(IEventReceiver* output) override;
    void endBlock(IEventReceiver* output) override;
    // Marks a flush for the start of the next block (ignored before the first block).
    void resetState() override;
    void transportStarted(bool newPosition) override;
    void transportStopped() override;
    void transportJumped(bool newPosition) override;
    void setMpeEnabled(bool enabled) override;
    void setMpePitchBendRange(int32_t semitones) override;
    // Steps the whole chain at one sample position; what leaves it goes to `output`. Nothing due
    // anywhere in the chain and nothing else waiting: every step would pass nothing.
    void runAtSample(IEventReceiver* output, int32_t position) override
    {
        if (idleAt(position) && processors_[0]->idleAt(position) && processors_[1]->idleAt(position) &&
            processors_[2]->idleAt(position))
            return;
        runSteps(output, position);
    }
    // The first position at which any step of the chain may do something.
    int32_t chainIdleUntil() const
    {
        return std::min({idleUntil(), processors_[0]->idleUntil(), processors_[1]->idleUntil(),
                         processors_[2]->idleUntil()});
    }

    const SoundingNoteList& soundingNotes() const { return soundingNotes_; }
    bool resetPending() const { return resetPending_; }
    bool started() const { return started_; }

private:
    // The steps of runAtSample: each processor in chain order, then the handler's own events.
    [[gnu::noinline]] void runSteps(IEventReceiver* output, int32_t position);
    void flush(IEventReceiver* output);
    void send(IEventReceiver* output, const vst3::Event& event);

    std::array<MidiProcessor*, kNumProcessors> processors_{};
    SoundingNoteList soundingNotes_{kSoundingNoteCapacity};
    bool resetPending_ = false;
    bool started_ = false;
};
