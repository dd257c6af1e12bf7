/*
 * Turns tables of rows into the parameter objects a host sees for an effect. defineFXParameters
 * picks the type's table, has makeParameter build one object per row from the row and its range
 * spec, then sets flags and digits and passes the object to the list. Finished parameters are kept
 * by index while a table is walked, so a row that follows another must come later in its table.
 * The voice filters share the filter effect's specs but take their own defaults, and are written
 * out in code because their titles, ids and containers differ.
 */
#include "source/Parameters/FXParameterDefinitions.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/ControllerFXRack.h"
#include "source/Parameters/Definitions/DistortionParams.h"
#include "source/Parameters/Definitions/EffectModuleParams.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/Definitions/ModulationEffectParams.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/EffectParameters.h"
#include "source/Parameters/FilterFreqParameter.h"
#include "source/Parameters/GainParameter.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Parameters/TempoSyncParameters.h"

#include <cmath>
#include <string>
#include <vector>

using vst3::ParameterInfo;

namespace {

constexpr int32_t kAutomate = ParameterInfo::kCanAutomate;
constexpr int32_t kAutomateList = ParameterInfo::kCanAutomate | ParameterInfo::kIsList;
constexpr int32_t kHiddenReadOnly = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;

// How a row's host parameter shows its value.
enum class Kind
{
    Switch,        // on/off (`NorvaParameter`)
    Plain,         // a number without a unit class (`NorvaParameter`)
    Scaled,        // linear or power range
    Log,           // logarithmic frequency range
    List,          // named items (automatable list)
    Level,         // gain, minus infinity to +12 dB along x^2
    Threshold,     // gain, -120 dB to 0 dB along x^3
    Hidden,        // private bookkeeping, hidden and read-only
    Ratio,         // the compressor ratio
    CompTime,      // a compressor time following the ratio
    CompGain,      // the compressor make-up gain following the ratio
    DelayTime,     // a delay time following the row's sync switch
    DelayOffset,   // the delay's stereo offset
    LFORate,       // an effect LFO rate following the row's sync switch
    ShiftTime,     // the shifter's delay time following the row's sync switch
    FilterType,    // the filter type list
    FilterFreq,    // a cutoff following the Key Track row and the global tuning
    ReverbTitled,  // a reverb knob titled per reverb type (items), following the type row
    ReverbDelay,   // the reverb's Predelay/Decay knob, its range following the type row
    EnvTime,       // an envelope-style time in seconds
};

// Describes one parameter. The fields are filled by position, so a row that needs a late field
// must spell out those before it: in {3, "Rate", Kind::LFORate, "", -1, 0, "", 2} the values
// between the kind and the 2 are just the defaults, and 2 links the rate to the BPM switch.
struct Row
{
    // Position in the module's spec table and also the parameter id. It is independent of the
    // row's place in the table, which sets the creation order.
    int32_t index;
    const char* title;
    Kind kind;
    // Reaches only the classes whose constructor takes a unit; makeParameter drops it for the
    // others, such as the compressor times and the cutoffs.
    const char* unit = "";
    int32_t precision = -1;  // -1: the class's own
    // 0 leaves the class's own setting.
    int32_t displayDigits = 0;
    // The reverb kinds use this for titles instead, one per reverb type, where an empty piece
    // still counts as a place.
    const char* items = "";  // '|'-separated list items
    // Names the other row by its index, not by its place in the table; -1 follows nothing.
    int32_t link = -1;       // the row a parameter follows (sync switch, key track)
};

// What defineFXParameters needs for one effect type. The prefix ends with a space because it is
// joined straight onto the row's title. The specs are held as a function, so building the tables
// does not fetch them; that happens when an effect is defined.
struct TypeTable
{
    const char* prefix;
    const std::vector<ModuleParamSpec>& (*specs)();
    std::vector<Row> rows;  // in creation order
};

// Cuts the text at each '|' and keeps empty pieces, so n separators give n + 1 items. "||Diffusion
// A|Diffusion|" becomes "", "", "Diffusion A", "Diffusion", "": five entries, which keeps each
// title at the position of its reverb type. An empty text gives one empty item; a null pointer is
// not allowed.
std::vector<std::string> splitItems(const char* items)
{
    std::vector<std::string> out;
    std::string current;
    for (const char* c = items; *c; ++c) {
        if (*c == '|') {
            out.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    // The last piece has no separator behind it, so it is stored here. This also produces the
    // final empty item when the text ends in '|'.
    out.push_back(current);
    return out;
}

// Key Track (10) stands before Freq (5) because the cutoff links to it and needs the finished
// object. The Mode names are two adjoining literals that the language joins into one; the '|' at
// the end of the first keeps "Rectify" and "X-Shaper" apart. The order of the names is the order
// of the mode values, so a new mode must not be slipped in between.
const std::vector<Row>& distortionRows()
{
    static const std::vector<Row> rows = {
        {0, "Enable", Kind::Switch},
        {1, "Wet", Kind::Scaled, "%", 0},
        {2, "Drive", Kind::Scaled, "%", 0},
        {3, "LPHP", Kind::Scaled, "%", 0},
        {4, "Mode", Kind::List, "", -1, 0,
         "Tube|SoftClip|HardClip|Diode 1|Diode 2|Linear Fold|Sin Fold|Zero-Square|Downsample|Asym|Rectify|"
         "X-Shaper|X-Shaper (Asym)|Sine Shaper|Stomp Box|Tape Sat.|Overdrive|Soft Sat."},
        {10, "Key Track", Kind::Switch},
        {5, "Freq", Kind::FilterFreq, "Hz", -1, 0, "", 10},
        {6, "BW", Kind::Scaled, "", 1},
        {7, "PrePost", Kind::List, "", -1, 0, "Off|Pre|Post"},
        {8, "Level", Kind::Level},
        {9, "Number", Kind::Scaled, "", 0},
    };
    return rows;
}

// Rows of the rack's filter effect. As with the distortion, Key Track (11) precedes the Freq row
// that links to it. defineVoiceFilterParameters does not read these rows, so a change here that
// should also hold for the voice filters has to be repeated there.
const std::vector<Row>& filterRows()
{
    static const std::vector<Row> rows = {
        {0, "Enable", Kind::Switch},
        {1, "Wet", Kind::Scaled, "%", 0},
        {2, "Type", Kind::FilterType},
        {11, "Key Track", Kind::Switch},
        {3, "Freq", Kind::FilterFreq, "Hz", -1, 0, "", 11},
        {4, "Reso", Kind::Scaled, "%", 0},
        {5, "Drive", Kind::Scaled, "%", 0},
        {6, "Var", Kind::Scaled, "%", 0},
        {7, "Pan", Kind::Scaled, "%", 0},
        {8, "Level", Kind::Level},
        {12, "Pad", Kind::Switch},
        {9, "X", Kind::Scaled, "", 2},
        {10, "Y", Kind::Scaled, "", 2},
    };
    return rows;
}

// Finds the table of an effect type, or null for a type out of range. The array position is the
// type number, so entries can't be reordered. The tables are built once, on the first call, and
// live until the program ends, which keeps the returned pointer valid.
const TypeTable* typeTable(int32_t type)
{
    static const TypeTable tables[] = {
        // 0 distortion
        {"Dist ", fxDistortionParamSpecs, distortionRows()},
        // 1 flanger
        {"Flg ",
         fxFlangerParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "Wet", Kind::Scaled, "%", 0, 2},
          {2, "BPM", Kind::Switch},
          {3, "Rate", Kind::LFORate, "", -1, 0, "", 2},
          {4, "Depth", Kind::Scaled, "%", 0, 2},
          {5, "Feedback", Kind::Scaled, "%", 0, 2},
          {6, "Width", Kind::Scaled, "deg.", 0},
          {7, "Level", Kind::Level},
          {8, "Swing", Kind::Switch}}},
        // 2 phaser
        {"Phs ",
         fxPhaserParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "Wet", Kind::Scaled, "%", 0, 2},
          {2, "BPM", Kind::Switch},
          {3, "Rate", Kind::LFORate, "", -1, 0, "", 2},
          {4, "Depth", Kind::Scaled, "%", 0, 2},
          {5, "Depth 2", Kind::Scaled},
          {6, "Freq", Kind::Log, "Hz", 0, 2},
          {7, "Feedback", Kind::Scaled, "%", 0},
          {8, "Width", Kind::Scaled, "deg.", 0, 2},
          {9, "Level", Kind::Level},
          {10, "Poles", Kind::Scaled, "", 0},
          {11, "Swing", Kind::Switch}}},
        // 3 chorus
        {"Cho ",
         fxChorusParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "Wet", Kind::Scaled, "%", 0, 2},
          {2, "BPM", Kind::Switch},
          {3, "Rate", Kind::LFORate, "", -1, 0, "", 2},
          {4, "Delay1", Kind::Scaled, "ms", 1},
          {5, "Delay2", Kind::Scaled, "ms", 1},
          {6, "Depth", Kind::Scaled, "ms", 1},
          {7, "Feedback", Kind::Scaled, "%", 0, 2},
          {8, "Filt", Kind::Log, "Hz", 0, 2},
          {9, "Level", Kind::Level},
          {10, "FiltMode", Kind::List, "", -1, 0, "LPF|HPF"},
          {11, "Swing", Kind::Switch}}},
        // 4 delay
        {"Dly ",
         fxDelayParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "Wet", Kind::Scaled, "%", 0, 2},
          {2, "Freq", Kind::Log, "Hz", 0, 2},
          {3, "BW", Kind::Scaled, "", 1},
          {4, "BPM", Kind::Switch},
          {5, "Link", Kind::Switch},
          {6, "TimeL", Kind::DelayTime, "", -1, 0, "", 4},
          {7, "TimeR", Kind::DelayTime, "", -1, 0, "", 4},
          {8, "Mode", Kind::List, "", -1, 0, "Normal|Ping-Pong|Tap->Delay"},
          {9, "Feedback", Kind::Scaled, "%", 0, 2},
          {10, "OffsetL", Kind::DelayOffset},
          {11, "OffsetR", Kind::DelayOffset},
          {12, "Level", Kind::Level},
          {13, "HQ", Kind::Switch}}},
        // 5 compressor
        {"Comp ",
         fxCompParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "Wet", Kind::Scaled, "%", 0},
          {2, "Thresh", Kind::Threshold},
          {3, "Ratio", Kind::Ratio},
          {4, "Attack", Kind::CompTime, "ms", -1, 0, "", 3},
          {5, "Release", Kind::CompTime, "ms", -1, 0, "", 3},
          {6, "Gain", Kind::CompGain, "", -1, 0, "", 3},
          {7, "MBand", Kind::List, "", -1, 0, "Normal|MultBand"},
          {8, "B L", Kind::Scaled, "%", 0},
          {9, "B M", Kind::Scaled, "%", 0},
          {10, "B H", Kind::Scaled, "%", 0},
          {11, "Level", Kind::Level},
          {12, "XoverLo", Kind::Log, "Hz", 0},
          {13, "XoverHi", Kind::Log, "Hz", 0},
          {14, "Gain 1", Kind::Scaled, "dB", 1},
          {15, "Gain 2", Kind::Scaled, "dB", 1},
          {16, "Gain 3", Kind::Scaled, "dB", 1},
          {17, "RatioB", Kind::Plain},
          {18, "Ratio 1", Kind::Plain},
          {19, "Ratio 2", Kind::Plain},
          {20, "Ratio 3", Kind::Plain},
          {21, "RatioB 1", Kind::Plain},
          {22, "RatioB 2", Kind::Plain},
          {23, "RatioB 3", Kind::Plain},
          {24, "Deadband 1", Kind::Plain},
          {25, "Deadband 2", Kind::Plain},
          {26, "Deadband 3", Kind::Plain},
          {27, "Bypass Down 1", Kind::Switch},
          {28, "Bypass Down 2", Kind::Switch},
          {29, "Bypass Down 3", Kind::Switch},
          {30, "Bypass Up 1", Kind::Switch},
          {31, "Bypass Up 2", Kind::Switch},
          {32, "Bypass Up 3", Kind::Switch},
          {33, "Limiter Latency Comp", Kind::Switch},
          {34, "Compensated Wet/Dry", Kind::Switch}}},
        // 6 reverb: the type first (the titled knobs watch it), "BPM" before "Predelay"
        {"Rev ",
         fxReverbParamSpecs,
         {{15, "Type", Kind::List, "", -1, 0, "Plate|Hall|Vintage|Nitrous|Basin"},
          {0, "Enable", Kind::Switch},
          {1, "Wet", Kind::Scaled, "%", 0, 2},
          {2, "Size", Kind::Scaled, "%", 0, 2},
          {3, "Predelay", Kind::ReverbDelay, "", -1, 0, "Predelay|Decay|Decay|Feedback|Feedback", 15},
          {4, "Low Cut", Kind::Scaled, "%", 0, 2},
          {6, "High Cut", Kind::Scaled, "%", 0, 2},
          {5, "Damp", Kind::ReverbTitled, "%", 0, 2, "Damp|Spin Rate|Mod Rate|Mod Rate|Mod Rate", 15},
          {7, "Width", Kind::ReverbTitled, "%", 0, 2, "Width|Spin Depth|Mod Depth|Mod Depth|Mod Depth", 15},
          {8, "Diffusion", Kind::ReverbTitled, "%", 0, 2, "||Diffusion A|Diffusion|", 15},
          {9, "Mode", Kind::ReverbTitled, "%", 0, 2, "||Diffusion B|Mode|", 15},
          {11, "Damp", Kind::ReverbTitled, "%", 0, 2, "||Damp||", 15},
          {12, "Scale ER", Kind::ReverbTitled, "%", 0, 2, "||Scale ER||", 15},
          {10, "Level", Kind::Level},
          {14, "BPM", Kind::Switch},
          {13, "Predelay", Kind::ShiftTime, "", -1, 0, "", 14}}},
        // 7 equaliser
        {"EQ ",
         fxEQParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "FreqL", Kind::Log, "Hz", 0, 2},
          {2, "FreqH", Kind::Log, "Hz", 0, 2},
          {3, "Q L", Kind::Scaled, "%", 0, 2},
          {4, "Q H", Kind::Scaled, "%", 0, 2},
          {5, "VolL", Kind::Scaled, "dB", 1},
          {6, "VolH", Kind::Scaled, "dB", 1},
          {7, "TypeL", Kind::List, "", -1, 0, "Shelf|Peak|HPF"},
          {8, "TypeH", Kind::List, "", -1, 0, "Shelf|Peak|LPF"},
          {9, "Level", Kind::Level}}},
        // 8 FX filter
        {"FX Fil ", filterParamSpecs, filterRows()},
        // 9 hyper/dimension
        {"Hyp ",
         fxHyperDParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "Wet", Kind::Scaled, "%", 0},
          {2, "Rate", Kind::Scaled, "%", 0},
          {3, "Detune", Kind::Scaled, "%", 0},
          {4, "Unison", Kind::Scaled, "", 0},
          {5, "Retrig", Kind::List, "", -1, 0, "Off|Retrig"},
          {6, "Level", Kind::Level},
          {7, "im Size", Kind::Scaled, "%", 0},
          {8, "im Mix", Kind::Scaled, "%", 0},
          {9, "im Level", Kind::Level}}},
        // 10 frequency shifter
        {"Bode ",
         fxBodeParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "Wet", Kind::Scaled, "%", 0, 2},
          {2, "BPM", Kind::Switch},
          {3, "Shift", Kind::Scaled, "%", 0, 2},
          {4, "Range", Kind::Log, "Hz", 0, 2},
          {5, "Level", Kind::Level},
          {6, "Delay", Kind::ShiftTime, "", -1, 0, "", 2},
          {7, "Feedback", Kind::Scaled, "%", 0, 2},
          {8, "Pan", Kind::Scaled, "%", 0, 2},
          {9, "SwapAB", Kind::Switch},
          {10, "OPMix", Kind::Scaled, "%", 0, 2},
          {11, "OPWidth", Kind::Scaled, "%", 0, 2},
          {12, "Blur", Kind::Scaled, "%", 0, 2},
          {13, "Retrig", Kind::List, "", -1, 0, "Off|Retrig"},
          {14, "Mono Input", Kind::Switch}}},
        // 11 convolution ("BPM" before "Predelay")
        {"Conv ",
         fxConvParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "Wet", Kind::Scaled, "%", 0, 2},
          {3, "Level", Kind::Level},
          {2, "Min Phase", Kind::Switch},
          {4, "Size", Kind::Log, "%", 0, 2},
          {5, "Attack", Kind::EnvTime, "", 0, 2},
          {6, "Decay", Kind::EnvTime, "", 0, 2},
          {7, "IR Gain", Kind::Scaled, "dB", 0, 2},
          {8, "Tone", Kind::Scaled, "%", 0, 2},
          {10, "BPM", Kind::Switch},
          {9, "Predelay", Kind::ShiftTime, "", -1, 0, "", 10},
          {11, "Damping", Kind::Scaled, "%", 0, 2}}},
        // 12 utility
        {"Utils ",
         fxUtilsParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "Wet", Kind::Scaled, "%", 0, 2},
          {2, "Level", Kind::Level},
          {3, "Width", Kind::Scaled, "%", 1},
          {4, "Balance", Kind::Scaled, "%", 1},
          {5, "Mono Side", Kind::Switch},
          {6, "Mono Side Xover", Kind::Log, "Hz", 0, 2},
          {7, "HPF", Kind::Log, "Hz", 0, 2},
          {8, "LPF", Kind::Log, "Hz", 0, 2},
          {9, "Polarity L", Kind::Switch},
          {10, "Polarity R", Kind::Switch}}},
        // 13 two-band splitter
        {"Split ",
         fxSplitParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "Freq", Kind::Log, "Hz", 0, 2},
          {2, "kParamBand1Bypass", Kind::Hidden},
          {3, "kParamBand2Bypass", Kind::Hidden},
          {4, "kParamSolo", Kind::Hidden},
          {5, "kParamModuleCount1", Kind::Hidden},
          {6, "kParamModuleCount2", Kind::Hidden}}},
        // 14 three-band splitter
        {"Split3 ",
         fxSplit3ParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "Freq", Kind::Log, "Hz", 0, 2},
          {2, "Freq2", Kind::Log, "Hz", 0, 2},
          {3, "kParamBand1Bypass", Kind::Hidden},
          {4, "kParamBand2Bypass", Kind::Hidden},
          {5, "kParamBand3Bypass", Kind::Hidden},
          {6, "kParamSolo", Kind::Hidden},
          {7, "kParamModuleCount1", Kind::Hidden},
          {8, "kParamModuleCount2", Kind::Hidden},
          {9, "kParamModuleCount3", Kind::Hidden}}},
        // 15 mid/side splitter
        {"SplitMS ",
         fxSplitMSParamSpecs,
         {{0, "Enable", Kind::Switch},
          {1, "kParamBand1Bypass", Kind::Hidden},
          {2, "kParamBand2Bypass", Kind::Hidden},
          {3, "kParamSolo", Kind::Hidden},
          {4, "kParamModuleCount1", Kind::Hidden},
          {5, "kParamModuleCount2", Kind::Hidden}}},
    };
    // The range is tested before indexing. The array takes its length from its entries and not
    // from kNumFXModuleTypes, so a new type needs both the constant and an entry at the matching
    // position.
    return type >= 0 && type < kNumFXModuleTypes ? &tables[type] : nullptr;
}

// Gives the host flags for a kind. The two list kinds and the hidden one are special; a kind added
// without a case here becomes a plain automatable parameter.
int32_t flagsOf(Kind kind)
{
    switch (kind) {
    case Kind::Hidden:
        return kHiddenReadOnly;
    case Kind::List:
    case Kind::FilterType:
        return kAutomateList;
    default:
        return kAutomate;
    }
}

// Builds the object for one row. The kind selects the class, and each class gets only the row
// fields its constructor takes. `byIndex` holds the parameters made so far for this effect, with
// null in the other slots. The new object is handed to the caller.
NorvaParameter* makeParameter(const Row& row, const std::string& title, const ModuleParamSpec& spec,
                              const std::vector<NorvaParameter*>& byIndex, vst3::Parameter* globalTuning,
                              vst3::UnitID unit)
{
    const auto id = static_cast<ParamID>(row.index);
    // Null when the row follows nothing, when the link lies beyond the spec table, or when the
    // linked row has not been made yet. For the compressor's Attack the link is 3, so this yields
    // the Ratio parameter, which the table creates first.
    NorvaParameter* linked = row.link >= 0 && row.link < static_cast<int32_t>(byIndex.size())
                                 ? byIndex[static_cast<size_t>(row.link)]
                                 : nullptr;
    switch (row.kind) {
    case Kind::Switch:
    case Kind::Plain:
        return new NorvaParameter(title, id, spec, row.unit, unit, kAutomate);
    case Kind::Hidden:
        return new NorvaParameter(title, id, spec, row.unit, unit, kHiddenReadOnly);
    case Kind::Scaled:
        return new ScaledParameter(title, id, spec, row.unit, unit, kAutomate);
    case Kind::Log:
        return new LogParameter(title, id, spec, row.unit, unit, kAutomate);
    case Kind::List: {
        auto* list = new ListParameter(title, id, spec, row.unit, unit, kAutomateList);
        // "Off|Pre|Post" gives three entries, in the order of the values they name.
        list->setItems(splitItems(row.items));
        return list;
    }
    case Kind::Level:
        // Level and Threshold share a class and differ in bottom, top and curve exponent: here
        // silence to +12 dB with exponent 2, below -120 to 0 dB with exponent 3.
        return new GainParameter(title, id, spec, -INFINITY, 12.0, 2.0, false, unit, kAutomate);
    case Kind::Threshold:
        return new GainParameter(title, id, spec, -120.0, 0.0, 3.0, false, unit, kAutomate);
    case Kind::Ratio:
        // No id is passed. The class declares kRatioIndex as 3, which is also the index of the
        // Ratio row, and the two must stay equal. The make-up gain works alike with kGainIndex and
        // row 6.
        return new CompRatioParameter(title, spec, kAutomate);
    case Kind::CompTime:
        return new CompTimeParameter(title, id, spec, linked, kAutomate);
    case Kind::CompGain:
        return new CompGainParameter(title, spec, linked, kAutomate);
    case Kind::DelayTime:
        return new DelayTimeParameter(title, id, spec, linked, kAutomate);
    case Kind::DelayOffset:
        return new DelayOffsetParameter(title, id, spec, kAutomate);
    case Kind::LFORate:
        // This class takes no id either; the flanger, phaser and chorus all keep their Rate row at
        // index 3.
        return new FXLFORateParameter(title, spec, linked, kAutomate);
    case Kind::ShiftTime:
        return new BodeDelayTimeParameter(title, id, spec, linked, kAutomate);
    case Kind::FilterType:
        // The constructor is given no flags, so the list flag comes from flagsOf once the object
        // is back in defineFXParameters.
        return new FilterTypeParameter(title, id, spec, unit);
    case Kind::FilterFreq:
        // The one kind that uses the tuning reference, so it matters only to the distortion and
        // the filter effect. The row's "Hz" is not forwarded because the class sets that unit
        // itself.
        return new FilterFreqParameter(title, id, spec, globalTuning, linked, unit, kAutomate);
    case Kind::ReverbTitled:
        // The row's title is not passed on: the class picks its title from the split names
        // according to the reverb type. That is why two reverb rows can both be called "Damp" in
        // the table, at indexes 5 and 11.
        return new ReverbScaledParameter(id, spec, splitItems(row.items), linked, row.unit, unit, kAutomate);
    case Kind::ReverbDelay:
        // Neither title nor id is passed. The titles come from the items, and kPreDelayIndex is 3
        // like the row's index.
        return new ReverbDelayParameter(spec, splitItems(row.items), linked, unit, kAutomate);
    case Kind::EnvTime:
        return new EnvTimeParameter(title, id, spec, nullptr, unit);
    }
    // Reached only by a kind without a case above; the caller then skips the row.
    return nullptr;
}

}  // namespace

// Walks the table once, in creation order. A null list or an unknown type leaves everything
// untouched. The rows come first and the template parameters last, so the positions of the table's
// parameters don't depend on the template.
void defineFXParameters(FXParamList* list, int32_t fxType, vst3::Parameter* globalTuning)
{
    const TypeTable* table = typeTable(fxType);
    if (list == nullptr || table == nullptr || table->specs == nullptr)
        return;
    const std::vector<ModuleParamSpec>& specs = table->specs();
    // Has one slot per spec, all null at first, so a link to a row that was skipped resolves to
    // null instead of a stray pointer.
    std::vector<NorvaParameter*> byIndex(specs.size(), nullptr);
    for (const Row& row : table->rows) {
        // A row without a matching spec is left out. The test also guards the two lookups by index
        // below.
        if (row.index < 0 || row.index >= static_cast<int32_t>(specs.size()))
            continue;
        // The std::string around the title makes the + join texts, since two character pointers
        // can't be added: "Dist " and "Wet" become "Dist Wet". The last argument, 0, is the root
        // unit of VST3.
        NorvaParameter* p = makeParameter(row, table->prefix + std::string(row.title),
                                          specs[static_cast<size_t>(row.index)], byIndex, globalTuning, 0);
        if (p == nullptr)
            continue;
        // Replaces whatever flags the constructor set instead of adding to them, so flagsOf has
        // the final say for each effect parameter.
        p->getInfo().flags = flagsOf(row.kind);
        // 0 is a real setting here, whole numbers, so only negative values mean unset. For the
        // display digits below, 0 itself means unset.
        if (row.precision >= 0)
            p->setPrecision(row.precision);
        if (row.displayDigits > 0)
            p->setDisplayDigits(row.displayDigits);
        // Stored before the next row is built, which is what lets later rows find it as their
        // link.
        byIndex[static_cast<size_t>(row.index)] = p;
        list->add(p);
    }
    list->addTemplateParameters(getFXTemplateParams(fxType));
}

// Looks up the names in the same type order as typeTable, and the two must be kept in step. Type 8
// uses the general filter names, just as its table uses the general filter specs.
const ReflectiveEnum* fxParamEnum(int32_t fxType)
{
    static const ReflectiveEnum* const kNames[kNumFXModuleTypes] = {
        &FXDistortionParamNames, &FXFlangerParamNames, &FXPhaserParamNames, &FXChorusParamNames,
        &FXDelayParamNames,      &FXCompParamNames,    &FXReverbParamNames, &FXEQParamNames,
        &FilterParamNames,       &FXHyperDParamNames,  &FXBodeParamNames,   &FXConvParamNames,
        &FXUtilsParamNames,      &FXSplitParamNames,   &FXSplit3ParamNames, &FXSplitMSParamNames,
    };
    return fxType >= 0 && fxType < kNumFXModuleTypes ? kNames[fxType] : nullptr;
}

// Builds both filters by hand, in an order that matters: Key Track and Type are created before
// Freq, which takes both as sources to follow. Per filter, two parameters go to the private
// container and eleven to the host's. Nothing is added if either container is null.
void defineVoiceFilterParameters(vst3::ParameterContainer* hostParams,
                                 vst3::ParameterContainer* privateParams, vst3::Parameter* tuningReference)
{
    if (hostParams == nullptr || privateParams == nullptr)
        return;
    // The local list carries the voice filters' own defaults. The fixed indexes used below run up
    // to 12, so it must hold at least thirteen specs.
    const std::vector<ModuleParamSpec> specs = withDefaults(filterParamSpecs(), voiceFilterVariantDefaults());
    for (int32_t n = 0; n < 2; ++n) {
        // The first filter belongs to unit 6 and the second to unit 7.
        const auto unit = static_cast<vst3::UnitID>(n + 6);
        const std::string prefix = "Filter " + std::to_string(n + 1) + " ";
        // The id is made from the filter number, counted from 0, and the spec index, so the two
        // filters don't share ids. The titles count from 1: n = 0 is "Filter 1".
        const auto id = [&](int32_t index) { return makeVoiceFilterParamID(n, index); };
        const auto row = [&](int32_t index) -> const ModuleParamSpec& {
            return specs[static_cast<size_t>(index)];
        };
        // Kept in a variable because the cutoff below follows it, even though the host is not
        // meant to show or change it.
        auto* keyTrack = new NorvaParameter(prefix + "KeyTrack", id(11), row(11), {}, unit, kHiddenReadOnly);
        privateParams->addParameter(keyTrack);
        privateParams->addParameter(
            new NorvaParameter(prefix + "Pad", id(12), row(12), {}, unit, kHiddenReadOnly));
        hostParams->addParameter(
            new GainParameter(prefix + "Level", id(8), row(8), -INFINITY, 12.0, 2.0, false, unit));
        hostParams->addParameter(new NorvaParameter(prefix + "On", id(0), row(0), {}, unit, kAutomate));
        auto* type = new FilterTypeParameter(prefix + "Type", id(2), row(2), unit);
        // The constructor takes no flags, so they are set by hand, as defineFXParameters does for
        // the effects.
        type->getInfo().flags = kAutomateList;
        hostParams->addParameter(type);
        // Follows three parameters: the tuning for its reference frequency, Key Track for its
        // range, and Type because one filter type narrows that range.
        hostParams->addParameter(new VoiceFilterFreqParameter(prefix + "Freq", id(3), row(3), tuningReference,
                                                              keyTrack, type, unit));
        // Pairs of title and spec index, in the order the host receives them, which is not index
        // order: Wet is index 1 but comes fourth. The titles differ from the filter effect's, with
        // "Res" for Reso and "Stereo" for Pan.
        const std::pair<const char*, int32_t> percents[] = {
            {"Res", 4}, {"Drive", 5}, {"Var", 6}, {"Wet", 1}, {"Stereo", 7}};
        for (const auto& [name, index] : percents) {
            auto* p = new ScaledParameter(prefix + name, id(index), row(index), "%", unit, kAutomate);
            p->setPrecision(0);
            hostParams->addParameter(p);
        }
        // Both pairs deduce to the same type, which the braced list requires. X and Y carry no
        // unit and show two decimals, where the percentages above show none.
        for (const auto& [name, index] : {std::pair{"X", 9}, std::pair{"Y", 10}}) {
            auto* p = new ScaledParameter(prefix + name, id(index), row(index), {}, unit, kAutomate);
            p->setPrecision(2);
            hostParams->addParameter(p);
        }
    }
}
