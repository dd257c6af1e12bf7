// What an oscillator slot tells the controller at the poll: each message once per change.
#include "tests/Core/Messages/MessageSides.h"

#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "tests/support/ScratchDir.h"

#include "sdk/vst3/hosting/hostapplication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using messagetest::Received;
using messagetest::TestSide;

namespace {

// Two connected test sides stand for the processor and the controller: what a slot sends through
// the first is recorded in the second's received list, which the tests then read.
class SlotMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = vst3::IPtr<vst3::hosting::HostApplication>::adopt(
            new vst3::hosting::HostApplication("Test Host"));
        processor = vst3::IPtr<TestSide>::adopt(new TestSide);
        controller = vst3::IPtr<TestSide>::adopt(new TestSide);
        processor->initialize(host->unknown());
        controller->initialize(host->unknown());
        processor->connect(controller.get());
        controller->connect(processor.get());
        // Drops anything recorded during set-up, so each test starts from an empty list.
        controller->received.clear();
    }
    void TearDown() override
    {
        processor->disconnect(controller.get());
        controller->disconnect(processor.get());
        processor->terminate();
        controller->terminate();
    }
    // Clearing first leaves just this poll's messages in the list. The result is a copy, so it
    // stays usable after a later poll clears the list again.
    std::vector<Received> poll(OscState& slot)
    {
        controller->received.clear();
        slot.sendPendingMessages(processor.get());
        return controller->received;
    }
    // A missing key or a value of another type gives -999, which no test expects, so the
    // comparison fails with a readable number instead of an exception.
    static int64_t intOf(const Received& r, const char* key)
    {
        const auto it = r.attributes.find(key);
        return it != r.attributes.end() && std::holds_alternative<int64_t>(it->second)
                   ? std::get<int64_t>(it->second)
                   : -999;
    }

    // Declared before the two sides, so it is destroyed after them: both were initialized with it.
    vst3::IPtr<vst3::hosting::HostApplication> host;
    vst3::IPtr<TestSide> processor, controller;
};

TEST_F(SlotMessages, WavetableChangesAreSentOnce)
{
    OscState slot(2, nullptr);
    // A new slot already has messages waiting, because its default table counts as a change.
    auto first = poll(slot);
    ASSERT_EQ(first.size(), 2u);  // the frame count and the menu of a new table
    EXPECT_EQ(first[0].id, "WTOsc");
    EXPECT_EQ(intOf(first[0], "NumTables"), 4);
    EXPECT_EQ(intOf(first[0], "OscID"), 2);
    EXPECT_EQ(intOf(first[1], "UpdateMenu"), 1);
    EXPECT_EQ(intOf(first[1], "SelectTableFromPath"), 0);
    EXPECT_TRUE(poll(slot).empty());

    // Three separate changes are made before one poll, to see that none hides another.
    std::vector<float> frame(WavetableFrames::kFrameSize, 0.1f);
    slot.wavetable()->addFrame(-1, frame.data(), false);
    slot.wavetable()->setGuessedFrameSize(441);
    LFOCurveData curve;
    curve.resetToTriangle(false);
    slot.wavetable()->setRemapCurve(curve);
    const auto changed = poll(slot);
    std::vector<std::string> ids;
    for (const Received& r : changed)
        ids.push_back(r.id);
    // The order is fixed by the slot, not by the calls: the guessed frame size was set before the
    // curve, yet its WTEdit message comes last.
    EXPECT_EQ(ids, (std::vector<std::string>{"WTOsc", "WTOsc", "CurveEdit", "WTEdit"}));
    EXPECT_EQ(intOf(changed[0], "NumTables"), 5);
    EXPECT_EQ(intOf(changed[1], "UpdateRemap"), 1);
    // The curve message names the slot under ModuleID, where WTOsc uses OscID.
    EXPECT_EQ(intOf(changed[2], "ModuleID"), 2);
    EXPECT_EQ(intOf(changed[2], "UpdateGraph"), 1);
    EXPECT_EQ(intOf(changed[3], "GuessedFrameSize"), 441);
    EXPECT_TRUE(poll(slot).empty());
}

TEST_F(SlotMessages, LoadErrorsTravelAsTheirRecord)
{
    // The new slot's own first messages are taken away here, otherwise they would be counted with
    // the errors.
    OscState slot(3, nullptr);
    (void)poll(slot);
    slot.addLoadError(OscLoadError::make(OscLoadError::kCannotLoad, 5, 3, "/samples/broken.wav"));
    // A path too long for the record: of its 2000 characters 1023 arrive, followed by the
    // terminator.
    slot.addLoadError(OscLoadError::make(OscLoadError::kCannotOpen, 5, 3, std::string(2000, 'x')));
    const auto sent = poll(slot);
    ASSERT_EQ(sent.size(), 2u);
    for (const Received& r : sent) {
        ASSERT_EQ(r.id, "OscLoadError");
        const auto& bytes = std::get<std::vector<uint8_t>>(r.attributes.at("OscLoadError"));
        // The size is the same for a short and a cut path. The path takes 1024 of the 1036 bytes,
        // which leaves 12 for the three numbers. The copies below rely on this check to stay
        // within the received bytes.
        ASSERT_EQ(bytes.size(), 1036u);
    }
    OscLoadError record;
    std::memcpy(&record, std::get<std::vector<uint8_t>>(sent[0].attributes.at("OscLoadError")).data(), 1036);
    EXPECT_EQ(record.reason, 1);
    EXPECT_EQ(record.oscType, 5);
    EXPECT_EQ(record.slot, 3);
    EXPECT_STREQ(record.path, "/samples/broken.wav");
    std::memcpy(&record, std::get<std::vector<uint8_t>>(sent[1].attributes.at("OscLoadError")).data(), 1036);
    EXPECT_EQ(std::strlen(record.path), 1023u);
    EXPECT_TRUE(poll(slot).empty());

    // A table file that a preset names but that is gone.
    OscState main(1, nullptr);
    (void)poll(main);
    // The load fails but the table's name is kept, so the slot has a menu change to report besides
    // the error.
    EXPECT_FALSE(main.wavetable()->loadTableFromJson({{"pathToWT", "/tables/gone.wav"}}));
    const auto missing = poll(main);
    ASSERT_EQ(missing.size(), 2u);  // the menu of the kept name, then the error
    EXPECT_EQ(missing[1].id, "OscLoadError");
    std::memcpy(&record, std::get<std::vector<uint8_t>>(missing[1].attributes.at("OscLoadError")).data(),
                1036);
    // Here the wavetable's own loading filled in the record, with the number the slot was built
    // with.
    EXPECT_EQ(record.reason, 0);
    EXPECT_EQ(record.oscType, 0);
    EXPECT_EQ(record.slot, 1);
    EXPECT_STREQ(record.path, "/tables/gone.wav");
    EXPECT_TRUE(poll(main).empty());

    // The slot's last poll was empty, so the single message below can come only from this change.
    slot.noise()->setParamPlain(NoiseOscState::kParamNoiseType, 2);
    const auto noise = poll(slot);
    ASSERT_EQ(noise.size(), 1u);
    EXPECT_EQ(noise[0].id, "NoiseOsc");
    EXPECT_EQ(intOf(noise[0], "OscID"), 3);
}

TEST_F(SlotMessages, SampleChangesAndRefusedSamplesAreSent)
{
    const auto folder = testsupport::scratchDir("norva_slot_messages_");
    const std::string file = (folder / "hit.wav").string();
    // Needs the sox program on the path. It makes 200 samples, which at 44.1 kHz are two cycles of
    // 441 Hz (100 samples each).
    ASSERT_EQ(
        std::system(("sox -n -r 44100 -b 16 -c 1 '" + file + "' synth 200s sine 441 2>/dev/null").c_str()),
        0);
    const std::string garbage = (folder / "garbage.wav").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load reads it.
    std::ofstream(garbage) << "no sound in here";

    OscState slot(1, nullptr);
    // The slot's type decides which name a sample change is sent under, so it is set before the
    // load and its own messages are polled away.
    slot.setParamPlain(OscState::kParamType, 2.0);
    (void)poll(slot);
    ASSERT_TRUE(slot.loadSample(2, file, false, false, nullptr));
    const auto loaded = poll(slot);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].id, "SampleOsc");
    EXPECT_EQ(intOf(loaded[0], "OscID"), 1);
    EXPECT_EQ(intOf(loaded[0], "UpdateMenu"), 1);
    EXPECT_EQ(loaded[1].id, "DumpSlicesToClip");
    EXPECT_EQ(intOf(loaded[1], "OscID"), 1);
    EXPECT_TRUE(poll(slot).empty());

    // Refused: a missing file cannot be opened (0), a file that is no sound cannot be loaded (1).
    const struct
    {
        std::string path;
        int32_t kind;
        int32_t reason;
    } refused[] = {{(folder / "gone.wav").string(), 2, 0}, {garbage, 4, 1}};
    for (const auto& r : refused) {
        EXPECT_FALSE(slot.loadSample(r.kind, r.path, false, false, nullptr));
        const auto sent = poll(slot);
        // A refused load sends the error alone: no SampleOsc message, as the slot's sample did not
        // change.
        ASSERT_EQ(sent.size(), 1u) << r.path;
        ASSERT_EQ(sent[0].id, "OscLoadError");
        OscLoadError record;
        std::memcpy(&record, std::get<std::vector<uint8_t>>(sent[0].attributes.at("OscLoadError")).data(),
                    1036);
        EXPECT_EQ(record.reason, r.reason) << r.path;
        // The record carries the type the load asked for, not the slot's: the second case reports
        // 4 while the slot is still set to 2.
        EXPECT_EQ(record.oscType, r.kind);
        EXPECT_EQ(record.slot, 1);
        EXPECT_EQ(std::string(record.path), r.path);
    }

    // Another type hears nothing of the sample state: the granular and spectral types are told
    // under their own names, the spectral one also of its filter curve.
    const struct
    {
        double type;
        std::vector<std::string> ids;
    } types[] = {{3.0, {"GranularOsc", "DumpSlicesToClip"}},
                 {4.0, {"SpectralOsc", "DumpSlicesToClip", "CurveEdit", "SpectralOsc"}},
                 {0.0, {}}};
    for (const auto& t : types) {
        slot.setParamPlain(OscState::kParamType, t.type);
        (void)poll(slot);
        // The load asks for the granular type in every round, so the differing names below follow
        // from the slot's type parameter alone.
        ASSERT_TRUE(slot.loadSample(kOsc_Granular, file, false, false, nullptr));
        LFOCurveData curve;
        curve.resetToTriangle(false);
        // The filter curve is changed in every round too, but only the row for type 4 expects a
        // CurveEdit.
        slot.spectralState()->setFilterCurve(curve);
        std::vector<std::string> ids;
        for (const Received& r : poll(slot))
            ids.push_back(r.id);
        EXPECT_EQ(ids, t.ids) << t.type;
    }
}

}  // namespace
