// The controller's parameters of the wavetable, noise and sub type states.
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/SampleOscState.h"
#include "source/Modules/Wavetable/SubOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/OscParamNames.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ParamIds.h"

#include "sdk/vst3/parameter.h"

#include <string>
#include <vector>

namespace {

constexpr int32_t kHiddenReadOnly = vst3::ParameterInfo::kIsReadOnly | vst3::ParameterInfo::kIsHidden;
constexpr int32_t kAutomatableList = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList;

// Adds parameters of one type state with its ids, unit and title prefix.
class TypeStateRegistrar
{
public:
    TypeStateRegistrar(const char* typeName, int32_t instance, std::string prefix,
                       const std::vector<ModuleParamSpec>& rows, vst3::ParameterContainer* container)
        : type_(typeName), instance_(instance), prefix_(std::move(prefix)), rows_(rows), container_(container)
    {}

    ParamID id(int32_t index) const { return makeParamID(type_, instance_, index); }
    std::string title(const char* name) const { return prefix_ + name; }
    const ModuleParamSpec& row(int32_t index) const { return rows_[size_t(index)]; }
    vst3::UnitID unit() const { return instance_ + 1; }

    template <class P>
    P* add(P* p)
    {
        container_->addParameter(p);
        return p;
    }
    ListParameter* list(int32_t index, const char* name, const std::vector<std::string>& items, bool hidden)
    {
        auto* p =
            new ListParameter(title(name), id(index), row(index), {}, unit(),
                              hidden ? kHiddenReadOnly | vst3::ParameterInfo::kIsList : kAutomatableList);
        p->setItems(items);
        p->resetToDefault();
        return add(p);
    }
    ScaledParameter* scaled(int32_t index, const char* name, const char* units, bool hidden = false)
    {
        return add(new ScaledParameter(title(name), id(index), row(index), units, unit(),
                                       hidden ? kHiddenReadOnly : NorvaParameter::kDefaultFlags));
    }

private:
    const char* type_;
    int32_t instance_;
    std::string prefix_;
    const std::vector<ModuleParamSpec>& rows_;
    vst3::ParameterContainer* container_;
};

}  // namespace

void WTOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance < 0 || instance > 2 || container == nullptr)
        return;
    TypeStateRegistrar r("WTOsc", instance, makeOscParamName(instance, ""), wtOscParamSpecs(), container);
    const std::vector<std::string> modes = wtWarpModeTexts(instance);
    ListParameter* mode1 = r.list(kParamWarpMenu, "Warp Mode", modes, false);
    r.add(new WarpParameter(r.title("Warp"), r.id(kParamWarp), r.row(kParamWarp), mode1, r.unit()));
    r.scaled(kParamWarpVar, "Warp Var", "%");
    ListParameter* mode2 = r.list(kParamWarpMenu2, "Warp 2 Mode", modes, false);
    r.add(new WarpParameter(r.title("Warp 2"), r.id(kParamWarp2), r.row(kParamWarp2), mode2, r.unit()));
    r.scaled(kParamWarpVar2, "Warp 2 Var", "%");
    r.add(new WTPosParam(r.title("WT Pos"), r.id(kParamTablePos), r.row(kParamTablePos), r.unit()));
    r.scaled(kParamUnisonWTPos, "Uni WT Pos", "%");
    r.add(
        new PhaseParameter(r.title("Phase"), r.id(kParamInitialPhase), r.row(kParamInitialPhase), r.unit()));
    r.scaled(kParamRandomPhase, "Rand Phase", "%");
    r.list(kParamPhaseMemory, "Phase Memory", {"All Voices", "Contiguous", "Per Voice"}, true);
    r.scaled(kParamXfadeMode, "X-Fade Mode", "", true);
    r.scaled(kParamPhaseLegato, "Phase Legato", "", true);
    r.scaled(kParamWrapPhase, "Wrap Phase", "", true);
}

void SampleOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance < 0 || instance > 2 || container == nullptr)
        return;
    TypeStateRegistrar r("SampleOsc", instance, makeOscParamName(instance, ""), sampleOscParamSpecs(),
                         container);
    const std::vector<std::string> modes = sampleWarpModeTexts(instance);
    // Every mode but "Off" shows the same amount in percent.
    auto warp = [&](int32_t amount, int32_t variation, int32_t mode, const char* name, const char* varName,
                    const char* modeName) {
        ListParameter* list = r.list(mode, modeName, modes, false);
        r.add(new WarpParameter(r.title(name), r.id(amount), r.row(amount), list, r.unit()))
            ->setSwitchOnly(true);
        r.scaled(variation, varName, "%");
    };
    warp(kParamWarp, kParamWarpVar, kParamWarpMenu, "Warp", "Warp Var", "Warp Mode");
    warp(kParamWarp2, kParamWarpVar2, kParamWarpMenu2, "Warp 2", "Warp 2 Var", "Warp 2 Mode");
}

void NoiseOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance != 3 || container == nullptr)
        return;
    TypeStateRegistrar r("NoiseOsc", instance, "Noise ", noiseOscParamSpecs(), container);
    // The colour reads in semitones while the slot tracks the note: the controller binds its
    // source, the slot's pitch-track parameter, after registration.
    r.add(
        new NoiseColorParameter(r.title("Pitch"), r.id(kParamColor), r.row(kParamColor), nullptr, r.unit()));
    r.scaled(kParamFine, "Fine", "");
    r.scaled(kParamInitialPhase, "Width", "%");
    r.scaled(kParamRandomPhase, "Rand Phase", "%");
    r.scaled(kParamOneShot, "One Shot", "", true);
    r.list(kParamNoiseType, "Noise Type", {"Sample", "White", "Pink", "Brown", "Geiger"}, true);
}

void SubOscState::createParams(int32_t instance, vst3::ParameterContainer* container)
{
    if (instance != 4 || container == nullptr)
        return;
    TypeStateRegistrar r("SubOsc", instance, "Sub ", subOscParamSpecs(), container);
    r.list(kParamShape, "Shape", {"Sine", "RoundRect", "Triangle", "Saw", "Square", "Pulse"}, false);
    vst3::Parameter* contiguous = r.scaled(kParamContiguousPhase, "Contiguous Phase", "");
    r.add(new SubPhaseParameter(r.title("Phase"), r.id(kParamInitialPhase), r.row(kParamInitialPhase),
                                contiguous, r.unit()));
    r.scaled(kParamWrapPhase, "Wrap Phase", "", true);
}
