#include "source/Parameters/ModulationParameters.h"

#include "source/Parameters/ParamText.h"

#include <cmath>
#include <cstdlib>

std::string SustainPercentParameter::valueText(ParamValue x) const
{
    const double level = 100.0 * x * x;
    if (!(level != 0.0))  // also NaN
        return "--";
    return digitText(level) + "%";
}

bool SustainPercentParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (text == "--") {
        x = 0.0;
        return true;
    }
    const std::string number = normalizeNumberTextUtf8(text);
    const char* begin = number.c_str();
    char* end = nullptr;
    const double percent = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(percent) || percent < 0.0)
        return false;
    x = std::sqrt(percent * 0.01);
    return true;
}

NorvaParameter::ParamValue LFOPhaseParameter::toPlain(ParamValue x) const
{
    if (snap_ && snap_.normalized() != 0.0) {
        const double grid = std::round(grid_.plain());
        if (grid != 0.0)
            x = std::round(grid * x) / grid;
    }
    return PhaseParameter::toPlain(x);
}

void LFOPhaseParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (grid_.changedBy(changedUnknown, message) || snap_.changedBy(changedUnknown, message))
        changed(IDependent::kChanged);
    PhaseParameter::update(changedUnknown, message);
}
