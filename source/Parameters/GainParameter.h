#pragma once

#include "source/Parameters/NorvaParameter.h"

// A gain whose normalised value is also its plain value, shown as a level in dB between minDb
// (which may be -infinity) and maxDb along x^curve, optionally after the value in percent.
class GainParameter : public NorvaParameter
{
    VST3_CLASS_ID("GainParameter", NorvaParameter)
public:
    GainParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec, double minDb, double maxDb,
                  double curve, bool showPercent, vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags,
                  std::string_view shortTitle = {});

    // The process-wide formatter of levels from -infinity to 0 dB along x^3: no title, id -1,
    // never registered with a host. Editor pages show level values with its text.
    static const GainParameter& sharedLevelFormatter();

    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

protected:
    double minDb;
    double maxDb;
    double curve;
    bool showPercent;
};
