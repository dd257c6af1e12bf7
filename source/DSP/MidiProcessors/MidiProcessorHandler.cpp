/*
 * Runs three processors as one MIDI chain and keeps track of the notes that have left it. Within a
 * step each processor sends into the next one at the same sample position, and the last one sends
 * through a proxy that updates the list of sounding notes before the engine gets the event. A
 * reset is only marked when it is asked for; the next beginBlock carries it out and uses the list
 * to end the notes. install() has to come first, because the other methods use the processor
 * pointers without a null check.
 */
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"

#include "source/Core/Math/TransportState.h"
#include "source/DSP/Realtime/ControllerEvent.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr uint16_t kChainEventFlags = kEventFlagMadeInside | kEventFlagToMidiOutput;
constexpr uint8_t kAllNotesOff = 123;
constexpr float kFlushVelocity = 64.0f / 127.0f;

vst3::Event chainEvent(uint16_t type, double position)
{
    vst3::Event event;
    // Event holds a union of payloads, so zeroing all its bytes gives a defined value to the
    // payload fields a caller leaves unset.
    std::memset(&event, 0, sizeof event);
    event.busIndex = 0;
    event.sampleOffset = 0;
    event.ppqPosition = position;
    event.flags = kChainEventFlags;
    event.type = type;
    return event;
}

}  // namespace

// The list is updated before the event is forwarded, since `e` refers into the pooled event and
// must not be used once that has been moved away. A null target still leaves the list current.
void MidiProcessorHandler::EventReceiverProxy::receive(PoolEventRef&& event)
{
    if (!event)
        return;
    const vst3::Event& e = event->event;
    if (e.type == vst3::Event::kNoteOnEvent)
        handler_->soundingNotes_.add({e.noteOn.channel, e.noteOn.pitch, e.noteOn.noteId});
    else if (e.type == vst3::Event::kNoteOffEvent)
        handler_->soundingNotes_.remove({e.noteOff.channel, e.noteOff.pitch, e.noteOff.noteId});
    if (target_)
        target_->receive(std::move(event));
}

MidiProcessorHandler::MidiProcessorHandler(TransportState* transport, EventPool* pool)
    : MidiProcessor(transport, pool)
{}

void MidiProcessorHandler::install(MidiProcessor* clipPlayer, MidiProcessor* arp, MidiProcessor* quantizer)
{
    processors_ = {clipPlayer, arp, quantizer};
    for (size_t i = 0; i < processors_.size(); ++i) {
        processors_[i]->chainOwner = this;
        processors_[i]->nextInChain = i + 1 < processors_.size() ? processors_[i + 1] : nullptr;
    }
}

void MidiProcessorHandler::receive(PoolEventRef&& event)
{
    if (!event)
        return;
    for (MidiProcessor* p : processors_)
        if (p->isTriggerKeyEvent(event->event)) {
            // The qualified call bypasses any receive() override of the processor. The event is
            // moved from here, so the loop must end at the first match.
            p->MidiProcessor::receive(std::move(event));
            return;
        }
    processors_[0]->MidiProcessor::receive(std::move(event));
}

void MidiProcessorHandler::beginBlock(IEventReceiver* output)
{
    started_ = true;
    // The flush goes first, so the note-offs for old notes reach the output ahead of anything the
    // processors send in this block.
    if (resetPending_)
        flush(output);
    for (MidiProcessor* p : processors_)
        p->beginBlock(output);
    deliverDueEvents();
}

void MidiProcessorHandler::endBlock(IEventReceiver* output)
{
    for (MidiProcessor* p : processors_)
        p->endBlock(output);
    MidiProcessor::endBlock(output);
}

// Ending notes needs an output, which is not at hand here, so the request waits for beginBlock.
// Several requests before that block lead to one flush.
void MidiProcessorHandler::resetState()
{
    if (started_)
        resetPending_ = true;
}

void MidiProcessorHandler::transportStarted(bool newPosition)
{
    for (MidiProcessor* p : processors_)
        p->transportStarted(newPosition);
}

void MidiProcessorHandler::transportStopped()
{
    resetState();
    for (MidiProcessor* p : processors_)
        p->transportStopped();
}

void MidiProcessorHandler::transportJumped(bool newPosition)
{
    for (MidiProcessor* p : processors_)
        p->transportJumped(newPosition);
}

void MidiProcessorHandler::setMpeEnabled(bool enabled)
{
    for (MidiProcessor* p : processors_)
        p->setMpeEnabled(enabled);
    MidiProcessor::setMpeEnabled(enabled);
}

void MidiProcessorHandler::setMpePitchBendRange(int32_t semitones)
{
    for (MidiProcessor* p : processors_)
        p->setMpePitchBendRange(semitones);
    MidiProcessor::setMpePitchBendRange(semitones);
}

void MidiProcessorHandler::runSteps(IEventReceiver* output, int32_t position)
{
    MidiProcessor* clipPlayer = processors_[0];
    MidiProcessor* arp = processors_[1];
    MidiProcessor* quantizer = processors_[2];
    // The order carries a note through the chain without delay: what the clip player sends at this
    // position is with the arpeggiator before that one runs, and likewise for the quantizer.
    clipPlayer->runAtSample(arp, position);
    arp->runAtSample(quantizer, position);
    EventReceiverProxy proxy(output, this);
    quantizer->runAtSample(&proxy, position);
    // The handler's own events use the same proxy, so notes that skipped the processors are also
    // in the list and a flush can end them.
    passDueEventsAt(&proxy, position);
}

void MidiProcessorHandler::send(IEventReceiver* output, const vst3::Event& event)
{
    PoolEventRef ref = pool_->allocate(event);
    if (!ref) {
        countDrop();
        return;
    }
    if (output)
        output->receive(std::move(ref));
}

void MidiProcessorHandler::flush(IEventReceiver* output)
{
    resetPending_ = false;
    // Qualified on purpose: the handler's own resetState() would only set resetPending_ again.
    MidiProcessor::resetState();
    for (MidiProcessor* p : processors_)
        p->resetState();
    const double position = musicalPosition();
    // The note-offs go straight to the output and not through the proxy, which would remove
    // entries from the list while it is being walked. The list is cleared afterwards.
    soundingNotes_.forEach([&](const SoundingNote& note) {
        vst3::Event off = chainEvent(vst3::Event::kNoteOffEvent, position);
        off.noteOff.channel = static_cast<int16_t>(note.channel);
        off.noteOff.pitch = static_cast<int16_t>(note.pitch);
        off.noteOff.velocity = kFlushVelocity;
        off.noteOff.noteId = note.noteId;
        off.noteOff.tuning = 0.0f;
        send(output, off);
    });
    soundingNotes_.clear();
    // Sent on all 16 channels whatever the list held: with 3 sounding notes a flush sends 3
    // note-offs and then 16 controllers.
    for (int32_t channel = 0; channel < 16; ++channel) {
        vst3::Event cc = chainEvent(kControllerChangeEvent, position);
        cc.midiCCOut.controlNumber = kAllNotesOff;
        cc.midiCCOut.channel = static_cast<int8_t>(channel);
        cc.midiCCOut.value = 127;
        cc.midiCCOut.value2 = 0;
        send(output, cc);
    }
}
