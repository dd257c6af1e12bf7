// The settings of one of the four envelopes, read by the per-voice envelopes.
#pragma once

#include "source/Core/State/VellModule.h"

#include <string>
#include <string_view>

namespace vst3 {
class ParameterContainer;
}

class EnvState : public VellModule
{
public:
    explicit EnvState(int32_t instance);

    // Every parameter to its default, then the three curves to 50 %, 66.6 % and 66.6 %, and a
    // full notice.
    void resetToDefaults(uint8_t writer) override;

    // The host parameters of envelope `instance` in the order the controller registers them;
    // the first envelope has no Start and End.
    static void createParams(int32_t instance, vst3::ParameterContainer* hostParams,
                             vst3::ParameterContainer* privateParams);

    // Follows the Global first-generation compatibility switch.
    bool n1Compatibility = false;
};

// "Env <instance + 1> <name>".
std::string envParamTitle(int32_t instance, std::string_view name);
