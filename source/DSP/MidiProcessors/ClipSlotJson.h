// The clip slots of the clip player and the arpeggiator in the sound's JSON: each slot module's
// object holds its parameters and, under "clip", its clip. A load reads every slot's clip ahead
// of time (StagedClips), so that under the processing flag the slots only exchange clips.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <memory>

class MidiClip;
class VellModule;

// The slot clips of one module, read ahead of a load: a slot's entry is null when the sound
// gives that slot no "clip".
struct StagedClips
{
    static constexpr int32_t kNumSlots = 12;
    std::array<std::shared_ptr<MidiClip>, kNumSlots> clips;

    // Reads "clip" of each slot object `slotType` + 0..11 of `document`; a clip of the wrong JSON
    // types throws the JSON library's error.
    static StagedClips read(const nlohmann::json& document, const char* slotType);
};

// The staged clips of both modules that own clip slots.
struct SoundClips
{
    StagedClips player;
    StagedClips arp;

    static SoundClips read(const nlohmann::json& document);
};

namespace clipslot {

// Writes the slot module's object and, in it, the clip under "clip".
void writeSlot(const VellModule& slot, const MidiClip& clip, nlohmann::json& parent);
// Takes the slot's clip from `staged` (exchanging it, so that `staged` keeps the replaced one for
// its owner to free), or without staging reads it from the slot object's "clip"; a slot object
// without "clip" keeps its clip.
void takeClip(std::shared_ptr<MidiClip>& clip, int32_t slot, const nlohmann::json& slotObject,
              StagedClips* staged);
// Every parameter to its default and, when `clearClip`, the clip emptied with its region reset.
void resetSlot(VellModule& slot, MidiClip& clip, bool clearClip);
// Reads one slot of a sound: its parameters, then (unless the slot is locked) its clip; a slot
// whose object is missing or unreadable returns to its defaults and, unless locked, empties its
// clip.
void readSlot(VellModule& slot, std::shared_ptr<MidiClip>& clip, const nlohmann::json& parent,
              StagedClips* staged);

}  // namespace clipslot
