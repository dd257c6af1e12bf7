#include "source/DSP/MidiProcessors/Arp.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

ArpClipModule::ArpClipModule(int32_t slot)
    : VellModule(arpClipParamSpecs().data(), &ArpClipParamNames,
                 static_cast<int32_t>(arpClipParamSpecs().size()), "ArpClip", slot)
{}

Arp::Arp(TransportState* transport, EventPool* pool, ModMatrix* automationTarget)
    : VellModule(arpParamSpecs().data(), &ArpParamNames, static_cast<int32_t>(arpParamSpecs().size()), "Arp",
                 0),
      MidiProcessor(transport, pool), automation(automationTarget)
{
    for (int32_t i = 0; i < kNumClips; ++i) {
        clips_[static_cast<size_t>(i)] = std::make_unique<ArpClipModule>(i);
        clips_[static_cast<size_t>(i)]->arp = this;
    }
}

void Arp::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    for (auto& c : clips_)
        c->resetToDefaults(writer);
    retriggerRequest = false;
}
