// The members of a whole-sound document that readers look up by module and instance number.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace sounddoc {

inline constexpr int32_t kNumRacks = 3;
inline constexpr int32_t kNumModSlots = 64;
inline constexpr int32_t kNumLFOs = 10;

// "<type><index>", the key of one module instance.
inline std::string key(const char* type, int32_t index)
{
    return type + std::to_string(index);
}

// The member of an object, or null when the value is no object or has no such member.
template <class Json>
Json* member(Json& object, const std::string& name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace sounddoc
