/*
 * Defines the value tables of the routing slots, macros, LFO buses and retrigger switches, and
 * turns them into parameter objects. Each create function checks its arguments, takes its rows
 * from the matching table, forms ids from a module type, an instance and a parameter index, and
 * adds the objects to a container. Filter balances, bus levels and macros go to the host
 * container; destinations, envelope switches, LFO buses and retriggers go to the private one. One
 * call covers one slot, macro or bus, except that the retrigger call adds all twenty switches.
 */
#include "source/Parameters/Definitions/RoutingParams.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/Definitions/ModuleSpecRow.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Parameters/ValueParameters.h"

#include <array>
#include <string>

using vst3::ParameterInfo;

namespace {

constexpr int32_t L = kParamFlagClaimable;
constexpr int32_t M = kParamFlagModulatable;
constexpr int32_t V = kParamFlagNamedValues;
constexpr int32_t kBusValueFlag = 8;

constexpr vst3::UnitID kMacrosUnit = 23;
constexpr vst3::UnitID kRoutingUnit = 30;
constexpr vst3::UnitID kLFOBusUnit = 32;
constexpr vst3::UnitID kRetriggerUnit = 33;

constexpr int32_t kHiddenReadOnly = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;

// These are row positions in routingSlotParamSpecs and also the parameter index passed into each
// id, so reordering them means reordering the table and changes the ids.
enum RoutingParam : int32_t
{
    kFilterBalance = 0,
    kFXBus1Level,
    kFXBus2Level,
    kRoutingDest,
    kViaEnv1,
};

constexpr int32_t kFirstFilterSlot = 5;
constexpr int32_t kNoiseSlot = 3;

ParamID paramID(const char* type, int32_t instance, int32_t index)
{
    return makeParamID(type, instance, index);
}

}  // namespace

const char* routingSlotName(int32_t slot)
{
    static constexpr const char* kNames[kNumRoutingSlots] = {"A",       "B",        "C",       "Noise",
                                                             "Sub Osc", "Filter 1", "Filter 2"};
    return slot >= 0 && slot < kNumRoutingSlots ? kNames[slot] : "";
}

const std::vector<ModuleParamSpec>& routingSlotParamSpecs()
{
    // The destination default of 1/3 over 3 steps is item 1, Main. The balance default of 0.0 is
    // the -100 end of its range, not the centre.
    static const std::vector<ModuleParamSpec> rows = {
        rangeRow(0.0, -100.0, 100.0, L | M),
        rangeRow(0.0, 0.0, 100.0, L | M),
        rangeRow(0.0, 0.0, 100.0, L | M),
        listRow(1.0 / 3.0, 3, L | V, &RoutingDestNames),
        switchRow(true, L),
    };
    return rows;
}

const std::vector<ModuleParamSpec>& macroParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {rangeRow(0.0, 0.0, 100.0, L | M)};
    return rows;
}

const std::vector<ModuleParamSpec>& lfoPointModBusParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        specRow(0.0, 0.0, 1.0, 1.0, 0, kMappingIdentity, M | kBusValueFlag)};
    return rows;
}

const std::vector<ModuleParamSpec>& retriggerStateParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = [] {
        std::vector<ModuleParamSpec> list(20, switchRow(false, M));
        // Takes the modulatable flag off this one row; the other nineteen keep it.
        list[6] = switchRow(false, 0);  // kParamEnv1
        return list;
    }();
    return rows;
}

void createRoutingParams(int32_t slot, vst3::ParameterContainer* hostParams,
                         vst3::ParameterContainer* privateParams, bool isEffect)
{
    if (slot < 0 || slot >= kNumRoutingSlots || !hostParams || !privateParams)
        return;
    const std::string name = routingSlotName(slot);
    const auto& rows = routingSlotParamSpecs();

    auto* dest =
        new ListParameter(name + " Dest", paramID("RoutingSlot", slot, kRoutingDest), rows[kRoutingDest], {},
                          kRoutingUnit, kHiddenReadOnly | ParameterInfo::kIsList);
    // A filter slot offers the other filter: slot 5 lists Filter 2 and slot 6 lists Filter 1.
    const char* firstItem = slot == kFirstFilterSlot       ? "Filter 2"
                            : slot == kFirstFilterSlot + 1 ? "Filter 1"
                                                           : "Filter";
    dest->setItems({firstItem, "Main", "Direct", "None"});
    // Normalised 0.0 picks the first item, the filter. The change touches this parameter object
    // alone; the shared table row still defaults to Main.
    const bool feedsFilter = slot == (isEffect ? kNoiseSlot : 0);
    if (feedsFilter)
        dest->getInfo().defaultNormalizedValue = 0.0;
    // Follows the override above so that the starting value is set once the default is final.
    dest->resetToDefault();
    privateParams->addParameter(dest);

    privateParams->addParameter(new NorvaParameter(name + ">Env1", paramID("RoutingSlot", slot, kViaEnv1),
                                                   rows[kViaEnv1], {}, kRoutingUnit, kHiddenReadOnly));

    // The two filter slots get no balance, so they add two host parameters where a sound slot adds
    // three.
    if (slot < kFirstFilterSlot) {
        auto* balance =
            new ScaledParameter(name + ">Filter Balance", paramID("RoutingSlot", slot, kFilterBalance),
                                rows[kFilterBalance], {}, kRoutingUnit);
        balance->setMin(-100.0);
        balance->setMax(100.0);
        balance->setCurve(1.0);
        hostParams->addParameter(balance);
        balance->setPrecision(0);
    }
    hostParams->addParameter(new PercentParameter(name + ">BUS1", paramID("RoutingSlot", slot, kFXBus1Level),
                                                  rows[kFXBus1Level], kRoutingUnit));
    hostParams->addParameter(new PercentParameter(name + ">BUS2", paramID("RoutingSlot", slot, kFXBus2Level),
                                                  rows[kFXBus2Level], kRoutingUnit));
}

// Titles count from 1 and ids from 0, so macro 0 is titled Macro 1. An index outside 0..7 or a
// null container adds nothing.
void createMacroParams(int32_t macro, vst3::ParameterContainer* hostParams)
{
    if (!hostParams || macro < 0 || macro >= kNumMacros)
        return;
    auto* param = new ScaledParameter("Macro " + std::to_string(macro + 1), paramID("Macro", macro, 0),
                                      macroParamSpecs()[0], {}, kMacrosUnit);
    param->setPrecision(0);
    param->setDisplayDigits(2);
    hostParams->addParameter(param);
}

void createLFOBusParams(int32_t bus, vst3::ParameterContainer* privateParams)
{
    if (!privateParams || bus < 0 || bus >= kNumLFOPointModBuses)
        return;
    privateParams->addParameter(
        new NorvaParameter("LFO Bus " + std::to_string(bus + 1), paramID("LFOPointModBus", bus, 0),
                           lfoPointModBusParamSpecs()[0], {}, kLFOBusUnit, kHiddenReadOnly));
}

void createRetriggerParams(vst3::ParameterContainer* privateParams)
{
    if (!privateParams)
        return;
    static const std::array<std::string, 20> titles = [] {
        // The six titles given here fill positions 0..5. The loops put envelopes 1..4 at 6..9 and
        // LFOs 1..10 at 10..19.
        std::array<std::string, 20> list = {"Retrig Note",  "Retrig OSC A", "Retrig OSC B",
                                            "Retrig OSC C", "Retrig Sub",   "Retrig Noise"};
        for (int32_t n = 1; n <= 4; ++n)
            list[static_cast<size_t>(5 + n)] = "Retrig Env " + std::to_string(n);
        for (int32_t n = 1; n <= 10; ++n)
            list[static_cast<size_t>(9 + n)] = "Retrig LFO " + std::to_string(n);
        return list;
    }();
    const auto& rows = retriggerStateParamSpecs();
    // k picks the title, the row and the parameter index alike, so titles and rows must keep the
    // same order and a length of 20.
    for (int32_t k = 0; k < 20; ++k)
        privateParams->addParameter(new NorvaParameter(
            titles[static_cast<size_t>(k)], paramID("RetriggerState", 0, k), rows[static_cast<size_t>(k)], {},
            kRetriggerUnit, ParameterInfo::kCanAutomate));
}
