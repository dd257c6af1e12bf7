#include "source/DSP/Voices/VoicePanel.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/VoicePanelParams.h"

VoicePanel::VoicePanel()
    : VellModule(voicePanelParamSpecs().data(), &VoicePanelParamNames,
                 static_cast<int32_t>(voicePanelParamSpecs().size()), "VoicePanel", 0)
{}
