/*
 * Holds one envelope's parameters and builds the matching parameter objects for the host. The
 * constructor and createParams both start from envParamSpecs and apply the same two changes for
 * instance 0, so the module and the host agree on its defaults. Resetting and createParams also
 * share one set of curve values, which differ from the defaults in the table.
 */
#include "source/DSP/Modulation/EnvState.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/GainParameter.h"
#include "source/Parameters/ModulationParameters.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/TempoSyncParameters.h"

#include <cmath>
#include <vector>

namespace {
// Row numbers in envParamSpecs, used alike for the module's values and for the parameter ids. The
// three curves must stay consecutive, because kResetCurves is indexed by the distance from
// kParamCurve1.
enum : int32_t
{
    kParamAttack = 0,
    kParamHold = 1,
    kParamDecay = 2,
    kParamSustain = 3,
    kParamRelease = 4,
    kParamCurve1 = 5,
    kParamCurve2 = 6,
    kParamCurve3 = 7,
    kParamStart = 8,
    kParamEnd = 9,
    kParamLegatoInverted = 11,
    kParamBeatSync = 12,
};

constexpr int32_t kHiddenReadOnly = vst3::ParameterInfo::kIsReadOnly | vst3::ParameterInfo::kIsHidden;
constexpr vst3::UnitID kFirstEnvUnit = 8;

// The attack, decay and release curves an envelope reset leaves over the table's defaults: the
// sound every new instance starts with.
constexpr double kResetCurves[] = {0.5, 0.666, 0.666};
}  // namespace

EnvState::EnvState(int32_t instance)
    : VellModule(envParamSpecs().data(), &EnvParamNames, static_cast<int32_t>(envParamSpecs().size()), "Env",
                 instance)
{
    if (instance == 0) {
        // The first envelope attacks in exactly 1 ms with a steeper curve.
        for (auto [index, value] : {std::pair{kParamAttack, kEnvelope1AttackDefault},
                                    std::pair{kParamCurve1, kEnvelope1AttackCurveDefault}}) {
            // The default, the current value, the last notified value and the entry in values are
            // all set together; leaving one behind would make the module disagree with itself
            // about its starting state.
            ModuleParam& p = param(index);
            p.spec.defaultNormalized = value;
            p.spec.defaultPlain = mapNormalizedToPlain(value, p.spec);
            p.setNormalizedSilently(value);
            p.notified = value;
            values[static_cast<size_t>(index)] = value;
        }
    }
}

void EnvState::resetToDefaults(uint8_t writer)
{
    // The defaults go first because they would overwrite the curves. For instance 0 the reset
    // curve also replaces its special attack curve default. The notice comes last, when every
    // value is final.
    setAllToDefault(writer);
    for (int32_t index = kParamCurve1; index <= kParamCurve3; ++index)
        setParamNormalized(index, kResetCurves[index - kParamCurve1], writer);
    notifyAllParams();
}

std::string envParamTitle(int32_t instance, std::string_view name)
{
    return "Env " + std::to_string(instance + 1) + " " + std::string(name);
}

void EnvState::createParams(int32_t instance, vst3::ParameterContainer* hostParams,
                            vst3::ParameterContainer* privateParams)
{
    // Only instances 0 to 3 exist; for another instance or a null container nothing is registered.
    if (instance < 0 || instance >= 4 || hostParams == nullptr || privateParams == nullptr)
        return;
    // A local copy, so the changes for the first envelope stay out of the other instances. They
    // must match those in the constructor, or the host would show other defaults than the module
    // uses.
    std::vector<ModuleParamSpec> rows = envParamSpecs();
    if (instance == 0) {
        for (auto [index, value] : {std::pair{kParamAttack, kEnvelope1AttackDefault},
                                    std::pair{kParamCurve1, kEnvelope1AttackCurveDefault}}) {
            ModuleParamSpec& row = rows[static_cast<size_t>(index)];
            row.defaultNormalized = value;
            row.defaultPlain = mapNormalizedToPlain(value, row);
        }
    }
    // The envelopes take the consecutive units 8 to 11.
    const vst3::UnitID unit = kFirstEnvUnit + instance;
    auto id = [&](int32_t index) { return makeParamID("Env", instance, index); };
    auto title = [&](std::string_view name) { return envParamTitle(instance, name); };
    auto row = [&](int32_t index) -> const ModuleParamSpec& { return rows[static_cast<size_t>(index)]; };
    auto gain = [&](std::string_view name, int32_t index) {
        auto* p = new GainParameter(title(name), id(index), row(index), -INFINITY, 0.0, 2.0, false, unit);
        p->setPrecision(1);
        p->setDisplayDigits(3);
        hostParams->addParameter(p);
    };

    // Created before the time parameters because each of them, Release included, receives a
    // pointer to it. It goes to the private container, hidden and read-only.
    auto* sync =
        new ScaledParameter(title("BPM"), id(kParamBeatSync), row(kParamBeatSync), {}, unit, kHiddenReadOnly);
    privateParams->addParameter(sync);
    const std::pair<const char*, int32_t> times[] = {
        {"Attack", kParamAttack}, {"Hold", kParamHold}, {"Decay", kParamDecay}};
    for (auto [name, index] : times)
        hostParams->addParameter(new EnvTimeParameter(title(name), id(index), row(index), sync, unit));
    // The first envelope's sustain is a gain parameter, the others' a percentage, though both use
    // the same row and id.
    if (instance == 0)
        gain("Sustain", kParamSustain);
    else
        hostParams->addParameter(
            new SustainPercentParameter(title("Sustain"), id(kParamSustain), row(kParamSustain), unit));
    hostParams->addParameter(
        new EnvTimeParameter(title("Release"), id(kParamRelease), row(kParamRelease), sync, unit));
    const std::pair<const char*, int32_t> curves[] = {
        {"Atk Curve", kParamCurve1}, {"Dec Curve", kParamCurve2}, {"Rel Curve", kParamCurve3}};
    for (auto [name, index] : curves) {
        auto* p = new ScaledParameter(title(name), id(index), row(index), "%", unit);
        p->setPrecision(0);
        p->setDisplayDigits(2);
        // The host sees the curve the engine plays; the table's value stays the default.
        p->setNormalized(kResetCurves[index - kParamCurve1]);
        hostParams->addParameter(p);
    }
    if (instance != 0) {
        gain("Start", kParamStart);
        gain("End", kParamEnd);
    }
    privateParams->addParameter(new ScaledParameter(title("Legato Inverted"), id(kParamLegatoInverted),
                                                    row(kParamLegatoInverted), {}, unit, kHiddenReadOnly));
}
