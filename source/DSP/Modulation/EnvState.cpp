#include "source/DSP/Modulation/EnvState.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

namespace {
enum : int32_t
{
    kParamAttack = 0,
    kParamCurve1 = 5,
    kParamCurve2 = 6,
    kParamCurve3 = 7,
};
}  // namespace

EnvState::EnvState(int32_t instance)
    : VellModule(envParamSpecs().data(), &EnvParamNames, static_cast<int32_t>(envParamSpecs().size()), "Env",
                 instance)
{
    if (instance == 0) {
        // The first envelope attacks in exactly 1 ms with a steeper curve.
        for (auto [index, value] : {std::pair{kParamAttack, kEnvelope1AttackDefault},
                                    std::pair{kParamCurve1, kEnvelope1AttackCurveDefault}}) {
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
    setAllToDefault(writer);
    setParamNormalized(kParamCurve1, 0.5, writer);
    setParamNormalized(kParamCurve2, 0.666, writer);
    setParamNormalized(kParamCurve3, 0.666, writer);
    notifyAllParams();
}
