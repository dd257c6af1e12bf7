#pragma once

#include "source/Parameters/ScaledParameter.h"

#include <string>
#include <string_view>
#include <vector>

// Parameter classes of effect values: delay offset, compressor ratio, time and gain, and the
// reverb's type-dependent titles and pre-delay range.

// The delay's stereo offset, with the names of its triplet and dotted positions.
class DelayOffsetParameter : public ScaledParameter
{
    VST3_CLASS_ID("DelayOffsetParameter", ScaledParameter)
public:
    DelayOffsetParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                         int32_t flags = kDefaultFlags, std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;
};

// The compressor ratio on a hyperbolic scale; its top shows "Limit".
class CompRatioParameter : public ScaledParameter
{
    VST3_CLASS_ID("CompRatioParameter", ScaledParameter)
public:
    static constexpr ParamID kRatioIndex = 3;
    // Normalised ratios from here up are the limiter.
    static constexpr double kLimitThreshold = 0.981176495552063;

    CompRatioParameter(std::string_view title, const ModuleParamSpec& spec, int32_t flags = kDefaultFlags,
                       std::string_view shortTitle = {});
    ParamValue toPlain(ParamValue x) const override;
    ParamValue toNormalized(ParamValue v) const override;
    std::string valueText(ParamValue x) const override;
};

// Follows a compressor ratio parameter and tells when it moves into or out of "Limit".
class LimiterWatch
{
public:
    void attach(vst3::Parameter* ratio, vst3::IDependent* owner) { ratioParam.attach(ratio, owner); }
    // True when the notice moved the ratio across the limiter threshold.
    bool limitModeChanged(vst3::FUnknown* changedUnknown, int32_t message);
    bool isLimiting() const { return limitMode; }

private:
    WatchedParameter ratioParam;
    bool limitMode = false;
};

// A compressor time in ms whose range shrinks a hundredfold while the ratio is at "Limit".
class CompTimeParameter : public ScaledParameter
{
    VST3_CLASS_ID("CompTimeParameter", ScaledParameter)
public:
    CompTimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec, vst3::Parameter* ratio,
                      int32_t flags = kDefaultFlags, std::string_view shortTitle = {});
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;

private:
    LimiterWatch limiter;
};

// The compressor's make-up gain, shown in dB; its top grows while the ratio is at "Limit".
class CompGainParameter : public ScaledParameter
{
    VST3_CLASS_ID("CompGainParameter", ScaledParameter)
public:
    static constexpr ParamID kGainIndex = 6;

    CompGainParameter(std::string_view title, const ModuleParamSpec& spec, vst3::Parameter* ratio,
                      int32_t flags = kDefaultFlags, std::string_view shortTitle = {});
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

private:
    LimiterWatch limiter;
};

// A reverb parameter whose title names the selected reverb type ("FX 1: Rev Plate").
class ReverbScaledParameter : public ScaledParameter
{
    VST3_CLASS_ID("ReverbScaledParameter", ScaledParameter)
public:
    ReverbScaledParameter(ParamID id, const ModuleParamSpec& spec, std::vector<std::string> typeNames,
                          vst3::Parameter* reverbType, std::string_view units = {}, vst3::UnitID unitId = 0,
                          int32_t flags = kDefaultFlags);
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    int32_t getTypeIndex() const { return typeIndex; }
    // The title the parameter takes under a reverb type: empty where that type has no use for it,
    // and for a type out of range.
    std::string_view titleForType(int32_t type) const;

protected:
    // Adapts the range to the type before the title changes.
    virtual void applyType() {}
    void retitle();

    std::vector<std::string> typeNames;
    WatchedParameter reverbType;
    int32_t typeIndex = 0;
};

// The reverb's pre-delay: 0..250 ms for type 0, 0.75..11.25 s for type 1.
class ReverbDelayParameter : public ReverbScaledParameter
{
    VST3_CLASS_ID("ReverbDelayParameter", ReverbScaledParameter)
public:
    static constexpr ParamID kPreDelayIndex = 3;

    ReverbDelayParameter(const ModuleParamSpec& spec, std::vector<std::string> typeNames,
                         vst3::Parameter* reverbType, vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags);
    std::string valueText(ParamValue x) const override;

protected:
    void applyType() override;
};
