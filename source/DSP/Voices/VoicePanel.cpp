/*
 * Stores the voice panel's parameters and keeps the state derived from them, the cycle position
 * and the detune scale, in step with each change. A parameter write goes through the base class
 * first, because the derived state is read back from the stored value.
 */
#include "source/DSP/Voices/VoicePanel.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/VoicePanelParams.h"

VoicePanel::VoicePanel()
    : VellModule(voicePanelParamSpecs().data(), &VoicePanelParamNames,
                 static_cast<int32_t>(voicePanelParamSpecs().size()), "VoicePanel", 0)
{}

bool VoicePanel::fromJson(const nlohmann::json& parent)
{
    setAllToDefault(0);
    return VellModule::fromJson(parent);
}

bool VoicePanel::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    const bool changed = VellModule::setParamNormalized(index, value, writer);
    if (index == kParamVoiceCount) {
        if (cyclePosition >= static_cast<int32_t>(param(index).plain))
            cyclePosition = 0;
    } else if (index == kParamGlobalRandomOscDetune10x) {
        detuneRandomScale = param(index).normalized != 0.0 ? 1.0 : 0.1;
    }
    return changed;
}

// A state of 0 would repeat forever, so it restarts at 1. The product needs 64 bits; from state 1
// the first result is 48271 / 2147483646, about 0.0000225.
double VoicePanel::nextUniform()
{
    constexpr uint64_t kModulus = 2147483647u;
    if (randomState == 0 || randomState >= kModulus)
        randomState = 1;
    randomState = static_cast<uint32_t>((uint64_t{randomState} * 48271u) % kModulus);
    return randomState / 2147483646.0;
}
