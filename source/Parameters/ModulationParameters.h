#pragma once

#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/TempoSyncParameters.h"
#include "source/Parameters/ValueParameters.h"

// Host parameter classes of the envelopes and LFOs.

// An envelope's sustain shown as the level 100 * v^2 in percent; 0 shows "--". Typed
// percentages are read back through the square root.
class SustainPercentParameter : public PercentParameter
{
    VST3_CLASS_ID("SustainPercentParameter", PercentParameter)
public:
    using PercentParameter::PercentParameter;
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;
};

// An LFO's start phase in degrees; while its snap switch is on, the value snaps to the
// horizontal grid of the LFO editor.
class LFOPhaseParameter : public PhaseParameter
{
    VST3_CLASS_ID("LFOPhaseParameter", PhaseParameter)
public:
    using PhaseParameter::PhaseParameter;

    // Either may be set later or again; null stops watching.
    void setGrid(vst3::Parameter* grid) { grid_.attach(grid, this); }
    void setSnapSwitch(vst3::Parameter* snap) { snap_.attach(snap, this); }

    ParamValue toPlain(ParamValue x) const override;
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;

private:
    WatchedParameter grid_;
    WatchedParameter snap_;
};

// A mod slot's delay offset: 0.5 is no offset, above it the LFO source is read later, below it
// earlier (shown with a leading "-"). The text is that of an inner LFO time parameter (0 to 5 s, or
// note lengths while the slot's beat sync switch is on), which this one contains for display only.
class ModSlotDelayTimeParameter : public ScaledParameter
{
    VST3_CLASS_ID("ModSlotDelayTimeParameter", ScaledParameter)
public:
    ModSlotDelayTimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                              vst3::Parameter* syncSwitch, vst3::UnitID unitId = 0,
                              int32_t flags = kDefaultFlags);
    ~ModSlotDelayTimeParameter() override;

    // A change of the inner parameter (its sync switch) is passed on as this one's change.
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;
    // Shares the inner parameter's info too.
    void shareInfo() override;

    const LFOTimeParameter& inner() const { return *inner_; }

private:
    LFOTimeParameter* inner_;
    WatchedParameter innerWatch_;
};
