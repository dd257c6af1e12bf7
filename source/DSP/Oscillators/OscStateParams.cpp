// The controller's parameters of an oscillator slot: the 33 host parameters and 27 private ones
// of "Oscillator", the pitch-mode change of the two pitch parameters.
#include "source/DSP/Oscillators/OscState.h"

#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/OscParamNames.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ParamIds.h"

#include "sdk/vst3/parameter.h"
#include "sdk/vst3/stringconvert.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// Flags of the private parameters, list or not: the host may neither write, automate nor show
// them. The list flag is left out here, although some private parameters do carry items.
constexpr int32_t kHiddenReadOnly = vst3::ParameterInfo::kIsReadOnly | vst3::ParameterInfo::kIsHidden;
constexpr int32_t kAutomatableList = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList;

// Display name and unit text of one parameter. Empty units mean a bare number, a switch or a list.
struct Title
{
    const char* name;
    const char* units;
};

// Indexed by parameter.
constexpr std::array<Title, 60> kTitles = {{
    {"Enable", ""},
    {"Volume", ""},
    {"Pan", ""},
    {"Octave", "oct"},
    {"Pitch", "st"},
    {"Fine", "ct"},
    {"Coarse Pitch", "st"},
    {"Pitch Ratio", ""},
    {"Hz Offset", "Hz"},
    {"Pitch Track", ""},
    {"Start", "%"},
    {"End", "%"},
    {"Reverse", ""},
    {"Scan Rate", "%"},
    {"Scan BPM Rate", ""},
    {"Scan Key Track", "%"},
    {"Position", "%"},
    {"Loop Start", "%"},
    {"Loop End", "%"},
    {"Loop X-Fade", "%"},
    {"Loop Mode", ""},
    {"Relative Loop", ""},
    {"Single Slice", ""},
    {"Slice Play Mode", ""},
    {"Unison", ""},
    {"Unison Stack", ""},
    {"Detune", ""},
    {"Detune Width", "%"},
    {"Unison Stereo", "%"},
    {"Unison Span", "%"},
    {"Uni Rand Start", "%"},
    {"Unison Warp", "%"},
    {"Unison Warp 2", "%"},
    {"Type", ""},
    {"Pitch Mode", ""},
    {"Pitch Source", ""},
    {"Ratio Mod Mode", ""},
    {"Key Zone Min", ""},
    {"Key Zone Max", ""},
    {"Key Zone Fold", ""},
    {"Key Zone Warp", ""},
    {"Velocity Zone Min", ""},
    {"Velocity Zone Max", ""},
    {"Detune Mode", ""},
    {"Unison Range", "st"},
    {"Unison Rotate", ""},
    {"Unison Span Bipolar", ""},
    {"Slicing", ""},
    {"Auto Slice Threshold", ""},
    {"Slicing Root Note", ""},
    {"Slice Mode", ""},
    {"Pitch Bend Track", ""},
    {"Link Loop Len", ""},
    {"Loop Release", ""},
    {"Manual Position", ""},
    {"Wrap Position", ""},
    {"Scan BPM Divide", ""},
    {"Scan Range", ""},
    {"Scan Tempo Lock", ""},
    {"Base Tempo", "BPM"},
}};

// The item texts of one list parameter. The index is the parameter's position in kTitles, and the
// order of the items is the order of the list's values, so inserting an item in the middle changes
// what the later values mean.
struct ListItems
{
    int32_t index;
    std::vector<std::string> items;
};

// Built once, on the first call, and not changed afterwards, so references and pointers into it
// stay valid for the rest of the program. The indices follow kTitles: 20 is "Loop Mode", 34 is
// "Pitch Mode".
const std::vector<ListItems>& listItems()
{
    static const std::vector<ListItems> lists = {
        {20, {"One-shot", "Fwd Loop", "Rev Loop", "Fwd/Rev Loop", "Tailed"}},
        {23, {"To Next Marker", "To Sample End"}},
        {25,
         {"Off", "1 Octave", "2 Octaves", "3 Octaves", "Oct + 5th", "2 Oct + 5th", "3 Oct + 5th", "Center 12",
          "Center 24"}},
        {33, {"Wavetable", "Multisample", "Sample", "Granular", "Spectral"}},
        {34, {"Semitones", "Steps", "Harmonics", "Ratio"}},
        {35, {"-", "Osc A", "Osc B", "Osc C", "Noise", "Sub"}},
        {36, {"Continuous", "Coarse", "Fine"}},
        {43, {"Linear", "Super", "Exponential", "Inverse", "Random"}},
        {47, {"Off", "Auto", "Manual"}},
    };
    return lists;
}

// A linear search over the few lists. Null is the normal answer for a parameter without items, and
// createParams uses it to choose the parameter class.
const ListItems* listFor(int32_t index)
{
    for (const ListItems& list : listItems())
        if (list.index == index)
            return &list;
    return nullptr;
}

std::string slotTitle(int32_t osc, const char* name)
{
    return std::string(oscSlotName(osc)) + " " + name;
}

// Overwrites the unit text in the parameter's own info, at most 128 characters. It notifies
// nobody, so a caller that needs a refresh has to trigger it.
void setUnits(vst3::Parameter* p, const std::string& units)
{
    vst3::copyToUtf16Field(units, p->getInfo().units, 128);
}

}  // namespace

// Walks the slot's rows in index order and makes one parameter for each. The index ties everything
// together: row, title, list items, ID and container. A new row therefore needs an entry at the
// same position in kTitles, which is read without a bounds check.
void OscState::createParams(int32_t osc, bool isFX, vst3::ParameterContainer* hostParams,
                            vst3::ParameterContainer* privateParams)
{
    if (osc < 0 || osc >= kNumSlots || hostParams == nullptr || privateParams == nullptr)
        return;
    const std::vector<ModuleParamSpec> rows =
        withDefaults(oscillatorParamSpecs(), oscillatorVariantDefaults(osc, isFX));
    // Unit 0 is the root unit in VST3, so slot 0 takes unit 1, slot 1 unit 2 and so on.
    const vst3::UnitID unit = osc + 1;
    for (int32_t index = 0; index < int32_t(rows.size()); ++index) {
        // The index alone decides the container: rows below the limit go to the host, the rest to
        // the private one. Moving a row across the limit also changes its flags.
        const bool isPrivate = index >= kNumAutomatableParams;
        const ModuleParamSpec& row = rows[size_t(index)];
        const ParamID id = makeParamID("Oscillator", osc, index);
        const std::string title = slotTitle(osc, kTitles[size_t(index)].name);
        const std::string units = kTitles[size_t(index)].units;
        vst3::ParameterContainer* container = isPrivate ? privateParams : hostParams;
        NorvaParameter* p = nullptr;
        // The list test comes first, so an index with items becomes a list parameter whatever the
        // later branches say.
        if (const ListItems* list = listFor(index)) {
            auto* listParam =
                new ListParameter(title, id, row, {}, unit, isPrivate ? kHiddenReadOnly : kAutomatableList);
            // The items go in before the reset, so the default is applied to a complete list.
            listParam->setItems(list->items);
            listParam->resetToDefault();
            p = listParam;
        } else if (index == kParamPan) {
            p = new PanParameter(title, id, row, unit);
        } else if (index == kParamPitch) {
            p = new OscPitchParameter(title, id, row, units, unit);
        } else if (index == kParamPitchRatio) {
            p = new OscPitchRatioParameter(title, id, row, {}, unit);
        } else {
            p = new ScaledParameter(title, id, row, units, unit,
                                    isPrivate ? kHiddenReadOnly : NorvaParameter::kDefaultFlags);
        }
        container->addParameter(p);
    }
}

void OscState::applyPitchMode(vst3::ParameterContainer& hostParams, int32_t osc, double normalizedMode,
                              int32_t tuningMapSize)
{
    // Splits 0..1 into four equal quarters, one for each item of "Pitch Mode": 0.5 gives 2, 0.74
    // gives 2. At exactly 1.0 the product is 4, which the minimum brings back to 3.
    const int32_t mode = std::min(int32_t(4.0 * std::clamp(normalizedMode, 0.0, 1.0)), 3);
    auto* octave =
        dynamic_cast<ScaledParameter*>(hostParams.getParameter(makeParamID("Oscillator", osc, kParamOctave)));
    auto* pitch = dynamic_cast<OscPitchParameter*>(
        hostParams.getParameter(makeParamID("Oscillator", osc, kParamPitch)));
    // The casts also give null for a parameter that is absent or of another class; then neither
    // parameter is touched, so the units and the mode can't get out of step.
    if (!octave || !pitch)
        return;
    // The order matters: units and mode are both in place before changed() tells the dependents,
    // which may read the pitch text again at once.
    pitchModeLabel(octave, pitch, mode, tuningMapSize);
    pitch->setPitchMode(mode);
    pitch->changed(vst3::IDependent::kChanged);
}

// Changes only the unit texts. Either pointer may be null, so a caller can relabel just one of the
// two.
void OscState::pitchModeLabel(vst3::Parameter* octave, vst3::Parameter* pitch, int32_t mode,
                              int32_t tuningMapSize)
{
    const PitchModeUnits units = pitchModeUnits(mode, tuningMapSize);
    if (octave)
        setUnits(octave, units.octave);
    if (pitch)
        setUnits(pitch, units.pitch);
}
