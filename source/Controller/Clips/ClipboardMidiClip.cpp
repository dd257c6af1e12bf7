/*
 * Takes a controller clip's state into a free-standing copy and turns such a copy back into what a
 * processor load needs. One template does the taking for both kinds; the kind classes supply only
 * parameter specs and the key of their view settings. A copy starts from default parameters, then
 * receives content, slot values, view settings and file state; initFromClip later hands out a
 * fresh processor clip and fills the record that goes with it.
 */
#include "source/Controller/Clips/ClipboardMidiClip.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Modules/Clips/LoadedNotes.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

namespace {

// The clipboard copy of a controller clip of either kind.
template <class Copy, class Clip>
Copy clipboardCopyOf(const Clip& clip)
{
    Copy copy;
    // The cast limits the assignment to the clip content, so the parameter defaults set by the
    // constructor stay until slotValues runs.
    static_cast<MidiClip&>(copy) = clip;
    // A clip of no slot or without a controller reads the defaults.
    clip.slotValues(copy.parameterValues);
    copy.viewSettings = nlohmann::json::object();
    clip.viewSettingsToJson(copy.viewSettings, true);
    // Copying the items need not copy their reserved room, so it is kept as a number that
    // initFromClip reserves again.
    copy.timelineCapacity = clip.timeline.capacity();
    copy.filePath = clip.filePath();
    copy.modified = clip.isModified();
    copy.viewEdited = clip.isViewEdited();
    return copy;
}

}  // namespace

void ClipboardClipBase::resetParameters()
{
    parameterValues.fill(0.0);
    const auto& specs = parameterSpecs();
    for (size_t i = 0; i < specs.size() && i < size_t(parameterCount()) && i < parameterValues.size(); ++i)
        parameterValues[i] = specs[i].defaultNormalized;
}

std::string ClipboardClipBase::name() const
{
    const auto member = viewSettings.is_object() ? viewSettings.find(kindName()) : viewSettings.end();
    if (member == viewSettings.end() || !member->is_object())
        return {};
    const auto name = member->find("name");
    return name != member->end() && name->is_string() ? name->get<std::string>() : std::string();
}

std::unique_ptr<MidiClip> ClipboardClipBase::initFromClip(ClipLoadData& record, std::string_view target,
                                                          int32_t slot, bool applyParameters,
                                                          bool ownRegion) const
{
    std::unique_ptr<MidiClip> copy = makeProcessorCopy(*this);
    if (copy->timeline.capacity() < timelineCapacity)
        copy->timeline.reserve(timelineCapacity);
    for (const TimelineItem& item : copy->timeline)
        if (item.kind == kNoteOnItem)
            item.note->noteIndex = item.note->onItemIndex = item.note->offItemIndex = -1;
    // Only the kind's own values go into the record, such as the first 13 for a MIDI clip; the
    // rest of the array is padding.
    record.fill(std::span<const double>(parameterValues.data(), size_t(parameterCount())), target, slot,
                applyParameters, ownRegion);
    return copy;
}

ClipboardMidiClip::ClipboardMidiClip()
{
    // Called here and not in the base constructor, because the virtual parameterSpecs and
    // parameterCount reach this kind's versions only once the base is built.
    resetParameters();
}

const std::vector<ModuleParamSpec>& ClipboardMidiClip::parameterSpecs() const
{
    return midiClipParamSpecs();
}

const char* ClipboardMidiClip::kindName() const
{
    return ControllerMidiClip::kKindName;
}

ClipboardMidiClip ClipboardMidiClip::fromControllerClip(const ControllerMidiClip& clip)
{
    return clipboardCopyOf<ClipboardMidiClip>(clip);
}

ClipboardArpClip::ClipboardArpClip()
{
    resetParameters();
}

const std::vector<ModuleParamSpec>& ClipboardArpClip::parameterSpecs() const
{
    return arpClipParamSpecs();
}

const char* ClipboardArpClip::kindName() const
{
    return ControllerArpClip::kKindName;
}

ClipboardArpClip ClipboardArpClip::fromControllerClip(const ControllerArpClip& clip)
{
    return clipboardCopyOf<ClipboardArpClip>(clip);
}
