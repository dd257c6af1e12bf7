// What a load of a sound document needs made before it holds the engine: the kind each main slot
// plays once the document is read, and the storage of those kinds in every voice (message thread).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

class NorvaDSP;
class OscState;

// The kind the slot plays once its fromJson(parent) has read the document (changes nothing).
int32_t slotKindIn(const OscState& slot, const nlohmann::json& parent);
// The storage of the kinds the main slots play once `document` is read.
void prepareOscillatorBuffersFor(NorvaDSP& dsp, const nlohmann::json& document);
