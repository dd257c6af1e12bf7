#pragma once

#include "host/binding/events/EventRing.h"

#include <memory>

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivstevents.h"

class CVST3PlugIn;

// The event list of a process call. The input kind shows the host's event list of the block as
// VST3 events, converted one at a time on request, and gives notes their ids: once per listed
// event and in the list's order, however often and in whatever order the plug-in reads them; the
// output kind takes the plug-in's events into a ring of 400 events and 200 system-exclusive
// messages.
class CVST3Midi : public vst3::ImplementsInterfaces<vst3::IEventList>
{
public:
    static constexpr int kOutputEvents = 400;
    static constexpr int kOutputMessages = 200;
    // The listed events whose note ids are kept; notes past them carry no id (-1).
    static constexpr int kInputNoteIds = 2048;

    CVST3Midi(CVST3PlugIn* plugIn, bool input);
    // Releases the id of every note still sounding.
    ~CVST3Midi() override;

    vst3::int32 getEventCount() override;
    vst3::tresult getEvent(vst3::int32 index, vst3::Event& e) override;
    vst3::tresult addEvent(vst3::Event& e) override;

    bool IsInput() const { return input_; }
    // Input kind: the host's list for the next process call (not owned; null between calls).
    void SetList(VstEvents* list)
    {
        list_ = list;
        identified_ = 0;
    }
    VstEvents* GetList() const { return list_; }
    // Output kind: collects the waiting events due within `frames` into the list, ordered by
    // offset, and the count; later events stay waiting with `frames` taken off their offsets.
    int CollectDue(int frames);
    // Output kind: returns the listed events' slots and empties the list.
    void FreeDue();
    // Output kind: the ring the plug-in's events wait in.
    CVstMidiEventRing& Ring() { return ring_; }
    // The id of the note sounding on the channel and key, or -1.
    int NoteId(int channel, int key) const { return noteIds_[channel & 15][key & 127]; }

private:
    int GetNoteId(int pitch, int channel);
    void ReleaseNoteId(int id);
    // Input kind: the note id of the listed event, given to it and to the events before it that
    // have none yet (a note-on takes a new id, its note-off ends it).
    int ListedNoteId(int index);
    int IdentifyNote(const VstEvent* event);

    CVST3PlugIn* plugIn_;
    bool input_;
    CVstMidiEventRing ring_;
    VstEventsPtr ownList_;
    VstEvents* list_ = nullptr;
    int noteIds_[16][128];
    std::unique_ptr<int[]> listedNoteIds_;
    int identified_ = 0;
};
