#pragma once
// Playback rates of clips and the arpeggiator: step lengths from the clip rate divisions.

#include "source/Parameters/TempoSyncParameters.h"

#include <string_view>

// A clip's playback rate: synced, a step length in beats of a clip rate division; free, a speed
// factor (the percentage / 1000) shown as a time.
class ClipRateParameter : public LFOParameter
{
    VST3_CLASS_ID("ClipRateParameter", LFOParameter)
public:
    ClipRateParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                      const SyncSwitches& switches, vst3::UnitID unitId = 0,
                      std::string_view shortTitle = {});

    ParamValue toPlain(ParamValue x) const override;
    ParamValue toNormalized(ParamValue v) const override;
    std::string valueText(ParamValue x) const override;

protected:
    std::string clipRateText(double x) const;
};

// The arpeggiator's rate: in step mode (every mode but the first) a clip rate over the step
// divisions; in rate mode a free 440 * x^4 Hz or a synced division.
class ArpRateParameter : public ClipRateParameter
{
    VST3_CLASS_ID("ArpRateParameter", ClipRateParameter)
public:
    ArpRateParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                     const SyncSwitches& switches, vst3::Parameter* mode, std::string_view shortTitle = {});

    double secondsToPlain(double seconds) const override { return stepMode ? seconds : 1.0 / seconds; }
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    ParamValue toPlain(ParamValue x) const override;
    ParamValue toNormalized(ParamValue v) const override;
    std::string valueText(ParamValue x) const override;
    bool isStepMode() const { return stepMode; }

private:
    void readMode();

    WatchedParameter modeSource;
    bool stepMode = true;
};

// The arpeggiator's step names (divisions 15 to 41).
std::string_view arpStepName(int32_t index);
