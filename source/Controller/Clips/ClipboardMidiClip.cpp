#include "source/Controller/Clips/ClipboardMidiClip.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

ClipboardMidiClip::ClipboardMidiClip()
{
    resetParameters();
}

void ClipboardMidiClip::resetParameters()
{
    parameterValues.fill(0.0);
    const auto& specs = midiClipParamSpecs();
    for (size_t i = 0; i < specs.size() && i < parameterValues.size(); ++i)
        parameterValues[i] = specs[i].defaultNormalized;
}

ClipboardMidiClip ClipboardMidiClip::fromControllerClip(const ControllerMidiClip& clip)
{
    ClipboardMidiClip copy;
    static_cast<MidiClip&>(copy) = clip;
    clip.slotValues(copy.parameterValues);
    copy.viewSettings = nlohmann::json::object();
    clip.viewSettingsToJson(copy.viewSettings, true);
    copy.timelineCapacity = clip.timeline.capacity();
    copy.filePath = clip.filePath();
    copy.modified = clip.isModified();
    copy.viewEdited = clip.isViewEdited();
    return copy;
}

std::string ClipboardMidiClip::name() const
{
    const auto member =
        viewSettings.is_object() ? viewSettings.find(ControllerMidiClip::kKindName) : viewSettings.end();
    if (member == viewSettings.end() || !member->is_object())
        return {};
    const auto name = member->find("name");
    return name != member->end() && name->is_string() ? name->get<std::string>() : std::string();
}
