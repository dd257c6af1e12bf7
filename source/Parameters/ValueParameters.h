#pragma once

#include "source/Parameters/ListParameter.h"
#include "source/Parameters/ScaledParameter.h"

// Parameter classes with their own texts for percentages, swing, modulation amounts, bar
// divisions, and the oscillator's scan rate and loop end.

// A percentage; 0 shows "--".
class PercentParameter : public ScaledParameter
{
    VST3_CLASS_ID("PercentParameter", ScaledParameter)
public:
    PercentParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec, vst3::UnitID unitId = 0,
                     int32_t flags = kDefaultFlags, std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;
};

// A modulation amount in percent; typed amounts ending in "st" are semitones.
class MatrixSliderParameter : public ScaledParameter
{
    VST3_CLASS_ID("MatrixSliderParameter", ScaledParameter)
public:
    static constexpr vst3::UnitID kMatrixUnitId = 22;

    MatrixSliderParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                          int32_t flags = kDefaultFlags, std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;
};

// The Global module's swing; the centre shows "OFF".
class SwingParameter : public ScaledParameter
{
    VST3_CLASS_ID("SwingParameter", ScaledParameter)
public:
    static constexpr ParamID kSwingParamID = 14;

    SwingParameter(std::string_view title, const ModuleParamSpec& spec, int32_t flags = kDefaultFlags,
                   std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;
};

// A list of bar divisions; "1" reads as "bar", "2" as "2 bars", and "1/4 t" as "1/4t".
class BarDivisionParameter : public ListParameter
{
    VST3_CLASS_ID("BarDivisionParameter", ListParameter)
public:
    using ListParameter::ListParameter;
    bool parseText(const std::string& text, ParamValue& x) const override;
};

// A loop end whose range reaches down to -100 while its switch is fully on.
class LoopEndParameter : public ScaledParameter
{
    VST3_CLASS_ID("LoopEndParameter", ScaledParameter)
public:
    LoopEndParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec, std::string_view units,
                     vst3::Parameter* rangeSwitch, vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags,
                     std::string_view shortTitle = {});
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;

private:
    WatchedParameter rangeSwitch;
};

// A scan rate in percent whose range is multiplied by 2^multiplier.
class ScanRateParameter : public ScaledParameter
{
    VST3_CLASS_ID("ScanRateParameter", ScaledParameter)
public:
    ScanRateParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                      vst3::Parameter* multiplier, vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags);
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;

private:
    WatchedParameter multiplier;
};

// A tempo-synced scan rate chosen from a list; a typed number of bars picks the nearest entry.
class ScanBPMRateParameter : public ListParameter
{
    VST3_CLASS_ID("ScanBPMRateParameter", ListParameter)
public:
    ScanBPMRateParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                         vst3::UnitID unitId = 0);
    bool parseText(const std::string& text, ParamValue& x) const override;
};
