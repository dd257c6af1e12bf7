// The controller's start-up work on parameters and the FX rack's renumbering when an effect
// moves.
#include "source/Parameters/ControllerFXRack.h"
#include "source/Parameters/Definitions/GlobalParams.h"
#include "source/Parameters/Definitions/RoutingParams.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/Definitions/VoicePanelParams.h"
#include "tests/support/TemplateRegistration.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Every template the controller registers: non-module templates once, clip slots 12 times,
// mod slots 64 times (about 1,050 parameters).
void BM_RegisterTemplateParameters(benchmark::State& state)
{
    for (auto _ : state) {
        vst3::ParameterContainer container;
        testsupport::registerAllTemplateParameters(container);
        benchmark::DoNotOptimize(container.getParameterCount());
        NorvaParameter::notifyParametersDestroying(container);
    }
}
BENCHMARK(BM_RegisterTemplateParameters)->Unit(benchmark::kMicrosecond);

// The Global, macro, LFO bus, routing, voice panel and retrigger parameters (156 objects).
void BM_CreateModuleDefinitions(benchmark::State& state)
{
    for (auto _ : state) {
        vst3::ParameterContainer host;
        vst3::ParameterContainer priv;
        createGlobalParams(&host, &priv);
        for (int32_t m = 0; m < kNumMacros; ++m)
            createMacroParams(m, &host);
        for (int32_t b = 0; b < kNumLFOPointModBuses; ++b)
            createLFOBusParams(b, &priv);
        for (int32_t s = 0; s < kNumRoutingSlots; ++s)
            createRoutingParams(s, &host, &priv, false);
        createVoiceParams(&host, &priv);
        createRetriggerParams(&priv);
        benchmark::DoNotOptimize(host.getParameterCount() + priv.getParameterCount());
        NorvaParameter::notifyParametersDestroying(host);
        NorvaParameter::notifyParametersDestroying(priv);
    }
}
BENCHMARK(BM_CreateModuleDefinitions)->Unit(benchmark::kMicrosecond);

// One effect of 14 parameters and its 5 template parameters moving between two slots, with
// the rack's 16 proxies refreshed (four bound to it).
void BM_RenumberEffect(benchmark::State& state)
{
    ControllerFXRack rack(1, nullptr, nullptr);
    vst3::ParameterContainer host;
    rack.nameProxyParameters(host);
    auto list = std::make_shared<FXParamList>();
    ModuleParamSpec row;
    for (int32_t k = 0; k < 14; ++k)
        list->add(
            new ScaledParameter("Param " + std::to_string(k), 300000000u + static_cast<ParamID>(k), row));
    vst3::ParameterContainer templ;
    createTemplateParameters(&templ, getFXTemplateParams(kFXDelay), 0);
    for (vst3::Parameter* p : templ.parameters()) {
        p->addRef();
        list->add(static_cast<NorvaParameter*>(p));
    }
    rack.slots().push_back({kFXDelay, list});
    assignFXProxyParameters(rack, list.get(), 0, kFXDelay);
    for (int32_t k = 0; k < 4; ++k)
        rack.mapParamToProxy(0, k, -1);
    int32_t slot = 0;
    for (auto _ : state) {
        slot ^= 1;
        assignFXProxyParameters(rack, list.get(), slot, kFXDelay);
    }
    rack.slots().clear();
    list.reset();
    NorvaParameter::notifyParametersDestroying(host);
}
BENCHMARK(BM_RenumberEffect)->Unit(benchmark::kMicrosecond);

void BM_TemplateOfParamID(benchmark::State& state)
{
    ParamID id = 444000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(uiTemplateIndexFromParamID(id));
        id = id == 444063005 ? 444000000 : id + 1;
    }
}
BENCHMARK(BM_TemplateOfParamID);

}  // namespace
