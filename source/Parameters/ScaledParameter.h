#pragma once

#include "source/Parameters/NorvaParameter.h"

#include <string>
#include <vector>

// A parameter whose plain value runs from minValue to maxValue along x^curve, continuous or
// in whole steps above minValue; value labels replace the number for exact plain values.
class ScaledParameter : public NorvaParameter
{
    VST3_CLASS_ID("ScaledParameter", NorvaParameter)
public:
    ScaledParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                    std::string_view units = {}, vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags,
                    std::string_view shortTitle = {});
    // An editor template parameter: read-only and hidden, range and curve from the record.
    ScaledParameter(std::string_view title, ParamID id, const TemplateParamSpec& spec);

    virtual double getMin() const { return minValue; }
    virtual void setMin(double value) { minValue = value; }
    virtual double getMax() const { return maxValue; }
    virtual void setMax(double value) { maxValue = value; }
    virtual double getCurve() const { return curve; }
    virtual void setCurve(double value) { curve = value; }

    // A null label does nothing; a label for a value already labelled replaces its text.
    void addValueLabel(double value, const char* label);

    ParamValue toPlain(ParamValue x) const override;
    ParamValue toNormalized(ParamValue v) const override;
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

protected:
    struct ValueLabel
    {
        double value;
        std::string text;
    };

    // The label of exactly this plain value, or null.
    const std::string* labelFor(double v) const;
    // The number read from a typed text: the first number anywhere, clamped into the range
    // (continuous), or the first integer anywhere (stepped).
    bool parseScaled(const std::string& text, ParamValue& x) const;

    double minValue;
    double maxValue;
    double curve;
    std::vector<ValueLabel> valueLabels;
};

// minValue * (maxValue / minValue)^x; both bounds positive.
class LogParameter : public ScaledParameter
{
    VST3_CLASS_ID("LogParameter", ScaledParameter)
public:
    using ScaledParameter::ScaledParameter;

    ParamValue toPlain(ParamValue x) const override;
    ParamValue toNormalized(ParamValue v) const override;
};
