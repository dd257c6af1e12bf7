// The controller's state and the documents it applies: a processor and its controller joined as
// a host joins them, both states saved and restored into a new pair in either order; the states
// it refuses whole; and the edge cases of the controller and component parts.
#include "tests/Controller/ClipNotes.h"
#include "tests/Controller/ControllerPair.h"
#include "tests/support/ContainerBytes.h"
#include "tests/support/ContainerTools.h"
#include "tests/support/ManualRunLoop.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/RecordingHandler.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/memorystream.h"
#include "sdk/vst3/stringconvert.h"
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/ProgramEntries.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSourceIndex.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/MidiParameters.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ParamIds.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using namespace vst3;
using nlohmann::json;
using testsupport::RecordingHandler;

namespace {

constexpr ParamID kEnvHold = 3000001;
// kEnvDecay has to lie in the id range of Env0: ModuleParameterForms resets it through
// makeParamID("Env", 0, i) with i below 10, while naming the parameter by this number. An id that
// moved would leave that test looking at a parameter the call does not touch.
constexpr ParamID kEnvDecay = 3000002;
// Ids 14, 15, 16, 14000000 and 14000001 are the five parameters that a state lists by name as
// "swing", "swingDiv", "transpose", "key" and "scale". The "linkedParams" and "lockedParams" tests
// rely on this pairing of number and name.
constexpr ParamID kSwing = 14;
constexpr ParamID kTranspose = 16;
constexpr ParamID kBypass = 17;
constexpr ParamID kEnableMTSESP = 100000030;
constexpr ParamID kScale = 14000001;

std::string title(Parameter* parameter)
{
    // The title is a UTF-16 array of 128 units, so the length passed on is the size of the array.
    return utf16ToUtf8(parameter->getInfo().title, 128);
}

// The controller's view of a sound: every host and private parameter's value by id.
std::map<ParamID, double> parameterValues(NorvaController& controller)
{
    // Host and private parameters share one map, so their ids must not overlap, or the second loop
    // would replace values of the first. Being sorted by id, two such maps can be compared with ==
    // whatever the order in which the controllers list their parameters.
    std::map<ParamID, double> values;
    for (Parameter* parameter : controller.getParameters().parameters())
        values[parameter->getInfo().id] = parameter->getNormalized();
    for (Parameter* parameter : controller.privateParameters().parameters())
        values[parameter->getInfo().id] = parameter->getNormalized();
    return values;
}

// The first stored editor value of a one-instance template and of the oscillator page.
std::vector<ParamID> storedTemplateValues()
{
    std::vector<ParamID> ids;
    // The loop ends at two ids or at the last template, and a template gives at most one id.
    // Module templates other than "Osc" are skipped, as are indices that have no template.
    for (int32_t t = 0; t < kNumUITemplates && ids.size() < 2; ++t) {
        const UITemplateParams* templ = getUITemplateParams(t);
        if (!templ || (templ->isModuleTemplate() && std::string(templ->name) != "Osc"))
            continue;
        for (int32_t i = 0; i < templ->paramCount(); ++i)
            if ((templ->spec(i).flags & 3) == 1) {
                ids.push_back(templ->paramIDOfIndex(i, templ->isModuleTemplate() ? 2 : 0));
                break;
            }
    }
    return ids;
}

// A sound edited on both sides: processor values and an oscillator type, used macros with
// names and defaults, display names, editor values, MIDI map, a link, a lock, the preset path,
// author and the edited flag.
void editSound(Pair& p)
{
    // The processor is edited directly, before its state is read below, so that the JSON document
    // already holds these three values and keeps them when it is loaded back. The ASSERT macros
    // return from this function alone; a calling test goes on after a failure here.
    p.dsp->setParamNormalized(NorvaDSP::kParamMasterVolume, 0.3, 0);
    p.dsp->oscillator(1).setParamNormalized(OscState::kParamEnable, 1.0, 0);
    p.dsp->oscillator(1).setParamPlain(OscState::kParamType, 2.0);
    // A clip with notes, and clips that the clip player plays again when the sound comes back.
    json sound = payloadOf(p.processorState());
    // A note is written as key, start and length, so this clip holds key 60 from 0.0 for 1.0 and
    // key 64 from 1.5 for 0.5. Slot 2 is also one of the active clips, which lets the tests follow
    // its notes into the controller.
    sound["MidiClip2"]["clip"] = clipJsonOf({{60, 0.0, 1.0}, {64, 1.5, 0.5}}, 4.0);
    sound["ClipPlayer0"]["activeClips"] = {2, 5};
    ASSERT_EQ(p.setProcessorState(containerOf(sound)), kResultOk);
    // The controller takes over the processor's document before it gets edits of its own. Applying
    // a component document resets module parameters and clips which that document omits, so names
    // or views set earlier could be lost here.
    ASSERT_EQ(p.setComponentState(p.processorState()), kResultOk);
    ASSERT_EQ(p.controller->getControllerContext().activeClips, (std::vector<int32_t>{2, 5}));
    ASSERT_EQ(notesOf(*p.controller->midiClipBank().clip(2)).size(), 2u);

    NorvaController& c = *p.controller;
    c.setMacroName(2, "Wobble", true);
    // Macro indices count from zero, so this is the third macro. The non-const getInfo() gives the
    // parameter its own copy of the info that instances share, which keeps the new default inside
    // this pair.
    p.parameter(makeMacroParamID(2, 0))->getInfo().defaultNormalizedValue = 0.25;
    // Macro 5 gets a default but no name. The saved state must still list it, under its unchanged
    // title "Macro 6".
    p.parameter(makeMacroParamID(5, 0))->getInfo().defaultNormalizedValue = 0.5;
    ControllerContext& context = c.getControllerContext();
    context.fxRackNames[1] = "Bus Verb";
    context.lfoCurveNames[3] = "Saw Up";
    context.lfoPathNames[0] = "Spiral";
    context.voicePanelName = "Perform";
    c.midiClipBank().takeDocumentName("Grooves");
    c.midiClipBank().clip(3)->setName("Bass Line", false);
    c.arpClipBank().clip(1)->gridDivision = 8;
    context.defaultPreviewClip = 4;
    for (ParamID id : storedTemplateValues()) {
        Parameter* stored = p.parameter(id);
        ASSERT_NE(stored, nullptr) << id;
        // The value goes to the end of the range that is away from the default: a default of 1.0
        // gives 0.0, and a default of 0.0 or 0.5 gives 1.0. It therefore differs from the default
        // whatever that is, and a restore that skipped it would show.
        stored->setNormalized(stored->getInfo().defaultNormalizedValue > 0.5 ? 0.0 : 1.0);
    }
    // Controller 74 is learned before controller 1, so the ascending order expected in the saved
    // "midiMap" has to come from the writer and not from the order of learning.
    c.learnMidiCC(kEnvHold, 74, 0);
    c.learnMidiCC(kEnvDecay, 1, 0);
    // The link is entered in LinkedParamTable's single instance, which the pairs of this process
    // share; the lock on the next line belongs to this controller.
    c.setParamLinked(kTranspose, true);
    c.setParamLock(kSwing, true, true, false);
    // The file need not exist: setting the path only records it and names the preset "My Sound"
    // after it.
    c.setPresetPath("/home/ann/Presets/My Sound.NorvaPreset");
    context.presetAuthor->setTextAndNotify("Ann");
    context.presetAuthorLocked = true;
    context.presetDescription->setTextAndNotify("Wide pad");
    // The edit goes through performEdit, as a user's change would, and not straight to the
    // parameter, because it is also meant to leave the preset marked as edited, which the next
    // line checks.
    c.performEdit(kEnvHold, 0.5);
    ASSERT_TRUE(c.isPresetEdited());
}

}  // namespace

// --- Round trips -------------------------------------------------------------------------------

TEST(ControllerState, BothHalvesRestoreIntoANewPairInEitherOrder)
{
    enum class Order
    {
        Standard,             // processor, setComponentState, then setState
        ControllerFirst,      // setState before setComponentState
        ComponentAgainAfter,  // the standard order and a later resynchronisation
    };
    // The unedited round covers a state that consists of defaults, the edited one a state in which
    // nearly each kind of stored member is present. Both must survive the three orders below.
    for (const bool edited : {false, true}) {
        Pair a;
        // The controller mirrors the processor's sound as a host leaves it after loading it.
        ASSERT_EQ(a.setComponentState(a.processorState()), kResultOk);
        if (edited)
            editSound(a);
        // Both states are taken once and given to the three new pairs, so differences between the
        // orders cannot come from differing input. Pair a stays alive because its parameters and
        // clips are the reference for the comparisons.
        const Bytes processor = a.processorState();
        const Bytes controller = a.controllerState();
        const json saved = payloadOf(controller);
        ASSERT_TRUE(saved.is_object());
        for (const Order order : {Order::Standard, Order::ControllerFirst, Order::ComponentAgainAfter}) {
            SCOPED_TRACE(std::to_string(edited) + " order " + std::to_string(static_cast<int>(order)));
            Pair b;
            ASSERT_EQ(b.setProcessorState(processor), kResultOk);
            if (order == Order::ControllerFirst) {
                // Here names, links and editor values arrive before the sound they belong to. The
                // component document that follows must leave them alone, or the saved controller
                // state compared below would differ.
                ASSERT_EQ(b.setState(controller), kResultOk);
                ASSERT_EQ(b.setComponentState(processor), kResultOk);
            } else {
                ASSERT_EQ(b.setComponentState(processor), kResultOk);
                ASSERT_EQ(b.setState(controller), kResultOk);
                if (order == Order::ComponentAgainAfter) {
                    // A host may send the component state again at a later time. The repeat must
                    // not undo what setState restored, such as clip names, macro defaults or the
                    // edited flag.
                    ASSERT_EQ(b.setComponentState(processor), kResultOk);
                }
            }
            // The loop walks the ids of pair a, and at() throws if the new pair lacks one, so a
            // parameter that is missing there fails the test instead of being read as 0.
            const auto restored = parameterValues(*b.controller);
            for (const auto& [id, v] : parameterValues(*a.controller))
                EXPECT_EQ(restored.at(id), v) << id;
            // States are compared as decoded JSON, not as container bytes, so the comparison rests
            // on content and not on how it was packed.
            EXPECT_EQ(payloadOf(b.processorState()), payloadOf(processor));
            EXPECT_EQ(payloadOf(b.controllerState()), saved);
            // Notes and the active clip list reach the controller through the component document
            // and are not parameters, so the comparison of parameter values would not notice their
            // loss.
            EXPECT_EQ(notesOf(*b.controller->midiClipBank().clip(2)),
                      notesOf(*a.controller->midiClipBank().clip(2)));
            EXPECT_EQ(b.controller->getControllerContext().activeClips,
                      a.controller->getControllerContext().activeClips);
        }
    }
}

TEST(ControllerState, TheEditedStateReadsBackWithTheToolsAndCarriesEveryKey)
{
    Pair a;
    editSound(a);
    const Bytes bytes = a.controllerState();
    const json payload = payloadOf(bytes);
    // The same bytes are decoded twice, by the plug-in's own reader and by the external tools, and
    // must give one document. A container that only its own writer could read would fail here.
    EXPECT_EQ(json::parse(testsupport::payloadThroughTools(bytes, "controller")), payload);
    json header;
    ASSERT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
    // The header's "hash" is the MD5 of the payload, worked out here by the tools independently of
    // the writer.
    EXPECT_EQ(header["hash"], testsupport::payloadMd5(bytes, "controller"));
    // A "fileType" belongs to saved presets, where it is "NorvaPreset"; a controller state is told
    // apart by its "component" instead.
    EXPECT_FALSE(header.contains("fileType"));
    // These members are stored twice, in the header and in the payload, so that they can be read
    // without unpacking the body. The two copies have to agree.
    for (const char* key : {"vendor", "url", "product", "productVersion", "version", "component",
                            "presetName", "presetAuthor", "presetDescription", "presetAuthorLocked"})
        EXPECT_EQ(payload[key], header[key]) << key;
    EXPECT_EQ(payload["component"], "controller");
    EXPECT_EQ(payload["presetName"], "My Sound");
    EXPECT_EQ(payload["Macro2"], (json{{"name", "Wobble"}, {"default", 0.25}}));
    // Member keys count from 0 and titles from 1, hence "Macro5" with the name "Macro 6". The
    // macro was not renamed; its default of 0.5 alone brings it into the state, while Macro0 has
    // neither a name nor a default and is left out.
    EXPECT_EQ(payload["Macro5"], (json{{"name", "Macro 6"}, {"default", 0.5}}));
    EXPECT_FALSE(payload.contains("Macro0"));
    EXPECT_EQ(payload["FXRack1"]["displayName"], "Bus Verb");
    EXPECT_EQ(payload["LFO3"], (json{{"curveDisplayName", "Saw Up"}}));
    EXPECT_EQ(payload["LFO0"], (json{{"pathDisplayName", "Spiral"}}));
    EXPECT_EQ(payload["VoicePanel0"]["displayName"], "Perform");
    EXPECT_EQ(payload["clipBankDisplayName"], "Grooves");
    // A clip writes just what differs from its defaults. Clip 3 has a name and the usual grid
    // division of 4, so "gridDivision" is missing; arpeggiator clip 1 is the reverse case, with a
    // division of 8 and no name.
    EXPECT_EQ(payload["MidiClip3"], (json{{"name", "Bass Line"}}));
    EXPECT_EQ(payload["ArpClip1"], (json{{"gridDivision", 8}}));
    EXPECT_EQ(payload["presetHasBeenEdited"], true);
    EXPECT_EQ(payload["selectedPresetPath"], "/home/ann/Presets/My Sound.NorvaPreset");
    EXPECT_EQ(payload["defaultPreviewClip"], 4);
    // Entries are sorted by controller number: 1 comes before 74, although 74 was learned first.
    EXPECT_EQ(payload["midiMap"], json::parse(R"([{"ccNum": 1, "paramIDs": [3000002]},
                                                   {"ccNum": 74, "paramIDs": [3000001]}])"));
    EXPECT_EQ(payload["linkedParams"], json::array({"transpose"}));
    EXPECT_EQ(payload["lockedParams"], json::array({"swing"}));
    // The oscillator page has several instances, and its editor values are kept as an array. A
    // one-instance template such as "MainUI" is refused when its block is an array, as
    // RefusedStatesChangeNothing shows.
    EXPECT_TRUE(payload["Osc"].is_array());
}

TEST(ControllerState, AllFiveLinksAndLocksAreListedInTheirOrder)
{
    Pair a;
    // The ids are given out of order on purpose: both lists must come out in the fixed order of
    // the table, whatever the order in which the parameters were linked or locked.
    for (ParamID id : {14000001u, 14u, 16u, 14000000u, 15u}) {
        a.controller->setParamLinked(id, true);
        a.controller->setParamLock(id, true, false, false);
    }
    const json payload = payloadOf(a.controllerState());
    const json all = {"swing", "swingDiv", "transpose", "key", "scale"};
    EXPECT_EQ(payload["linkedParams"], all);
    EXPECT_EQ(payload["lockedParams"], all);
    // The table outlives the pair, so links left in it would carry their values into the tests
    // that run later in this process.
    for (LinkedParamTable::Entry& entry : LinkedParamTable::instance().entries())
        entry.unlink();
}

// --- Refusals ----------------------------------------------------------------------------------

// Small states that would decode into much work, and those that announce counts no state holds,
// are refused by the controller's setState and setComponentState within a second and bounded
// memory, each in a child; the controller's own state still loads afterwards.
TEST(ControllerState, HostileStatesAreRefusedWithinASecond)
{
    Pair p;
    editSound(p);
    const Bytes kept = p.controllerState();
    for (const testsupport::HostileContainer& c : testsupport::hostileContainers()) {
        for (const bool component : {false, true}) {
            const std::string row = std::string(component ? "setComponentState: " : "setState: ") + c.what;
            // The lambda runs in a child process, whose peak memory is measured. Its exit code
            // carries the verdict: 2 for a state that was accepted, 4 for a refusal that took too
            // long. _exit ends the child at once, without running the destructors and exit
            // handlers inherited from the test program.
            const int64_t growth = testsupport::reportedPeakMemoryGrowth(row, [&] {
                const auto start = std::chrono::steady_clock::now();
                if ((component ? p.setComponentState(c.bytes) : p.setState(c.bytes)) == kResultOk)
                    _exit(2);
                if (std::chrono::steady_clock::now() - start > testsupport::refusalLimit())
                    _exit(4);  // the host's thread was held past a second
            });
            // A negative growth reports that the child did not end as it should, so this line must
            // hold before the number means anything. The limit on the next line is 256 << 20, that
            // is 268,435,456 bytes.
            EXPECT_GE(growth, 0) << row;
            EXPECT_LT(growth, 256 << 20) << row;
        }
    }
    EXPECT_EQ(p.setState(kept), kResultOk);
    EXPECT_EQ(p.setComponentState(p.processorState()), kResultOk);
}

TEST(ControllerState, RefusedStatesChangeNothing)
{
    Pair a;
    editSound(a);
    const json controller = payloadOf(a.controllerState());
    const json processor = payloadOf(a.processorState());
    Bytes truncated = containerOf(controller);
    // Half of the container is cut off, so its beginning is still intact and the loss must be
    // noticed while the rest is read.
    truncated.resize(truncated.size() / 2);
    Bytes flipped = containerOf(controller);
    // One bit changes in the fifth byte from the end: header and length stay as they were, and the
    // damage lies in the packed payload.
    flipped[flipped.size() - 5] ^= 0x40;

    // The document is taken by value, so an edit for one case does not leak into the next.
    auto with = [](json document, const std::function<void(json&)>& edit) {
        edit(document);
        return document;
    };
    struct Case
    {
        const char* what;
        Bytes state;
        bool forController;
    };
    // The cases go from the outside in: broken containers first, then payloads of the wrong shape,
    // component, product or version, and last documents with a single mistyped member. Members
    // such as "Macro2" can be edited in place because editSound put them there. The final flag
    // chooses the entry point: true for setState, false for setComponentState.
    const Case cases[] = {
        {"empty", {}, true},
        {"truncated", truncated, true},
        {"bit flipped", flipped, true},
        {"array", containerOf(json::array({1, 2})), true},
        {"deeply nested", containerOf(json::parse(std::string(400, '[') + std::string(400, ']'))), true},
        {"processor component", containerOf(processor), true},
        {"no component", containerOf(with(controller, [](json& d) { d.erase("component"); })), true},
        {"other product", containerOf(with(controller, [](json& d) { d["product"] = "Other"; })), true},
        {"version 7.0001", containerOf(with(controller, [](json& d) { d["version"] = 7.0001; })), true},
        {"no version", containerOf(with(controller, [](json& d) { d.erase("version"); })), true},
        {"productVersion 2.0.20",
         containerOf(with(controller, [](json& d) { d["productVersion"] = "2.0.20"; })), true},
        {"Macro3 text", containerOf(with(controller, [](json& d) { d["Macro3"] = "Lead"; })), true},
        {"macro name number", containerOf(with(controller, [](json& d) { d["Macro2"]["name"] = 3; })), true},
        {"lockedParams text", containerOf(with(controller, [](json& d) { d["lockedParams"] = "swing"; })),
         true},
        {"linkedParams numbers",
         containerOf(with(controller, [](json& d) { d["linkedParams"] = json::array({1}); })), true},
        {"midiMap object", containerOf(with(controller, [](json& d) { d["midiMap"] = json::object(); })),
         true},
        {"template block array", containerOf(with(controller, [](json& d) { d["MainUI"] = json::array(); })),
         true},
        {"controller component", containerOf(controller), false},
        {"processor version 7.0001", containerOf(with(processor, [](json& d) { d["version"] = 7.0001; })),
         false},
        {"processor other product", containerOf(with(processor, [](json& d) { d["product"] = "Norva3"; })),
         false},
        {"activeClips text",
         containerOf(with(processor, [](json& d) { d["ClipPlayer0"]["activeClips"] = "1"; })), false},
        {"scale text", containerOf(with(processor, [](json& d) { d["PitchQuantizer0"]["scale"] = "major"; })),
         false},
        {"FX object", containerOf(with(processor, [](json& d) { d["FXRack0"]["FX"] = json::object(); })),
         false},
    };
    // One new pair takes the whole list of cases. It lacks the edits that the documents carry, so
    // a document applied in part before its refusal would show as a difference from the state
    // taken here.
    Pair b;
    const Bytes before = b.controllerState();
    const auto values = parameterValues(*b.controller);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tresult result = c.forController ? b.setState(c.state) : b.setComponentState(c.state);
        // An unusable document gives kResultFalse, a missing stream kInvalidArgument; the null
        // calls at the end of the test check the second.
        EXPECT_EQ(result, kResultFalse);
        // The state covers names, maps, locks and editor values; the map of parameter values on
        // the next line covers the sound. Both are needed, because the controller state does not
        // carry the processor's values.
        EXPECT_EQ(payloadOf(b.controllerState()), payloadOf(before));
        EXPECT_EQ(parameterValues(*b.controller), values);
    }
    EXPECT_EQ(b.controller->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(b.controller->setComponentState(nullptr), kInvalidArgument);
    EXPECT_EQ(b.controller->getState(nullptr), kInvalidArgument);
}

TEST(ControllerState, VersionGate)
{
    struct Case
    {
        const char* what;
        std::function<void(json&)> edit;
        bool accepted;
    };
    // The rows close in on the limits from both sides. Version 7.00001 passes as rounding of 7
    // while 7.0001 is refused, and 2.0.19 passes while 2.0.20 is refused. A missing "version" is
    // refused, but a missing "productVersion" is not, and the effect's product name is accepted by
    // the synthesizer.
    const Case cases[] = {
        {"7.00001", [](json& d) { d["version"] = 7.00001; }, true},
        {"7.0001", [](json& d) { d["version"] = 7.0001; }, false},
        {"negative", [](json& d) { d["version"] = -1.0; }, false},
        {"absent", [](json& d) { d.erase("version"); }, false},
        {"2.0.20", [](json& d) { d["productVersion"] = "2.0.20"; }, false},
        {"2.0.19", [](json& d) { d["productVersion"] = "2.0.19"; }, true},
        {"1.9.99", [](json& d) { d["productVersion"] = "1.9.99"; }, true},
        {"no productVersion", [](json& d) { d.erase("productVersion"); }, true},
        {"effect product", [](json& d) { d["product"] = "Norva2FX"; }, true},
    };
    Pair a;
    const json processor = payloadOf(a.processorState());
    const json controller = payloadOf(a.controllerState());
    Pair b(false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row edits new copies of both documents, since the processor's state and the
        // controller's state must pass through the same gate with the same result.
        json p = processor;
        json s = controller;
        c.edit(p);
        c.edit(s);
        EXPECT_EQ(b.setComponentState(p), c.accepted ? kResultOk : kResultFalse);
        EXPECT_EQ(b.setState(s), c.accepted ? kResultOk : kResultFalse);
    }
}

// --- The controller part -----------------------------------------------------------------------

TEST(ControllerState, MacroNamesAndDefaults)
{
    Pair p(false, false);
    // The pair's own state serves as a valid frame, so that the macro members are the one thing
    // that varies.
    json state = payloadOf(p.controllerState());
    state["Macro1"] = {{"name", "Cutoff"}, {"default", 0.4}};
    // An empty member must act like an absent one: macro 3 goes back to the title "Macro 4" and a
    // default of 0, just as macro 0, which has no member.
    state["Macro3"] = json::object();
    state["Macro6"] = {{"name", "Drive"}};
    ASSERT_EQ(p.setState(state), kResultOk);
    const struct
    {
        int32_t macro;
        const char* name;
        double defaultValue;
    } rows[] = {{0, "Macro 1", 0.0}, {1, "Cutoff", 0.4}, {3, "Macro 4", 0.0}, {6, "Drive", 0.0}};
    for (const auto& row : rows) {
        Parameter* macro = p.parameter(makeMacroParamID(row.macro, 0));
        EXPECT_EQ(title(macro), row.name);
        // The default is compared exactly, so 0.4 must pass through JSON and into the info
        // unchanged.
        EXPECT_EQ(macro->getInfo().defaultNormalizedValue, row.defaultValue);
    }
    // Before the processor connects, getState keeps every macro a musician named or gave a
    // default; "default" is written only when it is not 0.
    const json again = payloadOf(p.controllerState());
    EXPECT_EQ(again["Macro1"], (json{{"name", "Cutoff"}, {"default", 0.4}}));
    EXPECT_EQ(again["Macro6"], (json{{"name", "Drive"}}));
    EXPECT_FALSE(again.contains("Macro3"));
    EXPECT_FALSE(again.contains("Macro0"));
}

TEST(ControllerState, AfterTheInitPresetOnlyTheMacrosThatModulateAreWritten)
{
    Pair p;
    NorvaController& c = *p.controller;
    // After the init preset the state asks the connected processor which macros are in use, so the
    // changes to the matrix below alter the next state with no call to the controller in between.
    c.initPreset();
    const auto macroKeys = [&p] {
        json macros = json::object();
        // The payload needs a name of its own: items() refers to the object it was called on, and
        // a temporary would be gone before the first pass of the loop.
        const json payload = payloadOf(p.controllerState());
        for (const auto& [key, value] : payload.items())
            if (key.size() == 6 && key.starts_with("Macro") && key[5] >= '0' && key[5] <= '7')
                macros[key] = value;
        return macros;
    };
    EXPECT_EQ(macroKeys(), json::object());

    // A macro counts as the main or the aux source of any slot, whatever the slot's destination.
    ModMatrix& matrix = p.dsp->modMatrix();
    // Source kSourceMacro1 + 3 is the fourth macro, so the state gets the key "Macro3" with the
    // name "Macro4". Slots 5 and 63, one as main source and one as aux, show that the search
    // covers both inputs and reaches high slot numbers.
    matrix.slot(5).setSource(kSourceMacro1 + 3);
    matrix.slot(63).setAux(kSourceMacro1 + 6);
    EXPECT_EQ(macroKeys(), (json{{"Macro3", {{"name", "Macro4"}}}, {"Macro6", {{"name", "Macro7"}}}}));
    matrix.slot(5).setSource(0);
    matrix.slot(63).setAux(0);
    // Once both sources are back at 0 the members vanish again, so use is worked out for each
    // state and not remembered.
    EXPECT_EQ(macroKeys(), json::object());
}

TEST(ControllerState, DisplayNamesThatADocumentOmitsBecomeEmptyAndEditedDefaultsToTrue)
{
    Pair p(false, false);
    // The context is held by reference, so the checks after setState read the names as the
    // controller now has them.
    ControllerContext& context = p.controller->getControllerContext();
    context.fxRackNames = {"A", "B", "C"};
    context.lfoCurveNames[2] = "Curve";
    context.voicePanelName = "Panel";
    json state = payloadOf(p.controllerState());
    // The names are set first and their keys removed afterwards. The context thus still holds "A",
    // "Curve" and "Panel" when the state arrives, and an omitted key must clear them instead of
    // leaving them alone.
    for (const char* key : {"FXRack0", "FXRack1", "FXRack2", "LFO2", "VoicePanel0", "presetHasBeenEdited"})
        state.erase(key);
    ASSERT_EQ(p.setState(state), kResultOk);
    EXPECT_EQ(context.fxRackNames, (std::array<std::string, 3>{}));
    EXPECT_EQ(context.lfoCurveNames[2], "");
    EXPECT_EQ(context.voicePanelName, "");
    // A state that does not say whether the preset was edited counts as edited, the cautious
    // reading.
    EXPECT_TRUE(p.controller->isPresetEdited());
    // No preset was loaded from a file here, so there is nothing to revert to and the action is
    // empty.
    EXPECT_FALSE(p.controller->getRevertAction());
}

// The bank's own name is the one a state writes: a bank save renames the bank.
TEST(ControllerState, TheStateWritesTheBankNamesThatASaveGave)
{
    Pair a(false, false);
    NorvaController& controller = *a.controller;
    controller.midiClipBank().takeDocumentName("Grooves");
    controller.arpClipBank().takeDocumentName("Patterns");
    const auto folder = testsupport::scratchDir("norva_state_banks_");
    // The bank already has the name "Grooves"; saving replaces it with the file name without
    // folder and extension, "Night Drive". The next state must carry the new name.
    controller.saveClipBank((folder / "Night Drive.VellClipBank").string().c_str());
    controller.saveArpBank((folder / "Steps.VellArpBank").string().c_str());
    const json state = payloadOf(a.controllerState());
    EXPECT_EQ(state["clipBankDisplayName"], "Night Drive");
    EXPECT_EQ(state["arpBankDisplayName"], "Steps");
}

// A document names the clips and their views and the banks: a preset or state applied while the
// clip player (or the arpeggiator) is locked keeps those of the locked module, and the bank's file.
TEST(ControllerState, ClipNamesAndViewsFollowADocumentUnlessTheirModuleIsLocked)
{
    Pair a(false, false);
    a.controller->midiClipBank().clip(3)->setName("Bass Line", false);
    a.controller->midiClipBank().clip(3)->gridDivision = 8;
    a.controller->arpClipBank().clip(1)->setName("Rise", false);
    a.controller->midiClipBank().takeDocumentName("Grooves");
    const json state = payloadOf(a.controllerState());
    EXPECT_EQ(state["MidiClip3"], (json{{"name", "Bass Line"}, {"gridDivision", 8}}));
    EXPECT_EQ(state["ArpClip1"], (json{{"name", "Rise"}}));
    // An untouched clip still has its member, as an empty object, whereas an untouched macro is
    // left out altogether.
    EXPECT_EQ(state["MidiClip0"], json::object());

    struct Case
    {
        bool clipPlayerLocked;
        bool arpLocked;
    };
    // The two locks are tried separately, to show that each guards its own bank: locking the clip
    // player must leave the arpeggiator's clips open to the document, and the other way round.
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.clipPlayerLocked) + std::to_string(c.arpLocked));
        Pair b(false, false);
        NorvaController& controller = *b.controller;
        ControllerMidiClip& clip = *controller.midiClipBank().clip(3);
        clip.setName("Kept", false);
        controller.arpClipBank().clip(1)->setName("Kept Pattern", false);
        // The second argument marks the bank as modified, and the name "Kept Bank" follows from
        // the file. The checks below can therefore tell path, flag and name of a kept bank from
        // those of a replaced one.
        controller.midiClipBank().setFilePath("/tmp/Kept Bank.VellClipBank", true);
        // The locks go in after the names and before setState, since they decide what the document
        // may overwrite.
        controller.setModuleLock("ClipPlayer", 0, c.clipPlayerLocked, false, false);
        controller.setModuleLock("Arp", 0, c.arpLocked, false, false);
        ASSERT_EQ(b.setState(state), kResultOk);
        EXPECT_EQ(clip.name(), c.clipPlayerLocked ? "Kept" : "Bass Line");
        // Clip 3 of the new pair still has the default grid division of 4, so a locked clip player
        // shows 4 and an unlocked one the document's 8.
        EXPECT_EQ(clip.gridDivision, c.clipPlayerLocked ? 4 : 8);
        // When a document replaces the clips, they no longer belong to the bank file: the path
        // becomes empty, the modified flag falls, and the name comes from the document.
        EXPECT_EQ(controller.midiClipBank().filePath(),
                  c.clipPlayerLocked ? "/tmp/Kept Bank.VellClipBank" : "");
        EXPECT_EQ(controller.midiClipBank().isModified(), c.clipPlayerLocked);
        EXPECT_EQ(controller.midiClipBank().name(), c.clipPlayerLocked ? "Kept Bank" : "Grooves");
        EXPECT_EQ(controller.arpClipBank().clip(1)->name(), c.arpLocked ? "Kept Pattern" : "Rise");
    }
}

// Each slot clip reads its member of a component document; a document without the clip player
// (or the arpeggiator) empties them, and a locked module keeps its clips. The active clip list
// holds the slots 0..12 that "activeClips" lists and nothing else of it, and is emptied also while
// the clip player is locked. Called directly: the readers before it refuse a mistyped list.
TEST(ControllerState, ComponentDocumentClipsAndActiveList)
{
    const std::vector<ClipNote> loaded = {{60, 0.0, 1.0}, {67, 2.0, 0.5}};
    const std::vector<ClipNote> old = {{10, 1.0, 1.0}};
    // Midi clip 4 and arpeggiator clip 2 have members with notes; the slots 7 and 5 checked beside
    // them have none. One document thus shows both what is read and what is emptied.
    const json document = {{"ClipPlayer0", {{"plainParams", "default"}, {"activeClips", {1, 5}}}},
                           {"Arp0", {{"plainParams", "default"}}},
                           {"MidiClip4", {{"clip", clipJsonOf(loaded, 4.0)}}},
                           {"ArpClip2", {{"clip", clipJsonOf(loaded, 4.0)}}}};
    // What became of the two clips of each kind: the first read its member and the second (which
    // has none) was emptied; both were emptied; both kept what they held.
    enum Clips
    {
        Read,
        Emptied,
        Kept
    };
    struct Case
    {
        const char* what;
        std::function<void(json&)> edit;
        const char* locked;  // the module locked, or null
        Clips midi, arp;
        std::vector<int32_t> active;
    };
    // Both helpers return an edit that holds its argument by value, because the edits are stored
    // in the table and run later.
    auto activeClips = [](json list) { return [list](json& d) { d["ClipPlayer0"]["activeClips"] = list; }; };
    auto without = [](const char* key) { return [key](json& d) { d.erase(key); }; };
    // From this list the result is 1, 12 and 3. The text and null are no numbers, 99 and -1 lie
    // outside 0 to 12, and 2.5 is no whole number, while 3.0 is whole and counts. The order of the
    // list is kept.
    const json mixed = {1, "x", 99, -1, 12, 2.5, 3.0, nullptr};
    const std::vector<Case> cases = {
        {"slots 1 and 5", [](json&) {}, nullptr, Read, Read, {1, 5}},
        {"a text", activeClips("1"), nullptr, Read, Read, {}},
        {"an object", activeClips({{"1", 1}}), nullptr, Read, Read, {}},
        {"other entries", activeClips(mixed), nullptr, Read, Read, {1, 12, 3}},
        {"no list", [](json& d) { d["ClipPlayer0"].erase("activeClips"); }, nullptr, Read, Read, {}},
        {"no clip player", without("ClipPlayer0"), nullptr, Emptied, Read, {}},
        {"no arpeggiator", without("Arp0"), nullptr, Read, Emptied, {1, 5}},
        {"clip player locked", [](json&) {}, "ClipPlayer", Kept, Read, {}},
        {"arpeggiator locked", without("Arp0"), "Arp", Read, Kept, {1, 5}},
    };
    Pair p(false, false);
    NorvaController& controller = *p.controller;
    // The order matters to the checks at the end: positions 0 and 1 are the midi pair, 2 and 3 the
    // arpeggiator pair, and the first of each pair is the one with a member in the document.
    const std::vector<ControllerClipBase*> clips = {
        controller.midiClipBank().clip(4), controller.midiClipBank().clip(7),
        controller.arpClipBank().clip(2), controller.arpClipBank().clip(5)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The controller is reused for all rows, so the clips get the same old note and name
        // before each one. The notes are added directly to the clip, and rebuildNoteList then
        // brings its list up to date.
        for (ControllerClipBase* clip : clips) {
            clip->clearClip(true, false);
            for (const auto& [key, start, length] : old)
                addNote(*clip, key, start, length);
            clip->rebuildNoteList();
            clip->setName("Old", false);
        }
        // Slot 9 is in none of the expected lists, so a list that was left untouched would be
        // noticed even where an empty one is expected.
        controller.getControllerContext().activeClips = {9};
        // Both locks are set in each round, on or off, which also removes the lock of the previous
        // row.
        for (const char* module : {"ClipPlayer", "Arp"})
            controller.setModuleLock(module, 0, c.locked && std::string(c.locked) == module, false, false);
        json edited = document;
        c.edit(edited);
        controller.loadComponentStateFromJson(edited, true);

        const std::vector<ClipNote> none;
        // The first clip's notes by what became of the clips.
        const std::vector<ClipNote>* firstNotes[] = {&loaded, &none, &old};
        auto expectPair = [&](ControllerClipBase* first, ControllerClipBase* second, Clips what) {
            EXPECT_EQ(notesOf(*first), *firstNotes[what]) << first->memberKey(false);
            EXPECT_EQ(notesOf(*second), what == Kept ? old : none) << second->memberKey(false);
            // The name is checked on the clip without a member: emptying takes the name "Old" away
            // with the notes, and a lock keeps both.
            EXPECT_EQ(second->name(), what == Kept ? "Old" : "") << second->memberKey(false);
        };
        expectPair(clips[0], clips[1], c.midi);
        expectPair(clips[2], clips[3], c.arp);
        EXPECT_EQ(controller.getControllerContext().activeClips, c.active);
    }
}

// The clip the span keyboard plays is the parameter's plain value (a whole number: the parameter
// keeps to its steps).
TEST(ControllerState, SpanKeyboardClipFollowsTheDocument)
{
    Pair p(false, false);
    NorvaController& controller = *p.controller;
    // Values are rounded to the nearest step and then held within the range: 3.7 becomes 4 and
    // 20.0 becomes 11, the highest clip. The value -1 is part of the range and is not raised to 0.
    for (const auto& [plain, clip] :
         std::vector<std::pair<double, int32_t>>{{3.0, 3}, {3.7, 4}, {-1.0, -1}, {11.0, 11}, {20.0, 11}}) {
        const json document = {{"ClipPlayer0", {{"plainParams", {{"kParamSpanKeyboardClip", plain}}}}}};
        controller.loadComponentStateFromJson(document, true);
        EXPECT_EQ(controller.getSpanKeyboardClip(), clip) << plain;
    }
}

TEST(ControllerState, MidiMapRules)
{
    struct Case
    {
        const char* what;
        const char* map;  // null: no "midiMap" key
        // Pairs of parameter id and the controller number it must have afterwards; -1 stands for a
        // parameter with none.
        std::vector<std::pair<ParamID, int16_t>> expected;
    };
    // A list that is present replaces the whole map, so the number 20 learned beforehand
    // disappears even when nothing valid takes its place. If controller 7 is listed twice, the
    // later entry has it; if one parameter is listed under 9 and 3, it ends up with 9. In the last
    // row just 3000002 remains of the ids: 4000000000 names no parameter, and the others are no
    // valid ids.
    const Case cases[] = {
        {"no key keeps", nullptr, {{kEnvHold, 20}, {kEnvDecay, -1}}},
        {"empty clears", "[]", {{kEnvHold, -1}}},
        {"later replaces",
         R"([{"ccNum": 7, "paramIDs": [3000001]}, {"ccNum": 7, "paramIDs": [3000002]}])",
         {{kEnvHold, -1}, {kEnvDecay, 7}}},
        {"out of range",
         R"([{"ccNum": 128, "paramIDs": [3000001]}, {"ccNum": -3, "paramIDs": [3000002]}])",
         {{kEnvHold, -1}, {kEnvDecay, -1}}},
        {"two numbers take the higher",
         R"([{"ccNum": 9, "paramIDs": [3000001]}, {"ccNum": 3, "paramIDs": [3000001]}])",
         {{kEnvHold, 9}}},
        {"bad elements skipped",
         R"([5, {"ccNum": 2}, {"paramIDs": [3000002]}, {"ccNum": 4, "paramIDs": "x"},
                                     {"ccNum": 6, "paramIDs": [4000000000, -1, "a", 3000002]}])",
         {{kEnvHold, -1}, {kEnvDecay, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair p(false, false);
        // The parameter starts with controller 20, so a row that expects -1 or another number
        // shows that the old assignment was really removed.
        p.controller->learnMidiCC(kEnvHold, 20, 0);
        json state = payloadOf(p.controllerState());
        if (c.map)
            state["midiMap"] = json::parse(c.map);
        ASSERT_EQ(p.setState(state), kResultOk);
        for (const auto& [id, cc] : c.expected)
            EXPECT_EQ(p.controller->getNorvaParameter(id)->getMidiCC(), cc) << id;
    }
    Pair p(false, false);
    p.controller->learnMidiCC(kEnvDecay, 1, 0);
    p.controller->learnMidiCC(kEnvHold, 1, 0);
    p.controller->learnMidiCC(kTranspose, 74, 0);
    json out;
    // The return value counts parameters, not entries: two on controller 1 and one on 74 make 3.
    // Within an entry the ids ascend, although 3000002 was learned before 3000001.
    EXPECT_EQ(p.controller->writeMidiMapJson(out), 3);
    EXPECT_EQ(out["midiMap"], json::parse(R"([{"ccNum": 1, "paramIDs": [3000001, 3000002]},
                                              {"ccNum": 74, "paramIDs": [16]}])"));
}

TEST(ControllerState, LockedParamsOnlyAddLocksAndKeyLocksThePitchQuantizer)
{
    Pair p(false, false);
    json state = payloadOf(p.controllerState());
    // "key" locks the whole PitchQuantizer module, while "scale" locks its own parameter. The list
    // is in the reverse of the order in which states write it, which must not matter.
    state["lockedParams"] = {"scale", "key"};
    ASSERT_EQ(p.setState(state), kResultOk);
    EXPECT_TRUE(p.controller->isModuleLocked("PitchQuantizer", 0));
    EXPECT_TRUE(p.controller->isParamLocked(kScale));
    p.controller->setParamLock(kSwing, true, false, false);
    // This state no longer names the earlier locks and does not mention swing. Swing must stay
    // locked all the same: a listed name adds a lock, a missing one removes none.
    state["lockedParams"] = {"transpose"};
    ASSERT_EQ(p.setState(state), kResultOk);
    EXPECT_TRUE(p.controller->isParamLocked(kSwing));
    EXPECT_TRUE(p.controller->isParamLocked(kTranspose));
}

TEST(ControllerState, ALinkedValueWinsAndAListedLinkTakesTheCurrentValue)
{
    // The first pair puts swing into the shared table with 0.8. From then on the table's value
    // holds for other controllers in the process too.
    Pair other(false, false);
    other.controller->setParamNormalized(kSwing, 0.8);
    other.controller->setParamLinked(kSwing, true);
    Pair p(false, false);
    p.controller->setParamNormalized(kSwing, 0.2);
    p.controller->setParamNormalized(kTranspose, 0.6);
    json state = payloadOf(p.controllerState());
    // The two parameters show the two directions. Swing is linked already, so applying the state
    // gives p the table's 0.8. Transpose becomes linked through this list, and the table takes
    // over p's current 0.6.
    state["linkedParams"] = {"transpose"};
    ASSERT_EQ(p.setState(state), kResultOk);
    EXPECT_DOUBLE_EQ(p.value(kSwing), 0.8);
    LinkedParamTable::Entry* transpose = LinkedParamTable::instance().find(kTranspose);
    EXPECT_TRUE(transpose->isLinked());
    EXPECT_DOUBLE_EQ(transpose->load(), 0.6);
    // Both links are removed from the shared table, or later pairs would receive 0.8 and 0.6
    // instead of their own values.
    for (LinkedParamTable::Entry& entry : LinkedParamTable::instance().entries())
        entry.unlink();
}

// --- The component part ------------------------------------------------------------------------

TEST(ControllerState, BypassAndMTSESPComeOnlyFromAHostState)
{
    Pair source;
    source.dsp->setParamNormalized(NorvaDSP::kParamBypass, 1.0, 0);
    // MTS-ESP is set to the opposite of its current value, so the document differs from the
    // default whichever way that default stands.
    source.dsp->setParamNormalized(NorvaDSP::kParamEnableMTSESP, 1.0 - source.value(kEnableMTSESP), 0);
    source.dsp->setParamNormalized(NorvaDSP::kParamMasterVolume, 0.25, 0);
    const json document = payloadOf(source.processorState());
    for (const bool fromState : {true, false}) {
        SCOPED_TRACE(fromState);
        Pair p(false, false);
        // The second argument says whether the document comes from a host state or from a preset.
        // Master volume is applied in both cases; bypass and MTS-ESP belong to the session, and a
        // preset must not change them.
        p.controller->loadComponentStateFromJson(document, fromState);
        EXPECT_DOUBLE_EQ(p.value(0), 0.25);
        const double mtsDefault = p.parameter(kEnableMTSESP)->getInfo().defaultNormalizedValue;
        EXPECT_EQ(p.value(kBypass), fromState ? 1.0 : 0.0);
        EXPECT_EQ(p.value(kEnableMTSESP), fromState ? 1.0 - mtsDefault : mtsDefault);
        // Whatever keeps a preset from changing this parameter must not remain as a lock on it
        // after the load.
        EXPECT_FALSE(p.controller->getNorvaParameter(kEnableMTSESP)->isLocked());
    }
}

TEST(ControllerState, TheEffectVariantKeepsItsOscillatorsFiltersAndTuningFromASynthesizerDocument)
{
    Pair synth;
    synth.dsp->oscillator(0).setParamNormalized(OscState::kParamVolume, 0.2, 0);
    synth.dsp->setParamNormalized(NorvaDSP::kParamMasterTuning, 0.9, 0);
    synth.dsp->setParamNormalized(NorvaDSP::kParamMasterVolume, 0.4, 0);
    const json document = payloadOf(synth.processorState());
    Pair fx(true, false);
    const ParamID level = makeParamID("Oscillator", 0, OscState::kParamVolume);
    // The effect's own values are read before the load, because they are what must remain. The
    // document has other values for volume and tuning, so a load that ignored the variant would
    // show.
    const double levelBefore = fx.value(level);
    const double tuningBefore = fx.value(NorvaDSP::kParamMasterTuning);
    const double filterTypeBefore = fx.value(2000000);
    // Three kinds of lock are set before a load that does not come from a host state. The
    // parameter lock and the matrix lock are dropped by it, while the lock on LFO 2 stays.
    fx.controller->setParamLock(kEnvHold, true, false, false);
    fx.controller->setModMatrixLock(true, false);
    fx.controller->setModuleLock("LFO", 2, true, false, false);
    fx.controller->loadComponentStateFromJson(document, false);
    EXPECT_EQ(fx.value(level), levelBefore);
    EXPECT_EQ(fx.value(NorvaDSP::kParamMasterTuning), tuningBefore);
    EXPECT_EQ(fx.value(2000000), filterTypeBefore);
    // Master volume does pass from the synthesizer's document, which shows that the load took
    // place and merely spared some modules.
    EXPECT_DOUBLE_EQ(fx.value(0), 0.4);
    EXPECT_FALSE(fx.controller->isParamLocked(kEnvHold));
    EXPECT_FALSE(fx.controller->isParamLocked(level));
    EXPECT_FALSE(fx.controller->isModMatrixLocked());
    // The effect keeps its oscillators during the load, but neither the module nor its volume
    // parameter may be left locked afterwards.
    EXPECT_FALSE(fx.controller->isModuleLocked("Oscillator", 0));
    EXPECT_TRUE(fx.controller->isModuleLocked("LFO", 2));
}

TEST(ControllerState, ModuleParameterForms)
{
    const ParamID attack = makeParamID("Env", 0, 0);
    const ParamID decay = kEnvDecay;
    struct Case
    {
        const char* what;
        const char* env0;  // the "Env0" object; null: absent
        // For both columns -1 stands for the parameter's default. In the attack column 0 stands
        // for a plain value of 0, which is converted below, and other numbers are normalized
        // values.
        double attack;     // -1: the default
        double decay;
    };
    // The forms differ in unit: "plainParams" holds plain values, "parameters" normalized ones, so
    // 0.75 there arrives as it is. A parameter that the document leaves out returns to its default
    // and does not keep its old value.
    const Case cases[] = {
        {"absent module resets", nullptr, -1, -1},
        {"default resets", R"({"plainParams": "default"})", -1, -1},
        {"omitted name resets only it", R"({"plainParams": {"kParamAttack": 0}})", 0.0, -1},
        {"normalized form", R"({"parameters": {"kParamAttack": 0.75}})", 0.75, -1},
        {"neither key resets", R"({"other": 1})", -1, -1},
        {"unreadable value gives the default", R"({"plainParams": {"kParamAttack": [1]}})", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair p(false, false);
        Parameter* a = p.parameter(attack);
        Parameter* d = p.parameter(decay);
        // Both parameters start away from the values expected later, so a reset that did not
        // happen would show as 0.33 or 0.66.
        a->setNormalized(0.33);
        d->setNormalized(0.66);
        json document = json::object();
        if (c.env0)
            document["Env0"] = json::parse(c.env0);
        // The function is called by itself with a document that holds at most one module. The last
        // argument turns an index from 0 to 9 into the parameter's id, which ties the names to
        // Env0.
        p.controller->applyModuleParamsFromJson(document, "Env0", 10, EnvParamNames, false, false,
                                                [](int32_t i) { return makeParamID("Env", 0, i); });
        EXPECT_DOUBLE_EQ(a->getNormalized(), c.attack < 0    ? a->getInfo().defaultNormalizedValue
                                             : c.attack == 0 ? a->toNormalized(0)
                                                             : c.attack);
        EXPECT_DOUBLE_EQ(d->getNormalized(), c.decay < 0 ? d->getInfo().defaultNormalizedValue : c.decay);
    }
}

TEST(ControllerState, AnOscillatorTypeNameSwitchesTheTypeBeforeItsParameters)
{
    Pair p(false, false);
    // Index 33 is the type within the oscillator's parameters; the test looks it up by number
    // while the document names it "kParamType".
    const ParamID type = makeParamID("Oscillator", 1, 33);
    json document = {{"Oscillator1", {{"plainParams", {{"kParamType", "kOsc_Sample"}}}}}};
    p.controller->applyModuleParamsFromJson(document, "Oscillator1", OscillatorParamNames.paramCount(),
                                            OscillatorParamNames, false, false,
                                            [](int32_t i) { return makeParamID("Oscillator", 1, i); });
    EXPECT_EQ(p.parameter(type)->toPlain(p.value(type)), OscTypeNames.valueOf("kOsc_Sample"));
    // An unknown type name leaves the oscillator on kOsc_Sample and does not fall back to the
    // default. This differs from an unreadable number in ModuleParameterForms, which resets its
    // parameter.
    document["Oscillator1"]["plainParams"]["kParamType"] = "kOsc_Nothing";
    p.controller->applyModuleParamsFromJson(document, "Oscillator1", OscillatorParamNames.paramCount(),
                                            OscillatorParamNames, false, false,
                                            [](int32_t i) { return makeParamID("Oscillator", 1, i); });
    EXPECT_EQ(p.parameter(type)->toPlain(p.value(type)), OscTypeNames.valueOf("kOsc_Sample"));
}

TEST(ControllerState, AScaleWithoutNameIsAddedAsAUserScale)
{
    Pair source;
    json document = payloadOf(source.processorState());
    // The pattern has twelve entries of 0 or 1. Without "scaleName" it cannot be matched with an
    // existing scale, so it becomes a new one.
    document["PitchQuantizer0"]["scale"] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1};
    document["PitchQuantizer0"].erase("scaleName");
    ScaleTable& table = ScaleTable::instance();
    Pair p(false, false);
    // The table is shared by the whole process and may hold scales from other tests, so counts are
    // measured against this starting value and capped at kMaxScales.
    const int32_t before = table.count();
    p.controller->loadComponentStateFromJson(document, true);
    ASSERT_EQ(table.count(), std::min(before + 1, ScaleTable::kMaxScales));
    if (before < ScaleTable::kMaxScales) {
        EXPECT_EQ(table.name(before), "User Scale");
        // A new scale goes to the end, so its index equals the old count. The parameter must
        // select that index after conversion to a plain value; lround removes the rounding left by
        // the conversion.
        EXPECT_EQ(std::lround(p.parameter(kScale)->toPlain(p.value(kScale))), before);
        // The host has to hear of the change as a performed edit, since the controller chose the
        // scale's index itself and the host could not know it from the document.
        const testsupport::HandlerCall told{"perform", kScale, p.value(kScale)};
        EXPECT_NE(std::find(p.handler->calls.begin(), p.handler->calls.end(), told), p.handler->calls.end());
    }
    // A state without a name adds an entry on every load; the same pattern and name finds it.
    p.controller->loadComponentStateFromJson(document, true);
    EXPECT_EQ(table.count(), std::min(before + 2, ScaleTable::kMaxScales));
    document["PitchQuantizer0"]["scaleName"] = "User Scale";
    p.controller->loadComponentStateFromJson(document, true);
    EXPECT_EQ(table.count(), std::min(before + 2, ScaleTable::kMaxScales));
}

TEST(ControllerState, EffectParametersFromJson)
{
    Pair p(false, false);
    // The rack needs an effect first, since the parameters read below are those of the effect in
    // its first place.
    ASSERT_TRUE(p.controller->insertFXModule(0, 0, kFXDelay, false, nullptr));
    const ParamID first = kFXRackEffectParamBase;
    NorvaParameter* mix = p.controller->getNorvaParameter(first);
    ASSERT_NE(mix, nullptr);
    const double definitionDefault = mix->getInfo().defaultNormalizedValue;
    const auto values = parameterValues(*p.controller);
    // Types -1 and 16 name no effect. The call must then leave the parameters alone instead of
    // resetting them for lack of a member.
    for (int32_t type : {-1, 16})
        p.controller->loadFXParamsFromJson(json::object(), type, 0, false);
    EXPECT_EQ(parameterValues(*p.controller), values);

    // Default and value are both moved away from the definition. The load has to bring back the
    // default first and then the value, because the document omits this parameter and its value is
    // taken from the default.
    mix->getInfo().defaultNormalizedValue = 0.9;
    mix->setNormalized(0.1);
    NorvaParameter* second = p.controller->getNorvaParameter(first + 1);
    // The document sets the effect's second parameter to a plain 0 and says nothing of the first,
    // so one call shows both a value that is read and one that is reset.
    p.controller->loadFXParamsFromJson(
        {{"FXDelay", {{"plainParams", {{FXDelayParamNames.paramNameAt(1), 0}}}}}}, kFXDelay, 0, false);
    EXPECT_EQ(mix->getInfo().defaultNormalizedValue, definitionDefault);
    EXPECT_EQ(mix->getNormalized(), definitionDefault);
    EXPECT_EQ(second->getNormalized(), second->toNormalized(0));
}

// --- Init preset, preset path, program entries -------------------------------------------------

TEST(ControllerState, TheInitPresetClearsLocksMapRacksNamesAndClips)
{
    Pair p(false, false);
    NorvaController& c = *p.controller;
    editSound(p);
    // Bypass is set to 1 so that the checks can show that it survives. It belongs to the session
    // and not to the sound, so the init preset must not switch it off.
    p.parameter(kBypass)->setNormalized(1.0);
    ASSERT_TRUE(c.insertFXModule(1, 0, kFXDelay, false, nullptr));
    // The modules are locked just before the init preset. The clips and the matrix must still be
    // cleared: the init preset removes the locks instead of obeying them.
    c.setModuleLock("ClipPlayer", 0, true, false, false);
    c.setModMatrixLock(true, false);
    c.initPreset();
    ControllerContext& context = c.getControllerContext();
    EXPECT_EQ(context.presetName->getText(), " - Init - ");
    EXPECT_EQ(context.presetDescription->getText(), "");
    EXPECT_FALSE(context.presetAuthorLocked);
    EXPECT_FALSE(c.isPresetEdited());
    EXPECT_EQ(c.getPresetPath(), "");
    EXPECT_FALSE(c.getRevertAction());
    EXPECT_FALSE(c.isParamLocked(kSwing));
    EXPECT_FALSE(c.isClipPlayerLocked());
    EXPECT_FALSE(c.isModMatrixLocked());
    EXPECT_EQ(c.getNumFXModules(1), 0);
    EXPECT_EQ(context.fxRackNames[1], "");
    EXPECT_EQ(context.lfoCurveNames[3], "");
    EXPECT_TRUE(notesOf(*c.midiClipBank().clip(2)).empty());
    EXPECT_EQ(c.midiClipBank().clip(3)->name(), "");
    // The view of a clip goes back as well: 4 is the default division, 8 was set by editSound.
    EXPECT_EQ(c.arpClipBank().clip(1)->gridDivision, 4);
    EXPECT_EQ(c.midiClipBank().name(), "");
    json map;
    EXPECT_EQ(c.writeMidiMapJson(map), 0);
    for (int32_t i = 0; i < 8; ++i) {
        Parameter* macro = p.parameter(makeMacroParamID(i, 0));
        // After the init preset the titles have no space, "Macro1", unlike the "Macro 1" a macro
        // shows when a state gives it no name.
        EXPECT_EQ(title(macro), "Macro" + std::to_string(i + 1));
        EXPECT_EQ(macro->getInfo().defaultNormalizedValue, 0.0);
    }
    EXPECT_EQ(p.value(kBypass), 1.0);
    // Parameter 0 is master volume, which editSound had set to 0.3 on the processor; it must be
    // back at its default.
    EXPECT_EQ(p.value(0), p.parameter(0)->getInfo().defaultNormalizedValue);
    // editSound linked transpose, and that entry lies in the table shared by the process.
    for (LinkedParamTable::Entry& entry : LinkedParamTable::instance().entries())
        entry.unlink();
}

TEST(ControllerState, PresetPathNamesThePresetAfterItsFile)
{
    const struct
    {
        const char* path;
        const char* name;
    } rows[] = {
        {"/a/b/Lead.v2.NorvaPreset", "Lead.v2"}, {"C:\\Presets\\Pad.NorvaPreset", "Pad"}, {"Bass", "Bass"}};
    Pair p(false, false);
    for (const auto& row : rows) {
        p.controller->setPresetPath(row.path);
        EXPECT_EQ(p.controller->getControllerContext().presetName->getText(), row.name);
        EXPECT_EQ(p.controller->getPresetPath(), row.path);
    }
}

TEST(ControllerState, AnswersTheTestHookInterface)
{
    Pair p(false, false);
    void* hook = nullptr;
    // queryInterface takes the id as a raw array, so it is copied out first. A successful query
    // hands over a reference, which the release at the end gives back.
    TUID iid;
    INorvaMegatest::iid.copyTo(iid);
    ASSERT_EQ(p.controller->queryInterface(iid, &hook), kResultOk);
    ASSERT_NE(hook, nullptr);
    auto* megatest = static_cast<INorvaMegatest*>(hook);
    // A file that does not exist must give false and return, even though the call waits for the
    // load.
    EXPECT_FALSE(megatest->loadPresetAndWait("/nonexistent/Nothing.NorvaPreset"));
    megatest->release();
}

TEST(ControllerState, ProgramEntriesFile)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> entries;
    };
    // 130 lines go in and 128 must come out, "P0" to "P127"; what follows is dropped without an
    // error.
    std::string many;
    for (int i = 0; i < 130; ++i)
        many += "P" + std::to_string(i) + "\n";
    std::vector<std::string> first128;
    for (int i = 0; i < 128; ++i)
        first128.push_back("P" + std::to_string(i));
    // Comments that begin with a semicolon and blank lines take no program number, but "-" does,
    // so it can hold a place without a preset. Square brackets around a line and a carriage return
    // at its end are removed; folders and extensions stay for displayName to strip.
    const Case cases[] = {
        {"four lines",
         "[Leads/Bright Saw.NorvaPreset]\n; a comment\n\n-\n",
         {"Leads/Bright Saw.NorvaPreset", "-"}},
        {"carriage returns",
         "[Pads\\Warm.NorvaPreset]\r\nBass.x.NorvaPreset\r\n",
         {"Pads\\Warm.NorvaPreset", "Bass.x.NorvaPreset"}},
        {"more than 128", many, first128},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(programentries::parse(c.text), c.entries);
    }
    EXPECT_EQ(programentries::displayName("Leads/Bright Saw.NorvaPreset"), "Bright Saw");
    EXPECT_EQ(programentries::displayName("Pads\\Warm.v2.NorvaPreset"), "Warm.v2");
    // 127 characters is the most that fits into a host's 128-unit name with its closing zero.
    EXPECT_EQ(programentries::displayName(std::string(300, 'a')), std::string(127, 'a'));
}

namespace {}  // namespace

TEST(ControllerState, ProgramEntriesNameTheHostProgramsAndLoadTheirPresets)
{
    // The folder comes before the pair, because the controller reads the list of programs as it
    // starts, and as the first object declared it is also removed last.
    PresetsFolder folder;
    const std::string preset = folder.writePreset("Presets/Soft Pad.NorvaPreset", 0.35);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the pair is made.
    std::ofstream(folder.root / programentries::kFileName) << "[Soft Pad.NorvaPreset]\n-\n";
    Pair p;
    EXPECT_EQ(p.controller->programEntries(), (std::vector<std::string>{"Soft Pad.NorvaPreset", "-"}));
    String128 name{};
    ASSERT_EQ(p.controller->getProgramName(NorvaController::kProgramListId, 0, name), kResultOk);
    EXPECT_EQ(utf16ToUtf8(name, 128), "Soft Pad");
    // The program "-" loads nothing; program 0 loads its preset.
    Parameter* program = p.parameter(NorvaController::kProgramParamID);
    // Program 1 is chosen first, so that the later choice of program 0 is a real change. The
    // parameter is normalized, hence the conversion from the program's number.
    ASSERT_EQ(p.controller->setParamNormalized(NorvaController::kProgramParamID, program->toNormalized(1)),
              kResultOk);
    EXPECT_EQ(p.controller->getPresetPath(), "");
    ASSERT_EQ(p.controller->setParamNormalized(NorvaController::kProgramParamID, program->toNormalized(0)),
              kResultOk);
    EXPECT_EQ(p.controller->getPresetPath(), preset);
    EXPECT_EQ(p.controller->getControllerContext().presetName->getText(), "Soft Pad");
    EXPECT_DOUBLE_EQ(p.value(0), 0.35);
    // The controller showing 0.35 is not enough: the value is read from the processor's own state
    // as well. It is stored there as a plain number, and the way back through the parameter's spec
    // allows a tiny difference.
    const double plain =
        payloadOf(p.processorState())["Global0"]["plainParams"]["kParamMasterVolume"].get<double>();
    EXPECT_NEAR(plainToNormalized(plain, *p.controller->getNorvaParameter(0)->getSpec()), 0.35, 1e-9);
    // The revert action reloads the file.
    p.parameter(0)->setNormalized(0.9);
    // The first pair of parentheses fetches the action, the second runs it. It has to read the
    // preset again, since 0.9 was written directly into the parameter.
    p.controller->getRevertAction()();
    EXPECT_DOUBLE_EQ(p.value(0), 0.35);
}

TEST(ControllerState, TheInitPresetLoadsTheFirstDefaultPresetThatLoads)
{
    PresetsFolder folder;
    // The effect has a default file of its own, "DefaultFX". For the synthesizer "Default" exists
    // but cannot be read, so the search must go on to "Init". The volumes 0.7 and 0.2 tell which
    // file was loaded.
    folder.writePreset("Presets/User/DefaultFX.NorvaPreset", 0.7);
    std::ofstream(folder.root / "Presets/User/Default.NorvaPreset") << "not a preset";
    const std::string init = folder.writePreset("Presets/User/Init.NorvaPreset", 0.2);
    struct Case
    {
        bool effect;
        double volume;
        const char* file;
    };
    for (const Case& c : {Case{false, 0.2, "Init.NorvaPreset"}, Case{true, 0.7, "DefaultFX.NorvaPreset"}}) {
        SCOPED_TRACE(c.effect);
        Pair p(c.effect);
        p.controller->getControllerContext().presetAuthor->setTextAndNotify("Somebody");
        p.controller->initPreset();
        // The shown name stays " - Init - " although a file was loaded, while the path names that
        // file and the author comes from the preferences in place of "Somebody".
        EXPECT_EQ(p.controller->getControllerContext().presetName->getText(), " - Init - ");
        EXPECT_EQ(p.controller->getPresetPath(), (folder.root / "Presets/User" / c.file).string());
        EXPECT_EQ(p.controller->getControllerContext().presetAuthor->getText(),
                  Prefs::instance().getString(Prefs::Text::DefaultAuthor));
        EXPECT_DOUBLE_EQ(p.value(0), c.volume);
        EXPECT_FALSE(p.controller->isPresetEdited());
    }
    EXPECT_FALSE(init.empty());
}

// --- Preset saving -------------------------------------------------------------------------------

namespace {

void setPlain(Pair& p, ParamID id, double plain)
{
    // The value goes straight into the controller's parameter, without an edit being performed.
    // The function returns nothing because ASSERT_NE needs a void function to return from.
    Parameter* parameter = p.parameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setNormalized(parameter->toNormalized(plain));
}

}  // namespace

TEST(ControllerState, SavedPresetsReachThePresetDatabase)
{
    PresetsFolder folder;
    Pair p;
    PresetManager& database = *p.controller->getControllerContext().presetManager;
    EXPECT_EQ(database.databasePath(), (folder.root / "System/presets.db").string());
    // The folder holds no presets yet, so the first query is empty. Waiting afterwards lets a
    // rebuild that is still running finish before the save, so that it cannot mix with the row
    // added below.
    EXPECT_TRUE(database.queryPresets("", {}).empty());
    database.waitForRebuild();

    const std::string path = (folder.root / "Presets/Saved Pad.NorvaPreset").string();
    p.controller->getControllerContext().presetAuthor->setTextAndNotify("Ann");
    p.controller->savePresetFile(path.c_str());
    database.waitForRebuild();
    std::vector<SQL_PresetRow> rows = database.queryPresets("", {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Saved Pad");
    EXPECT_EQ(rows[0].author, "Ann");

    // Saving over it again updates its row in place.
    p.controller->getControllerContext().presetAuthor->setTextAndNotify("Bea");
    p.controller->savePresetFile(path.c_str());
    // This query follows the save with no wait in between: the changed author must be there when
    // savePresetFile returns, in the one existing row.
    rows = database.queryPresets("", {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].author, "Bea");
}

TEST(ControllerState, ASavedPresetReadsBackWithTheToolsAndReloadsToTheSameState)
{
    PresetsFolder folder;
    Pair p;
    editSound(p);
    const ParamID macro = makeMacroParamID(5, 0);
    // Value and default of macro 5 must differ at this point, or the later check that saving makes
    // the value the default would prove nothing.
    ASSERT_NE(p.parameter(macro)->getInfo().defaultNormalizedValue, p.value(macro));
    const std::string path = (folder.root / "Presets/Saved Pad.NorvaPreset").string();
    p.controller->savePresetFile(path.c_str());

    const Bytes bytes = fileBytes(path);
    json header;
    ASSERT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
    const json body = json::parse(testsupport::payloadThroughTools(bytes, "saved_preset"));
    EXPECT_EQ(header["hash"], testsupport::payloadMd5(bytes, "saved_preset"));
    // Header and body carry the same descriptive members, so a preset browser can read them from
    // the header without unpacking the body.
    for (const json* document : std::initializer_list<const json*>{&header, &body}) {
        EXPECT_EQ((*document)["fileType"], "NorvaPreset");
        EXPECT_EQ((*document)["presetName"], "Saved Pad");
        EXPECT_EQ((*document)["presetAuthor"], "Ann");
        EXPECT_EQ((*document)["presetDescription"], "Wide pad");
        EXPECT_EQ((*document)["presetAuthorLocked"], true);
        EXPECT_EQ((*document)["product"], "Norva2");
    }
    EXPECT_EQ(body["Macro2"]["name"], "Wobble");

    // The saved file is the current preset now; the macros take their values as defaults.
    ControllerContext& context = p.controller->getControllerContext();
    EXPECT_EQ(context.presetName->getText(), "Saved Pad");
    EXPECT_EQ(p.controller->getPresetPath(), path);
    EXPECT_FALSE(p.controller->isPresetEdited());
    EXPECT_DOUBLE_EQ(p.parameter(macro)->getInfo().defaultNormalizedValue, p.value(macro));

    Pair q;
    // The preset is loaded by a second pair that has seen nothing of the first, so what it holds
    // afterwards can come from the file alone.
    ASSERT_TRUE(q.controller->loadPreset(path.c_str(), false, false, false, false));
    EXPECT_EQ(parameterValues(*q.controller), parameterValues(*p.controller));
    json saved = payloadOf(p.controllerState());
    json reloaded = payloadOf(q.controllerState());
    // Locks belong to the host state, and a preset's MIDI map is read only when the preference
    // asks for it.
    for (json* state : {&saved, &reloaded}) {
        state->erase("lockedParams");
        state->erase("midiMap");
    }
    // The map is written into the preset even though loading skipped it here, so it is compared in
    // the file and not in the reloaded state.
    EXPECT_EQ(body["midiMap"], payloadOf(p.controllerState())["midiMap"]);
    EXPECT_EQ(reloaded, saved);
}

TEST(ControllerState, SaveExtensionRules)
{
    PresetsFolder folder;
    struct Case
    {
        const char* file;
        bool written;
    };
    // The extension is accepted as "NorvaPreset" or in capitals, and with more letters after it.
    // Small letters, a shortened extension or a name without the dot are refused.
    for (const Case& c :
         {Case{"A.NorvaPreset", true}, Case{"B.NORVAPRESET", true}, Case{"C.NorvaPresetOld", true},
          Case{"D.norvapreset", false}, Case{"E.NorvaPre", false}, Case{"FNorvaPreset", false}}) {
        SCOPED_TRACE(c.file);
        Pair p;
        // The old path serves as a marker: it must change when the file was written and stay when
        // the save was refused. A refused extension is silent, so no dialog may wait in either
        // case.
        p.controller->setPresetPath("/old/Old.NorvaPreset");
        const auto path = folder.root / "Presets" / c.file;
        p.controller->savePresetFile(path.string().c_str());
        EXPECT_EQ(std::filesystem::exists(path), c.written);
        EXPECT_EQ(p.controller->getPresetPath(), c.written ? path.string() : "/old/Old.NorvaPreset");
        DialogRequest request;
        EXPECT_FALSE(p.controller->getControllerContext().dialogQueue.tryPop(request));
    }
    Pair p;
    // A null or empty path does nothing: it must neither crash nor become the current preset's
    // path.
    p.controller->savePresetFile(nullptr);
    p.controller->savePresetFile("");
    EXPECT_EQ(p.controller->getPresetPath(), "");
}

TEST(ControllerState, SavedPresetTags)
{
    PresetsFolder folder;
    constexpr ParamID kPreviewClip = 408000022;
    constexpr ParamID kSelectedClip = 408000000;
    // The processor's own tags come first; "Preview" follows when a preview clip is chosen, then
    // "KB-Span" when the selected clip has a span-keyboard mode.
    struct Case
    {
        double previewClip;
        double selectedClip;
        int32_t spanClip;  // the clip whose span mode is set to "Poly"
        json added;
    };
    // A preview clip of -1 means none, while 0 is a clip and earns the tag. In the last row the
    // span mode is set on clip 4 but clip 5 is selected, so "KB-Span" must not appear.
    for (const Case& c : {Case{-1, 2, -1, json::array()}, Case{0, 2, -1, {"Preview"}},
                          Case{3, 11, -1, {"Preview"}}, Case{-1, 5, 5, {"KB-Span"}},
                          Case{0, 11, 11, {"Preview", "KB-Span"}}, Case{-1, 5, 4, json::array()}}) {
        SCOPED_TRACE(testing::Message() << c.previewClip << " " << c.selectedClip << " " << c.spanClip);
        Pair p;
        setPlain(p, kPreviewClip, c.previewClip);
        setPlain(p, kSelectedClip, c.selectedClip);
        if (c.spanClip >= 0)
            setPlain(p, makeMidiClipParamID(c.spanClip, 6), 2);
        const auto path = folder.root / "Presets/Tagged.NorvaPreset";
        p.controller->savePresetFile(path.string().c_str());
        const Bytes bytes = fileBytes(path);
        json header;
        ASSERT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
        json expected = json::array();
        NorvaController& controller = *p.controller;
        json state;
        // The processor is asked for its tags in the same way as for a save, so the expected list
        // follows the sound and need not be written out here. The controller's tags are put after
        // them.
        controller.messageSender().sendAddToJson("Global", 0, -1, false, state, "NorvaPreset");
        for (const json& tag : state.value("tags", json::array()))
            expected.push_back(tag);
        for (const json& tag : c.added)
            expected.push_back(tag);
        EXPECT_EQ(header["tags"], expected);
        // The lock on the author is written when it is set, as the saved preset of an edited sound
        // shows; here it is not, so the member is absent.
        EXPECT_FALSE(header.contains("presetAuthorLocked"));
    }
}

TEST(ControllerState, AFailedSaveAlertsAndKeepsTheOldFileAndThePreset)
{
    PresetsFolder folder;
    const auto existing = folder.root / "Presets/Kept.NorvaPreset";
    const auto blocked = folder.root / "Presets/Folder.NorvaPreset";
    const auto readOnly = folder.root / "Presets/Read Only.NorvaPreset";
    // A folder gets the name of a preset, so that the save meets something that exists but cannot
    // be replaced by a file.
    std::filesystem::create_directories(blocked);
    std::ofstream(existing) << "old contents";
    std::ofstream(readOnly) << "kept";
    const auto readOnlyMode = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                              std::filesystem::perms::others_read;
    std::filesystem::permissions(readOnly, readOnlyMode);
    Pair p;
    editSound(p);
    // Name and macro default are noted before the attempts. A successful save would change both,
    // so a failed one has to leave them alone, along with the edited flag.
    const std::string name = p.controller->getControllerContext().presetName->getText();
    const double macroDefault = p.parameter(makeMacroParamID(2, 0))->getInfo().defaultNormalizedValue;
    const std::pair<std::filesystem::path, const char*> refusals[] = {
        {folder.root / "Missing/Lost.NorvaPreset", "the folder does not exist"},
        {blocked, "a folder stands where the file belongs"},
        {readOnly, "the file is read-only"},
    };
    for (const auto& [path, reason] : refusals) {
        SCOPED_TRACE(path.string());
        p.controller->savePresetFile(path.string().c_str());
        DialogRequest request;
        // A refused place, unlike a refused extension, raises a dialog. Its text gives the full
        // path and then the reason in brackets on a line of its own.
        ASSERT_TRUE(p.controller->getControllerContext().dialogQueue.tryPop(request));
        EXPECT_EQ(request.title, "Unable to Save Preset");
        EXPECT_EQ(request.message, "The attempted path is here: " + path.string() + "\n(" + reason + ")");
        EXPECT_TRUE(p.controller->isPresetEdited());
        EXPECT_EQ(p.controller->getControllerContext().presetName->getText(), name);
        EXPECT_EQ(p.parameter(makeMacroParamID(2, 0))->getInfo().defaultNormalizedValue, macroDefault);
    }
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    // A preset its owner made read-only keeps its contents and its mode.
    EXPECT_EQ(fileBytes(readOnly), (Bytes{'k', 'e', 'p', 't'}));
    EXPECT_EQ(std::filesystem::status(readOnly).permissions(), readOnlyMode);
    // A save over an existing file replaces it whole and leaves nothing else in the folder.
    p.controller->savePresetFile(existing.string().c_str());
    EXPECT_TRUE(p.controller->getPresetPath() == existing.string());
    const Bytes bytes = fileBytes(existing);
    json document;
    EXPECT_TRUE(VellJson::decompress(document, bytes.data(), bytes.size()));
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.root / "Presets"))
        entries += entry.path().filename() != "User";
    EXPECT_EQ(entries, 3u);
}

// A preset that is a link (a shared preset folder's) is saved into its target, through a chain of
// links too, and every link stays.
TEST(ControllerState, ASaveOverALinkedPresetWritesItsTarget)
{
    PresetsFolder folder;
    const auto shared = folder.root / "Shared";
    std::filesystem::create_directories(shared);
    const auto target = shared / "Pad.NorvaPreset";
    const auto link = folder.root / "Presets/Pad.NorvaPreset";
    const auto chained = folder.root / "Presets/Pad again.NorvaPreset";
    std::ofstream(target) << "old contents";
    // A relative link is resolved from the folder it lies in, so "../Shared" leads from Presets to
    // the shared folder. The second link is absolute and points to the first, which makes a chain
    // of two.
    std::filesystem::create_symlink("../Shared/Pad.NorvaPreset", link);
    std::filesystem::create_symlink(link, chained);
    Pair p;
    editSound(p);
    for (const auto& path : {link, chained}) {
        SCOPED_TRACE(path.string());
        // The target is reset for each pass, so the second one cannot succeed on what the first
        // wrote.
        std::ofstream(target, std::ios::trunc) << "old contents";
        p.controller->savePresetFile(path.string().c_str());
        DialogRequest request;
        EXPECT_FALSE(p.controller->getControllerContext().dialogQueue.tryPop(request)) << request.message;
        // A save that put a new file in the place of the path would turn the link into a plain
        // file and leave the target old. Both links are checked in both passes.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_TRUE(std::filesystem::is_symlink(chained));
        const Bytes bytes = fileBytes(target);
        json document;
        EXPECT_TRUE(VellJson::decompress(document, bytes.data(), bytes.size()));
    }
    // One entry in the shared folder means that no temporary file stayed beside the target.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(shared), std::filesystem::directory_iterator()), 1);
}

// --- Preset validation ---------------------------------------------------------------------------

TEST(ControllerState, PresetValidationTitles)
{
    PresetsFolder folder;
    const std::string preset = folder.writePreset("Presets/Valid.NorvaPreset", 0.4);
    const Bytes valid = fileBytes(preset);
    json header;
    ASSERT_TRUE(VellJson::readHeader(header, valid.data(), valid.size()));
    json body;
    ASSERT_TRUE(VellJson::decompress(body, valid.data(), valid.size()));
    // The preset written as `name` with the same edit made to its header and its body.
    const auto variant = [&](const std::string& name, const std::function<void(json&)>& edit) {
        json changed = header;
        // The old hash belongs to the body before the edit, so it is not carried into the new
        // header. The same edit is then made to header and body, so that the two do not disagree
        // and the refusal has the one intended cause.
        changed.erase("hash");
        edit(changed);
        json changedBody = body;
        edit(changedBody);
        const Bytes bytes = VellJson::compress(changedBody, changed);
        const auto path = folder.root / "Presets" / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    };
    const auto junk = [&](const std::string& name, size_t size) {
        const auto path = folder.root / "Presets" / name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path.string();
    };
    // A program file of another plug-in: its header and 200 bytes of program.
    const auto programOf = [&](const std::string& name, const std::string& pluginId) {
        const auto path = folder.root / "Presets" / name;
        // The 260 bytes are 60 of header and 200 of program; the last header byte, at 59, holds
        // that 200. The plug-in's id has four characters at offset 16 and decides which title is
        // given.
        std::string bytes(260, '\0');
        bytes.replace(0, 4, "CcnK");
        bytes.replace(16, 4, pluginId);
        bytes[59] = char(200);
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    };
    // The maker is a plain function pointer, which the lambdas below can become because they
    // capture nothing. It returns 0 on success, as mkfifo and symlink do.
    const auto special = [&](const std::string& name, int (*make)(const std::string&)) {
        const std::string path = (folder.root / "Presets" / name).string();
        EXPECT_EQ(make(path), 0) << name;
        return path;
    };
    const std::string unable = "Unable to Load Preset";
    const std::string tooSmall = unable + ": It Is Too Small to be a Valid fxp File.";
    const std::string notValid = unable + ": It Is Not a Valid Norva Preset!";
    const std::string newer = unable + ": It was made with a newer version of Norva.";
    const auto versions = [&](const char* name, json version, json productVersion) {
        return variant(name, [=](json& h) {
            h["version"] = version;
            h["productVersion"] = productVersion;
        });
    };
    struct Case
    {
        std::string path;
        std::string title;  // empty: the preset loads
        std::string advice = {};
    };
    // An .fxp file, in any mix of capitals and also as .fXpz, is too small at 10 and at 60 bytes,
    // but an empty one is just not valid. Versions follow the same limits as a state's, and "2.1"
    // counts as newer than 2.0.19. Opening the pipe could wait for a writer and /dev/zero has no
    // end, which is why they must be turned away unread.
    const Case cases[] = {
        {preset, ""},
        {junk("Small.fxp", 10), tooSmall},
        {junk("Sixty.FXP", 60), tooSmall},
        {junk("Small.fXpz", 10), tooSmall},
        {junk("Large.fxp", 200), notValid},
        {junk("Empty.fxp", 0), notValid},
        {programOf("Other.fxp", "Syl1"), unable + ": It is Made for Sylenth, Not Norva!"},
        {programOf("Another.fxp", "Abcd"), notValid},
        {junk("Junk.fx", 10), notValid},
        {junk("NoDot", 10), notValid},
        {variant("Effect.NorvaPreset", [](json& h) { h["fileType"] = "NorvaFX"; }), notValid},
        {variant("Other.NorvaPreset", [](json& h) { h["product"] = "Another"; }), notValid},
        {variant("NoVersion.NorvaPreset", [](json& h) { h.erase("version"); }),
         "No version number found in preset data."},
        {versions("Tolerated.NorvaPreset", 7.00001, "2.0.19"), ""},
        {versions("Old.NorvaPreset", 6.0, "1.9.99"), ""},
        {versions("Empty.NorvaPreset", 7.0, ""), ""},
        {versions("Format.NorvaPreset", 7.0001, "2.0.19"), newer, "2.0.19"},
        {versions("Patch.NorvaPreset", 7.0, "2.0.20"), newer, "2.0.20"},
        {versions("Minor.NorvaPreset", 7.0, "2.1"), newer, "2.1"},
        {versions("Major.NorvaPreset", 7.0, "3.0.0"), newer, "3.0.0"},
        {(folder.root / "Presets/Missing.NorvaPreset").string(), unable + ": No such file or directory"},
        // Only regular files are read: the others are missing files.
        {special("Fifo.NorvaPreset", [](const std::string& path) { return mkfifo(path.c_str(), 0600); }),
         unable + ": No such file or directory"},
        {special("Zero.NorvaPreset",
                 [](const std::string& path) { return symlink("/dev/zero", path.c_str()); }),
         unable + ": No such file or directory"},
        {special("Loop.NorvaPreset",
                 [](const std::string& path) { return symlink(path.c_str(), path.c_str()); }),
         unable + ": Too many levels of symbolic links"},
    };
    Pair p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        json out;
        DialogRequest request;
        // The return value must be true exactly where the row has no title.
        EXPECT_EQ(p.controller->validatePresetFile(c.path, out, request), c.title.empty());
        if (c.title.empty()) {
            EXPECT_EQ(out["fileType"], "NorvaPreset");
            continue;
        }
        EXPECT_EQ(request.title, c.title);
        EXPECT_EQ(request.message, c.advice.empty()
                                       ? c.path
                                       : c.path + "\n\nPlease update to version " + c.advice +
                                             " or later from the main menu or vellrecords.example");
        // A refused load changes nothing and alerts; the default preset's failure stays silent.
        p.controller->setPresetPath("/kept/Kept.NorvaPreset");
        // The two calls differ in their last two arguments. This one must fail without a dialog;
        // the next must put one in the queue, with the same title that validation gave.
        EXPECT_FALSE(p.controller->loadPreset(c.path.c_str(), true, true, false, true));
        EXPECT_FALSE(p.controller->getControllerContext().dialogQueue.tryPop(request));
        EXPECT_FALSE(p.controller->loadPreset(c.path.c_str(), true, true, true, false));
        ASSERT_TRUE(p.controller->getControllerContext().dialogQueue.tryPop(request));
        EXPECT_EQ(request.title, c.title);
        EXPECT_EQ(p.controller->getPresetPath(), "/kept/Kept.NorvaPreset");
    }

    // Payloads that announce counts and sizes no file holds are refused at once, in a child whose
    // peak memory is measured; the sound stays as it was.
    const std::string presetHeader = header.dump();
    p.dsp->setParamNormalized(NorvaDSP::kParamMasterVolume, 0.3, 0);
    std::vector<testsupport::HostileContainer> hostile = testsupport::hostileContainers();
    // A sparse file of 1.5 GB: no disk, but a reader that trusted its size would hold it whole.
    hostile.push_back({"sparse file of 1.5 GB", {}});
    for (const testsupport::HostileContainer& c : hostile) {
        const auto path = folder.root / "Presets" / "Hostile.NorvaPreset";
        const Bytes bytes = c.bytes.empty() ? Bytes{} : testsupport::withHeaderText(c.bytes, presetHeader);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (c.bytes.empty()) {
            // 1500 << 20 is 1,572,864,000 bytes. Enlarging the empty file sets its size without
            // writing data.
            std::filesystem::resize_file(path, uint64_t(1500) << 20);
        }
        // The child reports through its exit code: 2 if the file was loaded, 4 if the refusal came
        // too late, 3 if the dialog is missing or has another title.
        const int64_t growth = testsupport::reportedPeakMemoryGrowth("preset: " + c.what, [&] {
            const auto start = std::chrono::steady_clock::now();
            if (p.controller->loadPreset(path.c_str(), true, true, true, false)) {
                _exit(2);
            }
            if (std::chrono::steady_clock::now() - start > testsupport::refusalLimit())
                _exit(4);  // the caller's thread was held past a second
            DialogRequest request;
            if (!p.controller->getControllerContext().dialogQueue.tryPop(request) ||
                request.title != notValid) {
                _exit(3);
            }
        });
        EXPECT_GE(growth, 0) << c.what;
        EXPECT_LT(growth, 256 << 20) << c.what;
        // The load is repeated here in the test's own process, silently, because what the child
        // did cannot reach this pair. The check of the volume after the loop depends on this call.
        EXPECT_FALSE(p.controller->loadPreset(path.c_str(), true, true, false, true)) << c.what;
    }
    EXPECT_EQ(p.dsp->param(NorvaDSP::kParamMasterVolume).normalized, 0.3);
}

// Once initialised and connected, every host parameter of an instance reads the one copy of its
// info that all instances share (the oscillator proxies' shown descriptions too); a change of an
// info in one instance takes a copy there and reaches no other.
TEST(ControllerState, EveryInstanceSharesItsParameterInfos)
{
    Pair first;
    Pair second;
    ASSERT_EQ(first.controller->getParameterCount(), second.controller->getParameterCount());
    for (int32 i = 0; i < second.controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        ASSERT_EQ(second.controller->getParameterInfo(i, info), kResultOk);
        vst3::Parameter* a = first.parameter(info.id);
        vst3::Parameter* b = second.parameter(info.id);
        ASSERT_TRUE(a && b) << info.id;
        EXPECT_TRUE(a->sharesInfo() && b->sharesInfo()) << info.id;
        // Addresses are compared, not contents: both instances must point to one info. as_const
        // matters here, since the non-const getInfo() would take a copy and end the sharing that
        // is being checked.
        EXPECT_EQ(&std::as_const(*a).getInfo(), &std::as_const(*b).getInfo()) << info.id;
        // The info that the host is given must match the shared one byte for byte, so the whole
        // structure is compared.
        EXPECT_EQ(std::memcmp(&info, &std::as_const(*b).getInfo(), sizeof(ParameterInfo)), 0) << info.id;
    }

    ParameterInfo firstInfo{};
    ASSERT_EQ(first.controller->getParameterInfo(0, firstInfo), kResultOk);
    const ParamID volume = firstInfo.id;
    // This is a copy and not a reference, so it keeps the first instance's info as it was before
    // the second instance changes its own.
    const ParameterInfo before = std::as_const(*first.parameter(volume)).getInfo();
    second.parameter(volume)->getInfo().defaultNormalizedValue = 0.125;
    EXPECT_FALSE(second.parameter(volume)->sharesInfo());
    EXPECT_DOUBLE_EQ(std::as_const(*second.parameter(volume)).getInfo().defaultNormalizedValue, 0.125);
    EXPECT_EQ(std::memcmp(&std::as_const(*first.parameter(volume)).getInfo(), &before, sizeof(ParameterInfo)),
              0);
    EXPECT_TRUE(first.parameter(volume)->sharesInfo());
}

// The 2,080 MIDI controller, aftertouch and pitch-bend parameters of every channel share one
// copy of their infos across instances: through a host's whole round (initialise, connect,
// enumerate, states both ways, values and texts) each keeps the info it would have on its
// own, and no instance's change reaches another.
TEST(ControllerState, MidiParameterInfosAreSharedAndUnchanged)
{
    Pair first;
    Pair second;
    // The round trip comes before the checks, because loading states could also write to an info
    // and so end the sharing.
    const Bytes processor = first.processorState();
    ASSERT_EQ(second.setComponentState(processor), kResultOk);
    ASSERT_EQ(second.setState(first.controllerState()), kResultOk);

    std::map<ParamID, ParameterInfo> enumerated;
    for (int32 i = 0; i < second.controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        ASSERT_EQ(second.controller->getParameterInfo(i, info), kResultOk);
        enumerated[info.id] = info;
    }

    struct Row
    {
        int32_t channel;
        int32_t controller;
        std::u16string title;
        double defaultValue;
    };
    // Channels count from 0 in the id and from 1 in the title, so channel 9 reads "Chan 10".
    // Numbers 0 to 127 are the controllers, 128 is aftertouch and 129 is pitch bend, whose default
    // is the middle and not 0.
    const Row rows[] = {{0, 0, u"CC0 Chan 1", 0.0},           {0, 1, u"CC1 Chan 1", 0.0},
                        {9, 64, u"CC64 Chan 10", 0.0},        {15, 127, u"CC127 Chan 16", 0.0},
                        {4, 128, u"Aftertouch Chan 5", 0.0},  {0, 129, u"Pitch Bend Chan 1", 0.5},
                        {15, 129, u"Pitch Bend Chan 16", 0.5}};
    for (const Row& row : rows) {
        const ParamID id = makeMidiControllerParamID(row.channel, row.controller);
        ASSERT_EQ(enumerated.count(id), 1u) << id;
        const ParameterInfo& info = enumerated[id];
        EXPECT_EQ(std::u16string(info.title), row.title);
        EXPECT_EQ(std::u16string(info.shortTitle), row.title);
        EXPECT_EQ(std::u16string(info.units), u"");
        EXPECT_EQ(info.flags, 0) << id;  // neither automatable nor hidden
        EXPECT_EQ(info.stepCount, 0);
        EXPECT_EQ(info.unitId, MIDICCParameter::kMidiUnitId);
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, row.defaultValue);
    }

    // Pitch bend covers 0 to 16383 with its centre at 8192. The normalized default of 0.5 would be
    // 8191.5 in plain terms, so the plain default is given separately.
    ModuleParamSpec bendSpec;
    bendSpec.minValue = 0;
    bendSpec.maxValue = 16383;
    bendSpec.defaultNormalized = 0.5;
    bendSpec.defaultPlain = 8192;
    // 16 channels of 130 parameters make the 2,080 that are compared.
    for (int32_t c = 0; c < 16; ++c) {
        const std::string channel = " Chan " + std::to_string(c + 1);
        for (int32_t k = 0; k < 130; ++k) {
            const ParamID id = makeMidiControllerParamID(c, k);
            // The parameter as made on its own, with an info of its own.
            IPtr<vst3::Parameter> alone;
            if (k == 129) {
                alone =
                    IPtr<vst3::Parameter>::adopt(new MIDIPBParameter("Pitch Bend" + channel, id, bendSpec));
                // The pitch-bend parameter needs its flags and unit set by hand to match the
                // shared info, while the controller and aftertouch parameters are compared as
                // constructed.
                alone->getInfo().flags = 0;
                alone->setUnitID(MIDICCParameter::kMidiUnitId);
            } else {
                const std::string title =
                    k == 128 ? "Aftertouch" + channel : "CC" + std::to_string(k) + channel;
                alone = IPtr<vst3::Parameter>::adopt(new MIDICCParameter(title, id));
            }
            ASSERT_EQ(enumerated.count(id), 1u) << id;
            EXPECT_EQ(std::memcmp(&enumerated[id], &std::as_const(*alone).getInfo(), sizeof(ParameterInfo)),
                      0)
                << id;
            vst3::Parameter* a = first.parameter(id);
            vst3::Parameter* b = second.parameter(id);
            ASSERT_TRUE(a && b) << id;
            EXPECT_TRUE(a->sharesInfo() && b->sharesInfo()) << id;
            EXPECT_EQ(&std::as_const(*a).getInfo(), &std::as_const(*b).getInfo()) << id;
            for (double x : {0.0, 0.5, 1.0}) {
                String128 shared{};
                String128 own{};
                // The shared info must not change how a value is shown, so the text given to the
                // host is compared with the separate parameter's own at both ends and in the
                // middle.
                ASSERT_EQ(second.controller->getParamStringByValue(id, x, shared), kResultOk);
                alone->toString(x, own);
                EXPECT_EQ(std::u16string(shared), std::u16string(own)) << id << " at " << x;
            }
        }
    }

    // Values are each instance's own; a change of one instance's info stays in that instance.
    const ParamID modWheel = makeMidiControllerParamID(0, 1);
    // A value is not part of the info: setting it changes this instance alone and leaves the info
    // shared.
    second.controller->setParamNormalized(modWheel, 1.0);
    EXPECT_DOUBLE_EQ(second.value(modWheel), 1.0);
    EXPECT_DOUBLE_EQ(first.value(modWheel), 0.0);
    EXPECT_TRUE(second.parameter(modWheel)->sharesInfo());
    // Writing through the non-const getInfo() is what gives the second instance its own copy; the
    // first must still read flags of 0.
    second.parameter(modWheel)->getInfo().flags = ParameterInfo::kIsReadOnly;
    EXPECT_FALSE(second.parameter(modWheel)->sharesInfo());
    EXPECT_EQ(std::as_const(*first.parameter(modWheel)).getInfo().flags, 0);
}
