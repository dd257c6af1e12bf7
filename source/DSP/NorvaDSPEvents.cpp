// The host's input of a block: events read into the MIDI chain, controller parameters turned into
// controller events, parameter queues bound for sample-accurate automation, and input held over
// from a block that could not take the engine.
#include "source/DSP/NorvaDSP.h"

#include "platform/MtsEsp.h"
#include "source/DSP/ControllerParameters.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/Realtime/ControllerEvent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

using namespace vst3;

namespace {

constexpr ParamID kFirstControllerParamId = NorvaDSP::kFirstControllerParamId;
constexpr int32_t kSkipListSize = 129;
// Note-offs of one sample offset that can end a note-on of the same offset before it sounds.
constexpr int32_t kMaxPairedNoteOffs = 256;

bool isTuningSysEx(const Event& e)
{
    const DataEvent& d = e.data;
    return d.type == DataEvent::kMidiSysEx && d.size >= 5 && d.bytes != nullptr && d.bytes[0] == 0xF0 &&
           (d.bytes[1] == 0x7E || d.bytes[1] == 0x7F) && d.bytes[3] == 0x08;
}

// A note-off at the same offset that ends the note-on before it sounds.
bool endsNote(const NoteOnEvent& on, const NoteOffEvent& off)
{
    if (off.noteId != -1)
        return off.noteId == on.noteId;
    return on.noteId == -1 && off.channel == on.channel && off.pitch == on.pitch;
}

// Calls f(queue, id) for each parameter queue of the block that is not a MIDI controller's.
template <class F>
void forEachAutomationQueue(IParameterChanges* changes, F&& f)
{
    if (!changes)
        return;
    const int32 count = changes->getParameterCount();
    for (int32 q = 0; q < count; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue)
            continue;
        const ParamID id = queue->getParameterId();
        if (id >= kFirstControllerParamId && id != kModWheelProxyParamID && id != kPitchBendProxyParamID)
            continue;
        f(queue, id);
    }
}

bool carriesChange(IParameterChanges* changes, ParamID id)
{
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i)
        if (IParamValueQueue* queue = changes->getParameterData(i); queue && queue->getParameterId() == id)
            return true;
    return false;
}

}  // namespace

void NorvaDSP::forwardToChain(const Event& event)
{
    PoolEventRef ref = eventPool_->allocate(event);
    if (!ref) {
        ++droppedEvents_;
        return;
    }
    midiChain_->receive(std::move(ref));
}

void NorvaDSP::readInputEvents(IEventList* events, bool hold)
{
    if (!hold)
        hostNoteExpressionCount_ = 0;
    if (!events)
        return;
    const int32 count = events->getEventCount();
    if (count <= 0)
        return;  // before the lists below are cleared: most blocks bring no events
    std::array<int32_t, kSkipListSize> skip{};
    int32_t skipCount = 0;
    std::array<std::pair<int32, NoteOffEvent>, kMaxPairedNoteOffs> groupOffs{};
    int32_t groupOffCount = 0;
    int32 groupEnd = 0;
    int32_t groupOffset = -1;
    const size_t already = hold ? heldEvents_.size() : eventPool_->pendingEvents.size();
    size_t accepted = 0;
    // A busy block leaves the tuning alone: the message thread may be changing it.
    const bool filterMts = !hold && tuningData_.empty() && param(kParamEnableMTSESP).plain >= 0.5;
    for (int32 i = 0; i < count; ++i) {
        if (std::find(skip.begin(), skip.begin() + skipCount, i) != skip.begin() + skipCount)
            continue;
        Event e;
        if (events->getEvent(i, e) != kResultOk)
            continue;
        // Past the block's maximum only note-offs are still read: no note may hang.
        if (already + accepted >= static_cast<size_t>(kMaxHostEvents) && e.type != Event::kNoteOffEvent) {
            ++droppedEvents_;
            continue;
        }
        e.sampleOffset = std::max(e.sampleOffset, 0);
        switch (e.type) {
        case Event::kNoteOnEvent: {
            const int32_t channel = mpeActive_ ? -1 : e.noteOn.channel;
            if (filterMts && mtsClient_->shouldFilterNote(e.noteOn.pitch, channel))
                continue;
            bool ended = false;
            if (i >= groupEnd || e.sampleOffset != groupOffset) {
                groupOffset = e.sampleOffset;
                // The note-offs at this offset, found once for all note-ons at the offset; the
                // scan stops at the first later event with a larger offset.
                groupEnd = i + 1;
                groupOffCount = 0;
                for (; groupEnd < count; ++groupEnd) {
                    Event later;
                    if (events->getEvent(groupEnd, later) != kResultOk)
                        continue;
                    const int32_t offset = std::max(later.sampleOffset, 0);
                    if (offset > e.sampleOffset)
                        break;
                    if (offset == e.sampleOffset && later.type == Event::kNoteOffEvent &&
                        groupOffCount < kMaxPairedNoteOffs)
                        groupOffs[static_cast<size_t>(groupOffCount++)] = {groupEnd, later.noteOff};
                }
            }
            for (int32_t k = 0; k < groupOffCount && !ended; ++k) {
                const auto& [j, off] = groupOffs[static_cast<size_t>(k)];
                if (j > i && endsNote(e.noteOn, off)) {
                    ended = true;
                    if (skipCount < kSkipListSize)
                        skip[static_cast<size_t>(skipCount++)] = j;
                }
            }
            if (ended)
                continue;
            break;
        }
        case Event::kNoteOffEvent:
        case Event::kPolyPressureEvent:
            break;
        case Event::kDataEvent:
            // Tuning messages go to the tuning, never into the chain; their bytes live only
            // during this call.
            if (!hold && isTuningSysEx(e)) {
                PoolEventRef ref = eventPool_->allocate(e);
                if (!ref || !tuningSysEx_.append(std::move(ref)))
                    ++droppedEvents_;
            }
            continue;
        case Event::kNoteExpressionValueEvent: {
            const NoteExpressionTypeID type = e.noteExpressionValue.typeId;
            if (e.noteExpressionValue.noteId == -1)
                continue;
            if (hostExpressionIndex(type, mpeActive_) < 0)
                continue;
            // Kept for the note start: values given with a note-on are its first values.
            if (!hold && hostNoteExpressionCount_ < kMaxHostNoteExpressions)
                hostNoteExpressions_[static_cast<size_t>(hostNoteExpressionCount_++)] = {
                    e.noteExpressionValue.noteId, e.sampleOffset, type, e.noteExpressionValue.value};
            break;
        }
        default:
            continue;
        }
        ++accepted;
        if (!hold) {
            forwardToChain(e);
        } else if (heldEvents_.size() < heldEvents_.capacity()) {
            e.sampleOffset = 0;
            heldEvents_.push_back(e);
        } else {
            ++droppedEvents_;
        }
    }
}

void NorvaDSP::convertControllerParameters(IParameterChanges* changes, bool hold)
{
    if (!changes)
        return;
    const int32 count = changes->getParameterCount();
    for (int32 q = 0; q < count; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        ControllerAddress address;
        if (!queue || !controllerOfParam(queue->getParameterId(), address))
            continue;
        if (!hold && !convertsWithoutLearnCheck(address, mpeActive_, mpeConfig_)) {
            // The host's own automation of a learned parameter wins over the controller this block.
            for (const LearnEntry& learned : learnMaps_[static_cast<size_t>(address.controller)])
                if (hostParams_.contains(learned.record) && carriesChange(changes, learned.paramId)) {
                    hostParams_.at(learned.record).active = 0;
                    learnReseedPending_ = 1;
                }
        }
        const int32 points = queue->getPointCount();
        for (int32 p = 0; p < points; ++p) {
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(p, offset, value) != kResultOk || !std::isfinite(value))
                continue;
            const Event e = controllerChangeFromPoint(address, offset, value);
            if (!hold) {
                forwardToChain(e);
            } else if (heldEvents_.size() < heldEvents_.capacity()) {
                heldEvents_.push_back(e);
                heldEvents_.back().sampleOffset = 0;
            } else {
                ++droppedEvents_;
            }
        }
    }
}

void NorvaDSP::holdBlockInput(ProcessData& data)
{
    // Only the held lists are written: the engine belongs to whoever holds its flag.
    convertControllerParameters(data.inputParameterChanges, true);
    readInputEvents(data.inputEvents, true);
    forEachAutomationQueue(data.inputParameterChanges, [this](IParamValueQueue* queue, ParamID id) {
        const int32_t record = hostParams_.indexOf(id);
        const int32 points = queue->getPointCount();
        int32 offset = 0;
        ParamValue value = 0.0;
        if (record < 0 || points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk ||
            !std::isfinite(value))
            return;
        int32_t& slot = heldSlot_[static_cast<size_t>(record)];
        if (slot < 0) {
            slot = static_cast<int32_t>(heldParams_.size());
            heldParams_.push_back({record, std::clamp(value, 0.0, 1.0)});
        } else {
            heldParams_[static_cast<size_t>(slot)].value = std::clamp(value, 0.0, 1.0);
        }
    });
}

void NorvaDSP::releaseHeldInput()
{
    for (const HeldParamValue& held : heldParams_) {
        HostParamEntry& entry = hostParams_.at(held.record);
        entry.value = entry.target = held.value;
        entry.slope = 0.0;
        entry.samplesToTarget = -1;
        applyHostParamValue(entry, held.value);
        heldSlot_[static_cast<size_t>(held.record)] = -1;
    }
    heldParams_.clear();
    for (const Event& e : heldEvents_)
        forwardToChain(e);
    heldEvents_.clear();
}

// --- automation ----------------------------------------------------------------------------------

namespace {

// Reads the entry's next point; a point that cannot be read ends the queue.
void fetchPoint(HostParamEntry& entry)
{
    int32 offset = 0;
    ParamValue value = 0.0;
    if (!entry.queue || entry.queue->getPoint(entry.pointIndex, offset, value) != kResultOk) {
        entry.pointsLeft = 0;
        entry.slope = 0.0;
        return;
    }
    const bool firstOfBlock = entry.pointIndex == 0;
    ++entry.pointIndex;
    --entry.pointsLeft;
    if (!std::isfinite(value))
        return;
    entry.target = std::clamp(value, 0.0, 1.0);
    const int32_t distance = offset - entry.position;
    entry.samplesToTarget = distance;
    entry.stepping = 0;
    if (distance <= 0) {
        // A point at or before the current sample is reached at once.
        entry.value = entry.target;
        entry.slope = 0.0;
        entry.samplesToTarget = 0;
    } else if (firstOfBlock) {
        // The block's first point inside it: the host's step lands on its own sample, as one at
        // the block's start does, and glides from there; a ramp needs its start point in the
        // block.
        entry.slope = 0.0;
        entry.samplesToTarget = distance + 1;
        entry.stepping = 1;
    } else {
        entry.slope = (entry.target - entry.value) / distance;
    }
}

}  // namespace

void NorvaDSP::bindHostParamQueues(IParameterChanges* changes)
{
    forEachAutomationQueue(changes, [this](IParamValueQueue* queue, ParamID id) {
        HostParamEntry* entry = hostParams_.find(id);
        if (!entry || entry->queue != nullptr || automated_.size() == automated_.capacity())
            return;
        entry->queue = queue;
        entry->pointsLeft = std::max<int32_t>(queue->getPointCount(), 0);
        entry->pointIndex = 0;
        entry->position = 0;
        entry->samplesToTarget = -1;
        entry->target = entry->value;
        entry->slope = 0.0;
        if (entry->pointsLeft != 0) {
            fetchPoint(*entry);
            if (entry->pointIndex == 0)
                entry->pointsLeft = -1;
        }
        automated_.push_back(entry);
    });
}

void NorvaDSP::advanceAutomatedParams()
{
    for (HostParamEntry* entry : automated_) {
        const double before = entry->value;
        while (entry->samplesToTarget < 1 && entry->pointsLeft > 0)
            fetchPoint(*entry);
        // A value that moves without a ramp toward it jumped: a point at or before this sample, or
        // a step landing on its sample.
        bool stepped = entry->samplesToTarget <= 0;
        if (!stepped) {
            entry->value += entry->slope;
            if (--entry->samplesToTarget == 0) {
                entry->value = entry->target;
                stepped = entry->stepping != 0;
                entry->stepping = 0;
            }
        } else {
            entry->value = entry->target;
        }
        ++entry->position;
        if (!entry->isBound())
            continue;
        const double current = entry->module->param(entry->paramIndex).normalized;
        if (entry->value != before ||
            (entry->value != current && static_cast<float>(entry->value) != static_cast<float>(current)))
            applyHostParamValue(*entry, entry->value, stepped);
    }
}

void NorvaDSP::finishAutomation(int32_t n)
{
    for (HostParamEntry* entry : automated_) {
        while (entry->pointsLeft > 0)
            fetchPoint(*entry);
        entry->value = entry->target;
        entry->queue = nullptr;
        entry->pointsLeft = -1;
        entry->slope = 0.0;
        entry->samplesToTarget = -1;
        entry->stepping = 0;
        // A block of no samples applies its last values here; so does a block whose points
        // reach beyond its end, which would otherwise leave the module short of the host's value.
        if (!entry->isBound())
            continue;
        const double current = entry->module->param(entry->paramIndex).normalized;
        if (n == 0 ||
            (entry->value != current && static_cast<float>(entry->value) != static_cast<float>(current)))
            applyHostParamValue(*entry, entry->value);
    }
    automated_.clear();
}

void NorvaDSP::reseedLearnedControllers()
{
    if (learnReseedPending_ == 0)
        return;
    learnReseedPending_ = 0;
    for (int32_t cc = 0; cc < kNumControllers; ++cc) {
        const bool dirty = learnDirty_[static_cast<size_t>(cc)] != 0;
        learnDirty_[static_cast<size_t>(cc)] = 0;
        for (const LearnEntry& learned : learnMaps_[static_cast<size_t>(cc)]) {
            if (!hostParams_.contains(learned.record))
                continue;
            HostParamEntry& entry = hostParams_.at(learned.record);
            if (!entry.isBound())
                continue;
            if (dirty) {
                entry.value = entry.target = entry.module->param(entry.paramIndex).normalized;
                entry.slope = 0.0;
                entry.pointsLeft = 0;
                entry.samplesToTarget = -1;
            }
            entry.active = 1;
        }
    }
}
