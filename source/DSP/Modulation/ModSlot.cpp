#include "source/DSP/Modulation/ModSlot.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/ModuleLookup.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <string>

namespace {
// Highest source index stored in JSON; larger ones are the slot's own random source.
constexpr int32_t kMaxStoredSource = 59;
}  // namespace

ModSlot::ModSlot(int32_t instance)
    : VellModule(modSlotParamSpecs().data(), &ModSlotParamNames,
                 static_cast<int32_t>(modSlotParamSpecs().size()), "ModSlot", instance)
{}

void ModSlot::setDestination(VellModule* module, int32_t paramIndex)
{
    if (!module || paramIndex < 0 || paramIndex >= module->numParams()) {
        destModule = nullptr;
        destParam = -1;
        return;
    }
    destModule = module;
    destParam = paramIndex;
}

void ModSlot::resetToDefaults(uint8_t writer)
{
    setAllToDefault(writer);
    if (owner != 0 && writer == 0)
        return;
    source = 0;
    aux = 0;
    auxOffset = 0.0;
    auxScale = 1.0;
    mainCurveIndex = auxCurveIndex = kStraightCurve;
    setDestination(nullptr, -1);
    notifyAllParams();
}

void ModSlot::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    const std::string key = omitIndex ? std::string(typeName) : typeName + std::to_string(instanceIndex);
    nlohmann::json& node = parent[key];
    if (source != 0 || aux != 0)
        node["source"] = {std::min(source, kMaxStoredSource), std::min(aux, kMaxStoredSource)};
    if (destModule) {
        node["destModuleParamID"] = destParam;
        const char* name = destModule->paramNames ? destModule->paramNames->paramNameAt(destParam) : nullptr;
        node["destModuleParamName"] = name ? name : "";
        node["destModuleTypeString"] = destModule->typeName;
        node["destModuleID"] = destModule->instanceIndex;
    }
}

bool ModSlot::fromJson(const nlohmann::json& parent)
{
    const bool ok = VellModule::fromJson(parent);
    const nlohmann::json& node = findJsonNode(parent);
    source = aux = 0;
    setDestination(nullptr, -1);
    if (!node.is_object())
        return ok;
    if (auto it = node.find("source"); it != node.end() && it->is_array() && it->size() == 2 &&
                                       (*it)[0].is_number_integer() && (*it)[1].is_number_integer()) {
        source = std::clamp((*it)[0].get<int32_t>(), 0, kMaxStoredSource);
        aux = std::clamp((*it)[1].get<int32_t>(), 0, kMaxStoredSource);
    }
    const auto type = node.find("destModuleTypeString");
    const auto id = node.find("destModuleID");
    const auto index = node.find("destModuleParamID");
    if (lookup && type != node.end() && type->is_string() && id != node.end() && id->is_number_integer() &&
        index != node.end() && index->is_number_integer()) {
        const std::string name = type->get<std::string>();
        setDestination(lookup->findModule(name.c_str(), id->get<int32_t>()), index->get<int32_t>());
    }
    return ok;
}
