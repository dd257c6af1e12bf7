/*
 * Carries a stored sound document from its old format version to the current one by editing the
 * JSON tree in place. The steps run from the newest format change to the oldest, and each step
 * returns as soon as the document is new enough, so an older document passes through more of them.
 * The version is read once and stays unchanged in the document, so a second call on the same
 * document would scale and negate its values again. Small helpers find racks, slots and parameters
 * and skip what is absent, while a value of the wrong JSON type throws and can leave earlier edits
 * in place.
 */
#include "source/Core/State/StateMigration.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/SoundDocumentKeys.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

using json = nlohmann::json;

constexpr double kTolerance = 0.00001;
// The distortion's frequency scale changed by this factor.
constexpr double kDistortionFreqScale = 0.935672514619883;
constexpr double kDistortionFreqMax = 1.06875;
constexpr double kSplit3DefaultFreq2 = 209.616962918;
constexpr int32_t kNumMainOscillators = 3;
constexpr int32_t kFXDistortion = 0;
constexpr int32_t kFXSplit3 = 14;
constexpr int32_t kOscSample = 2;
constexpr int32_t kOscGranular = 3;
constexpr int32_t kOscSpectral = 4;

[[noreturn]] void throwType(const char* what)
{
    throw json::type_error::create(302, what, nullptr);
}

using sounddoc::key;
using sounddoc::kNumLFOs;
using sounddoc::kNumModSlots;
using sounddoc::kNumRacks;
using sounddoc::member;

// A stored value of "plainParams" as a number, or the default when the member is absent.
double plainNumber(const json& module, const char* name, double defaultValue)
{
    // A missing object at either level gives the default, but a stored value that is not a number,
    // null included, makes get throw.
    if (!module.is_object())
        return defaultValue;
    const auto pp = module.find("plainParams");
    if (pp == module.end() || !pp->is_object())
        return defaultValue;
    const auto it = pp->find(name);
    return it == pp->end() ? defaultValue : it->get<double>();
}

// A member compared with a name: absent reads as empty, any other type than a string is an error.
std::string_view nameMember(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return {};
    if (!it->is_string())
        throwType("a compared name must be a string");
    // The view points into the document's own string, so it holds only while that member stays
    // unchanged.
    return it->get_ref<const std::string&>();
}

// Each effect entry of the racks, with its type.
template <class Visit>
void forEachEffect(json& document, Visit&& visit)
{
    for (int32_t r = 0; r < kNumRacks; ++r) {
        json* rack = member(document, key("FXRack", r));
        json* list = rack ? member(*rack, "FX") : nullptr;
        if (!list)
            continue;
        if (!list->is_array())
            throwType("\"FX\" must be an array");
        for (json& entry : *list) {
            if (!entry.is_object())
                throwType("an effect entry must be an object");
            // An entry without a type is visited as -1, which matches no effect constant here. The
            // visitor gets the entry itself and may edit it.
            visit(entry, entry.value("type", -1));
        }
    }
}

// Each modulation slot object aimed at `type`'s parameter `name`.
template <class Visit>
void forEachSlotAimedAt(json& document, std::string_view type, std::string_view name, Visit&& visit)
{
    for (int32_t s = 0; s < kNumModSlots; ++s) {
        json* slot = member(document, key("ModSlot", s));
        // An absent name reads as empty and so cannot match the non-empty names passed in. The
        // slot's target instance is not compared, so slots aimed at different oscillators or
        // effects of one type are visited alike.
        if (slot && slot->is_object() && nameMember(*slot, "destModuleTypeString") == type &&
            nameMember(*slot, "destModuleParamName") == name)
            visit(*slot);
    }
}

int32_t oscillatorType(const json& slot)
{
    if (!slot.is_object())
        return 0;
    const auto pp = slot.find("plainParams");
    if (pp == slot.end() || !pp->is_object())
        return 0;
    const auto type = pp->find("kParamType");
    if (type == pp->end())
        return 0;
    // The type may be stored as a name or as a number. A negative lookup result is raised to 0,
    // the same answer as for an absent type, and a number is rounded, so 2.0 gives kOscSample.
    if (type->is_string())
        return std::max(0, OscTypeNames.valueOf(type->get_ref<const std::string&>()));
    return static_cast<int32_t>(std::lround(type->get<double>()));
}

bool hasExplicitParams(const json& state)
{
    const auto pp = state.find("plainParams");
    // Any present value other than the string "default" counts as explicit, even one that is no
    // object; moveParam then finds nothing to move.
    return pp != state.end() && !(pp->is_string() && pp->get_ref<const std::string&>() == "default");
}

void migrateOscillator(json& slot, int32_t n, double version)
{
    const int32_t type = oscillatorType(slot);
    // Reverse playback becomes a negative scan rate: with the switch at 1 and no stored rate, 100
    // is assumed and -100 is written. Clearing the switch keeps the direction from being expressed
    // twice.
    if ((type == kOscSample || type == kOscSpectral) && plainNumber(slot, "kParamReverse", 0.0) >= 0.5) {
        json& pp = getOrCreatePlainParams(slot);
        const double rate = plainNumber(slot, "kParamScanRate", 100.0);
        pp["kParamReverse"] = 0.0;
        pp["kParamScanRate"] = -rate;
    }
    // Version 2.003 stops here with just the reverse conversion done; 2.002 and older go on to
    // move parameters out of the type state.
    if (compareVersion(version, 2.002) > 0)
        return;
    if (type == kOscGranular) {
        json* granular = member(slot, key("GranularOsc", n));
        // A type state left at its defaults has nothing to move, and the slot then gets no
        // kParamScanRange either.
        if (!granular || !granular->is_object() || !hasExplicitParams(*granular))
            return;
        moveParam(*granular, slot, "kParamScanRate", "kParamScanRate", 100.0);
        moveParam(*granular, slot, "kParamScanKeyTrack", "kParamScanKeyTrack", 0.0);
        moveParam(*granular, slot, "kParamPosition", "kParamPosition", 0.0);
        moveParam(*granular, slot, "kParamManualPositionMode", "kParamManualPositionMode", 0.0);
        getOrCreatePlainParams(slot)["kParamScanRange"] = 1.0;
    } else if (type == kOscSpectral) {
        json* spectral = member(slot, key("SpectralOsc", n));
        if (!spectral || !spectral->is_object() || !hasExplicitParams(*spectral))
            return;
        // This move must come first, because the next line reads the switch from the slot, where
        // it has just arrived.
        moveParam(*spectral, slot, "kParamStretchBPMDivide", "kParamScanBPMDivide", 0.0);
        if (plainNumber(slot, "kParamScanBPMDivide", 0.0) >= 0.5) {
            const double stretch = plainNumber(*spectral, "kParamStretch", 100.0);
            // A stretch of 100 gives 0.0175 * 100 + 3.5 = 5.25, stored as 5. The old key is erased
            // by hand below because the value is converted and not moved as it is.
            getOrCreatePlainParams(slot)["kParamScanBPMRate"] = std::round(0.0175 * stretch + 3.5);
            if (json* pp = member(*spectral, "plainParams"); pp && pp->is_object())
                pp->erase("kParamStretch");
        } else {
            moveParam(*spectral, slot, "kParamStretch", "kParamScanRate", 100.0);
        }
        moveParam(*spectral, slot, "kParamBaseTempo", "kParamBaseTempo", 120.0);
        moveParam(*spectral, slot, "kParamLinkPitchAndSpeed", "kParamScanKeyTrack", 0.0);
        moveParam(*spectral, slot, "kParamStretchTempoLock", "kParamScanTempoLock", 0.0);
        const bool extra = plainNumber(*spectral, "kParamStretchExtraRange", 0.0) != 0.0;
        getOrCreatePlainParams(slot)["kParamScanRange"] = extra ? 2.0 : 0.0;
    }
}

}  // namespace

int compareVersion(double a, double b)
{
    // The tolerance absorbs rounding in stored versions: 2.0020001 equals 2.002, while 2.003 is
    // still newer by 0.001.
    if (a - b > kTolerance)
        return 1;
    if (b - a > kTolerance)
        return -1;
    return 0;
}

json& getOrCreatePlainParams(json& module)
{
    // Indexing adds a missing member as null, and also turns a null module into an object; a
    // module of another type, such as a string, throws. The reference points into the module and
    // must not outlive it.
    json& pp = module["plainParams"];
    if (!pp.is_object())
        pp = json::object();
    return pp;
}

void moveParam(json& source, json& target, const std::string& sourceKey, const std::string& targetKey,
               double defaultValue)
{
    json* from = member(source, "plainParams");
    if (!from || !from->is_object())
        return;
    const auto it = from->find(sourceKey);
    if (it == from->end())
        return;
    // The conversion comes before either side changes, so a value that is not a number throws with
    // both left as they were. A stored null takes the default.
    const double value = it->is_null() ? defaultValue : it->get<double>();
    getOrCreatePlainParams(target)[targetKey] = value;
    from->erase(sourceKey);
}

void migrateStateJson(json& document)
{
    if (!document.is_object())
        throwType("a sound document must be an object");
    // A missing version counts as 0 and runs through all the blocks; one stored as a string
    // throws.
    const double v = document.value("version", 0.0);

    // Block A: the distortion's frequency scale.
    if (compareVersion(v, 7.0) >= 0)
        return;
    // A stored 0.5 becomes about 0.468, and 1.2 would become about 1.123 and is held at 1.06875.
    // An absent frequency stays absent.
    forEachEffect(document, [](json& entry, int32_t type) {
        if (type != kFXDistortion)
            return;
        json& pp = getOrCreatePlainParams(entry["FXDistortion"]);
        if (const auto it = pp.find("kParamFreq"); it != pp.end())
            *it = std::clamp(it->get<double>() * kDistortionFreqScale, 0.0, kDistortionFreqMax);
    });
    // The modulation depth shrinks by the same factor to match the new scale. A slot without
    // kParamOut counts as 100 and gets about 93.57 written.
    forEachSlotAimedAt(document, "FXDistortion", "kParamFreq", [](json& slot) {
        const double out = plainNumber(slot, "kParamOut", 100.0);
        getOrCreatePlainParams(slot)["kParamOut"] = out * kDistortionFreqScale;
    });

    // Block B: the modulation slot's output curve became its aux curve.
    if (compareVersion(v, 6.0) >= 0)
        return;
    for (int32_t s = 0; s < kNumModSlots; ++s) {
        json* slot = member(document, key("ModSlot", s));
        if (!slot)
            continue;
        json& pp = getOrCreatePlainParams(*slot);
        if (const auto it = pp.find("kParamCurveOut"); it != pp.end()) {
            // The curve is copied whatever its JSON type, replacing an aux curve already there.
            // Inserting into a JSON object, a std::map by default, leaves the iterator valid.
            pp["kParamAuxCurve"] = *it;
            pp.erase("kParamCurveOut");
        }
    }

    // Block C: the three-band splitter's second frequency.
    if (compareVersion(v, 5.0) > 0)
        return;
    // Version 5.0 itself still gets this step. A stored second frequency is kept, and only an
    // absent one is filled in.
    forEachEffect(document, [](json& entry, int32_t type) {
        if (type != kFXSplit3)
            return;
        json& pp = getOrCreatePlainParams(entry["FXSplit3"]);
        if (!pp.contains("kParamFreq2"))
            pp["kParamFreq2"] = kSplit3DefaultFreq2;
    });

    // Block D: the LFO's mono switch.
    if (compareVersion(v, 3.0) > 0)
        return;
    for (int32_t l = 0; l < kNumLFOs; ++l) {
        json* lfo = member(document, key("LFO", l));
        json* pp = lfo ? member(*lfo, "plainParams") : nullptr;
        if (!pp || !pp->is_object())
            continue;
        if (const auto it = pp->find("kParamChaosMono"); it != pp->end()) {
            // The number is read out before the insert and the erase, so a wrong type throws with
            // this LFO unchanged.
            const double mono = it->get<double>();
            (*pp)["kParamMono"] = mono;
            pp->erase("kParamChaosMono");
        }
    }

    // Blocks E and F: reverse playback and the scan parameters of the main oscillators.
    if (compareVersion(v, 2.003) > 0)
        return;
    for (int32_t n = 0; n < kNumMainOscillators; ++n)
        if (json* slot = member(document, key("Oscillator", n)))
            migrateOscillator(*slot, n, v);
    forEachSlotAimedAt(document, "Oscillator", "kParamScanRate", [](json& slot) {
        const double amount = plainNumber(slot, "kParamAmount", 0.0);
        getOrCreatePlainParams(slot)["kParamAmount"] = -amount;
    });
}
