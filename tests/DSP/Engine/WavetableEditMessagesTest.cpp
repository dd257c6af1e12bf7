// The wavetable editor's actions through the controller's messages: undo records and their
// count, the clipboards, other-slot actions and their refusals, the warp render's alerts and the
// frame sent to the noise oscillator.
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/support/BinaryTempHome.h"

#include "source/DSP/Oscillators/WarpModes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using messagetest::Received;

namespace {

// Sends editor actions from the controller as messages, then compares copies of the processor's
// wavetables taken before and after, along with the messages polled back. An edit carries an
// action number, a slot and a value, and for some actions the value is the index of another slot.
// Undo records are not made by the edit helper: a test has to request one before the edit it wants
// to take back.
constexpr int kFrame = WavetableFrames::kFrameSize;

class WavetableEditMessages : public ProcessingProcessorFixture
{
protected:
    // The selection is one flag per frame, 256 in all, so {1, 3} sets flags 1 and 3; an index of
    // 256 or more would write past the end. With nothing selected the attribute is left out, and
    // the copy action then takes the current frame.
    void edit(int32_t action, int32_t slot, double value, const std::vector<int>& selected = {})
    {
        OutgoingMessage message(controller.get(), "PerformWTEditAction");
        message.setInt("Action", action).setInt("OscID", slot).setFloat("Value", value);
        std::vector<uint8_t> selection(256, 0);
        for (int s : selected)
            selection[size_t(s)] = 1;
        if (!selected.empty())
            message.setBinary("WTEditorSelection", selection.data(), uint32_t(selection.size()));
        message.send();
    }
    void makeUndo(int32_t slot, bool saveAll)
    {
        OutgoingMessage(controller.get(), "ProcessWTMakeUndo")
            .setInt("OscID", slot)
            .setInt("SaveAll", saveAll)
            .send();
    }
    // Dereferences without a check, so the slot must hold a wavetable oscillator.
    WTOscState& table(int32_t slot) { return *dsp->oscillator(slot).wavetable(); }
    // Returns samples, not bytes: a copy of all frames laid end to end, so four frames give 4 x
    // 2,048 = 8,192 floats. Being a copy, it stays as it was when the table is edited later.
    std::vector<float> bytes(int32_t slot)
    {
        const WavetableFrames& t = table(slot).table();
        return std::vector<float>(t.data(), t.data() + size_t(t.frameCount()) * kFrame);
    }
    // Each mode is converted with the spec of its own menu parameter, because setParamNormalized
    // takes 0 to 1.
    void setWarpModes(int32_t slot, int32_t m1, int32_t m2)
    {
        WTOscState& s = table(slot);
        s.setParamNormalized(WTOscState::kParamWarpMenu,
                             plainToNormalized(m1, s.param(WTOscState::kParamWarpMenu).spec), 1);
        s.setParamNormalized(WTOscState::kParamWarpMenu2,
                             plainToNormalized(m2, s.param(WTOscState::kParamWarpMenu2).spec), 1);
    }
    // A missing key or an attribute that is not a string throws, which fails the test.
    static std::string text(const Received& r, const char* key)
    {
        return std::get<std::string>(r.attributes.at(key));
    }
};

}  // namespace

TEST_F(WavetableEditMessages, UndoRestoresTheTableAndRedoReappliesTheEdit)
{
    const std::vector<float> before = bytes(1);
    const std::string name = table(1).tableName();
    // The record has to exist before the edit. It saves the whole table, because the edit changes
    // every frame.
    makeUndo(1, true);
    edit(104, 1, 0);  // every frame reversed
    const std::vector<float> after = bytes(1);
    ASSERT_NE(after, before);
    EXPECT_TRUE(table(1).isTableModified());
    const std::vector<Received> added = poll("WTUndoAdded");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(added[0].attributes.at("Count")), 1);

    // The slot is -1, so the table to restore has to come from the record.
    edit(1003, -1, 0);
    EXPECT_EQ(bytes(1), before);
    EXPECT_EQ(table(1).tableName(), name);
    // Undo brings back the modified flag too, not only the samples and the name.
    EXPECT_FALSE(table(1).isTableModified());
    edit(1004, -1, 0);
    EXPECT_EQ(bytes(1), after);
    edit(1004, -1, 0);  // at the end: nothing
    EXPECT_EQ(bytes(1), after);
    // Undo and redo move through the existing records and must not announce a new one.
    EXPECT_TRUE(poll("WTUndoAdded").empty());
}

TEST_F(WavetableEditMessages, ClipboardsCopyPasteAndAppend)
{
    // Copy frame 0 (no selection), paste over frame 0 of slot 2 after it moved to another frame.
    edit(1005, 0, 0);
    std::vector<float> frame0(table(0).table().frame(0), table(0).table().frame(0) + kFrame);
    edit(1007, 2, 0);
    EXPECT_EQ(std::vector<float>(table(2).table().frame(0), table(2).table().frame(0) + kFrame), frame0);
    // A frame copied without a selection overwrites the current one, so the count stays at 4.
    EXPECT_EQ(table(2).frameCount(), 4);

    // Frames 1 and 3 selected: inserted after the current frame.
    edit(1005, 0, 0, {1, 3});
    edit(1007, 2, 0);
    ASSERT_EQ(table(2).frameCount(), 6);
    // The gap in the selection closes: source frames 1 and 3 land side by side at 1 and 2, and 4 +
    // 2 gives the 6 frames above.
    for (auto [at, source] : {std::pair{1, 1}, std::pair{2, 3}})
        EXPECT_EQ(
            std::vector<float>(table(2).table().frame(at), table(2).table().frame(at) + kFrame),
            std::vector<float>(table(0).table().frame(source), table(0).table().frame(source) + kFrame));

    // Append the current frame of slot 0 to slot 1; refused for the slot itself or a bad slot.
    edit(1006, 0, 1);
    EXPECT_EQ(table(1).frameCount(), 5);
    // 0 is the source slot itself, and 3 and -1 lie outside slots 0 to 2. NaN fails every ordinary
    // range comparison and has no defined conversion to an integer, so it must be caught before a
    // cast. None of these refusals raises a dialog.
    for (double other : {0.0, 3.0, -1.0, double(NAN)}) {
        const auto count0 = table(0).frameCount();
        edit(1006, 0, other);
        EXPECT_EQ(table(0).frameCount(), count0);
    }
    EXPECT_TRUE(poll("Dialog").empty());

    // A full table takes no more: an alert, nothing overwritten.
    edit(1000, 1, 1000);
    ASSERT_EQ(table(1).frameCount(), 256);
    const std::vector<float> full = bytes(1);
    edit(1006, 0, 1);
    EXPECT_EQ(bytes(1), full);
    EXPECT_EQ(poll("Dialog").size(), 1u);
}

TEST_F(WavetableEditMessages, OtherSlotActionsRefuseTheSlotItselfAndBadSlots)
{
    const std::vector<float> before = bytes(0);
    // 2.5e9 is beyond the largest int32_t, 2,147,483,647, so the range has to be checked on the
    // double before it is converted.
    for (double other : {0.0, 3.0, -1.0, 2.5e9})
        for (int32_t action : {119, 120, 121}) {
            edit(action, 0, other);
            ASSERT_EQ(bytes(0), before) << action << " " << other;
        }
    edit(999, 0, 0);
    edit(0, 7, 0);
    EXPECT_EQ(bytes(0), before);
    // The same action with a valid slot does change the table, which shows that the unchanged
    // results above come from the refusals.
    edit(119, 0, 1.0);  // spectra of slot 1's frames
    EXPECT_NE(bytes(0), before);
}

TEST_F(WavetableEditMessages, WarpRenderRefusalsAlertAndChangeNothing)
{
    const std::vector<float> before = bytes(0);
    struct Refusal
    {
        int32_t m1, m2;
        const char* message;
    };
    // The FM check has to cover both menus: the first case puts such a type in the first mode, the
    // last in the second, behind a mode that is not refused for itself.
    const Refusal refusals[] = {
        {warp::kFM_OSC, warp::kNoWarp, "A Mode is set to an FM type.  You could use Resample feature."},
        {warp::kNoWarp, warp::kNoWarp,
         "The Warp modes on this oscillator are set to Off.  Nothing to render, aborting."},
        {warp::kBendPos, warp::kRM_SUB, "A Mode is set to an FM type.  You could use Resample feature."},
    };
    for (const Refusal& r : refusals) {
        setWarpModes(0, r.m1, r.m2);
        edit(1010, 0, 0);
        const std::vector<Received> dialogs = poll("Dialog");
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(text(dialogs[0], "Title"), "unable to render Warp");
        EXPECT_EQ(text(dialogs[0], "Message"), r.message);
        EXPECT_EQ(bytes(0), before);
    }
    setWarpModes(0, warp::kSelfPD, warp::kNoWarp);
    table(0).setParamNormalized(WTOscState::kParamWarp, 0.7, 1);
    edit(1010, 0, 0);
    EXPECT_TRUE(poll("Dialog").empty());
    EXPECT_NE(bytes(0), before);
    // Both menus return to 0 because the warp is now part of the frames; left on, it would be
    // applied a second time.
    EXPECT_EQ(table(0).param(WTOscState::kParamWarpMenu).normalized, 0.0);
    EXPECT_EQ(table(0).param(WTOscState::kParamWarpMenu2).normalized, 0.0);
}

TEST_F(WavetableEditMessages, SendToNoiseLoadsFourCyclesOfTheCurrentFrame)
{
    edit(10, 0, 0);
    NoiseOscState& noise = *dsp->oscillator(OscState::kNoiseSlot).noise();
    // 10788 steps of 0.7593623 cover 8,192 positions, which is four times 2,048.
    EXPECT_EQ(noise.displayInfo().frameCount.load(), 10788);
    EXPECT_EQ(noise.sampleName(), table(0).tableName());
    // Sample j reads the frame at j x 0.7593623 (modulo 2,048), linearly interpolated.
    const float* sample = noise.displayInfo().channel1.load();
    ASSERT_NE(sample, nullptr);
    const float* frame = table(0).table().frame(0);
    // 2697 is a quarter of the length, where the second cycle begins. 10787 is the last sample: it
    // reads near 2047.24, so its right-hand neighbour wraps round to position 0.
    for (int j : {0, 1, 2697, 5000, 10787}) {
        const double at = std::fmod(j * 0.7593623, double(kFrame));
        const int i = int(at);
        const double expected = frame[i] + (frame[(i + 1) % kFrame] - frame[i]) * (at - i);
        EXPECT_NEAR(sample[j], expected, 1e-5) << j;
    }
}

TEST_F(WavetableEditMessages, ReorderingAMorphedTableMovesKeyFramesAndMorphsAgain)
{
    WTOscState& wt = table(0);
    // The keys are copied out first, since replaceFrames then changes the very table they come
    // from.
    std::vector<float> keys(table(0).table().data(), table(0).table().data() + size_t(2) * kFrame);
    wt.table().replaceFrames(keys.data(), 2);
    edit(200, 0, 0);
    ASSERT_EQ(wt.frameCount(), 256);
    OutgoingMessage(controller.get(), "ProcessWTReorderTables")
        .setInt("OscID", 0)
        .setInt("SrcTable", 0)
        .setInt("DestTable", 1)
        .send();
    // Key 0 moved behind key 1: the crossfade now runs from key 1 to key 0.
    ASSERT_EQ(wt.frameCount(), 256);
    EXPECT_EQ(wt.table().interpolationMode(), 1);
    // The first and last frames must equal the keys exactly, with the blends in between.
    EXPECT_EQ(std::vector<float>(wt.table().frame(0), wt.table().frame(0) + kFrame),
              std::vector<float>(keys.begin() + kFrame, keys.end()));
    EXPECT_EQ(std::vector<float>(wt.table().frame(255), wt.table().frame(255) + kFrame),
              std::vector<float>(keys.begin(), keys.begin() + kFrame));
    const std::vector<float> before = bytes(0);
    // 7 would be a valid index among the 256 morphed frames, so the refusal has to go by the
    // number of key frames.
    OutgoingMessage(controller.get(), "ProcessWTReorderTables")
        .setInt("OscID", 0)
        .setInt("SrcTable", 0)
        .setInt("DestTable", 7)  // only two key frames
        .send();
    EXPECT_EQ(bytes(0), before);
}
