#pragma once

// Block processing through the binding: a host event list made up front and the engine's channel
// buffers.

#include "host/binding/events/EventList.h"

#include <array>
#include <cstring>
#include <vector>

namespace bindingtest {

// A host event list with room for 16 MIDI events, filled without allocating.
class HostEventList
{
public:
    HostEventList() : list_(NewVstEvents(16)) { Clear(); }

    void Clear() { list_->numEvents = 0; }
    void Add(int offset, uint8_t status, uint8_t data1, uint8_t data2)
    {
        VstMidiEvent& event = events_[static_cast<size_t>(list_->numEvents)];
        std::memset(&event, 0, sizeof(event));
        event.type = kHostMidiEventKind;
        event.byteSize = sizeof(VstMidiEvent) - 8;
        event.deltaFrames = offset;
        event.midiData[0] = status;
        event.midiData[1] = data1;
        event.midiData[2] = data2;
        EventSlots(list_.get())[list_->numEvents++] = reinterpret_cast<VstEvent*>(&event);
    }
    VstEvents* Get() { return list_.get(); }

private:
    VstEventsPtr list_;
    std::array<VstMidiEvent, 16> events_{};
};

// Channel buffers of one block for the process calls.
template <class Sample>
class Channels
{
public:
    Channels(int channels, int frames)
        : samples_(static_cast<size_t>(channels), std::vector<Sample>(static_cast<size_t>(frames)))
    {
        for (auto& channel : samples_)
            pointers_.push_back(channel.data());
    }
    Sample** Get() { return pointers_.data(); }
    std::vector<Sample>& operator[](size_t channel) { return samples_[channel]; }

private:
    std::vector<std::vector<Sample>> samples_;
    std::vector<Sample*> pointers_;
};

}  // namespace bindingtest
