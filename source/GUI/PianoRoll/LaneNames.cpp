/*
 * Turns lane and controller numbers into display text through range checks, fixed tables and
 * string joining, with no state kept between calls. laneName looks at the kind of a lane reference
 * and hands its index to the function for that kind, while the full controller names and the
 * export names are looked up directly from a number. An unknown number gives an empty string,
 * except for note attributes, whose index is clamped, and export names, which write the number as
 * it comes.
 */
#include "source/GUI/PianoRoll/LaneNames.h"

#include <algorithm>
#include <array>

namespace {

// The controllers' own names, after "CC n: ".
constexpr std::array<const char*, 128> kControllerNames = {
    "Bank Select",
    "Modulation Wheel",
    "Breath Controller",
    "Undefined",
    "Foot Pedal",
    "Portamento Time",
    "Data Entry",
    "Channel Volume",
    "Balance",
    "Undefined",
    "Pan",
    "Expression Controller",
    "Effect Control 1",
    "Effect Control 2",
    "Undefined",
    "Undefined",
    "General Purpose 1",
    "General Purpose 2",
    "General Purpose 3",
    "General Purpose 4",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "LSB for CC 0 (Bank Select)",
    "LSB for CC 1 (Modulation)",
    "LSB for CC 2 (Breath Controller)",
    "LSB for CC 3 (Undefined)",
    "LSB for CC 4 (Foot Pedal)",
    "LSB for CC 5 (Portamento Time)",
    "LSB for CC 6 (Data Entry)",
    "LSB for CC 7 (Channel Volume)",
    "LSB for CC 8 (Balance)",
    "LSB for CC 9 (Undefined)",
    "LSB for CC 10 (Pan)",
    "LSB for CC 11 (Expression Controller)",
    "LSB for CC 12 (Effect Control 1)",
    "LSB for CC 13 (Effect Control 2)",
    "LSB for CC 14 (Undefined)",
    "LSB for CC 15 (Undefined)",
    "LSB for CC 16 (General Purpose 1)",
    "LSB for CC 17 (General Purpose 2)",
    "LSB for CC 18 (General Purpose 3)",
    "LSB for CC 19 (General Purpose 4)",
    "LSB for CC 20 (Undefined)",
    "LSB for CC 21 (Undefined)",
    "LSB for CC 22 (Undefined)",
    "LSB for CC 23 (Undefined)",
    "LSB for CC 24 (Undefined)",
    "LSB for CC 25 (Undefined)",
    "LSB for CC 26 (Undefined)",
    "LSB for CC 27 (Undefined)",
    "LSB for CC 28 (Undefined)",
    "LSB for CC 29 (Undefined)",
    "LSB for CC 30 (Undefined)",
    "LSB for CC 31 (Undefined)",
    "Sustain Pedal",
    "Portamento On/Off",
    "Sostenuto",
    "Soft Pedal",
    "Legato Footswitch",
    "Hold 2",
    "Sound Controller 1",
    "Sound Controller 2",
    "Sound Controller 3",
    "Sound Controller 4",
    "Sound Controller 5",
    "Sound Controller 6",
    "Sound Controller 7",
    "Sound Controller 8",
    "Sound Controller 9",
    "Sound Controller 10",
    "General Purpose 5",
    "General Purpose 6",
    "General Purpose 7",
    "General Purpose 8",
    "Portamento Control",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Reverb Send Level",
    "Effect 2 Depth",
    "Chorus Send Level",
    "Effect 4 Depth",
    "Effect 5 Depth",
    "Data Increment",
    "Data Decrement",
    "NRPN LSB",
    "NRPN MSB",
    "RPN LSB",
    "RPN MSB",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "Undefined",
    "All Sound Off",
    "Reset All Controllers",
    "Local On/Off",
    "All Notes Off",
    "Omni Mode Off",
    "Omni Mode On",
    "Mono Mode",
    "Poly Mode",
};

// The position is the expression index that noteExpressionName receives, so reordering the entries
// renames the lanes: index 2 must stay "Pitch".
constexpr std::array<const char*, 5> kExpressionNames = {"Gain", "Expr X", "Pitch", "Expr Y", "Expr Z"};

}  // namespace

std::string automationLaneName(int32_t lane)
{
    if (lane >= 0 && lane <= 127)
        return "CC " + std::to_string(lane);
    // Macros are counted from 1 on screen, hence 129 and not 130 is subtracted: lane 130 gives
    // "Macro 1" and lane 137 gives "Macro 8".
    if (lane >= 130 && lane <= 137)
        return "Macro " + std::to_string(lane - 129);
    switch (lane) {
    case 128:
        return "Chan Press";
    case 129:
        return "Pitch Bend";
    case 138:
        return "Transpose";
    case 139:
        return "Key";
    case 140:
        return "Scale";
    default:
        return {};
    }
}

std::string noteExpressionName(int32_t expression)
{
    // The negative test has to come before the cast to size_t below, which would turn -1 into a
    // huge index.
    if (expression < 0 || expression >= int32_t(kExpressionNames.size()))
        return {};
    return kExpressionNames[size_t(expression)];
}

std::string laneName(const ControllerClipBase::LaneTab& lane)
{
    using Kind = ControllerClipBase::LaneKind;
    switch (lane.kind) {
    case Kind::Attribute:
        // An attribute index outside the range takes the nearest attribute's name, so -1 reads as
        // attribute 0. The other two kinds answer an empty string for a bad index.
        return noteAttributeName(std::clamp(lane.index, 0, kNumNoteAttributes - 1));
    case Kind::Automation:
        return automationLaneName(lane.index);
    case Kind::Expression:
        return noteExpressionName(lane.index);
    default:
        return {};
    }
}

std::string midiControllerName(int32_t id)
{
    // The table is indexed by the controller number itself, so its entries must stay in order and
    // complete. A dropped entry would shift the later names and leave a null pointer in the last
    // place, which cannot be appended to a string.
    if (id >= 0 && id < 128)
        return "CC " + std::to_string(id) + ": " + kControllerNames[size_t(id)];
    if (id == 128)
        return "Channel Pressure";
    if (id == 129)
        return "Pitch Bend";
    return {};
}

// Only 128 and 129 have suffixes of their own; any other target is written as a controller number
// without a range check. A clip shown as "Bass" with target 74 gives "Bass - CC74".
std::string laneExportName(const ControllerClipBase& clip, int32_t target)
{
    std::string name = clip.displayName();
    if (target == 128)
        return name + " - AT";
    if (target == 129)
        return name + " - PB";
    return name + " - CC" + std::to_string(target);
}
