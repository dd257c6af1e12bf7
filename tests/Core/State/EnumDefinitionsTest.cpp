/*
 * Pins numbers and names in the parameter and option tables. Module sets are checked against a
 * table of counts, option lists through selected pairs of name and value, and the catalogue of UI
 * sets by walking its numbers. The checks read a ReflectiveEnum through two lists: params() for
 * parameter names and others() for the remaining names, which include the kNum markers.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/UIParamSets.h"

namespace {

struct ModuleSetCase
{
    const ReflectiveEnum* names;
    // Used only as the trace label of a failure, so one row can name two modules that share a
    // table, as VoiceFilter/FXFilter does.
    const char* typeName;
    int32_t numParams;
    // The rest are private: Global has 34 parameters, 21 of them automatable, which leaves 13.
    int32_t numAutomatable;
};

// Adding a parameter to a module means changing its row. A count of 0 automatable is valid:
// RetriggerState has 20 parameters, all private.
const ModuleSetCase kModuleSets[] = {
    {&GlobalParamNames, "Global", 34, 21},
    {&PitchQuantizerParamNames, "PitchQuantizer", 2, 2},
    {&FilterParamNames, "VoiceFilter/FXFilter", 13, 11},
    {&FXBodeParamNames, "FXBode", 15, 15},
    {&FXChorusParamNames, "FXChorus", 12, 10},
    {&FXCompParamNames, "FXComp", 35, 27},
    {&FXConvParamNames, "FXConv", 12, 12},
    {&FXDelayParamNames, "FXDelay", 14, 14},
    {&FXDistortionParamNames, "FXDistortion", 11, 10},
    {&FXEQParamNames, "FXEQ", 10, 10},
    {&FXFlangerParamNames, "FXFlanger", 9, 8},
    {&FXHyperDParamNames, "FXHyperD", 10, 10},
    {&FXHyperParamNames, "FXHyper", 7, 7},
    {&FXDimEParamNames, "FXDimE", 4, 4},
    {&FXPhaserParamNames, "FXPhaser", 12, 11},
    {&FXReverbParamNames, "FXReverb", 16, 15},
    {&FXUtilsParamNames, "FXUtils", 11, 11},
    {&FXRackParamNames, "FXRack", 1, 1},
    {&FXSplitParamNames, "FXSplit", 7, 5},
    {&FXSplit3ParamNames, "FXSplit3", 10, 7},
    {&FXSplitMSParamNames, "FXSplitMS", 6, 4},
    {&OscillatorParamNames, "Oscillator", 60, 33},
    {&WTOscParamNames, "WTOsc", 14, 10},
    {&SampleOscParamNames, "SampleOsc", 6, 6},
    {&MultiSampleOscParamNames, "MultiSampleOsc", 18, 17},
    {&GranularOscParamNames, "GranularOsc", 34, 22},
    {&SpectralOscParamNames, "SpectralOsc", 15, 10},
    {&NoiseOscParamNames, "NoiseOsc", 6, 4},
    {&SubOscParamNames, "SubOsc", 4, 3},
    {&EnvParamNames, "Env", 13, 10},
    {&LFOParamNames, "LFO", 21, 5},
    {&MacroParamNames, "Macro", 1, 1},
    {&ModSlotParamNames, "ModSlot", 14, 2},
    {&LFOPointModBusParamNames, "LFOPointModBus", 1, 0},
    {&RoutingSlotParamNames, "RoutingSlot", 5, 3},
    {&RetriggerStateParamNames, "RetriggerState", 20, 0},
    {&VoicePanelParamNames, "VoicePanel", 62, 4},
    {&ArpParamNames, "Arp", 23, 15},
    {&ArpClipParamNames, "ArpClip", 41, 0},
    {&MidiClipParamNames, "MidiClip", 13, 0},
    {&ClipPlayerParamNames, "ClipPlayer", 10, 4},
};

// Every module set numbers its parameters from 0 in order, and its markers agree with the
// number of parameters the module's table has.
TEST(EnumDefinitions, ModuleParameterSetsHaveTheirCounts)
{
    for (const ModuleSetCase& c : kModuleSets) {
        SCOPED_TRACE(c.typeName);
        const ReflectiveEnum& e = *c.names;
        // ASSERT ends the whole test here, so the sets after the first wrong count go unchecked.
        ASSERT_EQ(e.paramCount(), c.numParams);
        // With value equal to position, paramNameAt can be called with a parameter's value.
        for (int32_t i = 0; i < e.paramCount(); ++i)
            EXPECT_EQ(e.params()[i].value, i) << e.params()[i].name;
        EXPECT_EQ(e.valueOf("kNumParams"), c.numParams);
        EXPECT_EQ(e.valueOf("kNumAutomatableParams"), c.numAutomatable);
        EXPECT_EQ(e.valueOf("kNumPrivateParams"), c.numParams - c.numAutomatable);
        // insert reports false for a name already in the set, which catches a repeated name that
        // the counts alone would miss.
        std::set<std::string> unique;
        for (const auto& p : e.params())
            EXPECT_TRUE(unique.insert(p.name).second) << "duplicate " << p.name;
    }
}

TEST(EnumDefinitions, GlobalSet)
{
    EXPECT_EQ(GlobalParamNames.paramCount(), 34);
    EXPECT_STREQ(GlobalParamNames.paramNameAt(0), "kParamMasterVolume");
    // 21 is also the value of kNumAutomatableParams for this set, and 33 is the last of its 34
    // positions.
    EXPECT_STREQ(GlobalParamNames.paramNameAt(21), "kParamPolyCount");
    EXPECT_STREQ(GlobalParamNames.paramNameAt(33), "kParamVoicePriority");
    EXPECT_EQ(GlobalParamNames.valueOf("kNumPrivateParams"), 13);
}

// One lookup through valueOf, which searches the option names and not the parameter names.
struct OptionCase
{
    const ReflectiveEnum* names;
    const char* name;
    int32_t value;
};

TEST(EnumDefinitions, OptionListValues)
{
    const OptionCase cases[] = {
        {&FilterTypeNames, "Bypass", -1},
        {&FilterTypeNames, "MgL6", 0},
        {&FilterTypeNames, "MgL12", 1},
        {&FilterTypeNames, "ExpBPF", 106},
        {&FilterTypeNames, "NumModes", 107},
        {&FilterTypeNames, "NumModes1", 106},
        {&WTWarpModeNames, "kFirstDrawable", 1},
        {&WTWarpModeNames, "kSync", 1},
        {&WTWarpModeNames, "kLastDrawable", 32},
        {&WTWarpModeNames, "kDistSoftSat", 32},
        {&WTWarpModeNames, "kNumWarpModes", 70},
        {&SampleWarpModeNames, "kNumWarpModes", 54},
        {&MultiSampleWarpModeNames, "kNumWarpModes", 54},  // its trailing comma adds nothing
        {&GranularWarpModeNames, "kNumWarpModes", 54},
        {&SpectralWarpModeNames, "kNumWarpModes", 88},
        {&OscTypeNames, "kNumOscTypes", 7},
        {&OscTypeNames, "kNumMainOscTypes", 5},
        {&OscTypeNames, "kNoOscType", 7},
        {&SpanKeyboardModeNames, "kCount", 4},
        {&SpanKeyboardModeNames, "All", 5},
        {&MidiOutModeNames, "Synth", 2},
        {&VoicePriorityNames, "Velocity", 4},
        {&DistortionModeNames, "kNumDistortions", 18},
        {&GranularDensityModeNames, "kDensityGrains", 2},
        {&GranularYAxisNames, "kNumYAxisAssignments", 18},
        {&ArpShapeNames, "RandOnce", 19},
        {&ClipPlaybackModeNames, "Static", 8},
        {&LFOTypeNames, "RandomSH", 4},
        {&ClipLaneKindNames, "Expression", 2},
        {&NoteFoldModeNames, "AllNotesInKey", 2},
        {&StrumTypeNames, "Down", 2},
        {&AutomationDestNames, "kAutoDest_CC127", 127},
        {&AutomationDestNames, "kAutoDest_ChanPressure", 128},
        {&AutomationDestNames, "kAutoDest_PitchBend", 129},
        {&AutomationDestNames, "kAutoDest_Macro7", 137},
        {&AutomationDestNames, "kAutoDest_Scale", 140},
        {&AutomationDestNames, "kNumAutomationDests", 141},
        {&AutomationDestNames, "kNumMidiAutomationDests", 130},
        {&AutomationDestNames, "kNumParamAutomationDests", 11},
    };
    for (const OptionCase& c : cases)
        EXPECT_EQ(c.names->valueOf(c.name), c.value) << c.name;
    // Destinations 0 to 140 make 141 entries, and the three kNum counts bring the list to 144. The
    // counts split into 130 MIDI destinations, 0 to 129, and 11 others, 130 to 140.
    EXPECT_EQ(AutomationDestNames.others().size(), 144u);
    EXPECT_STREQ(FilterTypeNames.nameOfValue(106), "ExpBPF");  // the first of ExpBPF and NumModes1
    // kFirstDrawable is also 1, but kSync stands earlier in the list.
    EXPECT_STREQ(WTWarpModeNames.nameOfValue(1), "kSync");
}

TEST(EnumDefinitions, OptionListsHoldNoParameterNames)
{
    // A name starting with kParam would land in the parameter list, where valueOf does not look.
    for (const ReflectiveEnum* e :
         {&MidiOutModeNames, &FilterTypeNames, &WTWarpModeNames, &SpectralWarpModeNames, &ArpShapeNames,
          &AutomationDestNames, &GranularYAxisNames, &RoutingDestNames})
        EXPECT_EQ(e->paramCount(), 0);
}

TEST(UIParamSets, CatalogueOfSeventyOneTemplates)
{
    int empty = 0;
    for (int32_t n = 0; n < kNumUIParamSets; ++n) {
        const UIParamSet* set = uiParamSet(n);
        ASSERT_NE(set, nullptr);
        SCOPED_TRACE(set->name);
        EXPECT_EQ(set->number, n);
        const ReflectiveEnum& e = *set->paramNames;
        EXPECT_EQ(e.valueOf("kNumParams"), e.paramCount());
        // A name without the parameter prefix would add a second entry here.
        ASSERT_EQ(e.others().size(), 1u);  // kNumParams only
        for (int32_t i = 0; i < e.paramCount(); ++i) {
            EXPECT_EQ(e.params()[i].value, i);
            // rfind with position 0 looks only at the start, so this tests for the prefix;
            // kUIParamsVULeft passes too.
            EXPECT_EQ(e.params()[i].name.rfind("kUIParam", 0), 0u);
        }
        // Adds 1 for a set without parameters; 27 of the 71 are such sets.
        empty += e.paramCount() == 0;
    }
    EXPECT_EQ(empty, 27);
    EXPECT_EQ(uiParamSet(-1), nullptr);
    // Valid numbers run from 0 to 70, so 71 is the first past the end.
    EXPECT_EQ(uiParamSet(71), nullptr);
}

TEST(UIParamSets, CountsAndNames)
{
    struct Case
    {
        int32_t n;
        const char* name;
        int32_t count;
    };
    // A set with no parameters still defines kNumParams, so FXReverbHallLabels answers 0 and not
    // the -1 of an unknown name.
    for (const Case c :
         {Case{0, "Arp", 24}, Case{2, "ArpClipSlot", 1}, Case{38, "MainUI", 37}, Case{45, "ModSources", 50},
          Case{55, "PZEditor", 4}, Case{59, "NorvaGUI", 13}, Case{65, "WTEditor", 39},
          Case{70, "ZoneEditor", 3}, Case{24, "FXReverbHallLabels", 0}}) {
        const UIParamSet* set = uiParamSet(c.n);
        EXPECT_STREQ(set->name, c.name);
        EXPECT_EQ(set->paramNames->valueOf("kNumParams"), c.count) << c.name;
    }
    EXPECT_STREQ(MainUIUIParamNames.paramNameAt(9), "kUIParamsVULeft");
    EXPECT_STREQ(MainUIUIParamNames.paramNameAt(36), "kUIParamProcessTimeout");
    EXPECT_STREQ(PZEditorUIParamNames.paramNameAt(0), "kUIParamClose");
}

}  // namespace
