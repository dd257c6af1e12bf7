// The structural parts of a first-generation patch: modulation slots, LFO point-modulation
// assignments, the MIDI controller map with its effect proxies, the effect switches, the removal
// of unused effects and the corrections of modulation amounts whose targets changed range.
#include "source/Controller/Legacy/LegacyMidiMap.h"
#include "source/Controller/Legacy/LegacyParamTable.h"
#include "source/Controller/Legacy/LegacyPatchRecord.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/QueuedMessage.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <cmath>

namespace legacypatch {

namespace {

using json = nlohmann::json;

// Written as destModuleParamID of a slot without a destination. destinationParam turns it back
// into -1, and addOffsetModSlot takes such a slot as free.
constexpr uint32_t kNoModuleParam = 0xFFFFFFFFu;
constexpr int32_t kFixedSource = 38;

// The current modulation source of each first-generation source number.
int32_t mapSource(int32_t source)
{
    // Indexed by the number fixSource returns. It is no plain offset: 4 stays 4, 5 becomes 6, 13
    // becomes 16, but 17 becomes 14. Numbers outside 0 to 33 become 0, the value that also stands
    // for no source.
    static constexpr int32_t kSources[34] = {0,  1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 12,
                                             13, 16, 17, 18, 19, 14, 15, 20, 21, 22, 23, 24,
                                             25, 26, 27, 28, 33, 34, 35, 36, 37, 38};
    return source >= 0 && source < 34 ? kSources[source] : 0;
}

// The slot's destination as written: -1 for none.
int64_t destinationParam(const json& slot)
{
    const auto it = slot.find("destModuleParamID");
    // Compared as a double so that the marker matches whether the JSON number is signed, unsigned
    // or floating; 4294967295 is exact in a double.
    if (it == slot.end() || !it->is_number() || it->get<double>() == double(kNoModuleParam))
        return -1;
    return it->get<int64_t>();
}

std::string destinationType(const json& slot)
{
    return soundjson::stringMember(slot, "destModuleTypeString");
}

void scaleOutput(json& slot, double factor)
{
    json& plain = slot["plainParams"];
    plain["kParamOut"] = legacyNumberOr(plain, "kParamOut", 100.0) * factor;
}

// The first-version destination fixes of slots 1 to 16, applied top to bottom.
int32_t fixEarlyDestination(Patch& patch, int32_t destination)
{
    // Each shift tests the result of the one before, so their order matters. With version 0.008,
    // destination 220 becomes 224, then 226, and only now exceeds 222, so it ends at 230.
    const float v = patch.version;
    if (v < 0.007f) {
        if (destination == 222)
            destination = 223;
        // Stands outside the test of the destination, so row 222 is set to 1.0 for these versions
        // wherever the slot points.
        patch.converter.convertParam(222, 1.0);
    }
    // A slot without a destination keeps none.
    if (destination == kLegacyNoDestination)
        return destination;
    if (v == 0.008f && destination > 179)
        destination += 4;
    if (v <= 0.009f && destination > 179)
        destination += 2;
    if (v < 0.008f && destination >= 178)
        destination += 1;
    if (v < 0.0299f && destination > 222)
        destination += 4;
    return destination;
}

int32_t fixSource(float v, int32_t source)
{
    // The steps build on each other. For version 0.1, source 12 becomes 13, skips the second step
    // and ends at 17; source 17 becomes 18, 20 and then 24. Sources up to 8 keep their number.
    if (v < 0.137f && source > 11)
        source += 1;
    if (v < 0.14f && source > 17)
        source += 2;
    if (v < 0.148f && source > 8)
        source += 4;
    return source;
}

}  // namespace

double legacyCurveShape(uint8_t shape)
{
    // Two slopes meet at 128, which gives 0. Shape 0 gives -100, 64 gives -50 and 255 gives about
    // 99.6.
    return shape > 128 ? (shape - 128) * 0.7843137254901961 : shape * 0.78125 - 100.0;
}

void convertPointModAssignments(Patch& patch)
{
    const int32_t count = patch.record.readInt32(kPointModCount);
    // Widening the version to double lets a stored 0.158 pass, because the nearest float lies just
    // above the double 0.158. A float literal here would shut that version out.
    if (double(patch.version) > 0.158 && count > 0) {
        json list = json::array();
        // The entries end where the count is stored.
        const int32_t room = static_cast<int32_t>((kPointModCount - kPointMods) / kPointModSize);
        for (int32_t j = 0; j < std::min(count, room); ++j) {
            const size_t at = kPointMods + kPointModSize * size_t(j);
            LFOPointModAssignment assignment;
            const int32_t target = patch.record.readInt32(at + 8);
            // The stored number is rebased by 147, so 147 becomes 0. A target outside 0 to 2,
            // negative ones included, becomes 3.
            assignment.values = {patch.record.readInt32(at + 12) - 147, patch.record.readInt32(at), 0,
                                 patch.record.readInt32(at + 4), target >= 0 && target <= 2 ? target : 3};
            list.push_back(soundjson::pointModToJson(assignment));
        }
        patch.out["lfoPointModAssignments"] = std::move(list);
    }
}

void convertModSlots(Patch& patch)
{
    LegacyRecord& record = patch.record;
    const float v = patch.version;
    const int32_t bipolar = soundjson::paramIndexByName(ModSlotParamNames, "kParamBipolar");
    for (int32_t i = 0; i < kSlots; ++i) {
        const size_t at = modSlotOffset(i);
        int32_t destination = record.readInt16(at + 26);
        if (i < 16) {
            if (v < 0.0058f) {
                // Changes the record itself, before the curve bytes are read further down; 128
                // makes legacyCurveShape return 0 for both curves.
                record.writeByte(at + 32, 128);
                record.writeByte(at + 33, 128);
            }
            destination = fixEarlyDestination(patch, destination);
        }
        // Moves a stored amount of -1 to 1 onto 0 to 1, so that 0 lands on 0.5, the middle of the
        // row's -100 to 100.
        const float amount = (record.readFloat(at + 4) + 1.0f) * 0.5f;
        const float output = record.readFloat(at + 8);
        if (i < 16) {
            patch.converter.convertParam(180 + 2 * i, amount);
            patch.converter.convertParam(181 + 2 * i, output);
        } else {
            // Slots from 16 on have their rows at 228 and up, apart from the first sixteen at 180
            // to 211; slot 16 takes 228 and 229. Only these later slots are clamped.
            patch.converter.convertParam(228 + 2 * (i - 16), std::clamp(amount, 0.0f, 1.0f));
            patch.converter.convertParam(229 + 2 * (i - 16), std::clamp(output, 0.0f, 1.0f));
        }
        int32_t mainSource = fixSource(v, record.readInt16(at + 20));
        int32_t auxSource = fixSource(v, record.readInt16(at + 22));
        // Must follow fixSource and precede the destination lookup. Amount and output are already
        // converted and stay in the slot.
        if (mainSource == 0 && auxSource == 0)
            destination = kLegacyNoDestination;
        // Has to come after fixSource, whose result it tests. Number 33 is the last entry of
        // mapSource's table and gives 38, the same source as kFixedSource.
        if (v < 0.155f) {
            mainSource = mainSource > 28 ? 33 : mainSource;
            auxSource = auxSource > 28 ? 33 : auxSource;
        }
        json& slot = patch.slot(i);
        json& plain = slot["plainParams"];
        plain["kParamCurveIn"] = legacyCurveShape(record.readByte(at + 32));
        plain["kParamAuxCurve"] = legacyCurveShape(record.readByte(at + 33));
        plain["kParamBipolar"] =
            specValueToJson(modSlotParamSpecs().at(size_t(bipolar)), record.readByte(at + 12));
        // Mode 1 inverts the auxiliary source and mode 2 bypasses the slot; mode 2 with a 1 in the
        // next field does both.
        const int16_t mode = record.readInt16(at + 28);
        if (mode == 1 || (mode == 2 && record.readInt16(at + 30) == 1))
            plain["kParamAuxInverted"] = 1;
        if (mode == 2)
            plain["kParamBypass"] = 1;
        slot["source"] = {mapSource(mainSource), mapSource(auxSource)};
        if (mapSource(auxSource) == 0 && legacyNumberOr(plain, "kParamAuxInverted", 0.0) != 0.0)
            plain["kParamBypass"] = 1;
        // Rows past the table and rows without a parameter read as no destination.
        const int32_t param = legacyParamIndex(destination);
        if (destination == kLegacyNoDestination || param < 0) {
            slot["destModuleParamID"] = kNoModuleParam;
            patch.slotDestinations[size_t(i)] = -1;
            continue;
        }
        // The pointer needs no check, since legacyParamIndex gives -1 for a row outside the table
        // and that case has left the loop above.
        const LegacyParamRow& row = *legacyParamRow(destination);
        const int32_t effect = legacyFxIndex(destination);
        slot["destModuleParamID"] = static_cast<uint32_t>(param);
        slot["destModuleTypeString"] = row.module;
        // An effect is addressed by its place in the rack, other modules by their instance.
        // removeUnusedEffects later lowers the effect places.
        slot["destModuleID"] = effect >= 0 ? patch.positions[size_t(effect)] : row.instance;
        patch.slotDestinations[size_t(i)] = destination;
    }
}

void convertMidiMap(Patch& patch)
{
    LegacyCCMapBuilder map;
    // A controller byte of 128 or more ends its scan with the assignments made so far dropped.
    const auto scan = [&](int32_t first, int32_t last, size_t base) {
        for (int32_t row = first; row <= last; ++row) {
            // Bytes 0 and 255 both mean no assignment and are skipped. Clearing also drops what an
            // earlier scan added, but a later scan still runs and can fill the lists again.
            const uint8_t controller = patch.record.readByte(base + size_t(row - first));
            if (controller >= 128 && controller <= 254) {
                map.clearAssignments();
                return;
            }
            if (controller >= 1 && controller <= 127)
                map.add(controller, row);
        }
    };
    scan(0, 247, kControllersA);
    if (patch.version > 0.1299f)
        scan(248, 284, kControllersB);
    if (map.count() > 0)
        patch.out["midiMap"] = map.toJson();
    // Copied even when no map is written, because the proxies outlast clearAssignments;
    // removeUnusedEffects then keeps their effects.
    patch.proxies = map.proxies();
}

void convertEffectSwitches(Patch& patch)
{
    for (int32_t k = 0; k < kEffectCount; ++k) {
        const size_t at = kEffects + kEffectSize * size_t(k);
        if (patch.version >= 0.05f && patch.record.readByte(at + 10) != 0)
            patch.converter.convertParam(154 + k, 0.0);
        if (patch.version >= 0.159f)
            patch.converter.effectSlot(k)["mixOrGain1"] = patch.record.readByte(at + 12) != 0;
        // The level rows do not follow the effect order throughout: 296, reached with k = 7,
        // belongs to FXHyperD, while effect 7 is FXEQ.
        patch.converter.convertParam(289 + k, patch.b(289 + k));
    }
}

void removeUnusedEffects(Patch& patch)
{
    if (patch.version < 0.05f)
        return;
    // An effect stays if its record field is set, a proxy names it or a slot targets it. So
    // convertModSlots and convertMidiMap must have run before.
    std::array<bool, kEffectCount> inUse{};
    for (int32_t k = 0; k < kEffectCount; ++k)
        inUse[size_t(k)] = patch.record.readInt16(kEffects + kEffectSize * size_t(k) + 2) != 0;
    for (const auto& proxy : patch.proxies)
        inUse[size_t(proxy.first)] = true;
    for (int32_t destination : patch.slotDestinations)
        if (const int32_t effect = legacyFxIndex(destination); effect >= 0)
            inUse[size_t(effect)] = true;
    json& effects = patch.out["FXRack0"]["FX"];
    // Goes from the last place down, so that erasing one entry leaves the places still to be
    // visited unchanged. With places 5 and 2 removed, a slot at 7 moves to 6 and then to 5.
    for (int32_t p = kEffectCount - 1; p >= 0; --p) {
        const auto k = std::find(patch.positions.begin(), patch.positions.end(), p) - patch.positions.begin();
        if (inUse[size_t(k)])
            continue;
        effects.erase(size_t(p));
        for (int32_t i = 0; i < kSlots; ++i) {
            if (legacyFxIndex(patch.slotDestinations[size_t(i)]) < 0)
                continue;
            json& slot = patch.slot(i);
            const auto id = static_cast<int32_t>(legacyNumberOr(slot, "destModuleID", 0.0));
            if (id > p)
                slot["destModuleID"] = id - 1;
        }
    }
}

void writeProxyParams(Patch& patch)
{
    if (patch.proxies.empty())
        return;
    const json& effects = patch.out["FXRack0"]["FX"];
    json& proxyParams = patch.out["FXRack0"]["proxyParams"];
    for (size_t n = 0; n < patch.proxies.size(); ++n) {
        const auto [effect, index] = patch.proxies[n];
        int32_t position = -1;
        // Searches the rack as it is now, so it has to run after removeUnusedEffects. The last
        // entry of the type wins, and -1 stays if there is none.
        for (size_t p = 0; p < effects.size(); ++p)
            if (effects[p].value("type", -1) == effect)
                position = static_cast<int32_t>(p);
        proxyParams[std::to_string(n)] = {{"fxID", position}, {"paramIndex", index}};
    }
}

// Takes the first slot without a destination and replaces its parameters; if no slot is free, the
// offset is dropped. The row must have a table entry, as the pointer is used unchecked.
void addOffsetModSlot(Patch& patch, float amount, int32_t row)
{
    for (int32_t i = 0; i < kSlots; ++i) {
        json& slot = patch.slot(i);
        if (destinationParam(slot) != -1)
            continue;
        const LegacyParamRow& entry = *legacyParamRow(row);
        slot["destModuleParamID"] = static_cast<uint32_t>(legacyParamIndex(row));
        slot["destModuleTypeString"] = entry.module;
        slot["destModuleID"] = entry.instance;
        slot["source"] = {kFixedSource, 0};
        slot["plainParams"] = {{"kParamAmount", double(amount) * 100.0}};
        return;
    }
}

void correctOscillatorDestinations(Patch& patch)
{
    const int32_t octave = legacyParamIndex(3);
    const int32_t semitone = legacyParamIndex(4);
    std::array<bool, 2> octaveModulated{};
    std::array<bool, 2> semitoneModulated{};
    for (int32_t i = 0; i < kSlots; ++i) {
        json& slot = patch.slot(i);
        const int64_t param = destinationParam(slot);
        if (param == -1 || destinationType(slot) != "Oscillator")
            continue;
        const auto osc = static_cast<size_t>(legacyNumberOr(slot, "destModuleID", -1.0));
        if (param == octave) {
            // 0.888... is 8/9 and 0.96, used for semitones, is 24/25, the same step counts as in
            // the offsets below. Oscillators past the first two are scaled but get no offset.
            scaleOutput(slot, 0.8888888888888888);
            if (osc < 2)
                octaveModulated[osc] = true;
        } else if (param == semitone) {
            scaleOutput(slot, 0.96);
            if (osc < 2)
                semitoneModulated[osc] = true;
        }
    }
    // The old octave and semitone grids put values between the new steps; a modulated one keeps
    // its in-between part as a constant offset.
    for (size_t osc = 0; osc < 2; ++osc) {
        const int32_t octaveRow = osc == 0 ? 3 : 16;
        // At 0.5, t is 4.5 and both terms give 0.5, so no slot is spent. At 0.55, t is 4.9 and the
        // difference 0.544 - 0.5 adds a slot with an amount of about 4.4.
        float t = patch.a(octaveRow) * 8.0f + 0.5f;
        float delta = t / 9.0f - std::floor(t) * 0.125f;
        if (delta != 0.0f && octaveModulated[osc])
            addOffsetModSlot(patch, delta, octaveRow);
        t = patch.a(octaveRow + 1) * 24.0f + 0.5f;
        delta = t * 0.04f - std::floor(t) / 24.0f;
        if (delta != 0.0f && semitoneModulated[osc])
            addOffsetModSlot(patch, delta, octaveRow + 1);
    }
}

void correctFilterDestinations(Patch& patch)
{
    if (patch.b(337) != 0.0f) {
        // A filter mode without a current parameter: the wet amount becomes the filter's level.
        json& plain = patch.out["VoiceFilter0"]["plainParams"];
        // Read before the next line overwrites it. A wet value of 100 gives a level of 0.5, and 25
        // gives 0.25.
        const double wet = legacyNumberOr(plain, "kParamWet", 100.0);
        plain["kParamWet"] = 100;
        plain["kParamLevelOut"] = std::sqrt(wet) * 0.05;
        for (int32_t i = 0; i < kSlots; ++i) {
            json& slot = patch.slot(i);
            if (destinationType(slot) == "VoiceFilter" && destinationParam(slot) == 1)
                slot["destModuleParamID"] = 8;
        }
    }
    for (int32_t i = 0; i < kSlots; ++i) {
        json& slot = patch.slot(i);
        const int64_t param = destinationParam(slot);
        if (param == -1)
            continue;
        const std::string type = destinationType(slot);
        if ((type == "FXFilter" && param == 3) || (type == "FXDistortion" && param == 5))
            scaleOutput(slot, 0.935672514619883);
        else if (type == "Oscillator" && param == 28)
            scaleOutput(slot, 0.5);
    }
}

}  // namespace legacypatch
