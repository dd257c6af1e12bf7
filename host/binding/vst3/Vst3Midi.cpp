/*
 * Translates between the host's MIDI event lists and VST3 events, in one direction per object. On
 * the input side SetList supplies the block's events, and getEvent converts one on each request,
 * with note ids worked out in list order and remembered for the block. On the output side addEvent
 * turns the plug-in's events into MIDI records in a ring, CollectDue lists those that belong to
 * the block, and FreeDue gives their slots back once they have been read. The table of sounding
 * notes carries over from one input block to the next, so that a note-off finds the id its note-on
 * was given.
 */
#include "host/binding/vst3/Vst3Midi.h"

#include "host/binding/PlugIF.h"
#include "host/binding/vst3/Vst3PlugIn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace vst3;

// The input kind gets a ring without slots, since it only shows a list it does not own. Only the
// input kind has the table of listed note ids, so ListedNoteId yields -1 for the output kind.
CVST3Midi::CVST3Midi(CVST3PlugIn* plugIn, bool input)
    : plugIn_(plugIn), input_(input), ring_(input ? 0 : kOutputEvents, input ? 0 : kOutputMessages)
{
    if (!input_) {
        ownList_ = NewVstEvents(kOutputEvents);
        if (ownList_)
            ownList_->numEvents = 0;
        list_ = ownList_.get();
    } else {
        listedNoteIds_ = std::make_unique<int[]>(kInputNoteIds);
    }
    for (auto& channel : noteIds_)
        std::fill(std::begin(channel), std::end(channel), -1);
}

// Releasing an id goes through the adapter, so the adapter must still be usable when the last
// reference to this object goes.
CVST3Midi::~CVST3Midi()
{
    for (auto& channel : noteIds_)
        for (int id : channel)
            if (id != -1)
                ReleaseNoteId(id);
}

// The plug-in interface gives out the id if there is one, otherwise the adapter does.
// ReleaseNoteId makes the same choice, so that an id goes back to where it came from.
int CVST3Midi::GetNoteId(int pitch, int channel)
{
    if (!plugIn_)
        return -1;
    if (CPlugIF* plugIF = plugIn_->GetPlugIF())
        return plugIF->GetNoteId(pitch, channel);
    return plugIn_->GetNoteId(pitch, channel);
}

void CVST3Midi::ReleaseNoteId(int id)
{
    if (!plugIn_)
        return;
    if (CPlugIF* plugIF = plugIn_->GetPlugIF())
        plugIF->ReleaseNoteId(id);
    else
        plugIn_->ReleaseNoteId(id);
}

// Changes the table of sounding notes, so it must run once per event and in list order;
// ListedNoteId sees to that. A second run on the same note-off would find the entry already
// cleared and return -1.
int CVST3Midi::IdentifyNote(const VstEvent* event)
{
    if (event == nullptr || event->type != kHostMidiEventKind)
        return -1;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
    const int status = midi->midiData[0] & 0xF0;
    const int channel = midi->midiData[0] & 0x0F;
    const int pitch = midi->midiData[1] & 0x7F;
    int& sounding = noteIds_[channel][pitch];
    if (status == 0x90 && (midi->midiData[2] & 0x7F) > 0)
        return sounding = GetNoteId(pitch, channel);
    // A note-on with velocity 0 is a note-off in MIDI. The id is still returned after its release,
    // because the note-off event has to name the note it ends.
    if (status == 0x90 || status == 0x80) {
        const int ended = sounding;
        if (ended != -1) {
            sounding = -1;
            ReleaseNoteId(ended);
        }
        return ended;
    }
    return status == 0xA0 ? sounding : -1;
}

int CVST3Midi::ListedNoteId(int index)
{
    if (index >= kInputNoteIds || !listedNoteIds_)
        return -1;
    // Catches up from the first event not yet identified. If index 2 is read first, events 0, 1
    // and 2 are identified in that order, and a later read of index 0 comes from the table.
    // SetList restarts the count for each block.
    for (; identified_ <= index; ++identified_)
        listedNoteIds_[static_cast<size_t>(identified_)] = IdentifyNote(EventSlots(list_)[identified_]);
    return listedNoteIds_[static_cast<size_t>(index)];
}

int32 CVST3Midi::getEventCount()
{
    return list_ ? list_->numEvents : 0;
}

tresult CVST3Midi::getEvent(int32 index, Event& e)
{
    if (!list_ || index < 0 || index >= list_->numEvents)
        return kInvalidArgument;
    const VstEvent* event = EventSlots(list_)[index];
    if (!event)
        return kInvalidArgument;
    e = Event{};
    e.busIndex = 0;
    e.sampleOffset = event->deltaFrames;
    e.ppqPosition = 0;
    e.flags = static_cast<uint16>(event->flags & 0xFFFF);
    // No known event type yet; an event of a kind that is not converted leaves with this value and
    // an error.
    e.type = 0xFFFF;
    if (event->type == kHostSysexEventKind) {
        const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(event);
        e.type = Event::kDataEvent;
        e.data.size = static_cast<uint32>(std::max(sysex->dumpBytes, 0));
        e.data.type = DataEvent::kMidiSysEx;
        // The event points at the host's own dump, so the bytes are good only as long as the
        // host's event is.
        e.data.bytes = sysex->dump;
        return kResultOk;
    }
    if (event->type != kHostMidiEventKind)
        return kInternalError;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
    const int status = midi->midiData[0] & 0xF0;
    const int channel = midi->midiData[0] & 0x0F;
    const int pitch = midi->midiData[1] & 0x7F;
    const int velocity = midi->midiData[2] & 0x7F;
    if (status == 0x90 && velocity > 0) {
        e.type = Event::kNoteOnEvent;
        e.noteOn.channel = static_cast<int16>(channel);
        e.noteOn.pitch = static_cast<int16>(pitch);
        e.noteOn.tuning = static_cast<float>(midi->detune);
        // Velocity 0 to 127 maps onto 0 to 1: 127 gives 1.0 and 64 gives about 0.504.
        e.noteOn.velocity = static_cast<float>(velocity) / 127.0f;
        e.noteOn.length = midi->noteLength;
        e.noteOn.noteId = ListedNoteId(index);
    } else if (status == 0x90 || status == 0x80) {
        e.type = Event::kNoteOffEvent;
        e.noteOff.channel = static_cast<int16>(channel);
        e.noteOff.pitch = static_cast<int16>(pitch);
        e.noteOff.velocity = static_cast<float>(velocity) / 127.0f;
        e.noteOff.noteId = ListedNoteId(index);
        e.noteOff.tuning = 0;
    } else if (status == 0xA0) {
        e.type = Event::kPolyPressureEvent;
        e.polyPressure.channel = static_cast<int16>(channel);
        e.polyPressure.pitch = static_cast<int16>(pitch);
        e.polyPressure.pressure = static_cast<float>(velocity) / 127.0f;
        e.polyPressure.noteId = ListedNoteId(index);
    } else {
        e.type = Event::kDataEvent;
        e.data.size = 3;
        e.data.type = DataEvent::kMidiSysEx;
        e.data.bytes = midi->midiData;
    }
    return kResultOk;
}

// Converts one event of the plug-in into a MIDI or system-exclusive record for the ring.
// kOutOfMemory is also the answer when the ring has no free slot.
tresult CVST3Midi::addEvent(Event& e)
{
    if (input_)
        return kInvalidArgument;
    VstMidiEvent midi{};
    midi.type = kHostMidiEventKind;
    // The size field leaves out the 8 bytes of the kind and size fields at the front of the
    // record.
    midi.byteSize = sizeof(VstMidiEvent) - 8;
    midi.deltaFrames = e.sampleOffset;
    midi.flags = e.flags;
    // Velocities and pressures are rounded: 100 / 127 comes back as 100.
    const auto seven = [](float value) {
        return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 127));
    };
    const auto set = [&](int status, int data1, int data2) {
        midi.midiData[0] = static_cast<uint8_t>(status);
        midi.midiData[1] = static_cast<uint8_t>(data1 & 0x7F);
        midi.midiData[2] = static_cast<uint8_t>(data2 & 0x7F);
    };
    switch (e.type) {
    case Event::kNoteOnEvent:
        set(0x90 | (e.noteOn.channel & 15), e.noteOn.pitch, seven(e.noteOn.velocity));
        midi.noteLength = e.noteOn.length;
        midi.detune = static_cast<int8_t>(std::clamp(e.noteOn.tuning, -128.0f, 127.0f));
        break;
    case Event::kNoteOffEvent:
        set(0x80 | (e.noteOff.channel & 15), e.noteOff.pitch, seven(e.noteOff.velocity));
        break;
    case Event::kPolyPressureEvent:
        set(0xA0 | (e.polyPressure.channel & 15), e.polyPressure.pitch, seven(e.polyPressure.pressure));
        break;
    case Event::kDataEvent:
        if (e.data.type != DataEvent::kMidiSysEx && e.data.size <= 3) {
            for (uint32 i = 0; i < e.data.size; ++i)
                midi.midiData[i] = e.data.bytes ? e.data.bytes[i] : 0;
            break;
        } else {
            VstMidiSysexEvent sysex{};
            sysex.type = kHostSysexEventKind;
            sysex.byteSize = sizeof(VstMidiSysexEvent) - 8;
            sysex.deltaFrames = e.sampleOffset;
            sysex.flags = e.flags;
            sysex.dumpBytes = static_cast<int32_t>(std::min<uint32>(e.data.size, INT32_MAX));
            sysex.dump = e.data.bytes;
            return ring_.Add(reinterpret_cast<const VstEvent*>(&sysex)) ? kResultOk : kOutOfMemory;
        }
    case Event::kLegacyMIDICCOutEvent: {
        const LegacyMIDICCOutEvent& cc = e.midiCCOut;
        const int channel = cc.channel & 15;
        // Numbers below 128 are plain control changes. 128 to 131 stand for messages with a status
        // byte of their own: channel pressure, pitch bend, program change and key pressure.
        if (cc.controlNumber < 128)
            set(0xB0 | channel, cc.controlNumber, cc.value);
        else if (cc.controlNumber == 128)
            set(0xD0 | channel, cc.value, 0);
        else if (cc.controlNumber == 129)
            set(0xE0 | channel, cc.value, cc.value2);
        else if (cc.controlNumber == 130)
            set(0xC0 | channel, cc.value, 0);
        else if (cc.controlNumber == 131)
            set(0xA0 | channel, cc.value, cc.value2);
        break;
    }
    case Event::kNoteExpressionValueEvent:
        return kOutOfMemory;
    default:
        return kNotImplemented;
    }
    return ring_.Add(reinterpret_cast<const VstEvent*>(&midi)) ? kResultOk : kOutOfMemory;
}

int CVST3Midi::CollectDue(int frames)
{
    if (input_ || !ownList_)
        return 0;
    ring_.Collect(ownList_.get(), kOutputEvents);
    VstEvent** entries = EventSlots(ownList_.get());
    int due = ownList_->numEvents;
    // The list is ordered by offset, so the events that are not due sit at its end. With 64
    // frames, offsets 10 and 70 leave one event due, and the other now waits at 6. Cutting the
    // count keeps FreeDue from freeing the waiting ones.
    while (due > 0 && entries[due - 1]->deltaFrames >= frames) {
        entries[due - 1]->deltaFrames -= frames;
        --due;
    }
    ownList_->numEvents = due;
    return due;
}

void CVST3Midi::FreeDue()
{
    if (input_ || !ownList_)
        return;
    ring_.FreeListed(ownList_.get());
    ownList_->numEvents = 0;
}
