/*
 * Walks the main oscillator slots of a sound document and hands warp values found among a slot's
 * own parameters to the state object of the slot's type. Missing containers are created on the
 * way, and a slot of unknown type is skipped with its values in place. A second run changes
 * nothing, because the first one removes the keys that trigger the move.
 */
#include "source/Modules/Wavetable/WarpParamMigration.h"

#include "source/Core/State/EnumDefinitions.h"

#include <nlohmann/json.hpp>

#include <string>

namespace {

constexpr const char* kWarpKeys[] = {"kParamWarpVar", "kParamWarpMenu", "kParamWarpVar2", "kParamWarpMenu2"};
// Indexed by the oscillator type number, so the order matters.
constexpr const char* kTypeStateNames[] = {"WTOsc", "MultiSampleOsc", "SampleOsc", "GranularOsc",
                                           "SpectralOsc"};
constexpr int kNumMainSlots = 3;

int slotType(const nlohmann::json& params)
{
    // A slot without a type counts as type 0. Names are looked up, numbers are truncated, and
    // whatever falls outside the list gives -1.
    const auto it = params.find("kParamType");
    if (it == params.end())
        return 0;
    int type = -1;
    if (it->is_string())
        type = OscTypeNames.valueOf(it->get_ref<const std::string&>().c_str());
    else if (it->is_number())
        type = int(it->get<double>());
    return type >= 0 && type < int(std::size(kTypeStateNames)) ? type : -1;
}

}  // namespace

void migrateOscillatorWarpParams(nlohmann::json& document)
{
    if (!document.is_object())
        return;
    for (int slot = 0; slot < kNumMainSlots; ++slot) {
        const auto found = document.find("Oscillator" + std::to_string(slot));
        if (found == document.end() || !found->is_object())
            continue;
        nlohmann::json& slotObject = *found;
        const auto params = slotObject.find("plainParams");
        if (params == slotObject.end() || !params->is_object())
            continue;
        bool holdsWarp = false;
        for (const char* key : kWarpKeys)
            holdsWarp = holdsWarp || params->contains(key);
        const int type = slotType(*params);
        if (!holdsWarp || type < 0)
            continue;
        // Indexing inserts a null for a missing key, which the check below turns into an object.
        // `params` survives the insertion because nlohmann::json keeps objects in a std::map by
        // default.
        nlohmann::json& state = slotObject[kTypeStateNames[type] + std::to_string(slot)];
        if (!state.is_object())
            state = nlohmann::json::object();
        nlohmann::json& stateParams = state["plainParams"];
        if (!stateParams.is_object())
            stateParams = nlohmann::json::object();
        for (const char* key : kWarpKeys) {
            const auto value = params->find(key);
            if (value == params->end())
                continue;
            if (!stateParams.contains(key))
                stateParams[key] = *value;
            params->erase(value);
        }
        if (params->empty())
            *params = "default";
    }
}
