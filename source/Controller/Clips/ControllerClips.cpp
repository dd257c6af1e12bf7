#include "source/Controller/Clips/ControllerClips.h"

#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

namespace {

// The kind of a clip stop that ends every kind of play of the slot.
constexpr int32_t kStopAllKinds = 5;

}  // namespace

const ControllerClipBase::SlotParams& ControllerMidiClip::slotParams() const
{
    static const SlotParams params{static_cast<int32_t>(midiClipParamSpecs().size()), &makeMidiClipParamID,
                                   &MidiClipParamNames, &midiClipParamSpecs()};
    return params;
}

void ControllerMidiClip::clearClip(bool resetView, bool send)
{
    if (const DSPMessageSender* sender = messageSender();
        sender && slotIndex() >= 0 && slotIndex() < kNumSlotClips) {
        ClipEvent stop;
        stop.slot = slotIndex();
        stop.velocity = 0.0f;
        stop.first = kStopAllKinds;
        stop.flag2 = 1;  // stop even without a note gate
        stop.flag3 = 1;  // cut the notes
        sender->sendClipEvent(std::as_bytes(std::span<const ClipEvent, 1>(&stop, 1)));
    }
    ControllerClipBase::clearClip(resetView, send);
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
