#pragma once

#include "sdk/vst3/parameter.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Parameters/ScaledParameter.h"

#include <string_view>
#include <vector>

// The voice panel's parameter table (62 rows) and its host and private parameters.
const std::vector<ModuleParamSpec>& voicePanelParamSpecs();

void createVoiceParams(vst3::ParameterContainer* hostParams, vst3::ParameterContainer* privateParams);

// The oscillator detune spread: up to 20 cents, or 200 cents while the x10 switch is on. The
// knob position stays when the switch flips, so the spread it means grows tenfold.
class OscDetuneRandomizeParameter : public ScaledParameter
{
public:
    static constexpr ParamID kParamID = 15000000;

    OscDetuneRandomizeParameter(std::string_view title, const ModuleParamSpec& spec,
                                vst3::Parameter* tenTimesSwitch);

    void update(vst3::FUnknown* changedUnknown, int32_t message) override;

private:
    void followSwitch();

    WatchedParameter tenTimes;
};
