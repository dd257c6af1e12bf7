#pragma once

#include "source/Parameters/ScaledParameter.h"

#include <string_view>

// A time scaling in percent on a logarithmic range (10 % to 1000 %); typed text is a
// percentage with or without '%'.
class TimeScalingParameter : public LogParameter
{
public:
    static constexpr vst3::UnitID kVoicePanelUnitId = 31;

    TimeScalingParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec, int32_t flags);

    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;
};

// The LFO time scaling: while its snap switch is on, the value snaps to 19 musical factors
// from "1/8" to "8" shown by their names.
class LFOTimeScalingParameter : public TimeScalingParameter
{
public:
    static constexpr int32_t kNumSnapSteps = 19;

    using TimeScalingParameter::TimeScalingParameter;

    // Watches the switch (releasing one watched before); null stops watching.
    void setSnapSwitch(vst3::Parameter* snapSwitch);
    bool isSnapping() const { return snap; }

    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

    // The name of snap step i (0..18), or null.
    static const char* snapLabel(int32_t i);

private:
    WatchedParameter snapSource;
    bool snap = false;
};
