/*
 * Queues pool events by sample offset and passes them on one sample position at a time. receive
 * files each event as due or later by the block length, beginBlock moves over later events that
 * have come due, runAtSample hands out those at its position, and endBlock empties the due queue
 * and shifts what remains to the next block's time. These steps share nextDueOffset_, which lets a
 * position without events return at once. The emit methods build new events, show them to
 * directOutput when it is set, and hand them to the given receiver.
 */
#include "source/DSP/MidiProcessors/MidiProcessor.h"

#include "source/Core/Math/TransportState.h"
#include "source/DSP/Realtime/ControllerEvent.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

// An output-only event carries its mark in the lowest flag bit: the engine does not play it.
vst3::Event generatedEvent(uint16_t type, int32_t sampleOffset, double ppq, bool outputOnly = false)
{
    vst3::Event e;
    // Clears the whole union too, so that fields a caller leaves unset read as zero.
    std::memset(&e, 0, sizeof e);
    e.busIndex = 0;
    e.sampleOffset = sampleOffset;
    e.ppqPosition = ppq;
    e.flags = static_cast<uint16_t>(kEventFlagMadeInside | kEventFlagToMidiOutput | (outputOnly ? 1 : 0));
    e.type = type;
    return e;
}

}  // namespace

MidiProcessor::MidiProcessor(TransportState* transport, EventPool* pool) : transport_(transport), pool_(pool)
{
    // Reserved here because addCountChange refuses entries beyond the capacity rather than let the
    // vector reallocate.
    pendingCountChanges_.reserve(kCountChangeCapacity);
}

int32_t MidiProcessor::blockLength() const
{
    // Without a transport the block is empty, so events at offset 0 or above all go to the later
    // queue.
    return transport_ ? static_cast<int32_t>(transport_->blockLength) : 0;
}

double MidiProcessor::musicalPosition() const
{
    return transport_ ? transport_->position : 0.0;
}

void MidiProcessor::append(EventRefList& list, PoolEventRef&& event)
{
    if (!list.append(std::move(event))) {
        event.reset();
        countDrop();
    }
}

void MidiProcessor::receive(PoolEventRef&& event)
{
    if (!event)
        return;
    // Read before the move, which leaves `event` without its node.
    const int32_t offset = event->event.sampleOffset;
    if (offset < blockLength()) {
        append(dueQueue_, std::move(event));
        nextDueOffset_ = std::min(nextDueOffset_, offset);
    } else {
        append(laterQueue_, std::move(event));
    }
}

int32_t MidiProcessor::deliverDueEvents()
{
    const int32_t length = blockLength();
    int32_t moved = 0;
    // Closes the gaps in place and keeps arrival order. With a block of 512 and offsets 700, 100,
    // 900, the 100 becomes due, the 900 slides from index 2 to 1, and the list is cut to two
    // entries.
    size_t kept = 0;
    for (size_t i = 0; i < laterQueue_.size(); ++i) {
        PoolEventRef& ref = laterQueue_[i];
        if (!ref)
            continue;
        const int32_t offset = ref->event.sampleOffset;
        if (offset < length) {
            append(dueQueue_, std::move(ref));
            nextDueOffset_ = std::min(nextDueOffset_, offset);
            ++moved;
        } else {
            if (kept != i)
                laterQueue_[kept] = std::move(ref);
            ++kept;
        }
    }
    laterQueue_.truncate(kept);
    return moved;
}

void MidiProcessor::beginBlock(IEventReceiver*)
{
    deliverDueEvents();
}

void MidiProcessor::endBlock(IEventReceiver*)
{
    // The block length of the call, which is also how far the dispatch went: a block of no
    // samples advances nothing.
    const int32_t n = blockLength();
    // Offsets become relative to the next block: after 512 samples, an event at 700 stands at 188.
    for (PoolEventRef& ref : laterQueue_)
        if (ref)
            ref->event.sampleOffset -= n;
    // Due events still waiting, such as those holdsEvent kept back, are discarded here.
    dueQueue_.clear();
    dueCursor_ = 0;
    nextDueOffset_ = INT32_MAX;
    size_t kept = 0;
    for (CountChange change : pendingCountChanges_) {
        // A change takes effect once its time lies inside the finished block: with 512 samples,
        // one at 100 is applied now, while one at 600 is kept as 88. The count is held at zero or
        // above.
        change.time -= n;
        if (change.time < 0)
            activeNoteCount_ = std::max(0, activeNoteCount_ + change.delta);
        else
            pendingCountChanges_[kept++] = change;
    }
    // Shrinking keeps the reserved capacity on which addCountChange relies.
    pendingCountChanges_.resize(kept);
}

bool MidiProcessor::isTriggerKeyEvent(const vst3::Event&)
{
    return false;
}

void MidiProcessor::resetState()
{
    // The base version clears only the note count and its pending changes and leaves both queues
    // as they are.
    activeNoteCount_ = 0;
    pendingCountChanges_.clear();
}

void MidiProcessor::transportStarted(bool) {}

void MidiProcessor::transportStopped() {}

void MidiProcessor::transportJumped(bool) {}

void MidiProcessor::setMpeEnabled(bool enabled)
{
    mpeEnabled_ = enabled;
}

void MidiProcessor::setMpePitchBendRange(int32_t semitones)
{
    mpePitchBendRange_ = semitones;
}

bool MidiProcessor::processEvents(vst3::Event&)
{
    return false;
}

bool MidiProcessor::holdsEvent(const vst3::Event&)
{
    return false;
}

void MidiProcessor::runAtSample(IEventReceiver* output, int32_t position)
{
    currentSample_ = position;
    // Set only while the dispatch runs, so that overrides called from it can reach the receiver.
    output_ = output;
    passDueEventsAt(output, position);
    output_ = nullptr;
}

void MidiProcessor::passDueEventsAt(IEventReceiver* output, int32_t position)
{
    if (position < nextDueOffset_)
        return;
    const size_t count = dueQueue_.size();
    // Only the emptied entries at the front are skipped for good; gaps further on are passed over
    // in the loop.
    while (dueCursor_ < count && !dueQueue_[dueCursor_])
        ++dueCursor_;
    // Entries at earlier offsets can no longer be reached; only later ones count for the next stop.
    int32_t next = INT32_MAX;
    // The queue is in arrival order, not sorted by offset, so the scan runs to the end. With
    // offsets 5, 40, 12 at position 5, the first is passed on and `next` becomes 12.
    for (size_t i = dueCursor_; i < count; ++i) {
        PoolEventRef& ref = dueQueue_[i];
        if (!ref)
            continue;
        const int32_t offset = ref->event.sampleOffset;
        // A held event stays in the queue but does not count towards `next`, so it does not bring
        // the dispatch back to its position.
        if (offset == position && !holdsEvent(ref->event)) {
            // processEvents runs even without an output; an unconsumed event then has nowhere to
            // go and is released.
            if (processEvents(ref->event) || output == nullptr)
                ref.reset();
            else
                output->receive(std::move(ref));
        } else if (offset > position) {
            next = std::min(next, offset);
        }
    }
    nextDueOffset_ = next;
}

void MidiProcessor::emitControllerEvent(uint16_t controller, double value, int32_t sampleOffset,
                                        double ppqPosition, uint8_t flagByte)
{
    const vst3::Event event = makeControllerEvent(controller, value, sampleOffset, ppqPosition, flagByte);
    if (directOutput)
        directOutput->sendEvent(event);
    PoolEventRef ref = pool_->allocate(event);
    // Queued here rather than handed on, so the event still passes this processor's own holdsEvent
    // and processEvents at its offset.
    if (ref)
        receive(std::move(ref));
    else
        countDrop();
}

void MidiProcessor::addCountChange(int32_t delta, int32_t time)
{
    if (pendingCountChanges_.size() < pendingCountChanges_.capacity())
        pendingCountChanges_.push_back({delta, time});
    else
        countDrop();
}

namespace {

// Shows the event to the direct output; answers whether it goes on into the chain.
bool showDirect(IEventOutput* direct, vst3::Event& e, bool outputOnly)
{
    // With no direct output, even an output-only event goes on, as the chain is then its only way
    // out.
    if (direct == nullptr)
        return true;
    direct->sendEvent(e);
    // Cleared only after sendEvent, so that the direct output sees the original flags and the copy
    // in the chain is not sent to the MIDI output a second time.
    e.flags = static_cast<uint16_t>(e.flags & ~kEventFlagToMidiOutput);
    return !outputOnly;
}

}  // namespace

void MidiProcessor::handOn(IEventReceiver* to, const vst3::Event& e)
{
    PoolEventRef ref = pool_->allocate(e);
    // With no receiver, `ref` gives its node back when it goes out of scope.
    if (ref && to)
        to->receive(std::move(ref));
}

void MidiProcessor::emitNoteOn(IEventReceiver* to, int16_t channel, int16_t pitch, float velocity,
                               int32_t noteId, int32_t sampleOffset, double ppq)
{
    vst3::Event e = generatedEvent(vst3::Event::kNoteOnEvent, sampleOffset, ppq);
    e.noteOn = {channel, pitch, 0.0f, velocity, 0, noteId};
    // The answer can be ignored: it is true whenever outputOnly is false.
    showDirect(directOutput, e, false);
    handOn(to, e);
}

void MidiProcessor::emitNoteOff(IEventReceiver* to, int16_t channel, int16_t pitch, float velocity,
                                int32_t noteId, int32_t sampleOffset, double ppq)
{
    vst3::Event e = generatedEvent(vst3::Event::kNoteOffEvent, sampleOffset, ppq);
    // The field order differs from noteOn: here the note id comes before the tuning.
    e.noteOff = {channel, pitch, velocity, noteId, 0.0f};
    showDirect(directOutput, e, false);
    handOn(to, e);
}

void MidiProcessor::emitPolyPressure(IEventReceiver* to, int16_t channel, int16_t pitch, float pressure,
                                     int32_t noteId, int32_t sampleOffset, double ppq, bool outputOnly)
{
    vst3::Event e = generatedEvent(vst3::Event::kPolyPressureEvent, sampleOffset, ppq, outputOnly);
    e.polyPressure = {channel, pitch, pressure, noteId};
    if (!showDirect(directOutput, e, outputOnly))
        return;
    handOn(to, e);
}

void MidiProcessor::emitNoteExpression(IEventReceiver* to, int32_t index, int32_t noteId, double value,
                                       int32_t sampleOffset, double ppq, bool outputOnly)
{
    // VST 3 type ids by expression index; brightness is 5 because vibrato and expression take 3
    // and 4.
    static constexpr uint32_t kTypeIds[4] = {0, 1, 2, 5};
    if (index < 0 || index > 3)
        return;
    vst3::Event e = generatedEvent(vst3::Event::kNoteExpressionValueEvent, sampleOffset, ppq, outputOnly);
    e.noteExpressionValue = {kTypeIds[index], noteId, value};
    if (!showDirect(directOutput, e, outputOnly))
        return;
    handOn(to, e);
}

void MidiProcessor::emitController(IEventReceiver* to, uint16_t controller, double value,
                                   int32_t sampleOffset, double ppq, bool outputOnly)
{
    vst3::Event e = makeControllerEvent(controller, value, sampleOffset, ppq, outputOnly ? 1 : 0);
    if (!showDirect(directOutput, e, outputOnly))
        return;
    handOn(to, e);
}

void MidiProcessor::emitPitchBend(IEventReceiver* to, double value, int32_t sampleOffset, double ppq,
                                  bool outputOnly)
{
    // Each half has its own scale, because 8192 steps lie below the centre but only 8191 above it:
    // 0.25 gives 4096, 0.5 gives 8192, 0.75 gives 12287 and 1.0 gives 16383. A single factor of
    // 16384 would overshoot at the top.
    const auto n = static_cast<int32_t>(value > 0.5 ? value * 16382.0 + 1.0 : value * 16384.0);
    // Catches values outside 0..1 before the split into bytes.
    const int32_t bend = std::clamp(n, 0, 16383);
    vst3::Event e = generatedEvent(kControllerChangeEvent, sampleOffset, ppq, outputOnly);
    e.midiCCOut.controlNumber = static_cast<uint8_t>(kControllerPitchBend);
    e.midiCCOut.channel = 0;
    // Low seven bits first, then the high seven: the centre 8192 becomes 0 and 64. Each part is at
    // most 127 and so fits the signed byte.
    e.midiCCOut.value = static_cast<int8_t>(bend & 0x7F);
    e.midiCCOut.value2 = static_cast<int8_t>((bend >> 7) & 0x7F);
    if (!showDirect(directOutput, e, outputOnly))
        return;
    handOn(to, e);
}
