/*
 * Stores clip slots in the sound's JSON and reads them back, parameters and clip together. A load
 * can run in two steps: SoundClips::read first parses the clips into fresh objects, then readSlot
 * reads each slot's parameters and exchanges its clip through takeClip. With no staged clips,
 * takeClip parses into the slot's present clip instead.
 */
#include "source/DSP/MidiProcessors/ClipSlotJson.h"

#include "source/Core/State/VellModule.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Modules/Clips/MidiClip.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

using nlohmann::json;
using soundjson::memberOf;

namespace {

constexpr const char* kClipKey = "clip";

}  // namespace

StagedClips StagedClips::read(const json& document, const char* slotType)
{
    StagedClips staged;
    for (int32_t i = 0; i < kNumSlots; ++i) {
        // Slot 3 of "MidiClip" is looked up as "MidiClip3".
        const std::string key = slotType + std::to_string(i);
        const json* slot = memberOf(document, key.c_str());
        const json* clip = slot ? memberOf(*slot, kClipKey) : nullptr;
        if (!clip)
            continue;
        auto read = std::make_shared<MidiClip>();
        read->fromJson(*clip);
        staged.clips[static_cast<size_t>(i)] = std::move(read);
    }
    return staged;
}

SoundClips SoundClips::read(const json& document)
{
    return {StagedClips::read(document, "MidiClip"), StagedClips::read(document, "ArpClip")};
}

namespace clipslot {

void writeSlot(const VellModule& slot, const MidiClip& clip, json& parent)
{
    slot.toJson(parent, false);
    json& object = parent[slot.jsonKey(false)];
    // operator[] adds a null entry when toJson wrote none, and such a slot gets no clip.
    if (!object.is_object())
        return;
    json& written = object[kClipKey];
    // Drops a clip left by an earlier write, so that toJson starts from null.
    written = nullptr;
    clip.toJson(written);
}

void takeClip(std::shared_ptr<MidiClip>& clip, int32_t slot, const json& slotObject, StagedClips* staged)
{
    if (staged) {
        // `slot` must lie in 0..11, since the array does not check it.
        auto& incoming = staged->clips[static_cast<size_t>(slot)];
        if (incoming)
            std::swap(clip, incoming);
        return;
    }
    if (const json* clipObject = memberOf(slotObject, kClipKey))
        clip->fromJson(*clipObject);
}

void resetSlot(VellModule& slot, MidiClip& clip, bool clearClip)
{
    slot.resetToDefaults(0);
    if (clearClip)
        clip.clear(true, true);
}

void readSlot(VellModule& slot, std::shared_ptr<MidiClip>& clip, const json& parent, StagedClips* staged)
{
    const json& object = slot.findJsonNode(parent);
    // A lock protects only the clip: parameters are read or reset either way.
    const bool unlocked = slot.owner == 0;
    if (!object.is_object() || !slot.fromJson(parent)) {
        resetSlot(slot, *clip, unlocked);
        return;
    }
    if (unlocked)
        takeClip(clip, slot.instanceIndex, object, staged);
}

}  // namespace clipslot
