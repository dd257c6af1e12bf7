// Questions about the FX racks and their host automation slots, with effect parameters named
// by their ids.
#include "source/Controller/NorvaController.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/ProxyParameter.h"

namespace {

// These types share one limit in canAddFXModule: a rack holds at most one of them, whichever kind
// it is.
bool isSplitter(int32_t fxType)
{
    return fxType == kFXSplit || fxType == kFXSplit3 || fxType == kFXSplitMS;
}

}  // namespace

// Gives null for an index outside the racks, which the other methods use as their range check.
ControllerFXRack* NorvaController::rackAt(int32_t rack)
{
    return rack >= 0 && rack < kNumRacks ? racks_[static_cast<size_t>(rack)].get() : nullptr;
}

// Points into the rack's own slot list, so don't keep the result across a call that inserts or
// removes modules.
const ControllerFXRack::Slot* NorvaController::slotAt(int32_t rack, int32_t position)
{
    ControllerFXRack* target = rackAt(rack);
    if (!target || position < 0 || static_cast<size_t>(position) >= target->slots().size())
        return nullptr;
    return &target->slots()[static_cast<size_t>(position)];
}

int32_t NorvaController::getNumFXModules(int32_t rack)
{
    ControllerFXRack* target = rackAt(rack);
    return target ? static_cast<int32_t>(target->slots().size()) : 0;
}

// A full rack or an unknown type is refused for every effect. A splitter is refused too when the
// rack already has one of any kind, so a rack with kFXSplit takes no kFXSplitMS.
bool NorvaController::canAddFXModule(int32_t rack, int32_t fxType)
{
    ControllerFXRack* target = rackAt(rack);
    if (!target || fxType < 0 || fxType >= kNumFXModuleTypes ||
        static_cast<int32_t>(target->slots().size()) >= kMaxFXRackSlots)
        return false;
    if (!isSplitter(fxType))
        return true;
    for (const ControllerFXRack::Slot& slot : target->slots())
        if (isSplitter(slot.fxType))
            return false;
    return true;
}

// Returns -1 for a position without a module, because 0 is a valid effect type.
int32_t NorvaController::getFXModuleType(int32_t rack, int32_t position)
{
    const ControllerFXRack::Slot* slot = slotAt(rack, position);
    return slot ? slot->fxType : -1;
}

// Each hit is coded as rack * 100 + position, so position 4 of rack 1 is 104. Callers split it
// again with / 100 and % 100, which works only while positions stay below 100.
std::vector<int32_t> NorvaController::findFXModulesOfType(int32_t fxType)
{
    std::vector<int32_t> found;
    for (int32_t rack = 0; rack < kNumRacks; ++rack) {
        const auto& slots = racks_[static_cast<size_t>(rack)]->slots();
        for (size_t position = 0; position < slots.size(); ++position)
            if (slots[position].fxType == fxType)
                found.push_back(rack * 100 + static_cast<int32_t>(position));
    }
    return found;
}

bool NorvaController::isFXParamID(ParamID id)
{
    return getFXModuleSlot(id) >= 0;
}

bool NorvaController::isFXParamMappedToProxy(ParamID id)
{
    return isFXParamID(id) && findProxyForParam(id) != nullptr;
}

// Splits the id into rack, position and parameter number for the overload that does the work. The
// last three digits above the base are the parameter number: an id of base + 2007 gives parameter
// 7.
bool NorvaController::mapFXParamToProxy(ParamID id, int32_t proxySlot)
{
    const int32_t module = getFXModuleSlot(id);
    if (module < 0)
        return false;
    return mapFXParamToProxy(module / 100, module % 100,
                             static_cast<int32_t>((id - kFXRackEffectParamBase) % 1000), proxySlot);
}

// Returns the number of the proxy slot that was freed, or -1 when the id is no effect parameter or
// has no proxy.
int32_t NorvaController::unmapFXParamFromProxy(ParamID id)
{
    const int32_t module = getFXModuleSlot(id);
    ProxyParameter* proxy = module < 0 ? nullptr : findProxyForParam(id);
    if (!proxy)
        return -1;
    // No range check is needed here, since a proxy is only looked up when getFXModuleSlot gave a
    // valid slot.
    ControllerFXRack& rack = *racks_[static_cast<size_t>(module / 100)];
    for (int32_t n = 0; n < kNumFXRackProxies; ++n) {
        if (rack.proxy(n) != proxy)
            continue;
        RestartComponentScope scope(*this);
        unassignProxyParameter(rack, proxy);
        return n;
    }
    return -1;
}

// Pairs of parameter id and proxy slot for one module, in the order of the proxy slots. The list
// is empty for a position without a module or without parameters.
std::vector<std::pair<ParamID, int32_t>> NorvaController::getFXModuleProxyMappings(int32_t rack,
                                                                                   int32_t position)
{
    std::vector<std::pair<ParamID, int32_t>> mappings;
    const ControllerFXRack::Slot* slot = slotAt(rack, position);
    const FXParamList* params = slot ? slot->params.get() : nullptr;
    if (!params)
        return mappings;
    for (int32_t n = 0; n < kNumFXRackProxies; ++n) {
        ProxyParameter* proxy = racks_[static_cast<size_t>(rack)]->proxy(n);
        NorvaParameter* bound = proxy ? proxy->getTarget() : nullptr;
        // Compares the object and not just the id, so a proxy counts only if it is bound to this
        // module's own parameter.
        if (bound && params->byId(bound->getInfo().id) == bound)
            mappings.emplace_back(bound->getInfo().id, n);
    }
    return mappings;
}

// Makes the present values the ones a reset returns to. Loads and saves call it at their end, when
// the values match the file.
void NorvaController::setFXModuleDefaultsFromValues(int32_t rack, int32_t position)
{
    const ControllerFXRack::Slot* slot = slotAt(rack, position);
    const FXParamList* params = slot ? slot->params.get() : nullptr;
    if (!params)
        return;
    for (vst3::Parameter* parameter : params->params()) {
        parameter->getInfo().defaultNormalizedValue = parameter->getNormalized();
        parameter->changed();
    }
}

void NorvaController::setFXRackDefaultsFromValues(int32_t rack)
{
    // An index outside the racks gives a count of 0, so nothing happens for it.
    for (int32_t position = 0; position < getNumFXModules(rack); ++position)
        setFXModuleDefaultsFromValues(rack, position);
}
