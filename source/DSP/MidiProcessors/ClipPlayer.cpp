#include "source/DSP/MidiProcessors/ClipPlayer.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

MidiClipModule::MidiClipModule(int32_t slot)
    : VellModule(midiClipParamSpecs().data(), &MidiClipParamNames,
                 static_cast<int32_t>(midiClipParamSpecs().size()), "MidiClip", slot)
{}

ClipPlayer::ClipPlayer(TransportState* transport, EventPool* pool)
    : VellModule(clipPlayerParamSpecs().data(), &ClipPlayerParamNames,
                 static_cast<int32_t>(clipPlayerParamSpecs().size()), "ClipPlayer", 0),
      MidiProcessor(transport, pool), extraClip_(std::make_unique<MidiClipModule>(kExtraClipSlot))
{
    for (int32_t i = 0; i < kNumClips; ++i) {
        clips_[static_cast<size_t>(i)] = std::make_unique<MidiClipModule>(i);
        clips_[static_cast<size_t>(i)]->player = this;
    }
    extraClip_->player = this;
    clearLearnedControllers();
}

void ClipPlayer::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    for (auto& c : clips_)
        c->resetToDefaults(writer);
    extraClip_->resetToDefaults(writer);
}

void ClipPlayer::runAtSample(IEventReceiver* output, int32_t position)
{
    currentSample_ = position;
    output_ = output;
    if (!commands.empty())
        commands.drain([this](uint32_t command) { applyCommand(command); });
    passDueEventsAt(output, position);
    if (sustainReleasePending) {
        sustainReleasePending = false;
        if (nextInChain)
            nextInChain->emitControllerEvent(64, 0.0, position, musicalPosition(), 0);
    }
    output_ = nullptr;
}

void ClipPlayer::applyCommand(uint32_t)
{
    // No command acts before clips play.
}
