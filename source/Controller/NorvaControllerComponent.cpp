// Applying the component part of a host state or a preset body to the controller's parameters:
// module parameters, oscillator types and their type modules, FX racks and the scale.
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/ModuleParam.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Modules/Wavetable/WarpParamMigration.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/FXParameterDefinitions.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ScaledParameter.h"

#include <cmath>
#include <cstring>

using namespace vst3;
using nlohmann::json;

namespace {

// Brings the controller's parameters in line with a JSON component document, taken from a host
// state or from a preset. loadComponentStateFromJson drives it: it works out what the load must
// keep, sets temporary locks, then applies modules, clips, oscillator type modules, racks and
// scale in that order, and finally undoes the locks. Module values go through
// applyModuleParamsFromJson, which puts back defaults for what the document leaves out and passes
// over locked or kept parameters. loadKeeps_ and loading_ are shared by these steps and hold only
// for the length of one load.
constexpr ParamID kOversamplingParamID = 100000022;
constexpr ParamID kGlobalTuningParamID = 100000023;
constexpr ParamID kEnableMTSESPParamID = 100000030;
constexpr ParamID kMTSESPNoteOnOnlyParamID = 100000031;
constexpr ParamID kLockTuningUIParamID = 430000007;
constexpr ParamID kScaleParamID = 14000001;
constexpr ParamID kEffectGuardGlobals[] = {1, 5, 6};  // master tuning, bend range up and down
constexpr ParamID kVoiceFilterTypeParamIDs[] = {2000000, 2001000};
constexpr int32_t kOscTypeParamIndex = 33;
constexpr int32_t kNumMacroModules = 8;

// One kind of module in the document. The type with an instance number gives both the JSON key and
// the parameter ids, and the names list gives the number of parameters and the member name of
// each.
struct ModuleRow
{
    const char* type;
    int32_t instances;
    const ReflectiveEnum* names;
    // Names the lock that makes applyComponentModules skip the row; rows with kNone are applied in
    // every load.
    enum Guard
    {
        kNone,
        kArp,
        kClipPlayer,
        kPitchQuantizer
    } guard;
};

// The module instances a component document holds, in the order they are applied.
const ModuleRow kModuleRows[] = {
    {"Arp", 1, &ArpParamNames, ModuleRow::kArp},
    {"ArpClip", 12, &ArpClipParamNames, ModuleRow::kArp},
    {"ClipPlayer", 1, &ClipPlayerParamNames, ModuleRow::kClipPlayer},
    {"Env", 4, &EnvParamNames, ModuleRow::kNone},
    {"LFO", 10, &LFOParamNames, ModuleRow::kNone},
    {"Macro", 8, &MacroParamNames, ModuleRow::kNone},
    {"MidiClip", 12, &MidiClipParamNames, ModuleRow::kClipPlayer},
    {"ModSlot", 64, &ModSlotParamNames, ModuleRow::kNone},
    {"Oscillator", 5, &OscillatorParamNames, ModuleRow::kNone},
    {"PitchQuantizer", 1, &PitchQuantizerParamNames, ModuleRow::kPitchQuantizer},
    {"RoutingSlot", 7, &RoutingSlotParamNames, ModuleRow::kNone},
    {"Global", 1, &GlobalParamNames, ModuleRow::kNone},
    {"VoicePanel", 1, &VoicePanelParamNames, ModuleRow::kNone},
    {"VoiceFilter", 2, &FilterParamNames, ModuleRow::kNone},
};

// A module that sits inside an oscillator's own entry of the document, as "WTOsc0" does inside
// "Oscillator0", and not at the top level like the rows above.
struct TypeModuleRow
{
    const char* type;
    const ReflectiveEnum* names;
};
const TypeModuleRow kMainTypeModules[] = {{"WTOsc", &WTOscParamNames},
                                          {"MultiSampleOsc", &MultiSampleOscParamNames},
                                          {"SampleOsc", &SampleOscParamNames},
                                          {"GranularOsc", &GranularOscParamNames},
                                          {"SpectralOsc", &SpectralOscParamNames}};
const TypeModuleRow kNoiseTypeModule = {"NoiseOsc", &NoiseOscParamNames};
const TypeModuleRow kSubTypeModule = {"SubOsc", &SubOscParamNames};

// The oscillator modules the effect variant keeps when it loads a synthesizer document.
constexpr const char* kGuardedOscModules[] = {"Oscillator",  "WTOsc",       "MultiSampleOsc", "SampleOsc",
                                              "GranularOsc", "SpectralOsc", "NoiseOsc",       "SubOsc"};

// "Env" and 2 give "Env2"; instances count from 0.
std::string keyOf(const char* type, int32_t instance)
{
    return type + std::to_string(instance);
}

}  // namespace

// Visits the public and private parameters, the oscillator type blocks and the parameters of the
// filled rack slots. Parameters that are not a NorvaParameter, or whose lock must outlive a clear,
// are left out, so unlockAllParams does not touch them.
void NorvaController::forEachDocumentParameter(const std::function<void(NorvaParameter&)>& visit)
{
    auto walk = [&visit](const std::vector<Parameter*>& list) {
        for (Parameter* parameter : list) {
            auto* norva = dynamic_cast<NorvaParameter*>(parameter);
            if (norva && !keepsLockOnClear(norva->getInfo().id))
                visit(*norva);
        }
    };
    walk(parameters.parameters());
    walk(privateParams_.parameters());
    for (const ParameterContainer& block : oscTypeParams_)
        walk(block.parameters());
    for (auto& rack : racks_)
        for (const ControllerFXRack::Slot& slot : rack->slots())
            if (slot.params)
                walk(slot.params->params());
}

void NorvaController::unlockAllParams()
{
    forEachDocumentParameter([](NorvaParameter& parameter) {
        parameter.setLocked(false);
        parameter.changed();
    });
}

// Tells whether the running load must leave a parameter alone, whatever its lock says. The answer
// depends on loadKeeps_, which is reset when the load ends, so outside a load it is false for the
// ids tested here.
bool NorvaController::isKeptByLoad(ParamID id)
{
    if (loadKeeps_.mtsesp && (id == kEnableMTSESPParamID || id == kMTSESPNoteOnOnlyParamID))
        return true;
    if (!loadKeeps_.synthSettings)
        return false;
    for (ParamID kept : kEffectGuardGlobals)
        if (id == kept)
            return true;
    for (ParamID kept : kVoiceFilterTypeParamIDs)
        if (id == kept)
            return true;
    // The remaining guarded parameters are recognised by the module type their id belongs to; an
    // id without a module type is not kept.
    const char* type = getModuleTypeName(id);
    for (const char* module : kGuardedOscModules)
        if (type && std::strcmp(type, module) == 0)
            return true;
    return false;
}

// Applies one module from either of two forms: "parameters" with normalized values, or
// "plainParams" with plain values and names. The first wins when both are present. A missing
// module, or the string "default" in either form, resets the whole module, and a single missing
// member resets just that parameter. The index i runs over the names list, and paramIdOf turns it
// into a parameter id.
void NorvaController::applyModuleParamsFromJson(const json& document, const std::string& moduleKey,
                                                int32_t count, const ReflectiveEnum& names, bool ignoreLocks,
                                                bool fromState,
                                                const std::function<ParamID(int32_t)>& paramIdOf)
{
    // Returns the parameter if this load may write it, else null. The bypass parameter is written
    // only from a host state, so loading a preset does not switch bypass.
    auto usable = [&](ParamID id) -> NorvaParameter* {
        if (id == kNoParamID || (id == kBypassParamID && !fromState) || isKeptByLoad(id))
            return nullptr;
        NorvaParameter* parameter = getNorvaParameter(id);
        if (!parameter || (parameter->isLocked() && !ignoreLocks))
            return nullptr;
        return parameter;
    };
    // Goes by the same rules as usable(), except that it respects a lock even when ignoreLocks is
    // set.
    auto reset = [&](int32_t i) {
        const ParamID id = paramIdOf(i);
        if (id == kNoParamID || (id == kBypassParamID && !fromState) || isKeptByLoad(id))
            return;
        NorvaParameter* parameter = getNorvaParameter(id);
        if (parameter && !parameter->isLocked())
            parameter->setNormalized(parameter->getInfo().defaultNormalizedValue);
    };
    auto resetAll = [&] {
        for (int32_t i = 0; i < count; ++i)
            reset(i);
    };
    // A document that is not an object is treated like one without the module, so the module gets
    // its defaults.
    const auto module = document.is_object() ? document.find(moduleKey) : document.end();
    if (module == document.end() || !module->is_object()) {
        resetAll();
        return;
    }
    if (const auto normalized = module->find("parameters"); normalized != module->end()) {
        if (normalized->is_string() && normalized->get_ref<const std::string&>() == "default") {
            resetAll();
        } else if (normalized->is_object()) {
            for (int32_t i = 0; i < count; ++i) {
                const char* name = names.paramNameAt(i);
                const auto value = name ? normalized->find(name) : normalized->end();
                if (value == normalized->end()) {
                    reset(i);
                } else if (NorvaParameter* parameter = usable(paramIdOf(i))) {
                    // Numbers are clamped to the normalized range; a member of another kind gives
                    // the default, as if it were missing.
                    if (value->is_number())
                        parameter->setNormalized(NorvaParameter::clampNormalized(value->get<double>()));
                    else
                        parameter->setNormalized(parameter->getInfo().defaultNormalizedValue);
                }
            }
        }
        // The plain form is not looked at once "parameters" exists, even if that member was
        // neither an object nor "default" and so changed nothing.
        return;
    }
    const auto plain = module->find("plainParams");
    if (plain == module->end()) {
        resetAll();
        return;
    }
    if (plain->is_string() && plain->get_ref<const std::string&>() == "default") {
        resetAll();
        return;
    }
    if (!plain->is_object())
        return;
    ParamID typeId = kNoParamID;
    // The key prefix is 10 characters long, so "Oscillator1" gives index 1. Only indices 0 to 2
    // have a type to set; for every other module typeId stays kNoParamID.
    if (moduleKey.rfind("Oscillator", 0) == 0 && moduleKey.size() > 10) {
        const int32_t osc = std::atoi(moduleKey.c_str() + 10);
        if (osc >= 0 && osc < 3) {
            typeId = makeParamID("Oscillator", osc, kOscTypeParamIndex);
            const auto type = plain->find("kParamType");
            const std::string typeName =
                type != plain->end() && type->is_string() ? type->get<std::string>() : std::string("kOsc_WT");
            const int32_t value = OscTypeNames.valueOf(typeName);
            // This writes the type directly and not through usable(), so it has to ask
            // isKeptByLoad itself. A type name that is not in the list gives a negative value and
            // leaves the type as it was.
            Parameter* typeParam = isKeptByLoad(typeId) ? nullptr : getParameterObject(typeId);
            if (value >= 0 && typeParam)
                typeParam->setNormalized(typeParam->toNormalized(value));
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names.paramNameAt(i);
        const auto value = name ? plain->find(name) : plain->end();
        if (value == plain->end()) {
            reset(i);
            continue;
        }
        // The type was set (or kept, for a name it does not know) above.
        if (paramIdOf(i) == typeId)
            continue;
        NorvaParameter* parameter = usable(paramIdOf(i));
        if (!parameter)
            continue;
        // Starts from the default, so an unknown value name, or a member of an unfit kind, ends up
        // there. Otherwise a known name gives its number, a number is taken as it is, and true or
        // false becomes 1 or 0.
        double x = parameter->toPlain(parameter->getInfo().defaultNormalizedValue);
        const ReflectiveEnum* valueNames = parameter->getValueNames();
        if (valueNames && value->is_string()) {
            const int32_t v = valueNames->valueOf(value->get_ref<const std::string&>());
            if (v >= 0)
                x = v;
        } else if (value->is_number()) {
            x = value->get<double>();
        } else if (value->is_boolean()) {
            x = value->get<bool>() ? 1.0 : 0.0;
        }
        const auto& spec = parameter->getSpec();
        // A parameter with a spec is converted by that spec, the others by their own toNormalized.
        // The clamp then moves a plain value beyond the range to its nearest end.
        const double normalized = spec ? plainToNormalized(x, *spec) : parameter->toNormalized(x);
        parameter->setNormalized(NorvaParameter::clampNormalized(normalized));
    }
}

// Loads the parameters of one effect into a rack slot; an unknown effect type, or one without a
// names list, changes nothing. The module is looked up by the type name alone, with no instance
// number.
void NorvaController::loadFXParamsFromJson(const json& module, int32_t fxType, int32_t slot, bool ignoreLocks)
{
    if (fxType < 0 || fxType >= kNumFXModuleTypes)
        return;
    const ReflectiveEnum* names = fxParamEnum(fxType);
    if (!names)
        return;
    const int32_t count = names->paramCount();
    auto idOf = [slot](int32_t i) {
        // Each slot owns a block of 1000 ids: index 5 of slot 2 is the base plus 2005.
        return kFXRackEffectParamBase + static_cast<ParamID>(slot) * 1000u + static_cast<ParamID>(i);
    };
    // The reset of missing members reads the default from the parameter's info, so the spec's
    // default has to be in place before the values are applied.
    for (int32_t i = 0; i < count; ++i)
        if (NorvaParameter* parameter = getNorvaParameter(idOf(i)))
            if (const auto& spec = parameter->getSpec())
                parameter->getInfo().defaultNormalizedValue = spec->defaultNormalized;
    applyModuleParamsFromJson(module, fxModuleTypeName(fxType), count, *names, ignoreLocks, false, idOf);
}

void NorvaController::applyComponentModules(const json& document, bool fromState)
{
    for (const ModuleRow& row : kModuleRows) {
        // A locked row is skipped altogether: its parameters get neither the document's values nor
        // the defaults.
        if ((row.guard == ModuleRow::kArp && locks_.arp) ||
            (row.guard == ModuleRow::kClipPlayer && locks_.clipPlayer) ||
            (row.guard == ModuleRow::kPitchQuantizer && locks_.pitchQuantizer))
            continue;
        for (int32_t instance = 0; instance < row.instances; ++instance)
            applyModuleParamsFromJson(document, keyOf(row.type, instance), row.names->paramCount(),
                                      *row.names, false, fromState,
                                      [&](int32_t i) { return makeParamID(row.type, instance, i); });
    }
}

// Applies the type modules nested in each oscillator's entry. A main oscillator gets all rows of
// kMainTypeModules and not just its current type, so the settings of the other types come from the
// document or go back to their defaults too.
void NorvaController::applyOscillatorTypeModules(const json& document, bool fromState)
{
    auto apply = [&](const json& slot, const TypeModuleRow& row, int32_t osc) {
        applyModuleParamsFromJson(slot, keyOf(row.type, osc), row.names->paramCount(), *row.names, false,
                                  fromState, [&](int32_t i) { return makeParamID(row.type, osc, i); });
    };
    for (int32_t osc = 0; osc < kNumOscillators; ++osc) {
        const auto slot = document.find(keyOf("Oscillator", osc));
        // With no entry for the oscillator, its type modules stay as they are; an entry that lacks
        // one of the modules resets that module.
        if (slot == document.end())
            continue;
        if (osc < 3)
            for (const TypeModuleRow& row : kMainTypeModules)
                apply(*slot, row, osc);
        else
            apply(*slot, osc == 3 ? kNoiseTypeModule : kSubTypeModule, osc);
    }
}

// Selects the scale by its content: the twelve codes and the name are looked up in the scale
// table, or added to it, and the parameter gets the resulting index. With the quantizer locked, or
// a list that does not have exactly twelve entries, the scale stays as it is.
void NorvaController::applyScale(const json& document)
{
    const auto quantizer = document.find("PitchQuantizer0");
    if (locks_.pitchQuantizer || quantizer == document.end() || !quantizer->is_object())
        return;
    const auto scale = quantizer->find("scale");
    if (scale == quantizer->end() || !scale->is_array() || scale->size() != 12)
        return;
    ScaleTable::Codes codes{};
    // A code that is not a number becomes 0, and a fraction is cut off, so 1.9 gives 1.
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = (*scale)[i].is_number() ? static_cast<int32_t>((*scale)[i].get<double>()) : 0;
    const int32_t index =
        ScaleTable::instance().findOrAdd(codes, soundjson::stringMember(*quantizer, "scaleName"));
    Parameter* parameter = getParameterObject(kScaleParamID);
    // Both sides are compared as whole indices, so an unchanged scale causes no edit towards the
    // host.
    if (!parameter || std::lround(parameter->toPlain(parameter->getNormalized())) == index)
        return;
    parameter->setNormalized(parameter->toNormalized(index));
    if (IComponentHandler* handler = getComponentHandler())
        handler->performEdit(kScaleParamID, parameter->getNormalized());
}

namespace {

// A slot of "activeClips": an integral number 0..12; -1 for anything else.
int32_t activeClipSlot(const json& entry)
{
    if (!entry.is_number())
        return -1;
    const double slot = entry.get<double>();
    // JSON may store a whole number as a floating-point one, so 3.0 is accepted as slot 3, while
    // 3.5 gives -1.
    return slot >= 0.0 && slot <= ControllerMidiClip::kRecordingSlot && slot == std::trunc(slot)
               ? static_cast<int32_t>(slot)
               : -1;
}

// Each clip of the bank reads its member of the document, or is emptied when the document has
// no `moduleKey` or no readable member for it. The processor reads the same document itself, so
// nothing is sent.
template <class Bank>
void readBankClips(Bank& bank, const json& document, const char* moduleKey)
{
    const bool present = document.contains(moduleKey);
    // The missing key is tested first, so that clipFromJson runs only on a document that has the
    // module.
    for (int32_t slot = 0; slot < Bank::kNumSlots; ++slot)
        if (!present || !bank.clip(slot)->clipFromJson(document))
            bank.clip(slot)->clearClip(true, false);
}

}  // namespace

void NorvaController::readComponentClips(const json& document)
{
    std::vector<int32_t>& active = context_.activeClips;
    // Emptied before the lock is looked at, so the list afterwards holds only slots that this
    // document names. Unreadable entries are dropped one by one without losing the others.
    active.clear();
    if (!locks_.clipPlayer) {
        readBankClips(*midiClipBank_, document, "ClipPlayer0");
        const auto player = document.find("ClipPlayer0");
        if (player != document.end() && player->is_object())
            if (const auto list = player->find("activeClips"); list != player->end() && list->is_array())
                for (const json& entry : *list)
                    if (const int32_t slot = activeClipSlot(entry); slot >= 0)
                        active.push_back(slot);
    }
    // Taken from the parameter and not from the document, so this method has to run after
    // applyComponentModules.
    spanKeyboardClip_ = static_cast<int32_t>(std::trunc(plainValueOf(kSpanKeyboardClipParamID)));
    if (!locks_.arp)
        readBankClips(*arpClipBank_, document, "Arp0");
}

// Runs a whole load; a source that is not an object changes nothing. The order matters: what is to
// be kept is settled before the first value is applied, and the temporary locks are released only
// after the last reader.
void NorvaController::loadComponentStateFromJson(const json& source, bool fromState)
{
    if (!source.is_object())
        return;
    // Works on a copy because the warp migration rewrites the document in place and the caller's
    // source is const.
    json document = source;
    migrateOscillatorWarpParams(document);
    // The flag and what the load keeps end with the load, also when a reader throws.
    struct LoadingScope
    {
        NorvaController& controller;
        explicit LoadingScope(NorvaController& c) : controller(c) { controller.loading_ = true; }
        ~LoadingScope()
        {
            controller.loading_ = false;
            controller.loadKeeps_ = {};
        }
    } loadingScope(*this);
    // Declared after loadingScope and so destroyed before it: when this scope ends, loading_ is
    // still true.
    RestartComponentScope scope(*this);
    // A preset must not change the two MTS-ESP settings, so they are locked for the length of the
    // load and unlocked near the end. A host state does restore them.
    if (!fromState)
        for (ParamID id : {kEnableMTSESPParamID, kMTSESPNoteOnOnlyParamID})
            if (NorvaParameter* parameter = getNorvaParameter(id))
                parameter->setLocked(true);
    // Set when the effect variant reads a document that is not marked as its own product. The
    // oscillators, voice filter types and a few globals then keep their present values.
    const bool guard =
        isEffect() && soundjson::stringMember(document, "product") != fileheader::kEffectProduct;
    // Locks cover only the parameters that can be locked: these are kept by id as well.
    loadKeeps_ = {!fromState && !guard, guard};
    if (guard) {
        // Earlier locks are dropped first, so that during a guarded load the locks set below
        // decide what stays. They are released again at the end.
        unlockAllParams();
        setModMatrixLock(false, false);
        for (int32_t osc = 0; osc < kNumOscillators; ++osc)
            for (const char* module : kGuardedOscModules)
                setModuleLock(module, osc, true, true, false);
        for (ParamID id : kVoiceFilterTypeParamIDs)
            setParamLock(id, true, false, false);
        for (ParamID id : kEffectGuardGlobals)
            setParamLock(id, true, false, false);
    }
    NorvaParameter* oversampling = getNorvaParameter(kOversamplingParamID);
    // Remembered so that a preset load can put the lock back. A host state lifts the lock instead,
    // so that its own value is applied, and then sets the lock from its "lockOversampling" member.
    const bool oversamplingWasLocked = oversampling && oversampling->isLocked();
    if (fromState && oversampling)
        oversampling->setLocked(false);
    // Recording stops before readComponentClips replaces or empties the clips.
    stopClipRecording();
    for (int32_t i = 0; i < kNumMacroModules; ++i)
        if (NorvaParameter* macro = getNorvaParameter(makeMacroParamID(i, 0))) {
            // Has to come before applyComponentModules, which resets a missing macro to the
            // default held in its info.
            if (const auto& spec = macro->getSpec())
                macro->getInfo().defaultNormalizedValue = spec->defaultNormalized;
            macro->changed();
        }
    applyComponentModules(document, fromState);
    readComponentClips(document);
    if (oversampling)
        oversampling->setLocked(fromState ? soundjson::boolMember(document, "lockOversampling", false)
                                          : oversamplingWasLocked);
    applyOscillatorTypeModules(document, fromState);
    for (auto& rack : racks_)
        rack->loadFromComponentJson(document);
    // Comes after the module parameters, so that none of them can overwrite the scale chosen here.
    applyScale(document);
    if (fromState) {
        const bool lockTuning = soundjson::boolMember(document, "lockTuning", false);
        setParamNormalized(kLockTuningUIParamID, lockTuning ? 1.0 : 0.0);
        // The tuning lock is set only now, after the state's values have been applied, and so
        // guards against later loads.
        if (NorvaParameter* tuning = getNorvaParameter(kGlobalTuningParamID); tuning && tuning->isLockable())
            tuning->setLocked(lockTuning);
    } else {
        for (ParamID id : {kEnableMTSESPParamID, kMTSESPNoteOnOnlyParamID})
            if (NorvaParameter* parameter = getNorvaParameter(id))
                parameter->setLocked(false);
    }
    if (guard) {
        for (int32_t osc = 0; osc < kNumOscillators; ++osc)
            for (const char* module : kGuardedOscModules)
                setModuleLock(module, osc, false, true, false);
        // Releases the locks by whole filter modules, which covers the two filter type parameters
        // locked above.
        for (int32_t filter = 0; filter < 2; ++filter)
            setModuleLock("VoiceFilter", filter, false, true, false);
        for (ParamID id : kEffectGuardGlobals)
            setParamLock(id, false, false, false);
    }
    // A linked parameter takes its value from the shared table and not from the document. This
    // runs after all readers, so the linked value wins, and it is passed on to the host and as a
    // private change as well.
    for (LinkedParamTable::Entry& entry : LinkedParamTable::instance().entries()) {
        if (!entry.isLinked())
            continue;
        setParamNormalized(entry.id, entry.load());
        if (IComponentHandler* handler = getComponentHandler())
            handler->performEdit(entry.id, entry.load());
        sendPrivateParamChange(entry.id, entry.load());
    }
    // The load may have changed oscillator types, so the proxies are bound again once the types
    // are final.
    rebindOscillatorProxies();
    // In VST3 this flag also covers default values, which the load changes for macros and rack
    // effects.
    raiseRestartFlags(kParamTitlesChanged);
}
