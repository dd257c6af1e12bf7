#pragma once

#include "source/Parameters/ScaledParameter.h"

// A time in seconds: values below a second are written in milliseconds (while msDisplay is
// on), and typed entries may be seconds ("2 s"), milliseconds or note lengths ("1/4", dotted
// "1/4d" or "1/4.", triplet "1/8t") at the host tempo.
class TimeParameter : public ScaledParameter
{
    VST3_CLASS_ID("TimeParameter", ScaledParameter)
public:
    TimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec, vst3::UnitID unitId = 0,
                  int32_t flags = kDefaultFlags, std::string_view shortTitle = {});

    // A time in seconds typed by the user, as this class's plain value.
    virtual double secondsToPlain(double seconds) const { return seconds; }

    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

    void setTempo(double bpm) { tempo = bpm; }
    double getTempo() const { return tempo; }
    void setMsDisplay(bool value) { msDisplay = value; }
    void setMsDigits(int32_t digits) { msDigits = digits; }
    void setMsPrecision(int32_t value) { msPrecision = value; }

protected:
    // Seconds, or milliseconds below 0.9995 s while msDisplay is on.
    std::string secondsText(double v) const;

    double tempo = 120.0;
    bool msDisplay = true;
    int32_t msDigits = 0;
    int32_t msPrecision = 0;
};
