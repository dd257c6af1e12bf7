// What the module readers of a whole sound require of its JSON types, checked before a load
// changes anything: a document that fails here is refused as a whole.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

// The first member of a type the readers cannot take, described for the user; empty when the
// document may load. Checks the modulation slots' "source", "flex" and destination names, the
// LFO, slot and distortion curves and the scalar curves (with their point limits), the effect
// entries of the racks, the voice filters' "PZs", the clip player's "activeClips" and the
// tuning's "tuningData" (bytes 0..255) and "tuningName", and the spectral oscillators' filter
// curve and table members.
std::string findSoundDocumentError(const nlohmann::json& document);
