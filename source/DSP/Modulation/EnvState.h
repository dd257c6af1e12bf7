// The settings of one of the four envelopes, read by the per-voice envelopes.
#pragma once

#include "source/Core/State/VellModule.h"

class EnvState : public VellModule
{
public:
    explicit EnvState(int32_t instance);

    // Every parameter to its default, then the three curves to 50 %, 66.6 % and 66.6 %, and a
    // full notice.
    void resetToDefaults(uint8_t writer) override;

    // Follows the Global first-generation compatibility switch.
    bool n1Compatibility = false;
};
