// A busy clip for the clip player's allocation tests and benchmarks.
#pragma once

#include "source/Modules/Clips/MidiClip.h"

#include <nlohmann/json.hpp>

#include <memory>

// Sixty-four overlapping notes over a four-beat region (pitches varying with `slot`), and eight
// lanes of moving values with `points` points each: the mod wheel, volume, the pedal, pressure,
// bend, a macro and two parameter lanes.
inline std::shared_ptr<MidiClip> denseClip(int32_t slot, int32_t points = 8)
{
    nlohmann::json object = {
        {"regionStartBeats", 0.0}, {"regionEndBeats", 4.0}, {"notes", nlohmann::json::array()}};
    for (int i = 0; i < 64; ++i)
        object["notes"].push_back(
            {{"noteNum", 36 + (i * 7 + slot) % 60}, {"timeStamp", i / 16.0}, {"length", 0.3}});
    auto clip = std::make_shared<MidiClip>();
    clip->fromJson(object);
    for (const int lane : {1, 7, 64, 128, 129, 130 + slot % 4, 138, 139}) {
        auto lanePoints = std::make_unique<AutomationPoints>();
        for (int i = 0; i < points; ++i)
            lanePoints->push_back({i * 4.0 / points, ((i + lane) % 3) / 2.0, 0.5, false});
        clip->lanes[static_cast<size_t>(lane)] = std::move(lanePoints);
    }
    return clip;
}
