/*
 * Converts between stored values and what is shown for sustain levels, LFO phases and delay
 * offsets. Sustain is squared for display and rooted on entry. Phase is rounded to the grid in its
 * plain value alone, so switching the snap off brings the unrounded value back. The delay offset
 * is folded around 0.5 and its distance from there is handed to an inner time parameter for the
 * text. Notices from watched parameters arrive in update() and are passed on as the parameter's
 * own change, so that dependents can refresh.
 */
#include "source/Parameters/ModulationParameters.h"

#include "sdk/vst3/fstring.h"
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
    // This is the text valueText() gives for zero, and strtod could not read it.
    if (text == "--") {
        x = 0.0;
        return true;
    }
    const std::string number = normalizeNumberTextUtf8(text);
    const char* begin = number.c_str();
    char* end = nullptr;
    const double percent = std::strtod(begin, &end);
    // Nothing read, infinity, NaN and negative numbers are refused before the root is taken. Text
    // after the number, such as a percent sign, is ignored; 25 gives 0.5.
    if (end == begin || !std::isfinite(percent) || percent < 0.0)
        return false;
    x = std::sqrt(percent * 0.01);
    return true;
}

NorvaParameter::ParamValue LFOPhaseParameter::toPlain(ParamValue x) const
{
    if (snap_ && snap_.normalized() != 0.0) {
        const double grid = std::round(grid_.plain());
        // A grid of 0 would divide by zero, so it leaves x alone. With a grid of 8, x = 0.3
        // becomes round(2.4) / 8 = 0.25.
        if (grid != 0.0)
            x = std::round(grid * x) / grid;
    }
    return PhaseParameter::toPlain(x);
}

void LFOPhaseParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    // changedBy() also drops a link on kWillDestroy, so it has to see every message. It returns
    // false in that case, so the second link is still asked.
    if (grid_.changedBy(changedUnknown, message) || snap_.changedBy(changedUnknown, message))
        changed(IDependent::kChanged);
    PhaseParameter::update(changedUnknown, message);
}

// --- ModSlotDelayTimeParameter ----------------------------------------------------------------------

namespace {

// The inner time: 0 to 5 s along x^5, as the engine reads the offset.
ModuleParamSpec delayTimeSpec()
{
    ModuleParamSpec spec;
    spec.minValue = 0.0;
    spec.maxValue = 5.0;
    spec.curve = 5.0;
    spec.mapping = kMappingPower;
    return spec;
}

}  // namespace

ModSlotDelayTimeParameter::ModSlotDelayTimeParameter(std::string_view title, ParamID id,
                                                     const ModuleParamSpec& spec, vst3::Parameter* syncSwitch,
                                                     vst3::UnitID unitId, int32_t flags)
    : ScaledParameter(title, id, spec, {}, unitId, flags),
      inner_(new LFOTimeParameter(title, id, delayTimeSpec(), SyncSwitches{syncSwitch, nullptr, nullptr},
                                  unitId))
{
    // valueText() and parseText() compare with this label, so the spelling has to stay the same in
    // all three places.
    inner_->addValueLabel(0.0, "Off");
    innerWatch_.attach(inner_, this);
}

void ModSlotDelayTimeParameter::shareInfo()
{
    ScaledParameter::shareInfo();
    inner_->shareInfo();
}

ModSlotDelayTimeParameter::~ModSlotDelayTimeParameter()
{
    // The link holds a reference of its own beside the one from new, and both are given back here.
    innerWatch_.detach();
    inner_->release();
}

void ModSlotDelayTimeParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (innerWatch_.changedBy(changedUnknown, message))
        changed(IDependent::kChanged);
    ScaledParameter::update(changedUnknown, message);
}

std::string ModSlotDelayTimeParameter::valueText(ParamValue x) const
{
    // Both sides use the distance from 0.5, doubled to fill 0..1: 0.75 and 0.25 both ask for the
    // inner text of 0.5, the second with a minus.
    if (x >= 0.5)
        return inner_->valueText((x - 0.5) * 2.0);
    const std::string text = inner_->valueText((0.5 - x) * 2.0);
    return text == "Off" ? text : "-" + text;
}

bool ModSlotDelayTimeParameter::parseText(const std::string& text, ParamValue& x) const
{
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    // The sign just picks the side and is cut off, so the inner parameter reads a plain length.
    const bool negative = text[start] == '-';
    const std::string rest = negative ? text.substr(start + 1) : text.substr(start);
    ParamValue y = 0.0;
    // The inner text of no offset reads back as no offset.
    const size_t end = rest.find_last_not_of(" \t");
    if (vst3::equalsIgnoreCase(std::string_view(rest).substr(0, end == std::string::npos ? 0 : end + 1),
                               "Off"))
        y = 0.0;
    else if (!inner_->parseText(rest, y))
        return false;
    // Undoes the folding: y = 0.5 gives 0.75, or 0.25 with a minus, and y = 0 gives 0.5 either
    // way.
    x = negative ? 0.5 - y * 0.5 : (y + 1.0) * 0.5;
    return true;
}
