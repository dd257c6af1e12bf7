// Edits that change the engine's structure on the message thread: swapping and copying oscillator
// slots with their modulations, refreshing the effect racks, switching MPE, the no-drain flag and
// the unison voices' table positions after an edit, and the voices' LFOs after a matrix rebuild.
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/Oscillators/WTOsc.h"
#include "source/DSP/Voices/OscillatorHolder.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace vst3;

namespace {

// The sources of the following LFOs come next in order, so kLFO1Source + k selects LFO k + 1.
constexpr int32_t kLFO1Source = 6;

// Tests set up slots and modulations with the helpers, make an edit through a controller message
// or a direct call on the processor, and then read back parameters, modulation destinations or the
// messages the controller received.
class StructuralEdits : public ProcessingProcessorFixture
{
protected:
    WTOscState& table(int32_t slot) { return *dsp->oscillator(slot).wavetable(); }
    // One value lives in the oscillator and the other in its wavetable state, so an edit that
    // moves just one of the two objects is noticed.
    void setSlot(int32_t slot, double volume, double position)
    {
        dsp->oscillator(slot).setParamNormalized(OscState::kParamVolume, volume, 1);
        table(slot).setParamNormalized(WTOscState::kParamTablePos, position, 1);
    }
    double volume(int32_t slot) { return dsp->oscillator(slot).param(OscState::kParamVolume).normalized; }
    double position(int32_t slot) { return table(slot).param(WTOscState::kParamTablePos).normalized; }
    void modulate(int32_t k, VellModule* module, int32_t param, int32_t source = kLFO1Source)
    {
        ModSlot& slot = dsp->modMatrix().slot(k);
        slot.setSource(source);
        slot.setDestination(module, param);
    }
    // The mod slots aimed at a module.
    std::vector<int32_t> aimedAt(const VellModule* module)
    {
        // Destinations are matched by object address, so an oscillator and its own wavetable state
        // count as different modules. The result is in ascending slot order and can be compared
        // with a literal list.
        std::vector<int32_t> out;
        for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k)
            if (dsp->modMatrix().slot(k).destinationModule() == module)
                out.push_back(k);
        return out;
    }
    // A set, so repeated updates of one rack count once. It reads everything received so far;
    // clear controller->received before the edit under test.
    std::set<int64_t> updatedRacks()
    {
        std::set<int64_t> racks;
        for (const messagetest::Received& r : controller->received)
            if (r.id == "UpdateFXRack")
                racks.insert(std::get<int64_t>(r.attributes.at("ModuleID")));
        return racks;
    }
    void runBlock()
    {
        block.beginBlock(64);
        ASSERT_EQ(dsp->process(block.data()), kResultOk);
        // Events are added before the call and dropped after it, or the next block would start the
        // same note again.
        block.inputEvents().clear();
    }

    // No input bus and one stereo output; the 64 samples match the length given to beginBlock.
    HostProcessData block{std::vector<int32>{}, std::vector<int32>{2}, 64};
};

}  // namespace

TEST_F(StructuralEdits, SwapExchangesParametersAndModulationsFollowTheirSound)
{
    // Four different values, so a swap that missed a parameter or mixed up the two objects cannot
    // pass by coincidence.
    setSlot(0, 0.3, 0.2);
    setSlot(1, 0.7, 0.9);
    modulate(0, &dsp->oscillator(0), OscState::kParamVolume);
    modulate(1, &table(1), WTOscState::kParamTablePos);
    // Slot 2 takes no part in the swap; its modulation is there to show that others are left
    // alone.
    modulate(2, &dsp->oscillator(2), OscState::kParamPan);

    OutgoingMessage(controller.get(), "SwapModules").setInt("ModuleID", 0).setInt("OtherID", 1).send();

    EXPECT_DOUBLE_EQ(volume(0), 0.7);
    EXPECT_DOUBLE_EQ(position(0), 0.9);
    EXPECT_DOUBLE_EQ(volume(1), 0.3);
    EXPECT_DOUBLE_EQ(position(1), 0.2);
    // Matrix slots keep their numbers and just their destinations change: modulation 0 goes from
    // oscillator 0 to oscillator 1, and modulation 1 from table 1 to table 0.
    EXPECT_EQ(aimedAt(&dsp->oscillator(1)), std::vector<int32_t>{0});
    EXPECT_EQ(dsp->modMatrix().slot(0).destinationParam(), OscState::kParamVolume);
    EXPECT_EQ(aimedAt(&table(0)), std::vector<int32_t>{1});
    EXPECT_EQ(aimedAt(&dsp->oscillator(2)), std::vector<int32_t>{2});  // C not involved
    EXPECT_TRUE(aimedAt(&dsp->oscillator(0)).empty());
}

TEST_F(StructuralEdits, CopyKeepsTheSourceAndDuplicatesItsModulationsWhenAsked)
{
    struct Case
    {
        int32_t duplicate;
        size_t copiesOnC;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 2}}) {
        SCOPED_TRACE(c.duplicate);
        dsp->modMatrix().slot(3).setDestination(nullptr, -1);
        dsp->modMatrix().slot(4).setDestination(nullptr, -1);
        // Both passes use the same processor. Emptying the first eight slots gives each pass the
        // same start, so that slot 3 is the first free one after the three modulations below.
        for (int32_t k = 0; k < 8; ++k)
            dsp->modMatrix().slot(k).resetToDefaults(1);
        setSlot(0, 0.25, 0.6);
        setSlot(2, 0.9, 0.1);
        modulate(0, &dsp->oscillator(0), OscState::kParamVolume);
        modulate(1, &table(0), WTOscState::kParamTablePos);
        // This one belongs to oscillator 1, which is not the source, so it must not be copied: two
        // copies are expected, not three.
        modulate(2, &dsp->oscillator(1), OscState::kParamVolume);
        controller->received.clear();

        OutgoingMessage(controller.get(), "CopyOsc")
            .setInt("SrcOsc", 0)
            .setInt("DestOsc", 2)
            .setInt("DuplicateMods", c.duplicate)
            .send();

        EXPECT_DOUBLE_EQ(volume(2), 0.25);
        EXPECT_DOUBLE_EQ(position(2), 0.6);
        EXPECT_DOUBLE_EQ(volume(0), 0.25);
        EXPECT_DOUBLE_EQ(position(0), 0.6);
        // The source keeps its own modulations; copies land in the first free slots.
        EXPECT_EQ(aimedAt(&dsp->oscillator(0)), std::vector<int32_t>{0});
        EXPECT_EQ(aimedAt(&table(0)), std::vector<int32_t>{1});
        const std::vector<int32_t> onC = aimedAt(&dsp->oscillator(2));
        const std::vector<int32_t> onCTable = aimedAt(&table(2));
        // With the flag at 0 the parameters are still copied but nothing may be aimed at slot 2.
        EXPECT_EQ(onC.size() + onCTable.size(), c.copiesOnC);
        if (c.duplicate) {
            // Slots 0 to 2 are taken, so the copy of modulation 0 lands in slot 3 and that of
            // modulation 1 in slot 4, each aimed at the matching object of the destination
            // oscillator.
            EXPECT_EQ(onC, std::vector<int32_t>{3});
            EXPECT_EQ(onCTable, std::vector<int32_t>{4});
            EXPECT_EQ(dsp->modMatrix().slot(4).destinationParam(), WTOscState::kParamTablePos);
            EXPECT_EQ(dsp->modMatrix().slot(4).source(), kLFO1Source);
        }
        // Expected with the flag at 0 as well as at 1; other messages may arrive beside it.
        bool edited = false;
        for (const messagetest::Received& r : controller->received)
            edited = edited || r.id == "PresetEdited";
        EXPECT_TRUE(edited);
    }
}

TEST_F(StructuralEdits, CopyAndSwapRefuseOtherSlotsAndChangeNothing)
{
    setSlot(0, 0.25, 0.6);
    setSlot(1, 0.75, 0.4);
    struct Case
    {
        int32_t source;
        int32_t destination;
    };
    // In turn: source equal to destination, a destination past slot 2, a source past slot 2, and a
    // negative source. Copy and swap must both refuse each pair.
    for (const Case& c : {Case{0, 0}, Case{0, 3}, Case{4, 1}, Case{-1, 1}}) {
        EXPECT_FALSE(dsp->copyOscillator(c.source, c.destination, true)) << c.source << " " << c.destination;
        EXPECT_FALSE(dsp->swapModules(c.source, c.destination)) << c.source << " " << c.destination;
    }
    controller->received.clear();
    // Both slots are valid here, so the absent "DuplicateMods" is what stops the copy; a missing
    // attribute is not read as 0. The volumes also show that the direct calls above changed
    // nothing.
    OutgoingMessage(controller.get(), "CopyOsc").setInt("SrcOsc", 0).setInt("DestOsc", 1).send();
    EXPECT_DOUBLE_EQ(volume(1), 0.75);
    EXPECT_DOUBLE_EQ(volume(0), 0.25);
    EXPECT_TRUE(controller->received.empty());  // no "PresetEdited" without "DuplicateMods"
}

TEST_F(StructuralEdits, RackRefreshReachesTheRacksItsIndexNames)
{
    struct Case
    {
        int32_t rack;
        std::set<int64_t> updated;
    };
    // A negative index means all three racks, 0 to 2 name a single one, and 3 is past the end: it
    // updates none and the call answers false.
    for (const Case& c :
         {Case{-1, {0, 1, 2}}, Case{-3, {0, 1, 2}}, Case{0, {0}}, Case{2, {2}}, Case{3, {}}}) {
        FXRackMessageRecord record;
        record.kind = FXRackMessageRecord::kRefresh;
        record.rack = c.rack;
        controller->received.clear();
        EXPECT_EQ(dsp->updateFXRack(record, nullptr), c.rack < 3) << c.rack;
        EXPECT_EQ(updatedRacks(), c.updated) << c.rack;
    }
}

TEST_F(StructuralEdits, SwitchingMpeOnTwiceFlagsTheChangeOnce)
{
    // The answer is false when the call turns MPE on and true when it was on already.
    EXPECT_FALSE(dsp->setMPEEnabled(true));
    EXPECT_TRUE(dsp->setMPEEnabled(true));
    // The first poll delivers the change and uses up its flag, so the second finds nothing to
    // report.
    const std::vector<messagetest::Received> reports = poll("MPE");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(reports[0].attributes.at("MPEEnabled")), 1);
    EXPECT_TRUE(poll("MPE").empty());
}

TEST_F(StructuralEdits, NoDrainLeavesQueuedMessagesForTheAudioThread)
{
    // A record queued while the host processes waits for a block or for the next drain.
    const auto queueRecord = [&] {
        std::vector<uint8_t> record(200, 0);
        OutgoingMessage(controller.get(), "ClipEditAction")
            .setBinary("ClipEditAction", record.data(), uint32_t(record.size()))
            .send();
    };
    const auto waiting = [&] {
        // The expected count of 0 after a drain shows that this message adds nothing to the count
        // itself.
        dsp->notify(TestMessage("MasterOpClip").get());
        return dsp->keptMessageCount();
    };
    struct Case
    {
        bool noDrain;
        size_t left;
    };
    // With the flag set the record is still there after the release; without it the release has
    // drained the queue.
    for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.noDrain);
        dsp->setProcessing(true);
        dsp->processMessagesLocked();
        // Queued between processMessagesLocked and releaseMessageLock, so the earlier drain cannot
        // take it and the release is what decides its fate.
        queueRecord();
        dsp->setProcessing(false);
        dsp->setNoDrain(c.noDrain);
        dsp->releaseMessageLock();
        // Cleared at once, or the drain at the end of the pass would be held back too.
        dsp->setNoDrain(false);
        EXPECT_FALSE(dsp->messageLockHeld());
        EXPECT_EQ(waiting(), c.left);
        // An ordinary drain now empties the queue. In the first case this shows that the record
        // had been kept and not lost, and the next pass starts from zero.
        dsp->processMessagesLocked();
        dsp->releaseMessageLock();
        EXPECT_EQ(waiting(), 0u);
    }
}

TEST_F(StructuralEdits, UnisonVoicesFollowTheTablePositionAndSpreadAfterAnEdit)
{
    // Silent frames are enough, because the test reads frame indices and not sound.
    std::vector<float> frames(size_t(256) * WavetableFrames::kFrameSize, 0.0f);
    ASSERT_TRUE(table(0).takeRenderedTable(frames.data(), 256, "Frames"));
    table(0).setParamNormalized(WTOscState::kParamTablePos, 0.5, 1);
    struct Case
    {
        double spread;
        std::vector<int32_t> frames;  // unison voices 0..5
    };
    // A spread of 0.5 is the centre: all voices stay at 0.5 * 255 = 127.5, frame 127. At 1.0 the
    // expected frames match positions 0.5, 0, 0.75, 0.25, 0.625 and 0.375 times 255 with the
    // fraction dropped, for example 0.75 * 255 = 191.25, frame 191.
    for (const Case& c : {Case{0.5, {127, 127, 127, 127, 127, 127}}, Case{1.0, {127, 0, 191, 63, 159, 95}}}) {
        SCOPED_TRACE(c.spread);
        table(0).setParamNormalized(WTOscState::kParamUnisonWTPos, c.spread, 1);
        Event on = notetest::noteOn(60);
        block.inputEvents().addEvent(on);
        runBlock();
        ASSERT_FALSE(dsp->activeVoices().empty());
        WTOsc& osc = *dsp->activeVoices()[0].voice->holders[0].wavetable();
        dsp->updateUnisonTablePositions();
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(osc.unisonFrame(int32_t(i)), c.frames[i]) << "unison voice " << i;
        // Drops the note, so that activeVoices()[0] in the next pass is that pass's own voice.
        dsp->resetPlayState();
    }
}

TEST_F(StructuralEdits, MatrixRebuildRestartsVoiceLfosAndMonoLfosContinueFromTheFocusVoice)
{
    // LFO 1 is "Mono", LFO 2 is not; both run free of the tempo so their phases move every block.
    constexpr int32_t kRate = 0, kBeatSync = 6, kMono = 12;
    for (int32_t k : {0, 1}) {
        dsp->lfo(k).setParamNormalized(kRate, 0.5, 1);
        dsp->lfo(k).setParamNormalized(kBeatSync, 0.0, 1);
        modulate(k, &dsp->oscillator(k), OscState::kParamPan, kLFO1Source + k);
    }
    dsp->lfo(0).setParamNormalized(kMono, 1.0, 1);

    Event first = notetest::noteOn(60);
    block.inputEvents().addEvent(first);
    for (int32_t i = 0; i < 8; ++i)
        runBlock();
    // The first note has run 8 blocks by now. After 4 more its voice is at 768 samples and the new
    // one at 256, which sets their LFO 2 phases apart.
    Event second = notetest::noteOn(64);
    block.inputEvents().addEvent(second);
    for (int32_t i = 0; i < 4; ++i)
        runBlock();
    ASSERT_EQ(dsp->activeVoices().size(), 2u);
    ASSERT_NE(dsp->focusEntry(), nullptr);
    Voice& focus = *dsp->focusEntry()->voice;
    // The order of activeVoices is not assumed: the other voice is whichever entry does not hold
    // the focus voice.
    Voice& other =
        *(dsp->activeVoices()[0].voice == &focus ? dsp->activeVoices()[1] : dsp->activeVoices()[0]).voice;
    ASSERT_EQ(focus.note.note, 64);
    // Returns a reference, so retrigger() below acts on the voice's own LFO and not on a copy.
    auto lfo = [](Voice& voice, int32_t k) -> LFO& {
        return voice.modSources().lfos[static_cast<size_t>(k)];
    };
    const double focusMono = lfo(focus, 0).phase();
    const double otherPlain = lfo(other, 1).phase();
    // Fatal, because equal phases here would make the later check that both voices run in step
    // meaningless.
    ASSERT_NE(otherPlain, lfo(focus, 1).phase());  // the plain LFO started apart in the two voices

    // A restart pending in the other voice's mono LFO gives way to the focus voice's running state.
    lfo(other, 0).retrigger();
    dsp->rebuildModMatrix(false, false);

    // The mono LFO is not restarted: the other voice takes the focus voice's running state over.
    EXPECT_EQ(lfo(focus, 0).phase(), focusMono);
    EXPECT_EQ(lfo(other, 0).phase(), focusMono);
    // The increment has to come over with the phase, or the two voices would drift apart from the
    // next block on.
    EXPECT_EQ(lfo(other, 0).increment(), lfo(focus, 0).increment());

    // The other LFO restarts in both voices at the next block, so both voices run it in step again.
    runBlock();
    EXPECT_EQ(lfo(other, 1).phase(), lfo(focus, 1).phase());
    // A restarted LFO has one block of travel behind it, against the twelve blocks gathered in
    // otherPlain.
    EXPECT_LT(lfo(other, 1).phase(), otherPlain);
    EXPECT_EQ(lfo(other, 0).phase(), lfo(focus, 0).phase());
    // Moving on past the phase noted before the rebuild shows that the mono LFO continued; a
    // restart would have put it back.
    EXPECT_GT(lfo(focus, 0).phase(), focusMono);

    // Skipping leaves every LFO running where it was.
    runBlock();
    // No block runs between the two readings, so the phase must be exactly equal. LFO 2 is the one
    // to watch, as it is the one a rebuild without skipping restarts.
    const double before = lfo(other, 1).phase();
    dsp->rebuildModMatrix(true, false);
    EXPECT_EQ(lfo(other, 1).phase(), before);
}

// The engine's transport counts samples a block at a time; a voice's LFO still steps every sample,
// once even when a second slot reads its other output.
class VoiceLfoStepping : public StructuralEdits
{};

TEST_F(VoiceLfoStepping, AVoiceLfoStepsEverySampleOfABlock)
{
    constexpr int32_t kRate = 0, kBeatSync = 6;
    dsp->lfo(0).setParamNormalized(kRate, 0.2, 1);
    dsp->lfo(0).setParamNormalized(kBeatSync, 0.0, 1);
    // The first pass reads one output of the LFO, the second adds a matrix slot on its other
    // output. Stepping once per reader would double the travel in the second pass.
    for (const int16_t note : {60, 62}) {
        const bool bothOutputs = note == 62;
        SCOPED_TRACE(bothOutputs ? "both outputs read" : "one output read");
        modulate(0, &dsp->oscillator(0), OscState::kParamPan, kLFO1Source);
        modulate(1, &dsp->oscillator(1), OscState::kParamPan, bothOutputs ? ModMatrix::kFirstLFOYSource : 0);
        Event on = notetest::noteOn(note);
        block.inputEvents().addEvent(on);
        // Two blocks go by before the measurement, so it covers a block in which the note is
        // already sounding from the first sample.
        runBlock();
        runBlock();
        const LFO* lfo = nullptr;
        // Looked up by note number, because the note of the first pass has not been released and
        // its voice can still be in the list.
        for (const auto& entry : dsp->activeVoices())
            if (entry.voice->note.note == note)
                lfo = &entry.voice->modSources().lfos[0];
        ASSERT_NE(lfo, nullptr);
        const double before = lfo->phase();
        const double increment = lfo->increment();
        ASSERT_GT(increment, 0.0);
        // Half a cycle at most leaves room for the fault looked for: even with two steps per
        // sample the travel stays below a whole cycle and is not hidden by the wrap.
        ASSERT_LT(increment * 64.0, 0.5);
        runBlock();
        // Adding 1 before the remainder handles a wrap inside the block: from 0.98 to 0.03 gives
        // 0.05, and from 0.30 to 0.35 gives 1.05, which is reduced to 0.05 as well.
        const double moved = std::fmod(lfo->phase() - before + 1.0, 1.0);
        // One step per block would give 1 * increment and two per sample 128 * increment; both lie
        // far outside the tolerance.
        EXPECT_NEAR(moved, 64.0 * increment, 1e-9);
    }
}
