// What the controller's readers of a document require of its JSON types, checked before a load
// changes anything: a document that fails here is refused as a whole.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

// The first controller member of a type the readers cannot take, described; empty when the
// document may load. Checks the preset texts and flags, the macro, rack, LFO and voice panel
// objects with their names and defaults, the editor template blocks, "midiMap" and the lists
// of locked and linked parameters.
std::string findControllerDocumentError(const nlohmann::json& document);

// The same for the members of a component document that the controller reads beyond the
// processor's own check: the pitch quantizer's "scale" and "scaleName", and the state flags.
std::string findComponentDocumentError(const nlohmann::json& document);
