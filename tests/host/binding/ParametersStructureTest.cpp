// The parameter structure built from small ".vstxml" texts and a plug-in with fixed answers.

#include "host/binding/ClassIdText.h"
#include "host/binding/TestPlugIF.h"
#include "host/binding/ParametersStructure.h"
#include "host/binding/UniqueId.h"
#include "host/xml/XMLDocument.h"
#include "sdk/vst3/funknown.h"
#include "support/CommandOutput.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using bindingtest::kPlugInId;
using bindingtest::TestPlugIF;

// The category counts only with its flag set, so the record sets both. snprintf cuts a long label
// to the field and ends it with a NUL.
ParameterPropertiesRecord categoryRecord(int category, const char* label)
{
    ParameterPropertiesRecord record{};
    record.flags = ParameterPropertiesRecord::kSupportsDisplayCategory;
    record.category = static_cast<std::int16_t>(category);
    std::snprintf(record.categoryLabel, sizeof record.categoryLabel, "%s", label);
    return record;
}

std::string describe(const CVSTPDefParameter& p)
{
    return std::to_string(p.id) + ":" + p.name;
}

// name|id|items, each group as G<name>{definitions}.
std::string describe(const CVSTParametersStructure& s)
{
    std::string out = s.name + "|" + s.id + "|";
    for (int i = 0; i < s.GetItemCount(); ++i) {
        out += i ? " " : "";
        // An item is either a group or a single parameter. GetGroup gives null for a parameter,
        // and that decides which form is written: a group g holding parameter 1 named B becomes
        // Gg{1:B}.
        if (const CVSTPDefGroup* group = s.GetGroup(i)) {
            out += "G" + group->GetName() + "{";
            for (size_t k = 0; k < group->parameters.size(); ++k)
                out += (k ? " " : "") + describe(group->parameters[k]);
            out += "}";
        } else {
            out += describe(*s.GetParameter(i));
        }
    }
    return out;
}

// Whether xmllint finds the text well-formed.
bool xmllintAccepts(const std::string& text)
{
    // Numbers the files so that each call writes a new one.
    static int count = 0;
    const auto path = testsupport::scratchDir("vstxml_") / ("fixture" + std::to_string(count++) + ".vstxml");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // xmllint opens the file.
    std::ofstream(path, std::ios::binary) << text;
    // The shell prints ok when xmllint exits with 0, which turns its exit status into output that
    // can be compared. Its messages are dropped.
    return testsupport::commandOutput("xmllint --noout '" + path.string() + "' 2>/dev/null && echo ok") ==
           "ok\n";
}

// Checks the text with xmllint first, so that a mistake in a fixture is not taken for a result of
// the loader. A text that is not well-formed still has to give a structure, built from the plug-in
// alone. The caller owns the result.
std::unique_ptr<CVSTParametersStructure> load(TestPlugIF& plugIn, const std::string& text,
                                              bool wellFormed = true)
{
    EXPECT_EQ(xmllintAccepts(text), wellFormed) << text;
    plugIn.vstxml = text;
    std::unique_ptr<CVSTParametersStructure> structure(LoadParametersStructure(&plugIn));
    EXPECT_NE(structure, nullptr);
    return structure;
}

// An empty id leaves the attribute out altogether, which is not the same as an empty attribute.
// The name is N followed by the id, so the expected text shows which structure was chosen.
std::string structureText(const std::string& id, const std::string& body)
{
    return "<VSTParametersStructure" + (id.empty() ? std::string() : " id=\"" + id + "\"") + " name=\"N" +
           id + "\">" + body + "</VSTParametersStructure>";
}

TEST(ParametersStructure, FindsTheStructureForThePlugIn)
{
    const std::string body =
        "<Param id=\"0\" name=\"A\"/><Group name=\"g\"><Param id=\"1\" name=\"B\"/></Group>";
    const std::string fromFile = "NABCD|ABCD|0:A Gg{1:B}";
    // What remains when no structure in the text fits: the plug-in's own name and id, and no
    // items, as this plug-in reports no parameters.
    const std::string plugInAlone = "Synth.vst3|ABCD|";
    struct Case
    {
        std::string text;
        std::string expected;
        bool wellFormed = true;
    };
    // Groups that copy a template of 1,000 parameters 101 times ask for more copies than a structure
    // may hold: the text is not used.
    std::string copying = "<Template name=\"t\">";
    for (int i = 0; i < 1000; ++i)
        copying += "<Param id=\"s+" + std::to_string(i) + "\" name=\"P\"/>";
    copying += "</Template>";
    // Each group sets s to its own thousand, so group 2 holds ids 2000 to 2999 and no id repeats.
    // The 101,000 copies are the sole reason for the refusal, and the text itself is well-formed.
    for (int i = 0; i < 101; ++i)
        copying += "<Group name=\"g\" template=\"t\" values=\"s=" + std::to_string(i * 1000) + "\"/>";
    // A structure fits when its id is the plug-in's or when it has none, and an exact match is
    // taken although one without an id follows. With WXYZ first and an id-less structure second,
    // the second is used and takes the plug-in's id, giving N|ABCD. Tag names match in any case,
    // but the outermost element must be the structure itself or VSTPluginProperties.
    const std::vector<Case> cases = {
        {structureText("ABCD", body), fromFile},
        {structureText("ABCD", copying), plugInAlone},
        {"<?xml version=\"1.0\"?><VSTPluginProperties>" + structureText("ABCD", body) +
             "</VSTPluginProperties>",
         fromFile},
        {"<VSTPluginProperties>" + structureText("WXYZ", "<Param id=\"0\" name=\"X\"/>") +
             structureText("", body) + "</VSTPluginProperties>",
         "N|ABCD|0:A Gg{1:B}"},
        {"<VSTPluginProperties>" + structureText("ABCD", body) + structureText("", "") +
             "</VSTPluginProperties>",
         fromFile},
        {"<vstpluginproperties><VSTPARAMETERSSTRUCTURE id=\"ABCD\" name=\"NABCD\"><param id=\"0\" "
         "name=\"A\"/>"
         "<GROUP name=\"g\"><Param id=\"1\" "
         "name=\"B\"/></GROUP></VSTPARAMETERSSTRUCTURE></vstpluginproperties>",
         fromFile},
        {"<VSTPluginProperties>" + structureText("WXYZ", body) + "</VSTPluginProperties>", plugInAlone},
        {"<Other>" + structureText("ABCD", body) + "</Other>", plugInAlone},
        {structureText("ABCD", "<Param id=\"0\" name=\"A\">"), plugInAlone, false},
        {"", plugInAlone, false},
        // Groups do not nest, and a group naming a missing template holds its own parameters.
        {structureText("ABCD",
                       "<Group name=\"g\" template=\"none\"><Group name=\"h\"><Param id=\"2\"/></Group>"
                       "<Param id=\"1\" name=\"B\"/></Group>"),
         "NABCD|ABCD|Gg{1:B}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestPlugIF plugIn;
        auto structure = load(plugIn, c.text, c.wellFormed);
        EXPECT_EQ(describe(*structure), c.expected);
    }

    // A product name names the structure built from the plug-in alone; a class id without a
    // plug-in id is known by its registry form.
    TestPlugIF named;
    named.product = "Synth Pro";
    // Four 32-bit words whose digits show the grouping of the registry form, 8-4-4-4-12: the
    // second word is split into 2222-2222, and the third into 3333 and the first part of the last
    // group.
    const vst3::Uid other(0x11111111, 0x22222222, 0x33333333, 0x44444444);
    std::memcpy(named.classId, other.data(), 16);
    EXPECT_EQ(describe(*load(named, "<VSTPluginProperties/>")),
              "Synth Pro|{11111111-2222-2222-3333-333344444444}|");
    std::string registry;
    // The same form is then used as the id in the text, to show that the lookup compares with it.
    GuidToDisplayString(other.data(), registry);
    EXPECT_EQ(describe(*load(named, structureText(registry, "<Param id=\"0\" name=\"A\"/>"))),
              "N" + registry + "|" + registry + "|0:A");
}

TEST(ParametersStructure, ValueTypesAndTheirRanges)
{
    TestPlugIF plugIn;
    auto structure = load(plugIn, structureText("", R"(
        <ValueType name=" thirds " label="x"><Entry name="a"/><Entry name=" b "/><Entry name="c"/><Entry name=""/></ValueType>
        <ValueType name="ranges">
          <Entry name="half" value="[0.0,0.5["/>
          <Entry name="open" value=" ] 0.25 , 0.75 ] "/>
          <Entry name="bare" value="0.1,0.2,0.3"/>
          <Entry name="bracket" value="["/>
          <Entry name="junk" value="]x["/>
          <Entry name="gap" value="1,,2"/>
          <Entry name="huge" value="[-1e999,1e999]"/>
        </ValueType>
        <Param id="0" type="switch"/><Param id="1" type="thirds"/><Param id="2" type="missing"/>)"));
    const auto& types = structure->valueTypes;
    // Two built-in types come first, the unnamed linear one at 0 and switch at 1, so the types of
    // the text start at 2.
    ASSERT_EQ(types.types.size(), 4u);
    EXPECT_EQ(types.types[0].GetName(), "");
    EXPECT_EQ(types.types[0].entries[0].name, "linear");
    EXPECT_EQ(types.types[1].GetName(), "switch");

    struct Range
    {
        const char* name;
        float min;
        int minKind;
        float max;
        int maxKind;
    };
    // Compares the entry counts before indexing. A failed assertion returns from this lambda, not
    // from the test.
    auto expectRanges = [](const CVstPDefValType& type, const std::vector<Range>& ranges) {
        ASSERT_EQ(type.entries.size(), ranges.size()) << type.name;
        for (size_t i = 0; i < ranges.size(); ++i) {
            const CVstPDefValTypeEntry& e = type.entries[i];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(e.name, ranges[i].name);
            EXPECT_FLOAT_EQ(e.rangeMin, ranges[i].min);
            EXPECT_EQ(e.minKind, ranges[i].minKind);
            EXPECT_FLOAT_EQ(e.rangeMax, ranges[i].max);
            EXPECT_EQ(e.maxKind, ranges[i].maxKind);
        }
    };
    // The kinds tell how a bound was written. For the lower one 1 is included and 2 excluded, for
    // the upper one -1 is included and -2 excluded, and 0 means a number without a bracket.
    constexpr int kNot = CVstPDefValTypeEntry::kBoundNotGiven;
    expectRanges(types.types[1], {{"Off", 0.f, 1, 0.f, -1}, {"On", 1.f, 1, 1.f, -1}});
    EXPECT_EQ(types.types[2].GetName(), "thirds");
    // The entry with the empty name is dropped before the range is divided, so three entries get a
    // third each. The upper bounds are excluded except the last, so a value on a border belongs to
    // one entry and 1.0 is still covered.
    expectRanges(types.types[2],
                 {{"a", 0.f, 1, 1.f / 3, -2}, {"b", 1.f / 3, 1, 2.f / 3, -2}, {"c", 2.f / 3, 1, 1.f, -1}});
    // A bracket facing the number includes it and one turned away excludes it, so [0.0,0.5[ holds
    // 0 but not 0.5. A third number is ignored, the empty field in 1,,2 reads as 0, and text that
    // ends before a second bound leaves the upper one marked as not given. Numbers too large for a
    // float are held at its limits.
    expectRanges(types.types[3], {{"half", 0.f, 1, 0.5f, -2},
                                  {"open", 0.25f, 2, 0.75f, -1},
                                  {"bare", 0.1f, 0, 0.2f, 0},
                                  {"bracket", 0.f, 1, 0.f, kNot},
                                  {"junk", 0.f, 2, 0.f, kNot},
                                  {"gap", 1.f, 0, 0.f, 0},
                                  {"huge", -3.40282347e38f, 1, 3.40282347e38f, -1}});

    EXPECT_EQ(structure->GetParameter(0)->valueType, &types.types[1]);
    EXPECT_EQ(structure->GetParameter(0)->numberOfStates, 2);
    EXPECT_EQ(structure->GetParameter(1)->valueType, &types.types[2]);
    // An unknown type name falls back to the linear type at index 0, as Find does, and not to
    // null.
    EXPECT_EQ(structure->GetParameter(2)->valueType, &types.types[0]);
    EXPECT_EQ(types.Find("nothing"), &types.types[0]);
}

TEST(ParametersStructure, ManyValueTypeEntriesShareTheRangeEvenly)
{
    constexpr int kEntries = 100000;
    std::string entries;
    for (int i = 0; i < kEntries; ++i)
        entries += "<Entry name=\"e" + std::to_string(i) + "\"/>";
    TestPlugIF plugIn;
    auto structure = load(plugIn, structureText("", "<ValueType name=\"many\">" + entries + "</ValueType>"));
    const auto& type = structure->valueTypes.types.back();
    ASSERT_EQ(type.entries.size(), size_t(kEntries));
    // Entry 50,000 of 100,000 starts at exactly one half. Adding up a float step of 0.00001 would
    // drift far beyond what EXPECT_FLOAT_EQ allows.
    EXPECT_FLOAT_EQ(type.entries[kEntries / 2].rangeMin, 0.5f);
    EXPECT_FLOAT_EQ(type.entries.back().rangeMax, 1.f);
    EXPECT_EQ(type.entries.back().maxKind, CVstPDefValTypeEntry::kMaxIncluded);
}

// A template of many value types, each used by a parameter, loads in well under a second of the
// calling thread's time; a repeated name keeps its first type.
TEST(ParametersStructure, ManyValueTypesAreFoundByName)
{
    constexpr int kTypes = 50000;
    std::string body;
    for (int i = 0; i < kTypes; ++i)
        body += "<ValueType name=\"t" + std::to_string(i) + "\"><Entry name=\"e\"/></ValueType>";
    body += "<ValueType name=\"t7\" label=\"again\"><Entry name=\"e\"/></ValueType>";
    // The parameters name the types in reverse, so parameter 0 wants the last one. A search from
    // the front for each would take about 1.25 billion comparisons.
    for (int i = 0; i < kTypes; ++i)
        body += "<Param id=\"" + std::to_string(i) + "\" type=\"t" + std::to_string(kTypes - 1 - i) + "\"/>";
    TestPlugIF plugIn;
    plugIn.vstxml = structureText("", body);
    timespec start{}, end{};
    // Counts the processor time of this thread alone, so other work on the machine does not
    // lengthen the measurement.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    std::unique_ptr<CVSTParametersStructure> structure(LoadParametersStructure(&plugIn));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    ASSERT_NE(structure, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    constexpr double kSeconds = 4.0;  // the sanitizers' own slowdown
#else
    constexpr double kSeconds = 1.0;
#endif
    EXPECT_LT(double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec), kSeconds);
    const auto& types = structure->valueTypes;
    // The two built-in types and the second t7 make three more than kTypes. t0 is at index 2, t7
    // at 9 and t49999 at kTypes + 1.
    ASSERT_EQ(types.types.size(), size_t(kTypes + 3));
    EXPECT_EQ(structure->GetParameter(0)->valueType, &types.types[kTypes + 1]);
    EXPECT_EQ(structure->GetParameter(kTypes - 1)->valueType, &types.types[2]);
    EXPECT_EQ(types.Find("t7"), &types.types[9]);
    // The later t7 has the label "again", so an empty label proves that the first one was found.
    EXPECT_EQ(types.Find("t7")->label, "");
}

TEST(ParametersStructure, ParameterAttributes)
{
    // The defaults are the values of a parameter whose attribute is absent or refused: -1 for the
    // states and the default value, 0 for the integer limits.
    struct Case
    {
        std::string attributes;
        int id;
        int flags;
        int states = -1;
        float defaultValue = -1.f;
        int intMin = 0;
        int intMax = 0;
    };
    constexpr int kMinMax = CVSTPDefParameter::kIntMinMaxSet;
    // An id is made of digits with blanks around it: a sign or a second number gives -1, an empty
    // text 0, and an overflow INT_MAX. Limits and steps count as complete sets, so intMin alone
    // sets neither flag nor value. canRamp counts by being present, even as "no". A default value
    // outside 0 to 1 is ignored and stays -1, while a text that is no number reads as 0.
    const std::vector<Case> cases = {
        {"id=\"7\"", 7, 0},
        {"id=\" 7 \"", 7, 0},
        {"id=\"+7\"", -1, 0},
        {"id=\"-7\"", -1, 0},
        {"id=\"7 8\"", -1, 0},
        {"id=\"\"", 0, 0},
        {"id=\"99999999999999999999\"", INT_MAX, 0},
        {"name=\" n \" label=\"l\" shortName=\"s\"", -1, 0x7},
        {"intMin=\"2\"", -1, 0},
        {"intMin=\"2\" intMax=\" 9\"", -1, kMinMax, -1, -1.f, 2, 9},
        {"intMin=\"-99999999999\" intMax=\"99999999999\"", -1, kMinMax, -1, -1.f, INT_MIN, INT_MAX},
        {"intStep=\"1\"", -1, 0},
        {"intStep=\"1\" intStepLarge=\"4\"", -1, CVSTPDefParameter::kIntStepsSet},
        {"floatStepSmall=\"0.1\" floatStep=\"0.2\"", -1, 0},
        {"floatStepSmall=\"0.1\" floatStep=\"0.2\" floatStepLarge=\"0.5\"", -1,
         CVSTPDefParameter::kFloatStepsSet},
        {"displayIndex=\"3\"", -1, CVSTPDefParameter::kDisplayIndexSet},
        {"canRamp=\"no\"", -1, CVSTPDefParameter::kCanRamp},
        {"numberOfStates=\"0\"", -1, 0},
        {"numberOfStates=\"3\"", -1, 0, 3},
        {"defaultValue=\"1.5\"", -1, 0},
        {"defaultValue=\"-0.5\"", -1, 0},
        {"defaultValue=\"nan\"", -1, 0, -1, 0.f},
        {"defaultValue=\" 0.25\"", -1, 0, -1, 0.25f},
    };
    // Numbers read the same under a user locale with a decimal comma.
    const std::string savedLocale = std::setlocale(LC_NUMERIC, nullptr);
    // A parser that follows the locale would stop at the point in 0.25 and read 0.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    CValueTypeArray types;
    types.types.emplace_back();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::string text = "<Param " + c.attributes + "/>";
        EXPECT_TRUE(xmllintAccepts(text));
        LMXML::CVSTXMLDocument doc(0, nullptr);
        ASSERT_EQ(doc.Parse(text.data(), static_cast<int>(text.size()), 1), 1);
        // GetRoot is the node above the outermost element, so the Param is its first child.
        const CVSTPDefParameter p(*doc.GetRoot()->GetChild(0), types);
        EXPECT_EQ(p.id, c.id);
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.numberOfStates, c.states);
        EXPECT_FLOAT_EQ(p.defaultValue, c.defaultValue);
        EXPECT_EQ(p.intMin, c.intMin);
        EXPECT_EQ(p.intMax, c.intMax);
    }
    // The locale belongs to the whole process and would otherwise stay in force for later tests.
    // The name was copied into a string because a later setlocale call may overwrite the returned
    // text.
    std::setlocale(LC_NUMERIC, savedLocale.c_str());
}

TEST(ParametersStructure, TemplatesInstantiatedByGroups)
{
    TestPlugIF plugIn;
    plugIn.numParams = 16;
    auto structure = load(plugIn, structureText("", R"(
        <Template name="T"><Param id="base+2" name="two"/><Param id="base" name="zero"/><Param id="other+1" name="lost"/>
          <Param id="base - 3" name="minus"/></Template>
        <Group name="g" template=" T " values="base = 10; junk; other=x; =4; base2="><Param id="1" name="own"/></Group>
        <Group name="h" template="Missing"><Param id="2" name="plain"/></Group>)"));
    // With base = 10 the template gives 12, 10 and 7. The value x is no number, so other+1 becomes
    // -1 and that parameter stays in the group without a place in the index. The malformed pairs
    // are skipped without harm to base. Template parameters come before the group's own, and the
    // ids below 16 that nobody defined follow as single parameters.
    EXPECT_EQ(describe(*structure),
              "N|ABCD|Gg{12:two 10:zero -1:lost 7:minus 1:own} Gh{2:plain} 0:Param 0 3:Param 3 "
              "4:Param 4 5:Param 5 6:Param 6 8:Param 8 9:Param 9 11:Param 11 13:Param 13 "
              "14:Param 14 15:Param 15");
    const CVSTPDefGroup* group = structure->GetGroup(0);
    ASSERT_NE(group, nullptr);
    // The index points at the parameter inside the group's vector, not at a copy, so the vector
    // must not grow once the index is built.
    EXPECT_EQ(structure->index[12], &group->parameters[0]);
    EXPECT_EQ(structure->index[12]->group, group);
    EXPECT_TRUE(group->parameters[0].flags & CVSTPDefParameter::kFromTemplate);
    EXPECT_FALSE(group->parameters[4].flags & CVSTPDefParameter::kFromTemplate);
    // Item 0 is a group and item 2 a parameter, so asking for the other kind gives null, as does a
    // position past the end.
    EXPECT_EQ(structure->GetParameter(0), nullptr);
    EXPECT_EQ(structure->GetGroup(2), nullptr);
    EXPECT_EQ(structure->GetGroup(99), nullptr);
}

TEST(ParametersStructure, CompletedFromThePlugIn)
{
    TestPlugIF plugIn;
    plugIn.numParams = 8;
    plugIn.properties[4] = categoryRecord(1, "Osc");
    plugIn.properties[5] = categoryRecord(1, "Osc");
    plugIn.properties[6] = categoryRecord(2, "Filter");
    plugIn.properties[7] = categoryRecord(0, "Zero");
    auto structure = load(plugIn, structureText("ABCD", R"(
        <Group name="Osc"><Param id="0" name="A"/><Param id="1" name="B"/></Group>
        <Param id="2" name="C"/><Param id="3" name="D"/><Param id="3" name="later"/><Param id="8" name="outside"/>)"));
    // Parameters 4 and 5 join the existing group because their category label equals its name, 6
    // gets a new group, and 7 stays single because category 0 means none. Id 8 is outside the
    // plug-in's eight parameters: it stays in the list but not in the index.
    EXPECT_EQ(describe(*structure), "NABCD|ABCD|GOsc{0:A 1:B 4:Param 4 5:Param 5} 2:C 3:D 3:later 8:outside "
                                    "GFilter{6:Param 6} 7:Param 7");
    ASSERT_EQ(structure->index.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(structure->index[size_t(i)], nullptr) << i;
        EXPECT_EQ(structure->index[size_t(i)]->id, i);
    }
    // Two definitions have id 3. Both stay in the list, and the index keeps the first.
    EXPECT_EQ(structure->index[3]->GetName(), "D");
    EXPECT_EQ(structure->index[5]->group->GetName(), "Osc");
    EXPECT_EQ(structure->index[7]->group, nullptr);
    EXPECT_FLOAT_EQ(structure->index[5]->defaultValue, 0.5f);
    EXPECT_EQ(structure->index[6]->GetIdText(), "6");
}

TEST(ParametersStructure, PlugInInformationOverridesTheFile)
{
    TestPlugIF plugIn;
    plugIn.numParams = 2;
    ParameterPropertiesRecord record{};
    std::memset(record.label, 'L', sizeof record.label);  // no NUL within the field
    std::snprintf(record.shortLabel, sizeof record.shortLabel, "Cut");
    // The flags tell which fields of the record count. No flag for integer limits is set, so the
    // limits from the text survive below.
    record.flags = ParameterPropertiesRecord::kIsSwitch | ParameterPropertiesRecord::kUsesIntegerStep |
                   ParameterPropertiesRecord::kSupportsDisplayIndex;
    record.stepInteger = 2;
    record.largeStepInteger = 8;
    record.displayIndex = 5;
    plugIn.properties[0] = record;
    auto structure = load(plugIn, structureText("", R"(
        <Param id="0" name="File name" canRamp="" intMin="1" intMax="3"/>
        <Param id="1" name="Second" shortName="S" defaultValue="0.75"/>)"));
    const CVSTPDefParameter& first = *structure->index[0];
    // The label fills its field without a NUL, so reading has to stop at 64 characters, the size
    // of the field.
    EXPECT_EQ(first.name, std::string(64, 'L'));
    EXPECT_EQ(first.shortName, "Cut");
    // The text asks for canRamp, but the plug-in's record does not have that flag, and the plug-in
    // decides.
    EXPECT_EQ(first.flags & CVSTPDefParameter::kCanRamp, 0);
    EXPECT_EQ(first.intMin, 1);
    EXPECT_EQ(first.intMax, 3);
    EXPECT_EQ(first.intStep, 2);
    EXPECT_EQ(first.intStepLarge, 8);
    EXPECT_EQ(first.displayIndex, 5);
    EXPECT_EQ(first.valueType, &structure->valueTypes.types[1]);
    EXPECT_FLOAT_EQ(first.defaultValue, 0.f);
    const CVSTPDefParameter& second = *structure->index[1];
    // The plug-in has no record for parameter 1, so the values of the text stand, and without a
    // type attribute its valueType stays null.
    EXPECT_EQ(second.name, "Second");
    EXPECT_EQ(second.shortName, "S");
    EXPECT_FLOAT_EQ(second.defaultValue, 0.75f);
    EXPECT_EQ(second.valueType, nullptr);

    EXPECT_EQ(LoadParametersStructure(nullptr), nullptr);
}

}  // namespace
