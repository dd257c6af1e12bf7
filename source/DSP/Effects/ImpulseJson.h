// How a preset carries a convolution impulse inside itself: "embeddedIR", one array of samples
// per channel, at "sourceRate". Shared by the effect's state reader and the preset pack builder,
// so that a packed impulse plays as the embedded one did.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <vector>

// The channels of an "embeddedIR" value (an array of one or two arrays of numbers), all as long
// as the first: a shorter second channel is padded with zeros, a longer one cut. Empty when the
// value holds no channel, more than two, or an empty first one. Elements of the wrong kind raise
// the JSON library's type errors.
std::vector<std::vector<float>> readEmbeddedIRChannels(const nlohmann::json& embeddedIR);

// The object's "sourceRate" when it is a positive finite number, else 44,100.
double embeddedIRSourceRate(const nlohmann::json& object);
