/*
 * Keeps the descriptive data of the filter types in one constant array that is indexed directly by
 * type number. Nothing in a row states its number, so inserting, removing or moving a row
 * renumbers the rows after it and breaks their match with the ranges in FilterModelFactory.cpp.
 * The groups follow the same borders as makeModel there: 0..17, 18..38, 39..70, 71..95 and
 * 96..106. The enum name is the text used in JSON, so changing one changes what saved data has to
 * contain, while the display name can change freely.
 */
#include "FilterTypeInfo.h"

namespace {

using G = FilterTypeGroup;

// clang-format off
constexpr FilterTypeInfo kRows[kNumFilterTypes] = {
    {"MgL6", "Ladder 6", G::Normal, "DRIVE"},
    {"MgL12", "Ladder 12", G::Normal, "DRIVE"},
    {"MgL18", "Ladder 18", G::Normal, "DRIVE"},
    {"MgL24", "Ladder 24", G::Normal, "DRIVE"},
    {"L6", "Low Pass 6", G::Normal, "-"},
    {"L12", "Low Pass 12", G::Normal, "-"},
    {"L18", "Low Pass 18", G::Normal, "-"},
    {"L24", "Low Pass 24", G::Normal, "-"},
    {"H6", "High Pass 6", G::Normal, "-"},
    {"H12", "High Pass 12", G::Normal, "-"},
    {"H18", "High Pass 18", G::Normal, "-"},
    {"H24", "High Pass 24", G::Normal, "-"},
    {"B12", "Band Pass 12", G::Normal, "WIDTH"},
    {"B24", "Band Pass 24", G::Normal, "WIDTH"},
    {"P12", "Peak 12", G::Normal, "GAIN"},
    {"P24", "Peak 24", G::Normal, "GAIN"},
    {"N12", "Notch 12", G::Normal, "WIDTH"},
    {"N24", "Notch 24", G::Normal, "WIDTH"},
    {"LH6", "Low + High 6", G::Multi, "SPACING"},
    {"LH12", "Low + High 12", G::Multi, "SPACING"},
    {"LB12", "Low + Band 12", G::Multi, "SPACING"},
    {"LP12", "Low + Peak 12", G::Multi, "SPACING"},
    {"LN12", "Low + Notch 12", G::Multi, "SPACING"},
    {"HB12", "High + Band 12", G::Multi, "SPACING"},
    {"HP12", "High + Peak 12", G::Multi, "SPACING"},
    {"HN12", "High + Notch 12", G::Multi, "SPACING"},
    {"BP12", "Band + Peak 12", G::Multi, "SPACING"},
    {"BN12", "Band + Notch 12", G::Multi, "SPACING"},
    {"PP12", "Peak + Peak 12", G::Multi, "SPACING"},
    {"PN12", "Peak + Notch 12", G::Multi, "SPACING"},
    {"NN12", "Notch + Notch 12", G::Multi, "SPACING"},
    {"LBH12", "Low-Band-High 12", G::Multi, "MORPH"},
    {"LBH24", "Low-Band-High 24", G::Multi, "MORPH"},
    {"LPH12", "Low-Peak-High 12", G::Multi, "MORPH"},
    {"LPH24", "Low-Peak-High 24", G::Multi, "MORPH"},
    {"LNH12", "Low-Notch-High 12", G::Multi, "MORPH"},
    {"LNH24", "Low-Notch-High 24", G::Multi, "MORPH"},
    {"BPN12", "Band-Peak-Notch 12", G::Multi, "MORPH"},
    {"BPN24", "Band-Peak-Notch 24", G::Multi, "MORPH"},
    {"CombP", "Comb +", G::Flanges, "DAMP"},
    {"CombN", "Comb -", G::Flanges, "DAMP"},
    {"CombL6P", "Comb Low 6 +", G::Flanges, "DAMP"},
    {"CombL6N", "Comb Low 6 -", G::Flanges, "DAMP"},
    {"CombH6P", "Comb High 6 +", G::Flanges, "DAMP"},
    {"CombH6N", "Comb High 6 -", G::Flanges, "DAMP"},
    {"CombHL6P", "Comb Band 6 +", G::Flanges, "DAMP"},
    {"CombHL6N", "Comb Band 6 -", G::Flanges, "DAMP"},
    {"FlangeP", "Flange +", G::Flanges, "DAMP"},
    {"FlangeN", "Flange -", G::Flanges, "DAMP"},
    {"FlangeL6P", "Flange Low 6 +", G::Flanges, "DAMP"},
    {"FlangeL6N", "Flange Low 6 -", G::Flanges, "DAMP"},
    {"FlangeH6P", "Flange High 6 +", G::Flanges, "DAMP"},
    {"FlangeH6N", "Flange High 6 -", G::Flanges, "DAMP"},
    {"FlangeHL6P", "Flange Band 6 +", G::Flanges, "DAMP"},
    {"FlangeHL6N", "Flange Band 6 -", G::Flanges, "DAMP"},
    {"Phase12P", "Phaser 12 +", G::Flanges, "SPREAD"},
    {"Phase12N", "Phaser 12 -", G::Flanges, "SPREAD"},
    {"Phase24P", "Phaser 24 +", G::Flanges, "SPREAD"},
    {"Phase24N", "Phaser 24 -", G::Flanges, "SPREAD"},
    {"Phase36P", "Phaser 36 +", G::Flanges, "SPREAD"},
    {"Phase36N", "Phaser 36 -", G::Flanges, "SPREAD"},
    {"Phase48P", "Phaser 48 +", G::Flanges, "SPREAD"},
    {"Phase48N", "Phaser 48 -", G::Flanges, "SPREAD"},
    {"Phase48L6P", "Phaser 48 Low 6 +", G::Flanges, "DAMP"},
    {"Phase48L6N", "Phaser 48 Low 6 -", G::Flanges, "DAMP"},
    {"Phase48H6P", "Phaser 48 High 6 +", G::Flanges, "DAMP"},
    {"Phase48H6N", "Phaser 48 High 6 -", G::Flanges, "DAMP"},
    {"Phase48HL6P", "Phaser 48 Band 6 +", G::Flanges, "DAMP"},
    {"Phase48HL6N", "Phaser 48 Band 6 -", G::Flanges, "DAMP"},
    {"FlangePhase12HL6P", "Flange Phaser +", G::Flanges, "BALANCE"},
    {"FlangePhase12HL6N", "Flange Phaser -", G::Flanges, "BALANCE"},
    {"LEQ6", "Low Shelf 6", G::Misc, "GAIN"},
    {"LEQ12", "Low Shelf 12", G::Misc, "GAIN"},
    {"BEQ12", "Bell 12", G::Misc, "GAIN"},
    {"HEQ6", "High Shelf 6", G::Misc, "GAIN"},
    {"HEQ12", "High Shelf 12", G::Misc, "GAIN"},
    {"RM", "Ring Mod", G::Misc, "MIX"},
    {"RMT", "Ring Mod Triangle", G::Misc, "MIX"},
    {"SNH1", "Sample & Hold", G::Misc, "JITTER"},
    {"SNH2", "Sample & Glide", G::Misc, "SLEW"},
    {"Combs", "Comb Bank", G::Misc, "SPREAD"},
    {"Allpasses", "Allpasses", G::Misc, "DIFFUSION"},
    {"Reverb1", "Reverb", G::Misc, "SIZE"},
    {"Scream", "Scream", G::Misc, "FEEDBACK"},
    {"ZDF_A", "Ladder ZDF", G::Misc, "SATURATION"},
    {"ADD_BASS", "Add Bass", G::Misc, "AMOUNT"},
    {"FormantONE", "Formant 1", G::Misc, "VOWELS"},
    {"FormantTWO", "Formant 2", G::Misc, "VOWELS"},
    {"FormantTWB", "Formant 2B", G::Misc, "SHIFT"},
    {"BandReject", "Band Reject", G::Misc, "WIDTH"},
    {"DistComb1LP", "Dist Comb 1 Low", G::Misc, "DAMP"},
    {"DistComb1BP", "Dist Comb 1 Band", G::Misc, "DAMP"},
    {"DistComb2LP", "Dist Comb 2 Low", G::Misc, "DAMP"},
    {"DistComb2BP", "Dist Comb 2 Band", G::Misc, "DAMP"},
    {"Scream3LP", "Scream 3 Low", G::Misc, "FEEDBACK"},
    {"Scream3BP", "Scream 3 Band", G::Misc, "FEEDBACK"},
    {"Wsp", "Wasp", G::N2Filters, "MORPH"},
    {"DJMixer", "DJ Mixer", G::N2Filters, "SHAPE"},
    {"Diffuser", "Diffuser", G::N2Filters, "SPREAD"},
    {"LadderMg", "Transistor Ladder", G::N2Filters, "DRIVE"},
    {"LadderAcid", "Acid Ladder", G::N2Filters, "ACCENT"},
    {"LadderEMS", "Ladder Tap", G::N2Filters, "TAP"},
    {"DirtyMg", "Dirty Ladder", G::N2Filters, "ASYMMETRY"},
    {"PZ_SVF", "Pole-Zero", G::N2Filters, "-"},
    {"Comb2", "Comb 2", G::N2Filters, "DAMP"},
    {"Exp", "Exponential Low", G::N2Filters, "SPACING"},
    {"ExpBPF", "Exponential Band", G::N2Filters, "SPACING"},
};
// clang-format on

constexpr FilterTypeInfo kEmptyRow{};

}  // namespace

// Returns a reference into constant static data, so callers may keep it for as long as the program
// runs and no lock is needed. Type 60, for example, gives the row with enum name "Phase36N", group
// Flanges and label "SPREAD", which fits the factory, where 60 makes a phaser with 6 and a
// negative sign.
const FilterTypeInfo& getFilterTypeInfo(int type)
{
    // The range is tested before the array is indexed, so -1 for no model and 107, one past the
    // end, both give the empty row. Its strings are empty rather than null, so a caller can show
    // or compare them without a null check. An array with fewer rows than kNumFilterTypes would
    // still compile and end in such empty rows.
    return type >= 0 && type < kNumFilterTypes ? kRows[type] : kEmptyRow;
}

// Returns string literals, so the caller neither frees nor copies them.
const char* filterTypeGroupName(FilterTypeGroup group)
{
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point here when a group is added.
    switch (group) {
    case G::Normal:
        return "Normal";
    case G::Multi:
        return "Multi";
    case G::Flanges:
        return "Flanges";
    case G::Misc:
        return "Misc";
    case G::N2Filters:
        return "N2 Filters";
    // Has its own case to keep the list of enumerators complete, then leaves the switch for the
    // shared return.
    case G::None:
        break;
    }
    // Reached for None and for a value that matches no enumerator, such as one cast from an
    // integer, so the function returns a valid string in each case.
    return "";
}
