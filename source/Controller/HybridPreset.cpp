/*
 * Sorts mod slots by destination and gathers the chosen ones from several sources into one object.
 * isMiscDest negates the other three tests, so a destination passes exactly one of the four.
 * Repeated collectModSlots calls on one merged object fill it in call order, so earlier sources
 * win when room runs out.
 */
#include "source/Controller/HybridPreset.h"

#include <array>
#include <string_view>

namespace hybrid {
namespace {

constexpr size_t kNamePartLength = 7;
constexpr size_t kShortName = 6;
constexpr std::string_view kSeparators = " _-";
constexpr std::array<std::string_view, 6> kOscillatorTypes = {"Oscillator", "WTOsc",       "MultiSampleOsc",
                                                              "SampleOsc",  "GranularOsc", "SpectralOsc"};
constexpr int32_t kNumMainOscillators = 3;

bool isBlank(char c)
{
    // Unsigned, so that UTF-8 bytes from 0x80 up don't turn negative and count as blank.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

}  // namespace

bool isOscillatorDest(const std::string& type, int32_t index)
{
    if (index >= kNumMainOscillators)
        return false;
    for (std::string_view name : kOscillatorTypes)
        if (type == name)
            return true;
    return false;
}

bool isModulatorDest(const std::string& type)
{
    return type == "Env" || type == "LFO" || type == "Macro";
}

bool isEffectDest(const std::string& type)
{
    return type.starts_with("FX") && type != "FXRack";
}

bool isMiscDest(const std::string& type, int32_t index)
{
    return !isOscillatorDest(type, index) && !isModulatorDest(type) && !isEffectDest(type);
}

void collectModSlots(nlohmann::json& merged, const nlohmann::json& source, const DestinationFilter& filter)
{
    if (!source.is_object())
        return;
    if (!merged.is_object())
        merged = nlohmann::json::object();
    for (int32_t n = 0; n < kNumModSlots && merged.size() < static_cast<size_t>(kNumModSlots); ++n) {
        const auto slot = source.find("ModSlot" + std::to_string(n));
        if (slot == source.end() || !slot->is_object())
            continue;
        const auto type = slot->find("destModuleTypeString");
        if (type == slot->end() || !type->is_string())
            continue;
        const auto id = slot->find("destModuleID");
        // A missing or non-integer id becomes -1, which still passes isOscillatorDest for an
        // oscillator type.
        const int32_t index = id != slot->end() && id->is_number_integer() ? id->get<int32_t>() : -1;
        // The count is the next free number only while merged holds nothing but slots numbered
        // from 0 without gaps.
        if (filter(type->get<std::string>(), index))
            merged["ModSlot" + std::to_string(merged.size())] = *slot;
    }
}

std::string namePart(const std::string& fileName)
{
    std::string name = fileName;
    if (name.size() > kShortName) {
        const size_t p = name.find_first_of(kSeparators);
        // At least two characters must follow the separator: "Basses 1" (8 < 8 fails) stays whole
        // and ends as "Basses".
        if (p != std::string::npos && p + 2 < name.size()) {
            const size_t q = p + 1;
            const size_t r = name.find_first_not_of(kSeparators, q);
            // "AB - Deep Pad" continues at "Deep Pad"; "Bass - X" has one character after the run,
            // so it keeps "- X".
            name = r != std::string::npos && r + 1 < name.size() ? name.substr(r) : name.substr(q);
        }
    }
    name = name.substr(0, kNamePartLength);
    size_t first = 0;
    size_t last = name.size();
    while (first < last && isBlank(name[first]))
        ++first;
    while (last > first && isBlank(name[last - 1]))
        --last;
    return name.substr(first, last - first);
}

}  // namespace hybrid
