// First-generation FX racks and FX presets: flat arrays of little-endian floats holding the
// effects' legacy parameters, turned into a rack body ("NorvaFXRack") or one effect's body
// ("NorvaFX").
#pragma once

#include "source/Controller/Legacy/LegacyMidiMap.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

// A rack file into out["FXRack"] with its ten effects in their chain order. A file of a newer
// version shows an "Error" alert and fails; a file shorter than its version reads, or chain
// positions that are not a permutation of 0..9, fail silently. The object is touched only on
// success.
bool importLegacyFXRackPreset(const LegacyImportContext& context, nlohmann::json& out, const uint8_t* bytes,
                              size_t length);

// An effect file of first-generation effect `effect` (0..9) into `out`, as above.
bool importLegacyFXPreset(const LegacyImportContext& context, nlohmann::json& out, const uint8_t* bytes,
                          size_t length, int32_t effect);
