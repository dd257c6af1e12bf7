// Whole clips handed from the editor to the processor ("ClipLoadData"): the slot takes the clip at
// the next block, the sound saves it, the clip it replaced is freed on the message thread, and a
// record for a slot that no module has leaves everything as it was.
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ContainerTools.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/memorystream.h"
#include "source/Core/Messages/AddressRegistry.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/Modules/Clips/MidiClip.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace vst3;
using nlohmann::json;

namespace {

// A clip of the given notes (pitch, start) a half beat long, on the given region.
std::unique_ptr<MidiClip> makeClip(std::initializer_list<std::pair<int, double>> notes, double start = 0.0,
                                   double end = 4.0, double offset = 0.0)
{
    json object = {{"regionStartBeats", start}, {"regionEndBeats", end}, {"regionOffsetBeats", offset}};
    object["notes"] = json::array();
    for (const auto& [pitch, time] : notes)
        object["notes"].push_back({{"noteNum", pitch}, {"timeStamp", time}, {"length", 0.5}});
    auto clip = std::make_unique<MidiClip>();
    clip->fromJson(object);
    return clip;
}

class ClipLoading : public ProcessingProcessorFixture
{
protected:
    // Sends the record with `clip` offered as its clip; answers whether the processor claimed it.
    // A claimed clip is the processor's, so the test lets go of it.
    bool sendLoad(ClipLoadData record, std::unique_ptr<MidiClip> clip)
    {
        const AddressRegistry::Offer offer =
            AddressRegistry::global().offer(clip.get(), AddressKind::MidiClip);
        record.clip = reinterpret_cast<uintptr_t>(clip.get());
        controller->received.clear();
        EXPECT_EQ(dsp->notify(TestMessage("ClipLoadData").record("ClipLoadData", record).get()), kResultOk);
        edited = false;
        for (const messagetest::Received& r : controller->received)
            edited = edited || r.id == "PresetEdited";
        if (!offer.wasClaimed())
            return false;
        (void)clip.release();
        return true;
    }
    void runBlock()
    {
        block.beginBlock(64);
        ASSERT_EQ(dsp->process(block.data()), kResultOk);
    }
    // A message with no effect: notify collects the messages that the audio thread applied.
    void collect() { dsp->notify(TestMessage("MasterOpClip").get()); }
    std::vector<uint8_t> state()
    {
        auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
        EXPECT_EQ(dsp->getState(stream.get()), kResultOk);
        return std::vector<uint8_t>(stream->bytes().begin(), stream->bytes().end());
    }
    // `filter` applied by jq to the saved sound's payload (zstd, then CBOR to JSON), compact.
    std::string savedWithJq(const std::string& filter)
    {
        const std::string path = testsupport::writeContainerPayload(state(), "clipload.zst");
        return testsupport::commandOutput("zstd -q -dc '" + path +
                                          "' | /usr/bin/python3 -c 'import cbor2, json, sys; "
                                          "print(json.dumps(cbor2.load(sys.stdin.buffer)))' | jq -c '" +
                                          filter + "'");
    }
    // The clip slot parameters (module type, instance, index) that the next poll reports.
    std::set<std::tuple<std::string, int32_t, int32_t>> reportedParams()
    {
        std::set<std::tuple<std::string, int32_t, int32_t>> out;
        for (const messagetest::Received& r : poll("PrivateParamChange")) {
            const auto& bytes = std::get<std::vector<uint8_t>>(r.attributes.at("PrivateParamChange"));
            PrivateParamChange record;
            if (bytes.size() != sizeof record)
                continue;
            std::memcpy(&record, bytes.data(), sizeof record);
            const std::string type = record.moduleType;
            if (type == "MidiClip" || type == "ArpClip")
                out.emplace(record.moduleType, record.moduleIndex, record.paramIndex);
        }
        return out;
    }

    HostProcessData block{std::vector<int32>{}, std::vector<int32>{2}, 64};
    bool edited = false;
};

ClipLoadData record(const char* target, int32_t slot, bool apply, bool ownRegion,
                    std::span<const double> values = {})
{
    ClipLoadData data;
    data.fill(values, target, slot, apply, ownRegion);
    return data;
}

TEST_F(ClipLoading, ALoadedClipIsPlayedSavedAndReportedAndTheOldOneFreedOffTheAudioThread)
{
    const std::array<double, 41> values{};  // all 0, off every default of the second parameter
    const struct
    {
        const char* target;
        int32_t slot;
        bool apply;
        const char* type;  // the slot module's type name
        const char* jqFilter;
    } cases[] = {
        {"ClipPlayer", 3, true, "MidiClip", ".MidiClip3.clip.notes | map(.noteNum)"},
        {"ClipPlayer", 11, false, "MidiClip", ".MidiClip11.clip.notes | map(.noteNum)"},
        {"Arp", 5, true, "ArpClip", ".ArpClip5.clip.notes | map(.noteNum)"},
    };
    for (const auto& c : cases) {
        VellModule& module = std::string(c.target) == "Arp"
                                 ? static_cast<VellModule&>(dsp->arp().clip(c.slot))
                                 : dsp->clipPlayer().clip(c.slot);
        std::shared_ptr<MidiClip>& slotClip = std::string(c.target) == "Arp"
                                                  ? dsp->arp().clip(c.slot).clip
                                                  : dsp->clipPlayer().clip(c.slot).clip;
        const std::weak_ptr<MidiClip> replaced = slotClip;
        const double before = module.param(1).normalized;
        auto clip = makeClip({{60, 0.0}, {67, 1.5}});
        const MidiClip* sent = clip.get();
        ASSERT_TRUE(sendLoad(record(c.target, c.slot, c.apply, true, values), std::move(clip))) << c.target;
        EXPECT_TRUE(edited) << c.target;
        // The host processes: the slot takes the clip with the next block.
        EXPECT_NE(slotClip.get(), sent) << c.target;
        runBlock();
        ASSERT_EQ(slotClip.get(), sent) << c.target;
        EXPECT_EQ(module.param(1).normalized, c.apply ? 0.0 : before) << c.target;
        EXPECT_NE(before, 0.0) << c.target;

        // The replaced clip went back with the message; the message thread frees it.
        EXPECT_FALSE(replaced.expired()) << c.target;
        collect();
        EXPECT_TRUE(replaced.expired()) << c.target;

        // Applied parameters are reported back, each once; a load without them reports nothing.
        const auto reports = reportedParams();
        EXPECT_EQ(reports.size(), c.apply ? static_cast<size_t>(module.numParams()) : 0u) << c.target;
        if (c.apply) {
            EXPECT_TRUE(reports.contains({c.type, c.slot, module.numParams() - 1})) << c.target;
        }
        if (c.jqFilter) {
            EXPECT_EQ(savedWithJq(c.jqFilter), "[60,67]\n") << c.target;
        }
    }
}

TEST_F(ClipLoading, TheSlotKeepsItsRegionUnlessTheClipBringsItsOwn)
{
    MidiClipModule& slot = dsp->clipPlayer().clip(2);
    slot.setParamNormalized(MidiClipModule::kParamRegionOffset, 0.5, 0);  // half the region, 1/16 grid
    ASSERT_TRUE(sendLoad(record("ClipPlayer", 2, false, true), makeClip({{60, 0.0}}, 0.0, 8.0, 3.0)));
    runBlock();
    EXPECT_EQ(slot.startOffset, 7.0);  // 4 beats into the region, after its own 3

    const struct
    {
        bool ownRegion;
        std::array<double, 3> sent;      // the loaded clip's region: start, end, offset
        std::array<double, 3> expected;  // the slot clip's region afterwards
        double startOffset;
    } cases[] = {
        // The slot's region stays; so does the start.
        {false, {1.0, 2.5, 0.5}, {0.0, 8.0, 3.0}, 7.0},
        // The clip's own region: half of 1.5 beats on the 1/16 grid, after its own offset.
        {true, {1.0, 2.5, 0.0}, {1.0, 2.5, 0.0}, 0.75},
        {true, {1.0, 2.5, 0.5}, {1.0, 2.5, 0.5}, 1.25},
        // An offset at or past the region's length counts as none.
        {true, {1.0, 2.5, 1.5}, {1.0, 2.5, 1.5}, 0.75},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(sendLoad(record("ClipPlayer", 2, false, c.ownRegion),
                             makeClip({{62, 0.0}}, c.sent[0], c.sent[1], c.sent[2])));
        runBlock();
        const MidiClip& loaded = *slot.clip;
        EXPECT_EQ(loaded.timeline.front().note->noteNum, 62);
        EXPECT_EQ((std::array{loaded.regionStartBeats, loaded.regionEndBeats, loaded.regionOffsetBeats}),
                  c.expected)
            << c.ownRegion << " " << c.startOffset;
        EXPECT_EQ(slot.startOffset, c.startOffset) << c.ownRegion;
        // Back to the first clip's region.
        ASSERT_TRUE(sendLoad(record("ClipPlayer", 2, false, true), makeClip({{60, 0.0}}, 0.0, 8.0, 3.0)));
        runBlock();
        EXPECT_EQ(slot.startOffset, 7.0);
    }
}

TEST_F(ClipLoading, TheRecordingAndPreviewSlotsTakeTheirClipsUnreported)
{
    // The recording clip is exchanged whole.
    auto recording = makeClip({{48, 0.0}, {50, 1.0}, {52, 2.0}});
    const MidiClip* sent = recording.get();
    ASSERT_TRUE(
        sendLoad(record("ClipPlayer", ClipPlayer::kRecordingClipSlot, true, true), std::move(recording)));
    runBlock();
    EXPECT_EQ(&dsp->clipPlayer().recordingClip(), sent);

    // The preview slot takes only its playback settings and marks no edit.
    std::array<double, 13> values{};
    values.fill(1.0);
    MidiClipModule& extra = dsp->clipPlayer().extraClip();
    const double playbackMode = extra.param(0).normalized;
    ASSERT_TRUE(sendLoad(record("ClipPlayer", ClipPlayer::kExtraClipSlot, true, true, values),
                         makeClip({{72, 0.0}})));
    EXPECT_FALSE(edited);
    runBlock();
    EXPECT_EQ(extra.clip->noteCount(), 1u);
    EXPECT_EQ(extra.param(0).normalized, playbackMode);
    for (int32_t index : {3, 7, 8, 9, 10, 11})
        EXPECT_EQ(extra.param(index).normalized, 1.0) << index;
    EXPECT_EQ(extra.param(MidiClipModule::kParamRegionOffset).normalized, 0.0);
    EXPECT_TRUE(reportedParams().empty());
}

TEST_F(ClipLoading, RecordsForSlotsNoModuleHasChangeNothing)
{
    const std::vector<uint8_t> before = state();
    const struct
    {
        const char* target;
        int32_t slot;
    } cases[] = {{"Arp", 12}, {"Arp", -1}, {"ClipPlayer", 14}, {"ClipPlayer", -1}, {"Drums", 0}, {"", 3}};
    for (const auto& c : cases) {
        EXPECT_FALSE(sendLoad(record(c.target, c.slot, true, true), makeClip({{60, 0.0}})))
            << c.target << " " << c.slot;
        EXPECT_FALSE(edited) << c.target << " " << c.slot;
        EXPECT_EQ(dsp->keptMessageCount(), 0u);
    }
    runBlock();
    EXPECT_EQ(testsupport::payloadThroughTools(state(), "after"),
              testsupport::payloadThroughTools(before, "before"));
}

}  // namespace
