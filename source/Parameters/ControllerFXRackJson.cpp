// The controller-side FX rack in JSON: the controller state's rack object (module defaults,
// stored editor values, proxy bindings) and the rebuilding of the module list from the
// processor's state.
#include "source/Parameters/ControllerFXRack.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/ReflectiveEnum.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/FXParameterDefinitions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vst3;

namespace {

constexpr int32_t kTemplateStored = 1;      // bit 0: stored with the preset and the controller state
constexpr int32_t kTemplatePresetOnly = 2;  // bit 1: left alone unless every value is asked for

std::string rackKey(int32_t rack)
{
    return "FXRack" + std::to_string(rack);
}

// The parameter index of an effect parameter, or -1 for an editor template parameter.
int32_t moduleParamIndex(const Parameter& p)
{
    const ParamID id = p.getInfo().id;
    // Renumbering keeps the last three digits of an id, so the index holds in whichever slot the
    // effect sits.
    return id < kUITemplateParamBase ? static_cast<int32_t>(id % 1000u) : -1;
}

// The parameter index of an enumerator name, or -1.
int32_t paramIndexOf(const ReflectiveEnum& names, std::string_view name)
{
    for (int32_t i = 0; i < names.paramCount(); ++i)
        if (name == names.paramNameAt(i))
            return i;
    return -1;
}

const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    // Accepting a non-object lets callers chain lookups through malformed data and test only the
    // result. The pointer refers into the document, so it is good only while that stays alive and
    // unchanged.
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Each stored editor value of the list's template, visited with its name and flags.
template <typename Visit>
void forEachTemplateParam(const FXParamList& list, int32_t fxType, Visit&& visit)
{
    const UITemplateParams* templ = getFXTemplateParams(fxType);
    if (templ == nullptr)
        return;
    for (Parameter* p : list.params()) {
        // Module parameters have an index of 0 or more and are stored by other means; only the
        // template's own go on.
        if (moduleParamIndex(*p) >= 0)
            continue;
        const int32_t index = templ->indexOfParamID(p->getInfo().id);
        const char* name = index >= 0 ? templ->paramName(index) : nullptr;
        if (name != nullptr)
            visit(*p, name, templ->spec(index).flags);
    }
}

}  // namespace

void ControllerFXRack::toJson(nlohmann::json& document, bool withDefaults) const
{
    // The controller's entries join the rack object already in the document: a preset or undo
    // snapshot carries the processor's rack there, whose "FX" entries hold each effect's "type"
    // and module object, and the rack's own parameters.
    nlohmann::json& rackObject = document[rackKey(rack)];
    // operator[] creates a missing key as null, so an absent rack object and one of the wrong type
    // are both replaced by an empty object.
    if (!rackObject.is_object())
        rackObject = nlohmann::json::object();
    nlohmann::json& fx = rackObject["FX"];
    if (!fx.is_array())
        fx = nlohmann::json::array();
    for (size_t s = 0; s < slotList.size(); ++s) {
        const Slot& slot = slotList[s];
        // The slots are walked in order from 0, so the array is never short by more than one entry
        // here. Existing entries are kept and added to, and those beyond the last slot are left
        // alone.
        if (s == fx.size())
            fx.push_back(nlohmann::json::object());
        nlohmann::json& entry = fx[s];
        if (!entry.is_object())
            entry = nlohmann::json::object();
        const ReflectiveEnum* names = fxParamEnum(slot.fxType);
        if (slot.params && withDefaults && names != nullptr) {
            // Assigning a new object drops defaults written earlier, so no name from a previous
            // effect lingers.
            nlohmann::json& defaults = entry["defaultPlainValues"] = nlohmann::json::object();
            for (Parameter* p : slot.params->params()) {
                const int32_t index = moduleParamIndex(*p);
                const char* name = index >= 0 ? names->paramNameAt(index) : nullptr;
                // Defaults are written in plain units; loadFromJson converts them back with
                // toNormalized().
                if (name != nullptr)
                    defaults[name] = p->toPlain(p->getInfo().defaultNormalizedValue);
            }
        }
        if (slot.params)
            forEachTemplateParam(*slot.params, slot.fxType,
                                 [&](Parameter& p, const char* name, int32_t flags) {
                                     // Only the stored bit counts when writing. Preset-only values
                                     // are written too, and it is the reader that decides whether
                                     // to take them.
                                     if (flags & kTemplateStored)
                                         entry[name] = p.getNormalized();
                                 });
    }
    // Built from scratch and assigned over the old object, so bindings that no longer exist
    // disappear from the document.
    nlohmann::json proxyParams = nlohmann::json::object();
    for (int32_t n = 0; n < kNumFXRackProxies; ++n) {
        const ProxyParameter* p = proxy(n);
        const Parameter* target = p != nullptr ? p->getTarget() : nullptr;
        if (target == nullptr)
            continue;
        // Undoes the id layout: an offset of 102007 gives fxID 2 and paramIndex 7. The % 100
        // removes the rack, which the enclosing key already names.
        const ParamID offset = target->getInfo().id - kFXRackEffectParamBase;
        proxyParams[std::to_string(n)] = {{"fxID", (offset / 1000u) % 100u}, {"paramIndex", offset % 1000u}};
    }
    rackObject["proxyParams"] = std::move(proxyParams);
}

void ControllerFXRack::loadFromJson(const nlohmann::json& document, bool allTemplateValues)
{
    const nlohmann::json* rackObject = member(document, rackKey(rack).c_str());
    if (rackObject == nullptr)
        return;
    if (const nlohmann::json* fx = member(*rackObject, "FX"); fx != nullptr && fx->is_array()) {
        // Only slots present on both sides are read; this function neither adds nor removes
        // effects, so the rack must have been filled beforehand.
        const size_t count = std::min(fx->size(), slotList.size());
        for (size_t s = 0; s < count; ++s) {
            const nlohmann::json& entry = (*fx)[s];
            Slot& slot = slotList[s];
            if (!slot.params || !entry.is_object())
                continue;
            forEachTemplateParam(
                *slot.params, slot.fxType, [&](Parameter& p, const char* name, int32_t flags) {
                    const nlohmann::json* value = member(entry, name);
                    // A value that is missing, not a number or not marked as stored leaves the
                    // parameter as it is.
                    if (value == nullptr || !value->is_number() || !(flags & kTemplateStored))
                        return;
                    if ((flags & kTemplatePresetOnly) && !allTemplateValues)
                        return;
                    p.setNormalized(value->get<double>());
                });
            const ReflectiveEnum* names = fxParamEnum(slot.fxType);
            const nlohmann::json* defaults = member(entry, "defaultPlainValues");
            if (names == nullptr || defaults == nullptr || !defaults->is_object())
                continue;
            for (const auto& [name, plain] : defaults->items()) {
                const int32_t index = paramIndexOf(*names, name);
                // The id is built from this rack and slot, so the lookup depends on the effect
                // having been numbered for its position.
                NorvaParameter* p =
                    index >= 0 && plain.is_number()
                        ? slot.params->byId(makeFXRackEffectParamID(rack, static_cast<int32_t>(s), index))
                        : nullptr;
                // Changes the default alone, not the current value, and clamps it since the stored
                // plain value may lie outside the parameter's range.
                if (p != nullptr)
                    p->getInfo().defaultNormalizedValue =
                        NorvaParameter::clampNormalized(p->toNormalized(plain.get<double>()));
            }
        }
    }
    // Bindings are read after the effects' entries, and a missing or malformed object leaves the
    // present ones in place.
    const nlohmann::json* proxies = member(*rackObject, "proxyParams");
    if (proxies == nullptr || !proxies->is_object())
        return;
    for (const auto& [key, binding] : proxies->items()) {
        const nlohmann::json* fxID = member(binding, "fxID");
        const nlohmann::json* paramIndex = member(binding, "paramIndex");
        if (fxID == nullptr || paramIndex == nullptr || !fxID->is_number_integer() ||
            !paramIndex->is_number_integer())
            continue;
        char* end = nullptr;
        const long n = std::strtol(key.c_str(), &end, 10);
        // The whole key must be a number from 0 to 15: "3" passes, while "3x", an empty key and
        // "16" are skipped. The range is checked before the value is narrowed to 32 bits.
        if (end == key.c_str() || *end != '\0' || n < 0 || n >= kNumFXRackProxies)
            continue;
        // Slot and parameter index are checked by the callee, which also refuses a proxy that is
        // already bound, so an existing binding wins over the stored one.
        mapParamToProxy(fxID->get<int32_t>(), paramIndex->get<int32_t>(), static_cast<int32_t>(n));
    }
}

void ControllerFXRack::loadFromComponentJson(const nlohmann::json& document)
{
    // Tested before clear(), so a locked rack keeps its effects and bindings.
    if (ownerLock != 0)
        return;
    // The rack is emptied before the document is examined, so a state without this rack's effect
    // list leaves it empty.
    clear();
    const nlohmann::json* rackObject = member(document, rackKey(rack).c_str());
    const nlohmann::json* fx = rackObject != nullptr ? member(*rackObject, "FX") : nullptr;
    if (fx == nullptr || !fx->is_array())
        return;
    for (const nlohmann::json& element : *fx) {
        const nlohmann::json* type = member(element, "type");
        // A missing or non-integer type becomes -1 and fails the range check below.
        const int32_t fxType = type != nullptr && type->is_number_integer() ? type->get<int32_t>() : -1;
        if (fxType < 0 || fxType >= kNumFXModuleTypes ||
            static_cast<int32_t>(slotList.size()) >= kMaxFXRackSlots)
            continue;
        // Taken from the list rather than the array index, so the slots stay contiguous when an
        // element is skipped: of three elements with a bad second one, the third lands in slot 1.
        const auto position = static_cast<int32_t>(slotList.size());
        auto params = std::make_shared<FXParamList>();
        defineFXParameters(params.get(), fxType, owner != nullptr ? owner->tuningReference() : nullptr);
        slotList.push_back({fxType, params});
        // Unlike insertModule(), this path sends no insert record; the effects come from the
        // processor's own state.
        assignFXProxyParameters(*this, params.get(), position, fxType);
        loadModuleParams(*params, fxType, element);
        // The owner is called once the parameters have their final ids and loaded values.
        if (owner != nullptr)
            owner->moduleParamsCreated(*params);
    }
}

void ControllerFXRack::loadModuleParams(FXParamList& list, int32_t fxType,
                                        const nlohmann::json& element) const
{
    const ReflectiveEnum* names = fxParamEnum(fxType);
    const nlohmann::json* module = member(element, fxModuleTypeName(fxType));
    const nlohmann::json* plain = module != nullptr ? member(*module, "plainParams") : nullptr;
    // Every module parameter is set, so one without a usable value goes to its default rather than
    // keeping what it had.
    for (Parameter* p : list.params()) {
        const int32_t index = moduleParamIndex(*p);
        // Editor template parameters are not part of the module's state and keep their values.
        if (index < 0)
            continue;
        auto* norva = static_cast<NorvaParameter*>(p);
        double normalized = p->getInfo().defaultNormalizedValue;
        const char* name = names != nullptr ? names->paramNameAt(index) : nullptr;
        const nlohmann::json* value = plain != nullptr && name != nullptr ? member(*plain, name) : nullptr;
        const auto& spec = norva->getSpec();
        // Without a spec there is no conversion from plain units, so the default stands.
        if (value != nullptr && spec) {
            if (value->is_number()) {
                normalized = plainToNormalized(value->get<double>(), *spec);
            } else if (value->is_string() && spec->valueNames != nullptr) {
                // Enumerated values may be stored by name. The name is turned into its number and
                // then normalized like any other plain value; an unknown name gives a negative
                // number and leaves the default.
                const int32_t v = spec->valueNames->valueOf(value->get_ref<const std::string&>());
                if (v >= 0)
                    normalized = plainToNormalized(v, *spec);
            }
        }
        // The clamp covers numbers outside the range as well as the default itself.
        p->setNormalized(NorvaParameter::clampNormalized(normalized));
    }
}
