/*
 * Holds the Global module's parameter table and builds the global parameters from it. One enum
 * ties the two together: its value is both the row in the table and the index from which a
 * parameter's id is made. createGlobalParams reads the rows, which are built once on first use,
 * and fills a host-visible and a private container, then adjusts the oversampling choice to the
 * stored preference. Two independent lookups follow: parameter counts by module type name, and the
 * wrapper around the plug-in, found by asking the host context for interfaces.
 */
#include "source/Parameters/Definitions/GlobalParams.h"

#include "sdk/vst3/ivstwrapper.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/Prefs.h"
#include "source/Parameters/GainParameter.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/Definitions/ModuleSpecRow.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Parameters/TimeParameter.h"
#include "source/Parameters/ValueParameters.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using vst3::ParameterInfo;

namespace {

// Short aliases that keep the rows of globalParamSpecs on one line; they combine with |, as in L |
// M, and a row given 0 carries none of the three.
constexpr int32_t L = kParamFlagClaimable;
constexpr int32_t M = kParamFlagModulatable;
constexpr int32_t V = kParamFlagNamedValues;
// A gain of 0 is minus infinity in decibels, so the gain parameters, whose rows start at 0.0, are
// given this as their bottom.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

constexpr int32_t kAutomate = ParameterInfo::kCanAutomate;
// Everything createGlobalParams puts into the private container carries these two flags; lists add
// kIsList to them.
constexpr int32_t kPrivate = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
constexpr int32_t kPrivateList = kPrivate | ParameterInfo::kIsList;

// The order is a contract: a value selects the row and also goes into the parameter id, so
// inserting or moving an entry changes the ids of those after it. kProgram gets a row but no
// parameter, and keeps index 9 occupied so that kMonoToggle stays at 10. kNumGlobalParams must
// stay last because it sizes the table.
enum GlobalParam : int32_t
{
    kMasterVolume = 0,
    kMasterTuning,
    kVoiceAmp,
    kPortamentoTime,
    kPortamentoCurve,
    kBendRangeUp,
    kBendRangeDn,
    kPitchBendAuto,
    kModWheel,
    kProgram,
    kMonoToggle,
    kLegato,
    kPortaAlways,
    kPortaScaled,
    kSwing,
    kSwingDiv,
    kTranspose,
    kBypass,
    kDirectVol,
    kFXBus1Vol,
    kFXBus2Vol,
    kPolyCount,
    kOversampling,
    kGlobalTuning,
    kNoteLatch,
    kMidiOut,
    kN1Compatibility,
    kFXBus1Dest,
    kFXBus2Dest,
    kSmoothingDisable,
    kEnableMTSESP,
    kMTSESPNoteOnOnly,
    kLimitSameNotePolyphony,
    kVoicePriority,
    kNumGlobalParams
};

// One module type's totals, written by hand and not derived from the parameter tables, so a row
// added to a table needs its count raised here too.
struct ModuleParamCount
{
    const char* type;
    int32_t all;
    int32_t automatable;
};

// Searched by name, so the order of entries is free but each name may appear only once to be
// reachable. An automatable count of 0, as for "ArpClip", is a valid answer and differs from the
// -1 of an unknown name. The 34 of "Global" equals kNumGlobalParams and includes the program row.
constexpr ModuleParamCount kModuleParamCounts[] = {
    {"Arp", 23, 15},          {"ArpClip", 41, 0},
    {"ClipPlayer", 10, 4},    {"Env", 13, 10},
    {"FXRack", 1, 1},         {"FXSplit", 7, 5},
    {"FXSplit3", 10, 7},      {"FXSplitMS", 6, 4},
    {"LFOPointModBus", 1, 0}, {"LFO", 21, 5},
    {"Macro", 1, 1},          {"MidiClip", 13, 0},
    {"ModSlot", 14, 2},       {"Oscillator", 60, 33},
    {"PitchQuantizer", 2, 2}, {"RoutingSlot", 5, 3},
    {"Global", 34, 21},       {"VoicePanel", 62, 4},
    {"FXBode", 15, 15},       {"FXChorus", 12, 10},
    {"FXComp", 35, 27},       {"FXConv", 12, 12},
    {"FXDelay", 14, 14},      {"FXDistortion", 11, 10},
    {"FXEQ", 10, 10},         {"FXFilter", 13, 11},
    {"VoiceFilter", 13, 11},  {"FXFlanger", 9, 8},
    {"FXHyperD", 10, 10},     {"FXPhaser", 12, 11},
    {"FXReverb", 16, 15},     {"FXUtils", 11, 11},
    {"WTOsc", 14, 10},        {"MultiSampleOsc", 18, 17},
    {"SampleOsc", 6, 6},      {"GranularOsc", 34, 22},
    {"SpectralOsc", 15, 10},  {"NoiseOsc", 6, 4},
    {"SubOsc", 4, 3},
};

ParamID globalID(int32_t index)
{
    return makeGlobalParamID(0, index);
}

// The default oversampling item and lock from the preferred level: 5 and above "High" and
// free; otherwise the level's octave (2-3 "High", 4 "Ultra", below 2 "Good"), locked unless
// the level is the standard 2.
void applyOversamplingPreference(ListParameter& param)
{
    // Runs on a parameter that is already in its container. Only that object changes: the shared
    // table row keeps its default of 0.5 whatever the preference says.
    const int level = Prefs::instance().getInt(Prefs::Int::DefaultOversamplingLevel);
    int32_t index = 0;
    if (level >= 5) {
        param.setLocked(false);
        index = 1;
    } else {
        param.setLocked(level != 2);
        // Levels 2 and 3 give floor(log2) = 1 and level 4 gives 2, the last of the three items.
        // The test for 2 keeps zero and negative levels away from the logarithm, whose result
        // could not be converted to an index; levels from 5 up were handled above, so 8 cannot
        // yield an index of 3.
        index = level >= 2 ? static_cast<int32_t>(std::floor(std::log2(level))) : 0;
    }
    const double x = param.toNormalized(index);
    // Default and current value are set together, so a reset to the default returns to the
    // preferred item and not to the one in the table.
    param.getInfo().defaultNormalizedValue = x;
    param.setNormalized(x);
}

}  // namespace

const std::vector<ModuleParamSpec>& globalParamSpecs()
{
    // The lambda runs once, on the first call, and the language makes that initialisation
    // thread-safe. Callers share the one vector and may keep references to its rows. Each index
    // has to be assigned below, since a forgotten one would silently stay a default-constructed
    // row.
    static const std::vector<ModuleParamSpec> rows = [] {
        std::vector<ModuleParamSpec> list(kNumGlobalParams);
        list[kMasterVolume] = rangeRow(0.5, 0.0, 1.0, L, 2.0);
        list[kMasterTuning] = rangeRow(0.5, 0.0, 1.0, M);
        list[kVoiceAmp] = rangeRow(0.5, 0.0, 1.0, M);
        list[kPortamentoTime] = rangeRow(0.0, 0.0, 8.0, L | M, 5.0);
        list[kPortamentoCurve] = rangeRow(0.5, -100.0, 100.0, L);
        // Defaults are normalised. On -24 to 24 with 48 steps, one step is a semitone, so 26/48
        // means 26 - 24 = +2 semitones and 22/48 in the next row means -2.
        list[kBendRangeUp] = rangeRow(26.0 / 48.0, -24.0, 24.0, L, 1.0, 48);
        list[kBendRangeDn] = rangeRow(22.0 / 48.0, -24.0, 24.0, L, 1.0, 48);
        list[kPitchBendAuto] = rangeRow(0.5, 0.0, 1.0, 0);
        list[kModWheel] = rangeRow(0.0, 0.0, 100.0, 0);
        list[kProgram] = rangeRow(0.0, 0.0, 1.0, 0);
        for (int32_t k : {kMonoToggle, kLegato, kPortaAlways, kPortaScaled, kBypass, kNoteLatch,
                          kN1Compatibility, kSmoothingDisable, kLimitSameNotePolyphony})
            list[static_cast<size_t>(k)] = switchRow(false, 0);
        list[kSwing] = rangeRow(0.5, 12.5, 87.5, L | M);
        // The second argument is the highest item index, one less than the number of names: 6 for
        // the seven swing divisions, with 0.5 selecting index 3, "1/16". The names are given in
        // createGlobalParams, so a longer list has to be changed in both places.
        list[kSwingDiv] = listRow(0.5, 6, L);
        list[kTranspose] = rangeRow(0.5, -24.0, 24.0, L | M, 1.0, 48);
        for (int32_t k : {kDirectVol, kFXBus1Vol, kFXBus2Vol})
            list[static_cast<size_t>(k)] = rangeRow(0.5, 0.0, 2.0, L, 2.0);
        // 31 steps cover 1 to 32, so 7/31 is a default of 1 + 7 = 8.
        list[kPolyCount] = rangeRow(7.0 / 31.0, 1.0, 32.0, L, 1.0, 31);
        list[kOversampling] = listRow(0.5, 2, L);
        list[kGlobalTuning] = rangeRow(0.5, 430.0, 450.0, L);
        list[kMidiOut] = listRow(0.0, 2, V, &MidiOutModeNames);
        list[kFXBus1Dest] = listRow(0.0, 2, L);
        list[kFXBus2Dest] = listRow(0.0, 2, L);
        list[kEnableMTSESP] = switchRow(true, L);
        list[kMTSESPNoteOnOnly] = switchRow(false, L);
        list[kVoicePriority] = listRow(0.0, 4, V, &VoicePriorityNames);
        return list;
    }();
    return rows;
}

void createGlobalParams(vst3::ParameterContainer* hostParams, vst3::ParameterContainer* privateParams)
{
    // Tested before anything is created, so a missing container cannot leave the other one half
    // filled.
    if (!hostParams || !privateParams)
        return;
    const auto& rows = globalParamSpecs();
    const auto row = [&](int32_t k) -> const ModuleParamSpec& { return rows[static_cast<size_t>(k)]; };
    // Container and flags are chosen by the caller and nothing derives them from the id, so both
    // must agree with the side on which the id falls.
    const auto addSwitch = [&](vst3::ParameterContainer& to, int32_t k, const char* title, int32_t flags) {
        to.addParameter(new NorvaParameter(title, globalID(k), row(k), {}, 0, flags));
    };
    // For private lists only, as container and flags are fixed. The returned pointer is the object
    // just added, which lets the oversampling list be adjusted afterwards.
    const auto addList = [&](int32_t k, const char* title, std::vector<std::string> items) {
        auto* list = new ListParameter(title, globalID(k), row(k), {}, 0, kPrivateList);
        list->assignItems(items);
        privateParams->addParameter(list);
        return list;
    };

    hostParams->addParameter(new GainParameter("Main Vol", globalID(kMasterVolume), row(kMasterVolume),
                                               kMinusInfinity, 3.0, 2.0, true));
    hostParams->addParameter(new NorvaParameter("Main Tuning", globalID(kMasterTuning), row(kMasterTuning)));
    hostParams->addParameter(new NorvaParameter("Amp", globalID(kVoiceAmp), row(kVoiceAmp)));

    auto* portaTime = new TimeParameter("Porta Time", globalID(kPortamentoTime), row(kPortamentoTime));
    portaTime->setMsDigits(2);
    portaTime->setMsPrecision(1);
    hostParams->addParameter(portaTime);

    auto* portaCurve =
        new ScaledParameter("Porta Curve", globalID(kPortamentoCurve), row(kPortamentoCurve), "%");
    portaCurve->setPrecision(0);
    portaCurve->setDisplayDigits(2);
    hostParams->addParameter(portaCurve);

    auto* bendUp = new ScaledParameter("Bend Up", globalID(kBendRangeUp), row(kBendRangeUp), "semitones");
    bendUp->setDisplayDigits(2);
    hostParams->addParameter(bendUp);
    auto* bendDown = new ScaledParameter("Bend Down", globalID(kBendRangeDn), row(kBendRangeDn), "semitones");
    bendDown->setDisplayDigits(2);
    hostParams->addParameter(bendDown);
    // The pitch bend is handed the two range parameters, looked up by id in the container. Both
    // must therefore have been added by now; moved further up, the lookups would not find them.
    hostParams->addParameter(new PitchBendParameter("Pitch Bend", row(kPitchBendAuto),
                                                    hostParams->getParameter(globalID(kBendRangeUp)),
                                                    hostParams->getParameter(globalID(kBendRangeDn))));

    auto* modWheel = new ScaledParameter("Mod Wheel", globalID(kModWheel), row(kModWheel), "%");
    modWheel->setPrecision(0);
    modWheel->setDisplayDigits(2);
    hostParams->addParameter(modWheel);

    addSwitch(*hostParams, kMonoToggle, "Mono Toggle", kAutomate);
    addSwitch(*hostParams, kLegato, "Legato", kAutomate);
    addSwitch(*hostParams, kPortaAlways, "Porta Always", kAutomate);
    addSwitch(*hostParams, kPortaScaled, "Porta Scaled", kAutomate);

    // Like the pitch bend, this constructor is passed no id, so its class has to supply one that
    // matches the row's index.
    hostParams->addParameter(new SwingParameter("Swing", row(kSwing)));
    auto* swingDiv = new BarDivisionParameter("Swing Div", globalID(kSwingDiv), row(kSwingDiv), {}, 0,
                                              kAutomate | ParameterInfo::kIsList);
    swingDiv->setItems({"1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128"});
    hostParams->addParameter(swingDiv);
    hostParams->addParameter(
        new ScaledParameter("Transpose", globalID(kTranspose), row(kTranspose), "semitones"));
    addSwitch(*hostParams, kBypass, "Bypass", kAutomate | ParameterInfo::kIsBypass);
    hostParams->addParameter(new GainParameter("Direct Vol", globalID(kDirectVol), row(kDirectVol),
                                               kMinusInfinity, 12.0, 2.0, true));
    hostParams->addParameter(new GainParameter("Bus 1 Vol", globalID(kFXBus1Vol), row(kFXBus1Vol),
                                               kMinusInfinity, 12.0, 2.0, true));
    hostParams->addParameter(new GainParameter("Bus 2 Vol", globalID(kFXBus2Vol), row(kFXBus2Vol),
                                               kMinusInfinity, 12.0, 2.0, true));

    privateParams->addParameter(
        new ScaledParameter("Poly Count", globalID(kPolyCount), row(kPolyCount), {}, 0, kPrivate));
    // The one list whose start value does not come straight from its row: the preference replaces
    // it right after the list is added.
    applyOversamplingPreference(*addList(kOversampling, "Oversampling", {"Good", "High", "Ultra"}));
    auto* tuning =
        new GlobalTuningParam("Global Tuning", globalID(kGlobalTuning), row(kGlobalTuning), {}, 0, kPrivate);
    tuning->setPrecision(0);
    tuning->setDisplayDigits(3);
    privateParams->addParameter(tuning);
    addSwitch(*privateParams, kNoteLatch, "Note Latch", kPrivate);
    addList(kMidiOut, "MIDI Out", {"Off", "Clip Player", "On"});
    addSwitch(*privateParams, kN1Compatibility, "Norva 1 Compatibility", kPrivate);
    addList(kFXBus1Dest, "Bus 1 Dest", {"Main", "Direct", "Bus 2"});
    addList(kFXBus2Dest, "Bus 2 Dest", {"Main", "Direct", "Bus 1"});
    addSwitch(*privateParams, kSmoothingDisable, "Smoothing Disable", kPrivate);
    addSwitch(*privateParams, kEnableMTSESP, "Enable MTS-ESP", kPrivate);
    addSwitch(*privateParams, kMTSESPNoteOnOnly, "MTS-ESP Note-On Only", kPrivate);
    addSwitch(*privateParams, kLimitSameNotePolyphony, "Limit Same Note Polyphony", kPrivate);
    addList(kVoicePriority, "Voice Priority", {"Newest", "Oldest", "Highest", "Lowest", "Velocity"});
}

int32_t getModuleParamCount(const char* moduleTypeName, bool automatableOnly)
{
    // strcmp must not be given a null pointer, so this case is answered first.
    if (!moduleTypeName)
        return -1;
    // A linear search with an exact, case-sensitive comparison: "Env" gives 13, or 10 when only
    // automatable ones are wanted, while "env" falls through to -1. Callers have to test for -1
    // before using the result as a size.
    for (const ModuleParamCount& entry : kModuleParamCounts)
        if (std::strcmp(entry.type, moduleTypeName) == 0)
            return automatableOnly ? entry.automatable : entry.all;
    return -1;
}

int32_t detectPluginWrapperType(vst3::FUnknown* hostContext)
{
    if (!hostContext)
        return kWrapperVST;
    // Only the existence of the interface matters. A successful queryInterface hands over a
    // reference, which is released at once so that probing does not keep the host's object alive.
    const auto offers = [&](const vst3::Uid& iid) {
        void* obj = nullptr;
        if (hostContext->queryInterface(iid.data(), &obj) != vst3::kResultOk || !obj)
            return false;
        static_cast<vst3::FUnknown*>(obj)->release();
        return true;
    };
    // The first match wins, so a context offering both interfaces counts as AU; one offering
    // neither is reported as VST.
    if (offers(vst3::IVst3ToAUWrapper::iid))
        return kWrapperAU;
    if (offers(vst3::IVst3ToAAXWrapper::iid))
        return kWrapperAAX;
    return kWrapperVST;
}
