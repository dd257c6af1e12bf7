// Lenient reads of the processor's own keys of a sound document, and the JSON form of one LFO
// point-modulation assignment.
#pragma once

#include "source/DSP/QueuedMessage.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

class ReflectiveEnum;

namespace soundjson {

// The member of that name, or null when absent or `object` is not an object.
const nlohmann::json* memberOf(const nlohmann::json& object, const char* name);
// The member when it has the asked-for JSON type, else the default (absent or another type).
std::string stringMember(const nlohmann::json& object, const char* name, const std::string& fallback = {});
int32_t intMember(const nlohmann::json& object, const char* name, int32_t fallback);
bool boolMember(const nlohmann::json& object, const char* name, bool fallback);

// The position of a parameter name among an enum's parameters, or -1.
int32_t paramIndexByName(const ReflectiveEnum& names, const std::string& name);

// Where an assignment keeps each of its five values: the keys of its JSON object in order.
enum PointModValue : size_t
{
    kPointModBus = 0,     // "busID"
    kPointModLfo = 1,     // "lfoID"
    kPointModType = 2,    // "lfoType"
    kPointModPoint = 3,   // "pointID"
    kPointModTarget = 4,  // "target"
};
inline constexpr int32_t kPointModBuses = 16;
inline constexpr int32_t kPointModLFOs = 10;
inline constexpr int32_t kPointModPoints = 480;
inline constexpr int32_t kPointModNoTarget = 3;
nlohmann::json pointModToJson(const LFOPointModAssignment& assignment);
// Members that are missing or not integers read as bus, LFO and point -1, kind 0 and target 3.
LFOPointModAssignment pointModFromJson(const nlohmann::json& object);
// A state's "lfoPointModAssignments" into `list`: the entries of locked LFOs already in the
// list stay, the others go; the state's entries of unlocked LFOs follow, without those that name
// no bus, LFO, point or target. Elements that are not objects are skipped.
void readPointModAssignments(const nlohmann::json& state, const std::array<bool, kPointModLFOs>& lockedLFOs,
                             LFOPointModList& list);

}  // namespace soundjson

// Whether an oscillator slot's object has the type state `stateKey` as an object holding the
// member (embedded audio or table data).
bool hasEmbeddedContent(const nlohmann::json& slot, const std::string& stateKey, const char* memberName);
