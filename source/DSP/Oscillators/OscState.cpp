#include "source/DSP/Oscillators/OscState.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <cstring>
#include <string>

OscState::OscState(int32_t slot, OscSharedState* sharedState)
    : VellModule(oscillatorParamSpecs().data(), &OscillatorParamNames,
                 static_cast<int32_t>(oscillatorParamSpecs().size()), "Oscillator", slot),
      shared(sharedState)
{
    if (slot == kNoiseSlot)
        noise_ = std::make_unique<NoiseOscState>(slot);
    else if (slot == kSubSlot)
        sub_ = std::make_unique<SubOscState>(slot);
    else
        wt_ = std::make_unique<WTOscState>(slot);
}

void OscState::getTypeStates(std::vector<VellModule*>& out) const
{
    for (VellModule* state : {static_cast<VellModule*>(wt_.get()), static_cast<VellModule*>(noise_.get()),
                              static_cast<VellModule*>(sub_.get())})
        if (state)
            out.push_back(state);
}

VellModule* OscState::typeState(const char* name) const
{
    if (!name)
        return nullptr;
    for (VellModule* state : {static_cast<VellModule*>(wt_.get()), static_cast<VellModule*>(noise_.get()),
                              static_cast<VellModule*>(sub_.get())})
        if (state && std::strcmp(state->typeName, name) == 0)
            return state;
    return nullptr;
}

int32_t OscState::slotKind() const
{
    if (instanceIndex == kNoiseSlot)
        return 5;
    if (instanceIndex == kSubSlot)
        return 6;
    return static_cast<int32_t>(param(kParamType).plain);
}

void OscState::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    std::vector<VellModule*> states;
    getTypeStates(states);
    for (VellModule* state : states)
        state->resetToDefaults(writer);
}

void OscState::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    const std::string key = omitIndex ? std::string(typeName) : typeName + std::to_string(instanceIndex);
    std::vector<VellModule*> states;
    getTypeStates(states);
    for (VellModule* state : states)
        state->toJson(parent[key], false);
}

bool OscState::fromJson(const nlohmann::json& parent)
{
    bool ok = VellModule::fromJson(parent);
    const nlohmann::json& node = findJsonNode(parent);
    std::vector<VellModule*> states;
    getTypeStates(states);
    for (VellModule* state : states)
        ok = state->fromJson(node) && ok;
    return ok;
}
