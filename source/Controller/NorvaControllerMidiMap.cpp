// The MIDI-learn bindings as the "midiMap" of a document: per MIDI controller number the ids of
// the parameters bound to it.
#include "source/Controller/NorvaController.h"
#include "source/Parameters/NorvaParameter.h"

#include <array>

using namespace vst3;
using nlohmann::json;

namespace {

// Converts between the parameters' MIDI controller bindings and the "midiMap" array of a JSON
// document. Both directions go through a table indexed by controller number, which groups the ids
// when writing and settles repeated entries when reading.
constexpr int32_t kNumControllers = 128;
// Per controller number, the ids bound to it.
using CCParamTable = std::array<std::vector<ParamID>, kNumControllers>;

}  // namespace

// Returns the number of bound parameters, not of array entries: two ids on controller 7 give one
// entry and a count of 2. Without bindings, "midiMap" is not added to the document.
int32_t NorvaController::writeMidiMapJson(json& out)
{
    CCParamTable table;
    int32_t count = 0;
    for (Parameter* parameter : parameters.parameters()) {
        auto* norva = dynamic_cast<NorvaParameter*>(parameter);
        if (!norva)
            continue;
        const int16_t controller = norva->getMidiCC();
        if (controller < 0 || controller >= kNumControllers)
            continue;
        table[static_cast<size_t>(controller)].push_back(norva->getInfo().id);
        ++count;
    }
    for (int32_t n = 0; n < kNumControllers; ++n) {
        const auto& ids = table[static_cast<size_t>(n)];
        if (!ids.empty())
            out["midiMap"].push_back({{"ccNum", n}, {"paramIDs", ids}});
    }
    return count;
}

// A document without a "midiMap" array keeps the current bindings, whereas an empty array clears
// them.
void NorvaController::readMidiMapJson(const json& document)
{
    const auto map = document.find("midiMap");
    if (map == document.end() || !map->is_array())
        return;
    clearMidiMap(true);
    CCParamTable table;
    for (const json& element : *map) {
        if (!element.is_object())
            continue;
        const auto ccNum = element.find("ccNum");
        const auto ids = element.find("paramIDs");
        if (ccNum == element.end() || !ccNum->is_number_integer() || ids == element.end() || !ids->is_array())
            continue;
        const auto n = ccNum->get<int64_t>();
        if (n < 0 || n >= kNumControllers)
            continue;
        std::vector<ParamID>& bound = table[static_cast<size_t>(n)];
        // If a controller number appears twice, the later entry replaces the earlier one.
        bound.clear();
        for (const json& id : *ids)
            if (id.is_number_unsigned() || (id.is_number_integer() && id.get<int64_t>() >= 0))
                if (id.get<uint64_t>() <= UINT32_MAX)
                    bound.push_back(static_cast<ParamID>(id.get<uint64_t>()));
    }
    for (int32_t n = 0; n < kNumControllers; ++n)
        for (ParamID id : table[static_cast<size_t>(n)]) {
            // Ids that are unknown or not learnable in this build are passed over, and the rest of
            // the map still loads.
            NorvaParameter* parameter = getNorvaParameter(id);
            if (!parameter || !parameter->isMidiLearnable())
                continue;
            learnMidiCC(id, n, true);
        }
}
