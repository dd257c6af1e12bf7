/*
 * Builds the parameters of the clip player, the arpeggiator and their clip slots from the modules'
 * row tables. Each define function sets up a ModuleParamMaker for one module instance and then
 * names the parameters by row index; the maker derives id, title and flags and passes each new
 * parameter to the host or the private container according to its id. Order matters where one
 * parameter follows others: a slot's rate receives pointers to its sync switches, so these are
 * created first.
 */
#include "source/Parameters/Definitions/MidiProcessorParams.h"

#include "source/Parameters/ClipRateParameters.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/MidiParameters.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Parameters/ValueParameters.h"

#include <string>
#include <string_view>
#include <vector>

using vst3::ParameterContainer;
using vst3::ParameterInfo;
using vst3::UnitID;

namespace {

constexpr int32_t kAutomatable = ParameterInfo::kCanAutomate;
constexpr int32_t kHiddenReadOnly = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
constexpr int32_t kHiddenList = kHiddenReadOnly | ParameterInfo::kIsList;
constexpr double kTriggerOctaveOff = -3.0;

using Items = std::vector<std::string>;

// In all these lists the position of a name is the value it stands for, so new names cannot go in
// the middle without shifting the later ones. The vectors are built during static initialisation,
// so the define functions must not be called from another file's static initialisers. This list
// serves both the clip slots and the arpeggiator.
const Items kLaunchQuantizeItems = {"Off",  "8 Bars", "4 Bars", "2 Bars", "Bar",   "1/2",  "1/2T", "1/4",
                                    "1/4T", "1/8",    "1/8T",   "1/16",   "1/16T", "1/32", "1/32T"};
const Items kOffsetQuantizeItems = {"Bar", "1/2",  "1/2T", "1/4",   "1/4T",
                                    "1/8", "1/8T", "1/16", "1/16T", "1/32"};
const Items kPlaybackModeTimeItems = {"4 Bars", "2 Bars", "Bar", "1/2", "1/4", "1/8", "1/16"};
// Matches kArpPlaybackModeItems position by position; only the text of the seventh name differs.
const Items kClipPlaybackModeItems = {"Normal",     "Reverse",  "Pendulum", "Random", "Rand No Dup",
                                      "Rand Start", "Rand.End", "One Shot", "Static"};
const Items kArpPlaybackModeItems = {"Normal",     "Reverse",  "Pendulum", "Random", "Rand No Dup",
                                     "Rand Start", "Rand End", "One Shot", "Static"};
const Items kSpanModeItems = {"Off", "Mono", "Poly", "Offset"};
// Used for both the Shape and the Transpose Shape of an arp clip, so an edit changes both.
const Items kArpShapeItems = {"Pattern",  "Up",       "Down",        "Up/Down",     "Down/Up",
                              "Up+Down",  "Down+Up",  "Thumb Up",    "Thumb UD",    "Pinky Up",
                              "Pinky UD", "Converge", "Diverge",     "Con+Diverge", "Played",
                              "Chord",    "Random",   "Rand No Dup", "Rand Drift",  "Rand Once"};
const Items kRetrigRateItems = {"1/16", "1/8", "3/16", "1/4", "3/8", "1/2", "3/4", "7/8",
                                "1",    "9/8", "5/4",  "1.5", "2",   "3",   "4"};
const Items kStepActionItems = {"Normal", "New Only", "Chord", "Chord(new)"};
const Items kRangeWrapItems = {"Normal", "Phantom", "Muted"};

// Adds the parameters of one module instance: its ids, titles and unit, and which container takes
// a parameter (the automatable indices go to the host, the others stay private).
class ModuleParamMaker
{
public:
    // The rows are kept by reference and the type name as a bare pointer, so both must outlive the
    // maker; the shared tables and string literals used below do. The host container may be null
    // as long as every parameter made has a private id, which is how the slot functions use it.
    ModuleParamMaker(const char* type, int32_t instance, std::string prefix, UnitID unit,
                     const std::vector<ModuleParamSpec>& rows, ParameterContainer* hostParams,
                     ParameterContainer* privateParams)
        : type_(type), instance_(instance), prefix_(std::move(prefix)), unit_(unit), rows_(rows),
          hostParams_(hostParams), privateParams_(privateParams)
    {}

    ParamID id(int32_t index) const { return makeParamID(type_, instance_, index); }
    std::string title(std::string_view suffix) const { return prefix_ + std::string(suffix); }
    // Unchecked: the index has to lie within the module's table.
    const ModuleParamSpec& row(int32_t index) const { return rows_[static_cast<size_t>(index)]; }
    UnitID unit() const { return unit_; }
    // Derived from the same id test that add uses, so flags and container cannot disagree.
    int32_t hostFlags(int32_t index) const { return isPrivate(id(index)) ? kHiddenReadOnly : kAutomatable; }

    // The host takes the automatable ids, the private container the others.
    vst3::Parameter* add(vst3::Parameter* parameter)
    {
        // Routes by the id stored in the parameter itself, so it also suits parameters constructed
        // outside the maker, such as the rates.
        return (isPrivate(parameter->getInfo().id) ? privateParams_ : hostParams_)->addParameter(parameter);
    }

    vst3::Parameter* onOff(int32_t index, std::string_view suffix)
    {
        return add(new NorvaParameter(title(suffix), id(index), row(index), {}, unit_, hostFlags(index)));
    }

    ScaledParameter* scaled(int32_t index, std::string_view suffix, std::string_view units = {},
                            int32_t precision = -1)
    {
        auto* parameter =
            new ScaledParameter(title(suffix), id(index), row(index), units, unit_, hostFlags(index));
        // Zero is a real precision, meaning no decimals, so the "not given" value is -1 and leaves
        // the parameter's own setting alone.
        if (precision >= 0)
            parameter->setPrecision(precision);
        add(parameter);
        // The pointer refers to the parameter just added, so callers can still attach a value
        // label to it.
        return parameter;
    }

    // The Beat Sync, Dotted and Triplets switches at three indices from `beatSync`, which a slot's
    // rate follows: they come before the rate.
    SyncSwitches syncSwitches(int32_t beatSync)
    {
        // A braced list is evaluated left to right, so the switches are added in index order. As
        // plain function arguments their order would be unspecified.
        return {onOff(beatSync, " Beat Sync"), onOff(beatSync + 1, " Dotted"),
                onOff(beatSync + 2, " Triplets")};
    }

    // A bipolar modifier of the slots' own values, in percent with one decimal.
    void modifier(int32_t index, std::string_view suffix) { scaled(index, suffix, "%", 1); }

    // The octave of the twelve keys that start clips; its lowest value switches them off.
    void triggerOctave(int32_t index, std::string_view suffix)
    {
        // The label is tied to the plain value -3, not to a normalised one.
        scaled(index, suffix, {}, 0)->addValueLabel(kTriggerOctaveOff, "--");
    }

    // List selects the concrete class, for instance BarDivisionParameter, and the caller gets that
    // type back. The flags are always the hidden ones, unlike in onOff and scaled, so only indices
    // with private ids belong here.
    template <class List = ListParameter>
    List* list(int32_t index, std::string_view suffix, const Items& items)
    {
        auto* parameter = new List(title(suffix), id(index), row(index), {}, unit_, kHiddenList);
        parameter->setItems(items);
        add(parameter);
        return parameter;
    }

private:
    // The single place that decides between host and private; ids equal to the offset already
    // count as private.
    bool isPrivate(ParamID id) const { return id >= kPrivateParamOffset; }

    const char* type_;
    int32_t instance_;
    std::string prefix_;
    UnitID unit_;
    const std::vector<ModuleParamSpec>& rows_;
    ParameterContainer* hostParams_;
    ParameterContainer* privateParams_;
};

// Slots count from 0 but titles from 1: slot 0 gives "Clip 1". No trailing space is added, so slot
// suffixes start with one, as in "Clip 1 Rate", whereas the prefixes "Clip Player " and "Arp "
// bring their own.
std::string slotPrefix(const char* word, int32_t slot)
{
    return std::string(word) + " " + std::to_string(slot + 1);
}

}  // namespace

void defineClipPlayerParameters(ParameterContainer* hostParams, ParameterContainer* privateParams)
{
    // Both containers are required because this module's indices are split: 0 to 3 go to the host
    // and 4 to 9 stay private.
    if (!hostParams || !privateParams)
        return;
    ModuleParamMaker make("ClipPlayer", 0, "Clip Player ", kClipPlayerUnitId, clipPlayerParamSpecs(),
                          hostParams, privateParams);
    make.onOff(0, "Enable");
    make.modifier(1, "Transpose");
    make.modifier(2, "Rate");
    make.modifier(3, "Offset");
    make.onOff(4, "Mono Clip Trig");
    make.triggerOctave(5, "Trig Octave");
    make.scaled(6, "Span Kbd Clip");
    make.onOff(7, "Metronome Enable");
    make.onOff(8, "Record Mode");
    make.list<BarDivisionParameter>(9, "Offset Quantize", kOffsetQuantizeItems);
}

void defineClipSlotParameters(int32_t slot, ParameterContainer* hostParams, ParameterContainer* privateParams)
{
    // Only the private container is required, since all ids of a slot are private and add never
    // reaches for the other one. The slot test comes before any id is formed from it.
    if (!privateParams || slot < 0 || slot >= kNumClipSlots)
        return;
    // Rate has the lower index but is created after the three switches at 9, 10 and 11, so the
    // container's order is 0 to 7, 9, 10, 11, 8, 12. Look parameters up by id, not by position.
    constexpr int32_t kRate = 8, kBeatSync = 9;
    ModuleParamMaker make("MidiClip", slot, slotPrefix("Clip", slot), kClipPlayerUnitId, midiClipParamSpecs(),
                          hostParams, privateParams);
    make.list(0, " Playback Mode", kClipPlaybackModeItems);
    make.list(1, " Playback Mode Time", kPlaybackModeTimeItems);
    make.list<BarDivisionParameter>(2, " Launch Quantize", kLaunchQuantizeItems);
    make.onOff(3, " Launch Retrig");
    make.onOff(4, " Velo Trig");
    make.onOff(5, " Note Gate");
    make.list(6, " Span Mode", kSpanModeItems);
    make.scaled(7, " Transpose", "semitones");
    const SyncSwitches switches = make.syncSwitches(kBeatSync);
    // Passes on the pointers of the switches just added, so they must belong to the same slot as
    // the rate.
    make.add(
        new ClipRateParameter(make.title(" Rate"), make.id(kRate), make.row(kRate), switches, make.unit()));
    make.scaled(12, " Offset", "%", 1);
}

void defineArpParameters(ParameterContainer* hostParams, ParameterContainer* privateParams)
{
    if (!hostParams || !privateParams)
        return;
    ModuleParamMaker make("Arp", 0, "Arp ", kArpUnitId, arpParamSpecs(), hostParams, privateParams);
    make.onOff(0, "Enable");
    // The order is that of rows 1 to 14: "Rate" at position 0 is row 1 and "Wrap Phantom Note" at
    // position 13 is row 14. Reordering the names would attach them to the wrong ids.
    static constexpr const char* kModifiers[] = {
        "Rate",      "Shift",          "Range",       "Offset",           "Repeats",
        "Gate",      "Chance",         "Retrig Rate", "Velo Decay",       "Velo Target",
        "Transpose", "Wrap Transpose", "Wrap Range",  "Wrap Phantom Note"};
    // The bound has to equal the number of names. Together with Enable at 0 this makes the 15 host
    // parameters; everything from 15 on is private.
    for (int32_t i = 0; i < 14; ++i)
        make.modifier(i + 1, kModifiers[i]);
    make.scaled(15, "Clip");
    make.list(16, "Launch Quantize", kLaunchQuantizeItems);
    make.triggerOctave(17, "Trig Octave");
    make.scaled(18, "Key Zone Start");
    make.scaled(19, "Key Zone End");
    make.scaled(20, "Zey Zone Fold");
    make.scaled(21, "Vel Zone Start");
    make.scaled(22, "Vel Zone End");
}

void defineArpClipParameters(int32_t slot, ParameterContainer* hostParams, ParameterContainer* privateParams)
{
    if (!privateParams || slot < 0 || slot >= kNumClipSlots)
        return;
    constexpr int32_t kShape = 0, kRate = 25, kBeatSync = 26;
    ModuleParamMaker make("ArpClip", slot, slotPrefix("Arp", slot), kArpUnitId, arpClipParamSpecs(),
                          hostParams, privateParams);
    // The pointer is kept because the rate parameter further down takes the shape as well as the
    // sync switches.
    ListParameter* shape = make.list(kShape, " Shape", kArpShapeItems);
    make.scaled(1, " Offset");
    // Zero repeats is displayed as "inf"; the other values show as numbers.
    make.scaled(2, " Repeats")->addValueLabel(0.0, "inf");
    make.scaled(3, " Gate", {}, 0);
    make.onOff(4, " Launch Retrig");
    make.onOff(5, " Note Retrig");
    make.onOff(6, " First Note Retrig");
    make.onOff(7, " Beat Retrig");
    make.list(8, " Retrig Rate", kRetrigRateItems);
    make.onOff(9, " Latch");
    make.scaled(10, " Shift");
    make.scaled(11, " Range");
    make.list(12, " Transpose Shape", kArpShapeItems);
    make.onOff(13, " Velo Enabled");
    make.onOff(14, " Velo Retrig");
    make.scaled(15, " Velo Decay", {}, 2);
    make.scaled(16, " Velo Target", {}, 0);
    make.list(17, " Playback Mode", kArpPlaybackModeItems);
    make.list(18, " Playback Mode Time", kPlaybackModeTimeItems);
    make.list(19, " Step Action", kStepActionItems);
    make.list(20, " Range Wrap", kRangeWrapItems);
    make.scaled(21, " Wrap Transpose");
    make.scaled(22, " Wrap Range", "oct");
    // Built directly because the maker has no helper for this class; no unit or flags are passed,
    // so the class settles them.
    make.add(new MIDINoteParameter(make.title(" Wrap Phantom Note"), make.id(23), make.row(23)));
    make.scaled(24, " Transpose", "semitones");
    // Covers indices 26, 27 and 28, which is why the numbering resumes at 29 after the rate at 25.
    const SyncSwitches switches = make.syncSwitches(kBeatSync);
    make.add(new ArpRateParameter(make.title(" Rate"), make.id(kRate), make.row(kRate), switches, shape));
    make.onOff(29, " Thru");
    make.scaled(30, " Chance", "%", 0);
    make.onOff(31, " Chance Pre");
    make.onOff(32, " Mod Wheel Bipolar");
    // Macros count from 1, so macro 1 lands on index 33 and macro 8 on 40, the last of the 41
    // rows. A ninth would read past the table.
    for (int32_t macro = 1; macro <= 8; ++macro)
        make.onOff(32 + macro, " Macro " + std::to_string(macro) + " Bipolar");
}
