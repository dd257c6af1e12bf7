// Older sounds kept the warp settings of a main oscillator in the slot's own parameters; they
// belong to the slot's type state.
#pragma once

#include <nlohmann/json_fwd.hpp>

// For "Oscillator0".."Oscillator2" of the object: "kParamWarpVar", "kParamWarpMenu",
// "kParamWarpVar2" and "kParamWarpMenu2" found in the slot's "plainParams" move into the
// "plainParams" of the type state named by the slot's "kParamType" ("WTOsc<n>" by default),
// unless that state already holds them; the slot's copies are removed either way. Objects of
// other shapes are left alone.
void migrateOscillatorWarpParams(nlohmann::json& document);
