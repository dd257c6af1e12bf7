// What a load of a sound document needs made before it holds the engine: the kind each main slot
// plays once the document is read, the storage of those kinds in every voice, and the voices'
// copies of the LFO shapes that the document's point modulation names (message thread).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>

class NorvaDSP;
class OscState;
struct LFOPointModAssignment;

// The kind the slot plays once its fromJson(parent) has read the document (changes nothing).
int32_t slotKindIn(const OscState& slot, const nlohmann::json& parent);
// The storage of the kinds the main slots play once `document` is read.
void prepareOscillatorBuffersFor(NorvaDSP& dsp, const nlohmann::json& document);
// The LFOs (bit k: LFO k) that point-modulation entries name.
uint32_t pointModulatedLFOs(const LFOPointModAssignment* entries, size_t count);
// The voices' copies of the shapes of the LFOs the document's point-modulation list names.
void preparePointShapesFor(NorvaDSP& dsp, const nlohmann::json& document);
