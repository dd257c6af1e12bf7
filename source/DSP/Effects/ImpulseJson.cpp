/*
 * Reads an impulse out of preset JSON as equally long float channels, with a rate the caller can
 * divide by.
 */
#include "source/DSP/Effects/ImpulseJson.h"

#include <nlohmann/json.hpp>

#include <cmath>

std::vector<std::vector<float>> readEmbeddedIRChannels(const nlohmann::json& embeddedIR)
{
    const auto& channels = embeddedIR.get_ref<const nlohmann::json::array_t&>();
    if (channels.empty() || channels.size() > 2)
        return {};
    std::vector<std::vector<float>> out;
    size_t frames = 0;
    for (const nlohmann::json& channel : channels) {
        const auto& samples = channel.get_ref<const nlohmann::json::array_t&>();
        if (out.empty()) {
            frames = samples.size();
            if (frames == 0)
                return {};
        }
        // The first channel sets the length: with 4 samples there and 3 here, the last stays zero.
        std::vector<float>& data = out.emplace_back(frames, 0.0f);
        for (size_t i = 0; i < std::min(frames, samples.size()); ++i)
            data[i] = samples[i].get<float>();
    }
    return out;
}

double embeddedIRSourceRate(const nlohmann::json& object)
{
    constexpr double kDefaultRate = 44100.0;
    const auto it = object.find("sourceRate");
    // Testing the type first makes a text or null rate fall back to the default instead of raising
    // a type error.
    if (it == object.end() || !it->is_number())
        return kDefaultRate;
    const double rate = it->get<double>();
    return std::isfinite(rate) && rate > 0.0 ? rate : kDefaultRate;
}
