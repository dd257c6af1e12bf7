// The rules that build one sound from parts of four presets: which mod slots each source gives,
// and the short name each source adds to the hybrid's name.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace hybrid {

// The most mod slots a preset holds, and so a hybrid.
inline constexpr int32_t kNumModSlots = 64;
// The longest hybrid name.
inline constexpr size_t kMaxNameLength = 30;
// The description of every hybrid, naming the parts in source order.
inline constexpr const char* kDescription = "OSCS,ENVS+LFOS+MACROS,FX,MISC";

using DestinationFilter = std::function<bool(const std::string& type, int32_t index)>;

// Group 1: the main oscillators A to C (an index of 3 or more is not taken; a negative one is).
bool isOscillatorDest(const std::string& type, int32_t index);
// Group 2: envelopes, LFOs and macros.
bool isModulatorDest(const std::string& type);
// Group 3: a single effect module (a type beginning with "FX" other than "FXRack").
bool isEffectDest(const std::string& type);
// Group 4: everything the three groups before leave.
bool isMiscDest(const std::string& type, int32_t index);

// Appends to `merged` copies of the source's slots "ModSlot0" to "ModSlot63" whose destination
// passes the filter, numbered on from merged's count, until merged holds 64. A slot without a
// "destModuleTypeString" text is never taken.
void collectModSlots(nlohmann::json& merged, const nlohmann::json& source, const DestinationFilter& filter);

// A source's part of the hybrid name, from its file name without folder and extension: a name
// longer than 6 characters starts after its first word separator (' ', '_' or '-') and the run
// of separators after it; then its first 7 characters, without blanks at either end.
std::string namePart(const std::string& fileName);

}  // namespace hybrid
