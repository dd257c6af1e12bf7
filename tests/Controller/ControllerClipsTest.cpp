#include "ClipNotes.h"
#include "ControllerFixture.h"

#include "source/Controller/Clips/ClipFromSlices.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/State/VellJson.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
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
