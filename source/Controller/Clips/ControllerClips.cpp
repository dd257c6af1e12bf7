#include "source/Controller/Clips/ControllerClips.h"

#include "source/Core/Files/PathText.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

const ControllerClipBase::SlotParams& ControllerMidiClip::slotParams() const
{
    static const SlotParams params{static_cast<int32_t>(midiClipParamSpecs().size()), &makeMidiClipParamID,
                                   &MidiClipParamNames, &midiClipParamSpecs()};
    return params;
}

ControllerArpClip::ControllerArpClip(int32_t slot) : ControllerClipBase(kKindName, 50.0, slot)
{
    gridYOffset = defaultGridYOffset();
    gridHeight = defaultGridHeight();
}

const ControllerClipBase::SlotParams& ControllerArpClip::slotParams() const
{
    static const SlotParams params{static_cast<int32_t>(arpClipParamSpecs().size()), &makeArpClipParamID,
                                   &ArpClipParamNames, &arpClipParamSpecs()};
    return params;
}

std::string ControllerArpClip::displayName() const
{
    return name().empty() ? "Pattern " + std::to_string(slotIndex() + 1) : name();
}

template <class Clip>
void ControllerClipBank<Clip>::setFilePath(const std::string& path, bool modified)
{
    filePath_ = path;
    modified_ = modified;
    name_ = getFileName(path, true);
    changed(kFilePathChanged);
}

template <class Clip>
void ControllerClipBank<Clip>::takeDocumentName(const std::string& name)
{
    filePath_.clear();
    modified_ = false;
    name_ = name;
    changed(kFilePathChanged);
}

template class ControllerClipBank<ControllerMidiClip>;
template class ControllerClipBank<ControllerArpClip>;
