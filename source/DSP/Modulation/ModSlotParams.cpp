/*
 * Builds the parameters of one modulation slot and hands them to two containers. Amount and Out go
 * to the host's container as matrix sliders; the curves, switches, offset and smoothing go to the
 * private one, hidden and read-only. Small lambdas derive title, id and spec row from the slot
 * number and a parameter index, so that one index ties the three together.
 */
#include "source/DSP/Modulation/ModSlot.h"

#include "sdk/vst3/parameter.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/ModulationParameters.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ValueParameters.h"

#include <string>

namespace {
constexpr int32_t kHiddenReadOnly = vst3::ParameterInfo::kIsReadOnly | vst3::ParameterInfo::kIsHidden;
}  // namespace

void ModSlot::createParams(int32_t instance, vst3::ParameterContainer* hostParams,
                           vst3::ParameterContainer* privateParams)
{
    // Slots run from 0 to 63; a number outside that or a null container adds nothing, rather than
    // half a slot.
    if (instance < 0 || instance >= 64 || hostParams == nullptr || privateParams == nullptr)
        return;
    const auto& rows = modSlotParamSpecs();
    const vst3::UnitID unit = MatrixSliderParameter::kMatrixUnitId;
    const auto id = [&](int32_t index) { return makeParamID("ModSlot", instance, index); };
    const auto title = [&](std::string_view name) {
        return "Mod " + std::to_string(instance + 1) + " " + std::string(name);
    };
    // The index is not checked against the table, so the spec rows must stand in the order of the
    // kParam constants.
    const auto row = [&](int32_t index) -> const ModuleParamSpec& {
        return rows[static_cast<size_t>(index)];
    };
    const auto plain = [&](std::string_view name, int32_t index) {
        auto* p = new NorvaParameter(title(name), id(index), row(index), {}, unit, kHiddenReadOnly);
        privateParams->addParameter(p);
        return p;
    };

    hostParams->addParameter(new MatrixSliderParameter(title("Amount"), id(kParamAmount), row(kParamAmount)));
    hostParams->addParameter(new MatrixSliderParameter(title("Out"), id(kParamOut), row(kParamOut)));
    for (auto [name, index] : {std::pair{"crv1", kParamCurveIn}, std::pair{"crv2", kParamAuxCurve}})
        privateParams->addParameter(
            new ScaledParameter(title(name), id(index), row(index), {}, unit, kHiddenReadOnly));
    plain("Bipolar", kParamBipolar);
    plain("Aux Invert", kParamAuxInverted);
    plain("Bypass", kParamBypass);
    plain("Curve Data 1", kParamMainCurveData);
    plain("Curve Data 2", kParamAuxCurveData);
    // Made before the offset, whose constructor takes its pointer, but added after it, so Offset
    // comes ahead of its sync switch in the container.
    auto* sync = new NorvaParameter(title("Offset Beat Sync"), id(kParamDelayBeatSync),
                                    row(kParamDelayBeatSync), {}, unit, kHiddenReadOnly);
    privateParams->addParameter(new ModSlotDelayTimeParameter(
        title("Offset"), id(kParamDelayOffset), row(kParamDelayOffset), sync, unit, kHiddenReadOnly));
    privateParams->addParameter(sync);
    plain("Smooth Up", kParamSmoothRise);
    plain("Smooth Down", kParamSmoothFall);
    plain("Smooth Link", kParamSmoothLink);
}
