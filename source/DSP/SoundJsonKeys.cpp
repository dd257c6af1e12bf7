/*
 * Reads single members of a sound document, falling back to a default instead of throwing when the
 * type is wrong. The point-modulation code builds on these reads: each entry becomes five
 * integers, and bad or missing ones turn into values that the list reader then mostly rejects. The
 * key table fixes the order for both writing and reading.
 */
#include "source/DSP/SoundJsonKeys.h"

#include "source/Core/State/ReflectiveEnum.h"

#include <limits>

namespace soundjson {

namespace {

// The order must match the PointModValue positions, since the index of a key here is also the
// index of its value.
constexpr const char* kPointModKeys[] = {"busID", "lfoID", "lfoType", "pointID", "target"};

}  // namespace

const nlohmann::json* memberOf(const nlohmann::json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    // The pointer leads into the caller's object, so it holds only while that object lives and the
    // member is not removed.
    return it == object.end() ? nullptr : &*it;
}

std::string stringMember(const nlohmann::json& object, const char* name, const std::string& fallback)
{
    const nlohmann::json* value = memberOf(object, name);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

int32_t intMember(const nlohmann::json& object, const char* name, int32_t fallback)
{
    const nlohmann::json* value = memberOf(object, name);
    if (!value || !value->is_number_integer())
        return fallback;
    // Reading 64 bits first allows a range test before narrowing: 3000000000 gives the fallback
    // instead of wrapping to a negative number.
    const int64_t v = value->get<int64_t>();
    return v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()
               ? fallback
               : static_cast<int32_t>(v);
}

bool boolMember(const nlohmann::json& object, const char* name, bool fallback)
{
    const nlohmann::json* value = memberOf(object, name);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

int32_t paramIndexByName(const ReflectiveEnum& names, const std::string& name)
{
    // Null names are skipped, and the first match wins if a name occurs twice.
    for (int32_t i = 0; i < names.paramCount(); ++i)
        if (const char* n = names.paramNameAt(i); n && name == n)
            return i;
    return -1;
}

nlohmann::json pointModToJson(const LFOPointModAssignment& assignment)
{
    nlohmann::json object = nlohmann::json::object();
    for (size_t i = 0; i < assignment.values.size(); ++i)
        object[kPointModKeys[i]] = assignment.values[i];
    return object;
}

LFOPointModAssignment pointModFromJson(const nlohmann::json& object)
{
    constexpr std::array<int32_t, 5> kDefaults = {-1, -1, 0, -1, kPointModNoTarget};
    LFOPointModAssignment assignment;
    for (size_t i = 0; i < assignment.values.size(); ++i)
        assignment.values[i] = intMember(object, kPointModKeys[i], kDefaults[i]);
    return assignment;
}

void readPointModAssignments(const nlohmann::json& state, const std::array<bool, kPointModLFOs>& lockedLFOs,
                             LFOPointModList& list)
{
    // The range test guards the array index. An LFO number outside 0 to 9 counts as unlocked, so
    // such entries are dropped from the list.
    auto lockedLFO = [&](int32_t lfo) {
        return lfo >= 0 && lfo < kPointModLFOs && lockedLFOs[static_cast<size_t>(lfo)];
    };
    // This runs before the state is examined, so a state without assignments still clears those of
    // the unlocked LFOs.
    std::erase_if(list, [&](const LFOPointModAssignment& a) { return !lockedLFO(a.values[kPointModLfo]); });
    if (!state.is_object())
        return;
    const auto entries = state.find("lfoPointModAssignments");
    if (entries == state.end() || !entries->is_array())
        return;
    for (const nlohmann::json& entry : *entries) {
        if (!entry.is_object())
            continue;
        const LFOPointModAssignment a = pointModFromJson(entry);
        // The unsigned form lets one comparison catch both ends: -1 becomes 4294967295, which is
        // far above 16 buses.
        const auto bus = static_cast<uint32_t>(a.values[kPointModBus]);
        const auto lfo = static_cast<uint32_t>(a.values[kPointModLfo]);
        const auto point = static_cast<uint32_t>(a.values[kPointModPoint]);
        if (bus >= kPointModBuses || lfo >= kPointModLFOs || point >= kPointModPoints ||
            a.values[kPointModTarget] == kPointModNoTarget || lockedLFO(a.values[kPointModLfo]))
            continue;
        list.push_back(a);
    }
}

}  // namespace soundjson

bool hasEmbeddedContent(const nlohmann::json& slot, const std::string& stateKey, const char* memberName)
{
    if (!slot.is_object())
        return false;
    const auto state = slot.find(stateKey);
    // Only presence counts: a member holding null also gives true.
    return state != slot.end() && state->is_object() && state->contains(memberName);
}
