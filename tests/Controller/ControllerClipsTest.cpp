#include "ClipNotes.h"
#include "ControllerFixture.h"

#include "source/Controller/Clips/ClipFromSlices.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Core/Files/Files.h"
#include "source/Core/UndoManager.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/VellJson.h"
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/ParamIds.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <filesystem>
#include <limits>
#include <map>
#include <tuple>
#include <nlohmann/json.hpp>

namespace {

struct CodeRecorder : vst3::FObject
{
    std::vector<int32_t> codes;
    void update(vst3::FUnknown*, vst3::int32 message) override { codes.push_back(message); }
};

}  // namespace

// A saved clip carries its type in header and body, its slot member under the bare kind name
// with the clip, the changed view settings only and "default" for untouched parameters; the clip
// then takes the file's name and path and is no longer modified.
TEST(ControllerClips, SavedClipFileHoldsTheSlotMember)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    const auto dir = testsupport::scratchDir();

    struct Case
    {
        bool arp;
        int32_t slot;
        const char* fileType;
        const char* kind;
    };
    for (const Case& c : {Case{false, 11, "VellClip", "MidiClip"}, Case{true, 0, "VellArp", "ArpClip"}}) {
        SCOPED_TRACE(c.kind);
        ControllerClipBase& clip =
            c.arp ? static_cast<ControllerClipBase&>(*controller.arpClipBank().clip(c.slot))
                  : *controller.midiClipBank().clip(c.slot);
        addNote(clip, 3, 0.5, 1.0);
        clip.changed(ControllerClipBase::kNotesChanged);
        clip.gridDivision = 8;
        ASSERT_TRUE(clip.isModified());
        const auto path = dir / (std::string("Bass \"Line\" ") + c.kind + ".vellfile");

        if (c.arp)
            controller.saveArpClip(path.c_str(), c.slot);
        else
            controller.saveClip(path.c_str(), c.slot);
        EXPECT_EQ(takeQueuedDialogs(controller), 0u);

        nlohmann::json body;
        ASSERT_TRUE(VellJson::loadFile(body, path.string(), std::string(c.fileType)));
        nlohmann::json header;
        const std::vector<uint8_t> bytes = readFileBytes(path.string());
        ASSERT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
        EXPECT_EQ(header["fileType"], c.fileType);
        EXPECT_EQ(body["fileType"], c.fileType);
        EXPECT_EQ(body["product"], "Norva2");
        const nlohmann::json& member = body[c.kind];
        EXPECT_EQ(member["plainParams"], "default");
        nlohmann::json clipJson;
        clip.toJson(clipJson);
        EXPECT_EQ(member["clip"], clipJson);
        EXPECT_EQ(member["gridDivision"], 8);
        for (const char* key : {"gridWidth_Beats", "gridYOffset_Rows", "gridHeight_Rows", "snapEnabled",
                                "laneTabs", "selectedLane", "noteFoldMode", "name"})
            EXPECT_FALSE(member.contains(key)) << key;

        EXPECT_EQ(clip.name(), std::string("Bass \"Line\" ") + c.kind);
        EXPECT_EQ(clip.filePath(), path.string());
        EXPECT_FALSE(clip.isModified());
    }
}

// Slot parameters that differ from their defaults are written by name, a named value by its name.
TEST(ControllerClips, ChangedSlotParametersAreWrittenByName)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    vst3::Parameter* mode = controller.getParameterObject(makeMidiClipParamID(2, 0));
    vst3::Parameter* transpose = controller.getParameterObject(makeMidiClipParamID(2, 7));
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(transpose, nullptr);
    mode->setNormalized(mode->toNormalized(1.0));
    transpose->setNormalized(transpose->toNormalized(-12.0));

    nlohmann::json out = nlohmann::json::object();
    controller.midiClipBank().clip(2)->parametersToJson(out, false);
    EXPECT_EQ(out["MidiClip2"]["plainParams"],
              (nlohmann::json{{"kParamPlaybackMode", "Reverse"}, {"kParamTranspose", -12.0}}));
    transpose->setNormalized(transpose->getInfo().defaultNormalizedValue);
    mode->setNormalized(0.0);
    out = nlohmann::json::object();
    controller.midiClipBank().clip(2)->parametersToJson(out, false);
    EXPECT_EQ(out["MidiClip2"]["plainParams"], "default");
}

// Requests without a slot or a path write nothing; a write that fails alerts and keeps the clip's
// and the bank's name, path and flags.
TEST(ControllerClips, RefusedAndFailedSaves)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    const auto dir = testsupport::scratchDir();
    const auto path = dir / "x.VellClip";
    for (int32_t slot : {12, -1})
        controller.saveClip(path.c_str(), slot);
    controller.saveClip(nullptr, 0);
    controller.saveArpClip(path.c_str(), 12);
    controller.saveClipBank(nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(takeQueuedDialogs(controller), 0u);

    ControllerMidiClip& clip = *controller.midiClipBank().clip(4);
    clip.setName("Keep", false);
    clip.changed(ControllerClipBase::kNotesChanged);
    const std::string missing = (dir / "no folder" / "Lost.VellClip").string();
    controller.saveClip(missing.c_str(), 4);
    controller.saveClipBank(missing.c_str());
    controller.saveArpBank(missing.c_str());
    std::string message;
    EXPECT_EQ(takeQueuedDialogs(controller, &message), 3u);
    EXPECT_EQ(message, missing);
    EXPECT_EQ(clip.name(), "Keep");
    EXPECT_TRUE(clip.filePath().empty());
    EXPECT_TRUE(clip.isModified());
    EXPECT_TRUE(controller.midiClipBank().name().empty());
    EXPECT_TRUE(controller.arpClipBank().filePath().empty());
}

// A bank file holds every slot under its numbered member; the bank takes the file's name.
TEST(ControllerClips, BankFilesHoldTwelveNumberedMembers)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    const auto dir = testsupport::scratchDir();
    addNote(*controller.midiClipBank().clip(7), 64, 1.0, 2.0);
    controller.arpClipBank().clip(5)->setName("Run", false);

    const auto clipBank = dir / "Live Set.VellClipBank";
    const auto arpBank = dir / "Arps.VellArpBank";
    auto* bankListener = new CodeRecorder;
    controller.midiClipBank().addDependent(bankListener);
    controller.saveClipBank(clipBank.c_str());
    controller.saveArpBank(arpBank.c_str());
    controller.midiClipBank().removeDependent(bankListener);
    EXPECT_EQ(bankListener->codes, std::vector<int32_t>{ControllerMidiClipBank::kFilePathChanged});
    bankListener->release();

    nlohmann::json body;
    ASSERT_TRUE(VellJson::loadFile(body, clipBank.string(), std::string("VellClipBank")));
    for (int32_t slot = 0; slot < 12; ++slot) {
        const nlohmann::json& member = body["MidiClip" + std::to_string(slot)];
        ASSERT_TRUE(member.is_object()) << slot;
        EXPECT_EQ(member["plainParams"], "default");
        EXPECT_EQ(member["clip"].value("notes", nlohmann::json::array()).size(), slot == 7 ? 1u : 0u);
    }
    EXPECT_FALSE(body.contains("MidiClip"));
    EXPECT_EQ(controller.midiClipBank().name(), "Live Set");
    EXPECT_EQ(controller.midiClipBank().filePath(), clipBank.string());

    ASSERT_TRUE(VellJson::loadFile(body, arpBank.string(), std::string("VellArpBank")));
    EXPECT_EQ(body["ArpClip5"]["name"], "Run");
    EXPECT_TRUE(body.contains("ArpClip11"));
    EXPECT_EQ(controller.arpClipBank().name(), "Arps");
}

// The first content change marks the clip modified (32, 33, then the code), later ones announce
// 33 and the code; a view change marks the view edited only while the clip has a file.
TEST(ControllerClips, ChangeCodesMarkModifiedAndViewEdited)
{
    ControllerMidiClip clip(0);
    auto* listener = new CodeRecorder;
    clip.addDependent(listener);
    clip.changed(ControllerClipBase::kNotesChanged);
    clip.changed(ControllerClipBase::kAutomationChanged);
    clip.changed(ControllerClipBase::kGridXOffsetChanged);
    EXPECT_EQ(listener->codes, (std::vector<int32_t>{32, 33, 5, 33, 10, 16}));
    EXPECT_FALSE(clip.isViewEdited());

    clip.tookFile("/tmp/some folder/Groove.VellClip");
    EXPECT_EQ(clip.name(), "Groove");
    EXPECT_FALSE(clip.isModified());
    listener->codes.clear();
    clip.changed(ControllerClipBase::kGridXOffsetChanged);
    EXPECT_TRUE(clip.isViewEdited());
    EXPECT_FALSE(clip.isModified());
    EXPECT_EQ(listener->codes, std::vector<int32_t>{16});
    clip.setName("", true);
    EXPECT_TRUE(clip.filePath().empty());
    EXPECT_FALSE(clip.isViewEdited());
    clip.removeDependent(listener);
    listener->release();

    EXPECT_EQ(ControllerMidiClip(0).displayName(), "Clip 1");
    EXPECT_EQ(ControllerArpClip(0).displayName(), "Pattern 1");
    EXPECT_EQ(ControllerMidiClip(-1).displayName(), "Clip 0");
}

// One note per slice on consecutive keys up to 127, lasting to the next slice; the view shows the
// notes; the processor receives the whole clip for the slot.
TEST(ControllerClips, ClipFromSlices)
{
    ControllerFixture fixture;
    fixture.connectRecorder();
    NorvaController& controller = *fixture.controller;
    ControllerMidiClip& clip = *controller.midiClipBank().clip(2);
    addNote(clip, 10, 0.0, 1.0);
    clip.setName("Old", false);

    buildClipFromSlices(clip, {0.0, 0.5, 0.75}, 4.0, 60, false);
    using Note = ClipNote;
    EXPECT_EQ(notesOf(clip), (std::vector<Note>{{60, 0.0, 2.0}, {61, 2.0, 1.0}, {62, 3.0, 1.0}}));
    EXPECT_EQ(clip.regionEndBeats, 4.0);
    EXPECT_EQ(clip.gridHeight, 8.0);
    EXPECT_EQ(clip.gridYOffset, 59.5);
    EXPECT_TRUE(clip.name().empty());
    const auto records = sentRecords<ClipLoadData>(fixture, "ClipLoadData");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].target, "ClipPlayer");
    EXPECT_EQ(records[0].slot, 2);
    EXPECT_EQ(records[0].parameters[2], midiClipParamSpecs()[2].defaultNormalized);

    std::vector<double> many;
    for (int i = 0; i < 130; ++i)
        many.push_back(i / 130.0);
    buildClipFromSlices(clip, many, 8.0, 0, false);
    const auto notes = notesOf(clip);
    ASSERT_EQ(notes.size(), 128u);
    EXPECT_EQ(std::get<0>(notes.back()), 127);
    EXPECT_EQ(clip.gridHeight, 128.0);
    EXPECT_EQ(clip.gridYOffset, 0.0);
}

TEST(ControllerClips, SliceClipLength)
{
    struct Case
    {
        double seconds, tempo, beats;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{3.0, 120.0, 8.0}, Case{3.0, 100.0, 4.0}, Case{2.0, 120.0, 4.0},
                          Case{0.0, 120.0, 1.0}, Case{1000.0, 120.0, 256.0}, Case{nan, 120.0, 1.0}})
        EXPECT_EQ(sliceClipLengthBeats(c.seconds, c.tempo), c.beats) << c.seconds << " s at " << c.tempo;
}

// --- Clip members of documents -------------------------------------------------------------------

namespace {

// Every note numbered in timeline order, with the places of its two items.
void expectNotesNumbered(const ControllerClipBase& clip)
{
    int64_t next = 0;
    for (size_t position = 0; position < clip.timeline.size(); ++position) {
        const MidiClip::TimelineItem& item = clip.timeline[position];
        if (item.kind == MidiClip::kNoteOnItem) {
            EXPECT_EQ(item.note->noteIndex, next++);
            EXPECT_EQ(item.note->onItemIndex, int64_t(position));
        } else {
            EXPECT_EQ(item.note->offItemIndex, int64_t(position));
        }
    }
}

}  // namespace

// A clip reads the member of its slot, else the bare kind name; the content is replaced whole and
// the clip has no file and is not modified afterwards. A document without a readable "clip" leaves
// the clip as it was.
TEST(ControllerClips, ClipFromJsonReadsTheMemberOfTheSlot)
{
    const std::vector<ClipNote> numbered = {{60, 0.0, 2.0}, {64, 1.0, 0.5}, {60, 1.0, 0.25}};
    const std::vector<ClipNote> bare = {{40, 0.25, 0.25}};
    const nlohmann::json document = {{"MidiClip3", {{"clip", clipJsonOf(numbered, 8.0)}}},
                                     {"MidiClip", {{"clip", clipJsonOf(bare, 4.0)}}}};
    struct Case
    {
        int32_t slot;
        std::vector<ClipNote> notes;
        double regionEnd;
    };
    for (const Case& c :
         {Case{3, {{60, 0.0, 2.0}, {60, 1.0, 0.25}, {64, 1.0, 0.5}}, 8.0}, Case{5, bare, 4.0}}) {
        SCOPED_TRACE(c.slot);
        ControllerMidiClip clip(c.slot);
        addNote(clip, 100, 3.0, 1.0);
        clip.tookFile("/tmp/Old.VellClip");
        clip.changed(ControllerClipBase::kNotesChanged);
        ASSERT_TRUE(clip.isModified());
        auto* listener = new CodeRecorder;
        clip.addDependent(listener);
        ASSERT_TRUE(clip.clipFromJson(document));
        EXPECT_EQ(notesOf(clip), c.notes);
        EXPECT_EQ(clip.regionEndBeats, c.regionEnd);
        expectNotesNumbered(clip);
        EXPECT_FALSE(clip.isModified());
        EXPECT_TRUE(clip.filePath().empty());
        for (int32_t code : {5, 10, 13, 14})
            EXPECT_NE(std::find(listener->codes.begin(), listener->codes.end(), code), listener->codes.end())
                << code;
        EXPECT_EQ(listener->codes.back(), ControllerClipBase::kFileStateChanged);
        clip.removeDependent(listener);
        listener->release();
    }

    for (const nlohmann::json& unreadable :
         {nlohmann::json::object(), nlohmann::json::array(), nlohmann::json{{"MidiClip2", 7}},
          nlohmann::json{{"MidiClip2", {{"name", "No Clip"}}}}, nlohmann::json{{"MidiClip2", {{"clip", 5}}}},
          nlohmann::json{{"MidiClip2", {{"clip", {{"notes", "many"}}}}}},
          nlohmann::json{{"MidiClip2", {{"clip", {{"notes", {{{"noteNum", "C3"}}}}}}}}}}) {
        SCOPED_TRACE(unreadable.dump());
        ControllerMidiClip clip(2);
        addNote(clip, 100, 3.0, 1.0);
        clip.tookFile("/tmp/Old.VellClip");
        EXPECT_FALSE(clip.clipFromJson(unreadable));
        EXPECT_EQ(notesOf(clip), (std::vector<ClipNote>{{100, 3.0, 1.0}}));
        EXPECT_EQ(clip.filePath(), "/tmp/Old.VellClip");
    }
}

// Clearing makes a clip empty: no notes or lanes, the region 0..4, no name, no file, not modified;
// resetting the view brings the view settings back to their defaults, else the display only fits
// the view. A MIDI slot clip first stops its slot at once (an arp pattern does not); with sending,
// the processor's copy becomes the empty clip with the slot's default parameters.
TEST(ControllerClips, ClearClipEmptiesTheClip)
{
    ControllerFixture fixture;
    fixture.connectRecorder();
    NorvaController& controller = *fixture.controller;
    using LaneTab = ControllerClipBase::LaneTab;
    struct Case
    {
        ControllerClipBase* clip;
        bool resetView;
        bool send;
        bool stops;
        const char* target;
        double defaultParameter;  // the slot's parameter 2 at its default
    };
    const double midiDefault = midiClipParamSpecs()[2].defaultNormalized;
    const double arpDefault = arpClipParamSpecs()[2].defaultNormalized;
    for (const Case& c :
         {Case{controller.midiClipBank().clip(3), true, true, true, "ClipPlayer", midiDefault},
          Case{controller.midiClipBank().clip(4), false, false, true, "", 0.0},
          Case{controller.arpClipBank().clip(1), true, true, false, "Arp", arpDefault}}) {
        ControllerClipBase& clip = *c.clip;
        SCOPED_TRACE(clip.memberKey(false));
        addNote(clip, 10, 5.0, 1.0);
        clip.regionEndBeats = 8.0;
        clip.lanes[3] = std::make_unique<AutomationPoints>();
        clip.tookFile("/tmp/Old.VellClip");
        clip.changed(ControllerClipBase::kNotesChanged);
        clip.gridDivision = 8;
        clip.gridWidth = 16.0;
        clip.laneTabs.push_back(LaneTab{ControllerClipBase::LaneKind::Automation, 3});
        // The slot parameter 2 away from its default: the cleared clip goes with the default.
        vst3::Parameter* parameter =
            controller.getParameterObject(clip.slotParams().idOf(clip.slotIndex(), 2));
        ASSERT_NE(parameter, nullptr);
        parameter->setNormalized(parameter->getNormalized() > 0.5 ? 0.0 : 1.0);
        const size_t stopsBefore = sentRecords<ClipEvent>(fixture, "ClipEvent").size();
        const size_t loadsBefore = sentRecords<ClipLoadData>(fixture, "ClipLoadData").size();
        auto* listener = new CodeRecorder;
        clip.addDependent(listener);

        clip.clearClip(c.resetView, c.send);
        EXPECT_TRUE(notesOf(clip).empty());
        EXPECT_EQ(clip.lanes[3], nullptr);
        EXPECT_EQ(clip.regionStartBeats, 0.0);
        EXPECT_EQ(clip.regionEndBeats, 4.0);
        EXPECT_TRUE(clip.name().empty());
        EXPECT_TRUE(clip.filePath().empty());
        EXPECT_FALSE(clip.isModified());
        EXPECT_FALSE(clip.isViewEdited());
        EXPECT_EQ(clip.gridDivision, c.resetView ? 4 : 8);
        EXPECT_EQ(clip.gridWidth, c.resetView ? 4.0 : 16.0);
        EXPECT_EQ(clip.displayLength, c.resetView ? 4.0 : 16.0);
        EXPECT_EQ(clip.laneTabs.size(), c.resetView ? 1u : 2u);
        for (int32_t code : {5, 10, 13})
            EXPECT_NE(std::find(listener->codes.begin(), listener->codes.end(), code), listener->codes.end())
                << code;
        EXPECT_EQ(listener->codes.back(), ControllerClipBase::kFileStateChanged);
        clip.removeDependent(listener);
        listener->release();

        const auto stops = sentRecords<ClipEvent>(fixture, "ClipEvent");
        ASSERT_EQ(stops.size(), stopsBefore + (c.stops ? 1u : 0u));
        if (c.stops) {
            const ClipEvent& stop = stops.back();
            EXPECT_EQ(stop.slot, clip.slotIndex());
            EXPECT_EQ(stop.velocity, 0.0f);
            EXPECT_EQ(stop.first, 5);  // every kind of play
            EXPECT_EQ(stop.flag2, 1);
            EXPECT_EQ(stop.flag3, 1);
        }
        const auto loads = sentRecords<ClipLoadData>(fixture, "ClipLoadData");
        ASSERT_EQ(loads.size(), loadsBefore + (c.send ? 1u : 0u));
        if (c.send) {
            EXPECT_STREQ(loads.back().target, c.target);
            EXPECT_EQ(loads.back().slot, clip.slotIndex());
            EXPECT_EQ(loads.back().parameters[2], c.defaultParameter);
        }
    }
}

// The clip of slot 12, which takes the processor's recordings, sends its content to the
// processor's recording clip (so that earlier passes sound again) but never stops a slot.
TEST(ControllerClips, TheRecordingClipIsSlotTwelveAndStopsNoSlot)
{
    ControllerFixture fixture;
    fixture.connectRecorder();
    ControllerMidiClip& clip = fixture.controller->recordingClip();
    EXPECT_EQ(clip.slotIndex(), ControllerMidiClip::kRecordingSlot);
    EXPECT_EQ(clip.displayName(), "Clip 13");
    addNote(clip, 60, 0.0, 1.0);
    clip.clearClip(true, true);
    clip.sendClipLoadData(true, true);
    EXPECT_TRUE(notesOf(clip).empty());
    EXPECT_TRUE(sentRecords<ClipEvent>(fixture, "ClipEvent").empty());
    const auto loads = sentRecords<ClipLoadData>(fixture, "ClipLoadData");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads.back().slot, ControllerMidiClip::kRecordingSlot);
}

// The MIDI clip slot selection follows the clip player page's current clip and the arp pattern
// slot selection the arpeggiator's current pattern: a slot outside the selected group becomes the
// selection (announced), one inside only moves the anchor. Either change empties the lasso.
TEST(ControllerClips, SlotSelectionsAndLassoFollowTheCurrentClip)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    ControllerContext& context = controller.getControllerContext();
    ClipSelection& clips = *context.clipSelection;
    ClipSelection& patterns = *context.arpClipSelection;
    LassoSelection& lasso = *context.lassoSelection;
    EXPECT_EQ(clips.watchedParamId(), NorvaController::kSelectedClipParamID);
    EXPECT_EQ(patterns.watchedParamId(), NorvaController::kActiveArpClipParamID);
    auto* clipCodes = new CodeRecorder;
    auto* lassoCodes = new CodeRecorder;
    clips.addDependent(clipCodes);
    lasso.addDependent(lassoCodes);
    auto setCurrent = [&](ParamID id, double plain) {
        vst3::Parameter* parameter = controller.getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        ASSERT_TRUE(parameter->setNormalized(parameter->toNormalized(plain))) << id;
    };

    clips.selectedSlots = {3, 5};
    lasso.notes.push_back(std::make_shared<MidiNote>());
    lasso.automationPoints = {2};
    setCurrent(NorvaController::kSelectedClipParamID, 5.0);
    EXPECT_EQ(clips.selectedSlots, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(clips.anchorSlot, 5);
    EXPECT_TRUE(clipCodes->codes.empty());
    EXPECT_TRUE(lasso.notes.empty());
    EXPECT_TRUE(lasso.automationPoints.empty());
    EXPECT_TRUE(lasso.notesRangeDirty);
    EXPECT_EQ(lassoCodes->codes, std::vector<int32_t>{LassoSelection::kCleared});

    setCurrent(NorvaController::kSelectedClipParamID, 7.0);
    EXPECT_EQ(clips.selectedSlots, std::vector<int32_t>{7});
    EXPECT_EQ(clips.anchorSlot, 7);
    EXPECT_EQ(clipCodes->codes, std::vector<int32_t>{ClipSelection::kSelectionChanged});

    setCurrent(NorvaController::kActiveArpClipParamID, 2.0);
    EXPECT_EQ(patterns.selectedSlots, std::vector<int32_t>{2});
    EXPECT_EQ(clips.selectedSlots, std::vector<int32_t>{7});
    // An empty lasso is cleared, and says so, all the same.
    EXPECT_EQ(lassoCodes->codes.size(), 3u);
    EXPECT_FALSE(lasso.notesRangeDirty);

    clips.removeDependent(clipCodes);
    lasso.removeDependent(lassoCodes);
    clipCodes->release();
    lassoCodes->release();
}

// Slot parameter values from a member: "parameters" are normalized, "plainParams" plain values or
// the names of named values (a name the list lacks reads as the default); what the member does not
// name, or names with a value of another type, keeps its value. A clip of no slot has no slot
// parameters to read plain values for.
TEST(ControllerClips, ParametersFromJsonNormalizedPlainAndNamedValues)
{
    const auto& specs = midiClipParamSpecs();
    constexpr size_t kMode = 0;
    constexpr size_t kSpan = 6;
    constexpr size_t kTranspose = 7;
    constexpr double kKept = 0.125;
    struct Case
    {
        const char* what;
        int32_t slot;
        nlohmann::json member;
        size_t index;
        double expected;
    };
    const Case cases[] = {
        {"normalized", 4, {{"parameters", {{"kParamTranspose", 0.75}}}}, kTranspose, 0.75},
        {"normalized held to 0..1", 4, {{"parameters", {{"kParamTranspose", 7.0}}}}, kTranspose, 1.0},
        {"plain", 4, {{"plainParams", {{"kParamTranspose", -12}}}}, kTranspose, 36.0 / 96.0},
        {"plain wins over normalized",
         4,
         {{"parameters", {{"kParamTranspose", 0.75}}}, {"plainParams", {{"kParamTranspose", 24}}}},
         kTranspose,
         72.0 / 96.0},
        {"value name", 4, {{"plainParams", {{"kParamPlaybackMode", "Reverse"}}}}, kMode, 1.0 / 8.0},
        {"plain value of a named parameter",
         4,
         {{"plainParams", {{"kParamSpanKeyboardMode", 2}}}},
         kSpan,
         2.0 / 3.0},
        {"unknown value name",
         4,
         {{"plainParams", {{"kParamPlaybackMode", "Sideways"}}}},
         kMode,
         specs[kMode].defaultNormalized},
        {"\"default\"", 4, {{"plainParams", "default"}}, kTranspose, kKept},
        {"unknown parameter name", 4, {{"plainParams", {{"kParamSwing", 0.2}}}}, kTranspose, kKept},
        {"mistyped plain", 4, {{"plainParams", {{"kParamTranspose", {1, 2}}}}}, kTranspose, kKept},
        {"mistyped normalized", 4, {{"parameters", {{"kParamTranspose", "high"}}}}, kTranspose, kKept},
        {"no slot", 12, {{"plainParams", {{"kParamTranspose", -12}}}}, kTranspose, kKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerMidiClip clip(c.slot);
        std::array<double, ClipLoadData::kMaxParameters> values{};
        values.fill(kKept);
        clip.parametersFromJson({{"MidiClip" + std::to_string(c.slot), c.member}}, values);
        EXPECT_DOUBLE_EQ(values[c.index], c.expected);
        for (size_t i = 0; i < values.size(); ++i) {
            if (i != c.index) {
                EXPECT_EQ(values[i], kKept) << i;
            }
        }
    }
}

// A clip's name and view settings written and read back into another slot's clip; keys of older
// files, defaults for missing keys and values held to their ranges.
TEST(ControllerClips, ViewSettingsReadBackAndDefaults)
{
    ControllerMidiClip written(1);
    written.setName("Lead", false);
    written.displayLength = 16.0;
    written.gridXOffset = 2.0;
    written.gridWidth = 8.0;
    written.gridYOffset = 30.0;
    written.gridHeight = 20.0;
    written.noteFoldMode = ControllerClipBase::NoteFoldMode::AllNotesInKey;
    written.gridDivision = 3;
    written.snapEnabled = false;
    written.autoAdjustGrid = true;
    written.selectedLane = {ControllerClipBase::LaneKind::Automation, 129};
    written.laneTabs = {{ControllerClipBase::LaneKind::Attribute, 0},
                        {ControllerClipBase::LaneKind::Automation, 129}};
    nlohmann::json out = nlohmann::json::object();
    written.viewSettingsToJson(out, true);

    ControllerMidiClip read(7);
    read.tookFile("/tmp/Old.VellClip");
    read.gridDivision = 16;
    read.changed(ControllerClipBase::kGridDivisionChanged);
    ASSERT_TRUE(read.isViewEdited());
    read.viewSettingsFromJson(out);
    EXPECT_EQ(read.name(), "Lead");
    EXPECT_EQ(read.filePath(), "/tmp/Old.VellClip");
    EXPECT_FALSE(read.isViewEdited());
    nlohmann::json again = nlohmann::json::object();
    read.viewSettingsToJson(again, true);
    EXPECT_EQ(again, out);

    // A member without view keys returns the view to its defaults; the display fits the content.
    addNote(read, 60, 4.0, 1.0);
    read.viewSettingsFromJson({{"MidiClip7", nlohmann::json::object()}});
    EXPECT_EQ(read.name(), "");
    EXPECT_EQ(read.displayLength, 8.0);
    EXPECT_EQ(read.gridYOffset, 48.0);
    EXPECT_EQ(read.gridHeight, 36.0);
    EXPECT_EQ(read.laneTabs, std::vector<ControllerClipBase::LaneTab>{{}});

    using Tab = ControllerClipBase::LaneTab;
    using Kind = ControllerClipBase::LaneKind;
    struct Case
    {
        const char* what;
        nlohmann::json member;
        std::function<void(const ControllerMidiClip&)> check;
    };
    const Case cases[] = {
        {"ticks win over beats",
         {{"gridWidth_PPQ", 7680}, {"gridWidth_Beats", 4}},
         [](const auto& clip) { EXPECT_EQ(clip.gridWidth, 2.0); }},
        {"empty tab list",
         {{"laneTabs", nlohmann::json::array()}},
         [](const auto& clip) { EXPECT_EQ(clip.laneTabs, std::vector<Tab>{Tab{}}); }},
        {"the attribute tab follows",
         {{"laneTabs", {{{"type", "Automation"}, {"subType", 1}}}}},
         [](const auto& clip) {
             EXPECT_EQ(clip.laneTabs, (std::vector<Tab>{{Kind::Automation, 1}, {}}));
         }},
        {"one attribute tab",
         {{"laneTabs",
           {{{"type", "Attribute"}, {"subType", 0}},
            {{"type", "Expression"}, {"subType", 9}},
            {{"type", "Attribute"}, {"subType", 0}}}}},
         [](const auto& clip) {
             EXPECT_EQ(clip.laneTabs, (std::vector<Tab>{{}, {Kind::Expression, 4}}));
         }},
        {"unknown fold mode",
         {{"noteFoldMode", "Sideways"}},
         [](const auto& clip) { EXPECT_EQ(clip.noteFoldMode, ControllerClipBase::NoteFoldMode::Off); }},
        {"fold mode as a number",
         {{"noteFoldMode", 1}},
         [](const auto& clip) { EXPECT_EQ(clip.noteFoldMode, ControllerClipBase::NoteFoldMode::NotesUsed); }},
        {"rows held to the clip",
         {{"gridYOffset_Rows", 200}, {"gridHeight_Rows", 500}},
         [](const auto& clip) {
             EXPECT_EQ(clip.gridYOffset, 120.0);
             EXPECT_EQ(clip.gridHeight, 8.0);
         }},
        {"offset past the end",
         {{"gridXOffset_Beats", 4000}},
         [](const auto& clip) {
             EXPECT_EQ(clip.gridXOffset, 3995.96875);
             EXPECT_EQ(clip.gridWidth, 1.0 / 32.0);
         }},
        {"mistyped values",
         {{"gridDivision", "8"}, {"snapEnabled", 0}, {"name", 5}, {"selectedLane", "Lane"}},
         [](const auto& clip) {
             EXPECT_EQ(clip.gridDivision, 4);
             EXPECT_TRUE(clip.snapEnabled);
             EXPECT_EQ(clip.name(), "");
             EXPECT_EQ(clip.selectedLane, Tab{});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerMidiClip clip(0);
        clip.viewSettingsFromJson({{"MidiClip", c.member}});
        c.check(clip);
    }
}

// The clipboard copy of a slot clip carries the slot's parameter values, the clip's view settings
// and file state; the copy of a clip of no slot carries the defaults. Copies are independent.
TEST(ControllerClips, ClipboardCopyOfAControllerClip)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    const auto& specs = midiClipParamSpecs();
    vst3::Parameter* transpose = controller.getParameterObject(makeMidiClipParamID(2, 7));
    ASSERT_NE(transpose, nullptr);
    transpose->setNormalized(transpose->toNormalized(-12.0));

    ControllerMidiClip& slot = *controller.midiClipBank().clip(2);
    addNote(slot, 62, 0.5, 1.0);
    slot.tookFile("/tmp/Riff.VellClip");
    slot.changed(ControllerClipBase::kNotesChanged);
    slot.gridDivision = 8;

    ClipboardMidiClip copy = ClipboardMidiClip::fromControllerClip(slot);
    EXPECT_EQ(notesOf(copy), notesOf(slot));
    EXPECT_DOUBLE_EQ(copy.parameterValues[7], 36.0 / 96.0);
    EXPECT_DOUBLE_EQ(copy.parameterValues[2], 11.0 / 14.0);
    EXPECT_EQ(copy.parameterValues[13], 0.0);
    EXPECT_EQ(copy.name(), "Riff");
    EXPECT_EQ(copy.viewSettings, (nlohmann::json{{"MidiClip", {{"name", "Riff"}, {"gridDivision", 8}}}}));
    EXPECT_EQ(copy.filePath, "/tmp/Riff.VellClip");
    EXPECT_TRUE(copy.modified);
    EXPECT_GE(copy.timelineCapacity, 2u);

    ClipboardMidiClip second = copy;
    second.timeline.front().note->noteNum = 70;
    second.viewSettings["MidiClip"]["name"] = "Other";
    EXPECT_EQ(notesOf(copy), notesOf(slot));
    EXPECT_EQ(copy.name(), "Riff");

    ControllerMidiClip scratch(-1);
    const ClipboardMidiClip defaults = ClipboardMidiClip::fromControllerClip(scratch);
    for (size_t i = 0; i < specs.size(); ++i)
        EXPECT_EQ(defaults.parameterValues[i], specs[i].defaultNormalized) << i;
    EXPECT_EQ(defaults.name(), "");
}

// An arp clip's shape, short name and the values the arpeggiator plays: the clip's own value
// shifted by its modifier of the Arp module.
TEST(ControllerClips, ArpClipShapeShortNameAndEffectiveValues)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    ControllerArpClip& clip = *controller.arpClipBank().clip(0);
    EXPECT_EQ(clip.displayName(), "Pattern 1");
    clip.setName("Run", false);
    EXPECT_EQ(clip.getShape(), 1);
    EXPECT_EQ(clip.shortName(), "1");
    const ParamID shape = makeArpClipParamID(0, ControllerArpClip::kParamShape);
    controller.setParamNormalized(shape, 0.0);
    EXPECT_EQ(clip.getShape(), 0);
    EXPECT_EQ(clip.shortName(), "Run");
    controller.setParamNormalized(shape, 3.0 / 19.0);
    EXPECT_EQ(clip.getShape(), 3);

    // Offset (index 1) and its modifier "Arp Offset" (index 4).
    const ParamID modifier = makeParamID("Arp", 0, 4);
    EXPECT_EQ(modifier, 12000004u);
    for (const auto& [clipOffset, shift, expected] :
         {std::tuple{0.5, 0.5, 0.0}, std::tuple{0.5, 1.0, 8.0}, std::tuple{0.5, 0.625, 4.0},
          std::tuple{1.0, 1.0, 8.0}, std::tuple{1.0, 0.0, -8.0}}) {
        controller.setParamNormalized(makeArpClipParamID(0, 1), clipOffset);
        controller.setParamNormalized(modifier, shift);
        EXPECT_EQ(clip.getEffectiveParamValue(1, 4), expected) << clipOffset << " " << shift;
    }
    // No controller: the default.
    ControllerArpClip loose(3);
    EXPECT_EQ(loose.getShape(), 1);
    EXPECT_EQ(loose.getEffectiveParamValue(3, 6), 100.0);
}

// A strum-row step takes its integer value through an edit that the arpeggiator's copy receives;
// other steps, unknown indexes and an unchanged value are refused and send nothing.
TEST(ControllerClips, ArpStrumStepValueTravelsAsAnEdit)
{
    ControllerFixture fixture;
    fixture.connectRecorder();
    ControllerArpClip& clip = *fixture.controller->arpClipBank().clip(2);
    addNote(clip, 0, 0.0, 0.25);
    addNote(clip, ControllerArpClip::kStrumRow, 0.0, 0.5);
    clip.rebuildNoteList();
    int64_t strumIndex = -1;
    int64_t stepIndex = -1;
    for (const MidiClip::TimelineItem& item : clip.timeline)
        if (item.kind == MidiClip::kNoteOnItem)
            (item.note->noteNum == ControllerArpClip::kStrumRow ? strumIndex : stepIndex) =
                item.note->noteIndex;
    const auto edits = [&] {
        std::vector<std::unique_ptr<ClipEditAction>> out;
        for (const auto& bytes : sentRecords<ClipEditAction::WireBytes>(fixture, "ClipEditAction"))
            out.push_back(ClipEditAction::decode(std::span<const std::byte>(bytes.data(), bytes.size())));
        return out;
    };

    EXPECT_TRUE(clip.setSpecialStepValue(strumIndex, 2));
    for (const MidiClip::TimelineItem& item : clip.timeline)
        if (item.note->noteNum == ControllerArpClip::kStrumRow) {
            EXPECT_EQ(item.note->strumType, 2);
        }
    EXPECT_TRUE(clip.isModified());
    EXPECT_FALSE(clip.setSpecialStepValue(strumIndex, 2));
    EXPECT_FALSE(clip.setSpecialStepValue(stepIndex, 1));
    EXPECT_FALSE(clip.setSpecialStepValue(7, 1));
    EXPECT_FALSE(clip.setSpecialStepValue(-1, 1));
    const auto sent = edits();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_NE(sent[0], nullptr);
    EXPECT_EQ(sent[0]->kind, ClipEditAction::kStrumType);
    EXPECT_EQ(sent[0]->targetName(), "ArpClip");
    EXPECT_EQ(sent[0]->slotIndex, 2);
    EXPECT_EQ(sent[0]->integer, 2);
}

// An arp file's member reaches the clip, its view, and the arpeggiator's copy with the named
// parameters over the defaults; a document without the member leaves the clip and still sends
// the defaults.
TEST(ControllerClips, ArpClipLoadsFromJsonAndSendsItsParameters)
{
    ControllerFixture fixture;
    fixture.connectRecorder();
    ControllerArpClip& clip = *fixture.controller->arpClipBank().clip(4);
    const std::string gate = ArpClipParamNames.paramNameAt(3);
    const nlohmann::json document = {{"ArpClip4",
                                      {{"clip", clipJsonOf({{0, 0.0, 0.25}, {1, 0.25, 0.25}}, 1.0)},
                                       {"name", "Run"},
                                       {"plainParams", {{gate, 50.0}}}}}};
    EXPECT_TRUE(clip.loadFromJson(document));
    EXPECT_EQ(notesOf(clip), (std::vector<ClipNote>{{0, 0.0, 0.25}, {1, 0.25, 0.25}}));
    EXPECT_EQ(clip.regionEndBeats, 1.0);
    EXPECT_EQ(clip.name(), "Run");
    auto loads = sentRecords<ClipLoadData>(fixture, "ClipLoadData");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_STREQ(loads.back().target, "Arp");
    EXPECT_EQ(loads.back().slot, 4);
    EXPECT_EQ(loads.back().applyParameters, 1);
    EXPECT_DOUBLE_EQ(loads.back().parameters[3], 0.25);  // 50 % of 0..200
    EXPECT_DOUBLE_EQ(loads.back().parameters[2], arpClipParamSpecs()[2].defaultNormalized);

    EXPECT_FALSE(clip.loadFromJson(nlohmann::json{{"ArpClip7", {{"clip", clipJsonOf({}, 4.0)}}}}));
    EXPECT_EQ(notesOf(clip).size(), 2u);
    loads = sentRecords<ClipLoadData>(fixture, "ClipLoadData");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_DOUBLE_EQ(loads.back().parameters[3], arpClipParamSpecs()[3].defaultNormalized);
}

namespace {

// A clip kind's page: the parameter naming the clip it shows, its grid, scroll and fold
// parameters, the trigger octave of the module that plays the clips, and what a key fold becomes.
struct ClipPageCase
{
    bool arp;
    ParamID shownClip;
    ParamID grid;
    ParamID scroll;
    ParamID fold;
    ParamID triggerOctave;
    double keyFold;
};

double plainOf(NorvaController& controller, ParamID id)
{
    const vst3::Parameter* p = controller.getParameterObject(id);
    return p->toPlain(p->getNormalized());
}

void setPlainOf(NorvaController& controller, ParamID id, double value)
{
    const vst3::Parameter* p = controller.getParameterObject(id);
    controller.setParamNormalized(id, p->toNormalized(value));
}

}  // namespace

// Only the clip its page shows (the arpeggiator's "Arp Clip", the clip player page's selected
// clip) writes the page's grid, fold and scroll; another clip's fold change waits as
// `noteFoldPending`; an arp pattern takes key folding as folding to the used rows. The trigger
// octave turns the trigger keys on and sets their first key; a clip of no slot has none.
TEST(ControllerClips, PageParametersFollowTheEditedClip)
{
    for (const ClipPageCase& c :
         {ClipPageCase{true, 112000015, 400000002, 400000003, 400000007, 112000017, 1.0},
          ClipPageCase{false, 408000000, 408000005, 408000006, 408000010, 110000005, 2.0}}) {
        SCOPED_TRACE(c.arp ? "arp" : "MIDI");
        ControllerFixture fixture;
        ASSERT_TRUE(fixture.initialized);
        NorvaController& controller = *fixture.controller;
        const auto plain = [&](ParamID id) { return plainOf(controller, id); };
        setPlainOf(controller, c.shownClip, 3);
        const auto clipOf = [&](int32_t slot) -> ControllerClipBase& {
            return c.arp ? static_cast<ControllerClipBase&>(*controller.arpClipBank().clip(slot))
                         : *controller.midiClipBank().clip(slot);
        };
        ControllerClipBase& shown = clipOf(3);
        ControllerClipBase& other = clipOf(5);
        ASSERT_TRUE(shown.isEditedClip());
        ASSERT_FALSE(other.isEditedClip());

        const double gridBefore = plain(c.grid);
        other.setGridDivision(8);
        other.setNoteFoldMode(ControllerClipBase::NoteFoldMode::NotesUsed);
        other.setGridWidth(1.0, false);
        other.setGridXOffset(2.0, true);
        EXPECT_EQ(plain(c.grid), gridBefore);
        EXPECT_EQ(plain(c.fold), 0.0);
        EXPECT_EQ(plain(c.scroll), 0.0);
        EXPECT_TRUE(other.noteFoldPending);

        shown.setGridDivision(8);
        EXPECT_EQ(plain(c.grid), 8.0);
        shown.setSnapEnabled(false);
        EXPECT_EQ(plain(c.grid), 0.0);
        shown.setGridDivision(16);
        EXPECT_EQ(plain(c.grid), 0.0) << "no grid is shown while snap is off";
        shown.setSnapEnabled(true);
        EXPECT_EQ(plain(c.grid), 16.0);
        shown.setNoteFoldMode(ControllerClipBase::NoteFoldMode::AllNotesInKey);
        EXPECT_EQ(static_cast<double>(shown.noteFoldMode), c.keyFold);
        EXPECT_EQ(plain(c.fold), c.keyFold);
        EXPECT_FALSE(shown.noteFoldPending);
        shown.setGridWidth(1.0, false);
        shown.setDisplayLength(5.0);
        shown.setGridXOffset(2.0, true);
        EXPECT_DOUBLE_EQ(controller.getParamNormalized(c.scroll), 0.5);

        for (const auto& [octave, enabled, baseKey] :
             {std::tuple{-1.0, true, 12}, std::tuple{-3.0, false, -1}, std::tuple{2.0, true, 48}}) {
            setPlainOf(controller, c.triggerOctave, octave);
            EXPECT_EQ(shown.isMidiSelectEnabled(), enabled) << octave;
            EXPECT_EQ(shown.getMidiSelectBaseKey(), baseKey) << octave;
        }
        EXPECT_FALSE(c.arp ? ControllerArpClip(3).isMidiSelectEnabled()
                           : ControllerMidiClip(3).isMidiSelectEnabled());
    }
}

// A MIDI slot clip reads its slot's playback mode (rounded, held to 0..8), and shows a play state
// on the slot's play button; the recording clip and a clip of no player read mode 0.
TEST(ControllerClips, MidiClipsReadTheirPlaybackModeAndShowTheirPlayState)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    constexpr ParamID kSlot3PlaybackMode = 111003000;
    ControllerMidiClip& clip = *controller.midiClipBank().clip(3);
    for (const auto& [mode, read] : {std::pair{0.0, 0}, std::pair{6.0, 6}, std::pair{8.0, 8}}) {
        setPlainOf(controller, kSlot3PlaybackMode, mode);
        EXPECT_EQ(clip.getPlaybackMode(), read) << mode;
    }
    EXPECT_EQ(controller.recordingClip().getPlaybackMode(), 0);
    EXPECT_EQ(ControllerMidiClip(3).getPlaybackMode(), 0);

    const ParamID play3 = controller.getTemplateParamIDFor("MidiClip", 3, 1000);
    ASSERT_NE(play3, kNoParamID);
    for (const auto& [state, shownValue] : {std::pair{2, 1.0}, std::pair{1, 1.0}, std::pair{0, 0.0}}) {
        auto message = fixture.message("ClipPlayer");
        message->getAttributes()->setInt("ClipID", 3);
        message->getAttributes()->setInt("PlayState", state);
        controller.notify(message.get());
        EXPECT_EQ(clip.playState(), state);
        EXPECT_EQ(controller.getParamNormalized(play3), shownValue) << state;
    }
}

// Velocity-row steps take only their velocity, strum-row steps also their velocity randomness;
// a new step's velocity is 0.5 and its octave 0; the slot's bipolar switches shape the lanes.
TEST(ControllerClips, ArpStepAttributesAndBipolarLanes)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    ControllerArpClip& clip = *controller.arpClipBank().clip(1);
    addNote(clip, 0, 0.0, 0.25);
    addNote(clip, ControllerArpClip::kVelocityRow, 0.0, 0.5);
    addNote(clip, ControllerArpClip::kStrumRow, 0.5, 0.5);
    clip.rebuildNoteList();
    std::map<int32_t, int64_t> indexOfRow;
    for (const auto& note : clip.noteList())
        indexOfRow[note->noteNum] = note->noteIndex;
    for (const auto& [row, attribute, taken] : std::vector<std::tuple<int32_t, int32_t, bool>>{
             {0, kAttrChance, true},
             {ControllerArpClip::kVelocityRow, kAttrVelocity, true},
             {ControllerArpClip::kVelocityRow, kAttrVelRand, false},
             {ControllerArpClip::kVelocityRow, kAttrChance, false},
             {ControllerArpClip::kStrumRow, kAttrVelocity, true},
             {ControllerArpClip::kStrumRow, kAttrVelRand, true},
             {ControllerArpClip::kStrumRow, kAttrOctave, false},
         })
        EXPECT_EQ(clip.setNoteAttribute(indexOfRow.at(row), attribute, 0.25), taken)
            << row << " " << attribute;
    EXPECT_FALSE(clip.setNoteAttribute(9, kAttrVelocity, 0.25));
    EXPECT_EQ(clip.defaultNoteAttribute(kAttrVelocity), 0.5);
    EXPECT_EQ(clip.defaultNoteAttribute(kAttrOctave), 0.0);
    EXPECT_EQ(clip.defaultNoteAttribute(kAttrChance), 1.0);
    EXPECT_EQ(clip.defaultNoteAttribute(kAttrRelVelo), 64.0 / 127.0);

    EXPECT_TRUE(clip.isBipolarLane(129));
    EXPECT_TRUE(clip.isBipolarLane(138));
    EXPECT_FALSE(clip.isBipolarLane(1));
    EXPECT_FALSE(clip.isBipolarLane(132));
    controller.setParamNormalized(makeArpClipParamID(1, 32), 1.0);
    controller.setParamNormalized(makeArpClipParamID(1, 35), 1.0);
    EXPECT_TRUE(clip.isBipolarLane(1));
    EXPECT_TRUE(clip.isBipolarLane(132));
    EXPECT_FALSE(clip.isBipolarLane(133));
    EXPECT_FALSE(clip.isBipolarLane(7));
}

// A clip and the two selections tell their dependents "will destroy" (3) as they go.
TEST(ControllerClips, ClipsAndSelectionsAnnounceTheirDestruction)
{
    auto recorder = vst3::IPtr<CodeRecorder>::adopt(new CodeRecorder);
    {
        auto clip = vst3::IPtr<ControllerMidiClip>::adopt(new ControllerMidiClip(2));
        auto slots = vst3::IPtr<ClipSelection>::adopt(new ClipSelection);
        auto lasso = vst3::IPtr<LassoSelection>::adopt(new LassoSelection);
        clip->addDependent(recorder.get());
        slots->addDependent(recorder.get());
        lasso->addDependent(recorder.get());
    }
    EXPECT_EQ(recorder->codes.size(), 3u);
    EXPECT_EQ(std::count(recorder->codes.begin(), recorder->codes.end(), vst3::IDependent::kWillDestroy), 3);
}

// A note whose start or key changed moves to its place in note order; the notes between are
// numbered again.
TEST(ControllerClips, RepositionNoteKeepsNoteOrder)
{
    for (const auto& [index, time, key, expected] :
         std::vector<std::tuple<int64_t, double, int32_t, int64_t>>{
             {3, 0.5, 60, 1},  // earlier: towards the front
             {0, 2.5, 60, 2},  // later: towards the back
             {1, 1.0, 59, 1},  // same time, lower key: before the note it already follows
             {1, 1.0, 70, 1},  // same time, higher key: still before the note at 2
             {2, 9.0, 60, 3},  // to the end
         }) {
        ControllerMidiClip clip(0);
        for (const double start : {0.0, 1.0, 2.0, 3.0})
            addNote(clip, 60, start, 0.25);
        clip.rebuildNoteList();
        MidiNote& moved = *clip.noteList()[size_t(index)];
        const double oldTime = moved.timeStamp;
        moved.timeStamp = time;
        moved.noteNum = key;
        EXPECT_EQ(clip.repositionNote(index, oldTime, time, 60, key), expected) << index << " " << time;
        for (size_t i = 0; i < clip.noteList().size(); ++i) {
            EXPECT_EQ(clip.noteList()[i]->noteIndex, int64_t(i));
            if (i > 0) {
                const MidiNote& a = *clip.noteList()[i - 1];
                const MidiNote& b = *clip.noteList()[i];
                EXPECT_TRUE(a.timeStamp < b.timeStamp ||
                            (a.timeStamp == b.timeStamp && a.noteNum <= b.noteNum));
            }
        }
        EXPECT_EQ(clip.noteList()[size_t(expected)].get(), &moved);
    }
    ControllerMidiClip single(0);
    addNote(single, 60, 0.0, 1.0);
    single.rebuildNoteList();
    EXPECT_EQ(single.repositionNote(0, 0.0, 2.0, 60, 60), 0);
}

// A capture writes the enabled macros' values at the time selection's start (beat 0 without one),
// after a point already there; a capture of unchanged values inserts nothing, and its undo changes
// nothing; the first capture's undo takes its points out again.
TEST(ControllerClips, CaptureMacroValuesWritesTheMacroLanes)
{
    ControllerMidiClip clip(0);
    UndoManager undo;
    std::array<bool, 8> enabled{};
    std::array<double, 8> values{};
    enabled[0] = enabled[2] = true;
    values[0] = 0.25;
    values[2] = 0.75;
    clip.captureMacroValues(enabled, values, &undo);
    ASSERT_TRUE(clip.lanes[130] && clip.lanes[132]);
    EXPECT_EQ(clip.lanes[130]->front().timeStamp, 0.0);
    EXPECT_EQ(clip.lanes[132]->front().value, 0.75);
    EXPECT_FALSE(clip.lanes[131]);
    EXPECT_EQ(undo.size(), 1u);

    clip.setAutomationLane(133, AutomationPoints{{1.0, 0.1}, {2.5, 0.2}});
    clip.timeSelection = {2.5, 3.0};
    std::array<bool, 8> third{};
    third[3] = true;
    values[3] = 0.9;
    clip.captureMacroValues(third, values, &undo);
    ASSERT_EQ(clip.lanes[133]->size(), 3u);
    EXPECT_EQ((*clip.lanes[133])[2].timeStamp, 2.5);
    EXPECT_EQ((*clip.lanes[133])[2].value, 0.9);

    nlohmann::json before;
    clip.toJson(before);
    clip.captureMacroValues(third, values, &undo);
    EXPECT_EQ(undo.size(), 3u);
    undo.undo();
    nlohmann::json after;
    clip.toJson(after);
    EXPECT_EQ(after, before);
    undo.undo();
    undo.undo();
    EXPECT_FALSE(clip.laneHasPoints(130));
    EXPECT_FALSE(clip.laneHasPoints(132));
    undo.redo();
    EXPECT_TRUE(clip.laneHasPoints(130));
}
