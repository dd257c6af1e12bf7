// First-generation patches: the record inside an fxp program chunk converted into a preset body
// of the current form.
#pragma once

#include "source/Controller/Legacy/LegacyMidiMap.h"

#include <nlohmann/json.hpp>

#include <cstdint>

// Converts a first-generation program chunk (the fxp image from byte 60 on, chunkSize bytes) into
// the preset body `out`. fileIsEffect: the program was saved by the first generation's effect.
// Alerts through the context's notifier for old records and records of newer versions; false for
// a chunk that holds no convertible record (out is then to be discarded).
bool convertLegacyPatch(const LegacyImportContext& context, nlohmann::json& out, const uint8_t* chunk,
                        int32_t chunkSize, bool fileIsEffect, const char* path);
