/*
 * Builds the legacy controller and note-off events of the MIDI output and hands events to the
 * host's list, with the plug-in's private flag bits taken off at that last step.
 */
#include "source/DSP/MidiOutput/OutputEvents.h"

#include <cstring>

namespace midiout {

bool addToHost(vst3::IEventList* list, const vst3::Event& e)
{
    // Works on a copy, so the caller's event keeps its private bits for later checks such as
    // applyLiveRule.
    vst3::Event copy = e;
    copy.flags = static_cast<uint16_t>(copy.flags & ~(kMadeInside | kToMidiOutput));
    return list->addEvent(copy) == vst3::kResultOk;
}

vst3::Event controllerEvent(int32_t channel, uint8_t controller, int32_t value, int32_t value2,
                            int32_t offset, double position, uint16_t flags)
{
    vst3::Event e;
    // Zeroing clears the whole event, union included, so bus index and unset fields are 0.
    std::memset(&e, 0, sizeof e);
    e.type = vst3::Event::kLegacyMIDICCOutEvent;
    e.sampleOffset = offset;
    e.ppqPosition = position;
    e.flags = flags;
    e.midiCCOut.controlNumber = controller;
    e.midiCCOut.channel = static_cast<int8_t>(channel);
    // Data bytes 0 to 127 fit int8_t unchanged.
    e.midiCCOut.value = static_cast<int8_t>(value);
    e.midiCCOut.value2 = static_cast<int8_t>(value2);
    return e;
}

vst3::Event noteOffEvent(int32_t channel, int32_t pitch, int32_t noteId, int32_t offset, double position,
                         uint16_t flags)
{
    vst3::Event e;
    std::memset(&e, 0, sizeof e);
    e.type = vst3::Event::kNoteOffEvent;
    e.sampleOffset = offset;
    e.ppqPosition = position;
    e.flags = flags;
    e.noteOff.channel = static_cast<vst3::int16>(channel);
    e.noteOff.pitch = static_cast<vst3::int16>(pitch);
    e.noteOff.velocity = kReleaseVelocity;
    e.noteOff.noteId = noteId;
    e.noteOff.tuning = 0.0f;
    return e;
}

}  // namespace midiout
