// The names the piano roll gives its lanes: the 141 automation lanes, the eight note attributes,
// the five note expressions, the full names of the MIDI controllers and the name a lane is
// exported under.
#pragma once

#include "source/Controller/Clips/ControllerClipBase.h"

#include <cstdint>
#include <string>

// "CC 74", "Chan Press", "Pitch Bend", "Macro 1".."Macro 8", "Transpose", "Key", "Scale"; empty
// for any other id.
std::string automationLaneName(int32_t lane);
// "Gain", "Expr X", "Pitch", "Expr Y", "Expr Z"; empty outside 0..4.
std::string noteExpressionName(int32_t expression);
// The name of a lane reference by its kind.
std::string laneName(const ControllerClipBase::LaneTab& lane);
// "CC 0: Bank Select" .. "CC 127: Poly Mode", "Channel Pressure", "Pitch Bend"; empty beyond.
std::string midiControllerName(int32_t id);
// The clip's display name followed by " - AT", " - PB" or " - CC" and the controller number.
std::string laneExportName(const ControllerClipBase& clip, int32_t target);
