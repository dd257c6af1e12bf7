// Adds the host parameters of one oscillator type state: ids of its block, the slot's unit, titles
// with the slot's prefix, ranges from the state's module table.
#pragma once

#include "source/Core/State/ModuleParam.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ScaledParameter.h"

#include "sdk/vst3/parameter.h"

#include <string>
#include <vector>

inline constexpr int32_t kHiddenReadOnly = vst3::ParameterInfo::kIsReadOnly | vst3::ParameterInfo::kIsHidden;
inline constexpr int32_t kAutomatableList = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList;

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

    NorvaParameter* plain(int32_t index, const char* name, bool hidden)
    {
        return add(new NorvaParameter(title(name), id(index), row(index), {}, unit(),
                                      hidden ? kHiddenReadOnly : NorvaParameter::kDefaultFlags));
    }
    // A warp stage of the types that play a sample: its mode list, then the amount bound to it
    // (one percentage display for every mode but "Off"), then the variation in `variationUnits`.
    void sampleWarpStage(int32_t amount, int32_t variation, int32_t mode, const char* name,
                         const char* varName, const char* modeName, const std::vector<std::string>& modes,
                         const char* variationUnits = "%")
    {
        ListParameter* list = this->list(mode, modeName, modes, false);
        add(new WarpParameter(title(name), id(amount), row(amount), list, unit()))->setSwitchOnly(true);
        scaled(variation, varName, variationUnits);
    }
    // Both warp stages in the order mode, amount, variation.
    template <class State>
    void sampleWarpStages(const std::vector<std::string>& modes, const char* variationUnits = "%")
    {
        sampleWarpStage(State::kParamWarp, State::kParamWarpVar, State::kParamWarpMenu, "Warp", "Warp Var",
                        "Warp Mode", modes, variationUnits);
        sampleWarpStage(State::kParamWarp2, State::kParamWarpVar2, State::kParamWarpMenu2, "Warp 2",
                        "Warp 2 Var", "Warp 2 Mode", modes, variationUnits);
    }

private:
    const char* type_;
    int32_t instance_;
    std::string prefix_;
    const std::vector<ModuleParamSpec>& rows_;
    vst3::ParameterContainer* container_;
};
