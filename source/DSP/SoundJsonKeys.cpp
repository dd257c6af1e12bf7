#include "source/DSP/SoundJsonKeys.h"

#include "source/Core/State/ReflectiveEnum.h"

#include <limits>

namespace soundjson {

namespace {

constexpr const char* kPointModKeys[] = {"busID", "lfoID", "lfoType", "pointID", "target"};

const nlohmann::json* find(const nlohmann::json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::string stringMember(const nlohmann::json& object, const char* name, const std::string& fallback)
{
    const nlohmann::json* value = find(object, name);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

int32_t intMember(const nlohmann::json& object, const char* name, int32_t fallback)
{
    const nlohmann::json* value = find(object, name);
    if (!value || !value->is_number_integer())
        return fallback;
    const int64_t v = value->get<int64_t>();
    return v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()
               ? fallback
               : static_cast<int32_t>(v);
}

bool boolMember(const nlohmann::json& object, const char* name, bool fallback)
{
    const nlohmann::json* value = find(object, name);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

int32_t paramIndexByName(const ReflectiveEnum& names, const std::string& name)
{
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
    LFOPointModAssignment assignment;
    for (size_t i = 0; i < assignment.values.size(); ++i)
        assignment.values[i] = intMember(object, kPointModKeys[i], -1);
    return assignment;
}

}  // namespace soundjson

bool hasEmbeddedContent(const nlohmann::json& slot, const std::string& stateKey, const char* memberName)
{
    if (!slot.is_object())
        return false;
    const auto state = slot.find(stateKey);
    return state != slot.end() && state->is_object() && state->contains(memberName);
}
