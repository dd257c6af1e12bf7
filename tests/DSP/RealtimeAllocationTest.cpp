// The audio-thread paths of the real-time containers and signal blocks, run in their steady state
// under a counting global operator new: none may allocate or free.
#include "AllocationCounter.h"
#include "ProcessorTestMessage.h"

#include "tests/support/TempHome.h"

#include "sdk/vst3/hostmessage.h"
#include "sdk/vst3/memorystream.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/Core/Messages/AddressRegistry.h"
#include "source/DSP/QueuedMessage.h"
#include "source/Modules/Clips/MidiClip.h"

#include "source/Core/Math/ChaoticOscillator.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/Core/Math/FastExp.h"
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/DSP/Output/MixSmoother.h"
#include "source/DSP/Output/OutputTailBuffer.h"
#include "source/DSP/Tables/CurveTable.h"
#include "source/DSP/Realtime/EventPool.h"
#include "source/DSP/Resampling/HalfbandUpsampler.h"
#include "source/DSP/Resampling/LatencyDelay.h"
#include "source/DSP/Realtime/PointerSwapArray.h"
#include "source/DSP/Realtime/SpinLockedQueue.h"
#include "source/DSP/Voices/Voice.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Clears the whole event before setting two fields, so no field holds leftover stack bytes.
// Callers pass -1 or an id taken from the pool.
vst3::Event noteOff(int32_t noteId)
{
    vst3::Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = vst3::Event::kNoteOffEvent;
    e.noteOff.noteId = noteId;
    return e;
}

}  // namespace

// The allocation escapes through a volatile pointer, so an optimised build cannot drop the paired
// new and delete.
static int* volatile escapedAllocation = nullptr;

TEST(RealtimeAllocation, TheCounterSeesHeapCalls)
{
    // The counter itself is tested first: if it missed heap calls, the zero counts expected below
    // would prove nothing. One make_unique must show as exactly one allocation and, when value
    // leaves the lambda's scope, one free.
    const AllocationCount calls = heapCallsOf([] {
        auto value = std::make_unique<int>(3);
        escapedAllocation = value.get();
    });
    // The int is already freed, so the pointer dangles here and is reset without being read.
    escapedAllocation = nullptr;
    EXPECT_EQ(calls.allocations, 1);
    EXPECT_EQ(calls.frees, 1);
}

TEST(RealtimeAllocation, EventPoolAcrossBlocksAndNoteIds)
{
    auto pool = std::make_unique<EventPool>();  // built, with its spare block, off the audio thread
    std::vector<PoolEventRef> live;
    // Room for all 70000 references up front; otherwise push_back would reallocate inside the
    // counted region and be blamed on the pool.
    live.reserve(70000);
    int made = 0;
    EXPECT_NO_HEAP_CALLS([&] {
        for (int round = 0; round < 1000; ++round) {
            PoolEventRef ref = pool->allocate(noteOff(-1));
            EXPECT_TRUE(pool->pendingEvents.append(std::move(ref)));
            // No line here hands the id back. It must return by way of the note-off event that
            // carries it, since noteIdsInUse() has to be 0 at the end.
            const int32_t id = pool->allocateNoteId();
            pool->pendingEvents.append(pool->allocate(noteOff(id)));
            pool->pendingEvents.clear();
        }
        // More live nodes than one block holds: the spare block takes over.
        for (int i = 0; i < 70000; ++i) {
            live.push_back(pool->allocate(makeControllerEvent(1, 0.5, i % 64, 0.0, 0)));
            // An empty reference counts as 0, so a pool that ran out would show as made below
            // 70000.
            made += live.back() ? 1 : 0;
        }
        // Releasing happens inside the counted region too, so returning 70000 nodes may not free a
        // block.
        for (auto& ref : live)
            ref.reset();
    });
    EXPECT_EQ(made, 70000);
    EXPECT_EQ(pool->blockCount(), 2);
    EXPECT_EQ(pool->noteIdsInUse(), 0);
}

TEST(RealtimeAllocation, RingsOnBothSides)
{
    // A ring the audio thread fills (display data) and one it drains (messages for the engine).
    NoteDisplayQueue display(128);
    SpinLockedQueue<NoteStateEntry> inbound(32);
    // 40 entries exceed the initial 32, so the ring grows here, before counting starts.
    for (int i = 0; i < 40; ++i)
        inbound.push({i, 1});
    for (int i = 0; i < 100; ++i)
        display.tryPush({i, 1});
    display.prepareGrowth();  // the message thread's poll: spare storage for the next burst
    int64_t handled = 0;
    EXPECT_NO_HEAP_CALLS([&] {
        inbound.drain([&](NoteStateEntry& e) { handled += e.state; });
        // With 100 entries waiting, 28 pushes fill the 128 slots, 128 more fit once the ring has
        // moved to 256, and the last 44 are dropped.
        for (int i = 0; i < 200; ++i)  // fills the ring, moves into the spare, then drops
            display.tryPush({i, 0});
        // Drain and pop both add one per entry, since each state is 1, so 40 holds whichever of
        // them takes an entry, and a loss or repeat would show.
        NoteStateEntry e;
        while (inbound.pop(e))
            ++handled;
    });
    EXPECT_EQ(handled, 40);
    EXPECT_EQ(display.capacity(), 256u);
    EXPECT_EQ(display.droppedCount(), 44u);
}

TEST(RealtimeAllocation, PointerSwapWriter)
{
    PointerSwapArray<bool, 128> learned;
    learned.beginWrite();
    learned.publish();
    learned.takeNewest();  // the reader side allocates its spare
    EXPECT_NO_HEAP_CALLS([&] {
        // No reader takes anything during the loop, so each beginWrite after the first follows a
        // publication nobody has picked up.
        for (int i = 0; i < 100; ++i) {
            bool* notes = learned.beginWrite();
            notes[i] = true;
            learned.publish();
        }
    });
}

TEST(RealtimeAllocation, SignalBlocksAndNumerics)
{
    HalfbandUpsampler upsampler;
    LatencyDelay delay;
    delay.setDelay(100);
    std::vector<float> in(256, 0.5f), out(512), table(128);
    const double x[] = {0.0, 0.4, 1.0}, y[] = {1.0, 0.2, 0.6}, bends[] = {0.3, 0.8};
    ChaoticOscillator lorenz;
    // The origin is a fixed point of the Lorenz equations, so the start is moved off it.
    lorenz.x = 1.0f;
    double sum = 0.0;
    EXPECT_NO_HEAP_CALLS([&] {
        upsampler.process(out.data(), in.data(), 256);
        for (float& s : in) {
            float r = s;
            delay.process(s, r);
        }
        renderCurveToTable(table.data(), 128, x, y, bends, 2);
        CurveSegment ramp;
        ramp.init(0.3, 64);
        while (!ramp.finished())
            ramp.advance();
        sum += fastExp(ramp.progress()) + fastExpf(0.5f) + advanceLorenz(lorenz, 64, 0.001);
    });
    EXPECT_GT(sum, 0.0);
}

namespace {

// The values are fixed, and index matters only to replace and remove. Any kind other than the
// three named ones becomes a clear, so a caller can count through numbers without naming each
// kind.
LFOPointModAssignmentAction pointModAction(int32_t kind, int32_t index)
{
    using Action = LFOPointModAssignmentAction;
    const Action::Values values{1, 2, 3, 4, 5};
    switch (kind) {
    case Action::kAppend:
        return Action::append(values);
    case Action::kReplace:
        return Action::replace(index, values);
    case Action::kRemove:
        return Action::remove(index);
    default:
        return Action::clear();
    }
}

}  // namespace

// Messages are built and passed to notify before counting starts, and because processing is on
// they wait until processPendingMessages. Only that call runs under the counter. Applied messages
// stay with the processor until collectAppliedMessages, so releasing them falls outside the
// counted part.
TEST(RealtimeAllocation, ProcessorAppliesEveryQueuedMessageWithoutHeapCalls)
{
    testsupport::TempHome home;
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    dsp->setProcessing(true);  // messages wait for the audio thread

    ClipLoadData load;
    load.applyParameters = 1;
    copyRecordName("ClipPlayer", load.target);
    ClipRecordEvent recorded;
    const std::array<std::byte, record_size::kMidiClipEditAction> edit{};
    const std::array<std::byte, record_size::kClipEvent> clipEvent{};
    std::vector<TestMessage> messages;
    for (int round = 0; round < 3; ++round) {
        messages.push_back(std::move(TestMessage("AutomatableParamAssign")
                                         .integer("AutomatableParamID", 1000033)
                                         .text("ModuleTypeString", u"WTOsc")
                                         .integer("ModuleID", 1)
                                         .integer("ModuleParamID", 2)
                                         .number("ParamValue", 0.5)));
        // This assignment carries an id and no target, unlike the one before it; both forms have
        // to apply without heap calls.
        messages.push_back(
            std::move(TestMessage("AutomatableParamAssign").integer("AutomatableParamID", 17000001)));
        for (const PrivateParamChange& change :
             {privateChange("Oscillator", 0, 33, 0.25), privateChange("Oscillator", 1, 36, 0.5),
              privateChange("LFO", 3, 12, 1.0), privateChange("RoutingSlot", 2, 3, 0.0),
              privateChange("WTOsc", 0, 10, 1.0), privateChange("ModSlot", 5, 7, 1.0),
              privateChange("ArpClip", 4, 0, 0.5)})
            messages.push_back(
                std::move(TestMessage("PrivateParamChange").record("PrivateParamChange", change)));
        messages.push_back(
            std::move(TestMessage("MIDILearn").integer("ParamID", 7002000).integer("CCNum", 74)));
        messages.push_back(
            std::move(TestMessage("MIDILearn").integer("ParamID", 2000003).integer("CCNum", 20)));
        messages.push_back(
            std::move(TestMessage("MIDILearn").integer("ParamID", 2000003).integer("CCNum", -1)));
        messages.push_back(std::move(TestMessage("ClearMIDIMap")));
        for (int32_t kind : {0, 0, 1, 2, 3, 4})
            messages.push_back(
                std::move(TestMessage("LFOPointModAssignmentAction")
                              .record("LFOPointModAssignmentAction", pointModAction(kind, 0))));
        messages.push_back(std::move(TestMessage("ClipEditAction").record("ClipEditAction", edit)));
        messages.push_back(std::move(TestMessage("ClipEvent").record("ClipEvent", clipEvent)));
        messages.push_back(std::move(TestMessage("ClipLoadData").record("ClipLoadData", load)));
        messages.push_back(std::move(
            TestMessage("ClipPlayer").record("ClipRecordEvent", recorded).integer("RecordingParamDest", 3)));
        messages.push_back(std::move(TestMessage("RetriggerActiveArpClip")));
    }
    for (const TestMessage& message : messages)
        ASSERT_EQ(dsp->notify(message.get()), vst3::kResultOk);

    EXPECT_NO_HEAP_CALLS([&] {
        NorvaDSP::AudioThreadScope audio;
        dsp->processPendingMessages();
    });
    EXPECT_EQ(dsp->lfoPointModAssignments().size(), 0u);
    // In each round ClearMIDIMap follows the learn, yet parameter 7002000 must still list
    // controller 74, and once only although it was learnt three times.
    EXPECT_EQ(dsp->learnedControllers(7002000), std::vector<int32_t>{74});
    dsp->collectAppliedMessages();
    EXPECT_EQ(dsp->keptMessageCount(), 0u);
}

TEST(RealtimeAllocation, AudioThreadExchangesLoadedClipsWithoutHeapCalls)
{
    testsupport::TempHome home;
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    dsp->setProcessing(true);  // the loads wait for the audio thread

    // Every slot of both modules, with and without parameters and own regions; the clips carry
    // notes and a lane so that freeing one would be seen.
    const nlohmann::json content = {
        {"regionEndBeats", 6.0},
        {"notes", {{{"noteNum", 60}, {"timeStamp", 0.0}, {"length", 1.0}}}},
        {"automation", {{{"dest", "kAutoDest_CC1"}, {"timeStamps", {0.0, 2.0}}, {"values", {0.25, 0.75}}}}}};
    std::vector<std::pair<const char*, int32_t>> slots;
    // The bound is inclusive because kExtraClipSlot is itself a slot number, while kNumClips is a
    // count.
    for (int32_t slot = 0; slot <= ClipPlayer::kExtraClipSlot; ++slot)
        slots.emplace_back("ClipPlayer", slot);
    for (int32_t slot = 0; slot < Arp::kNumClips; ++slot)
        slots.emplace_back("Arp", slot);
    const std::array<double, ClipLoadData::kMaxParameters> values{};
    // Round 0 loads with parameters and round 1 without; even slots carry their own region. Round
    // 1 goes to the same slots, so the audio thread has to replace a clip that already holds notes
    // and a lane, and may not free it there.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [target, slot] : slots) {
            auto* clip = new MidiClip;
            clip->fromJson(content);
            // The message carries the clip as a plain integer, so the address is registered as a
            // MidiClip first. notify has to find it there and claim it before the audio thread
            // runs; from then on the processor side owns the clip, and the test never deletes it.
            const AddressRegistry::Offer offer = AddressRegistry::global().offer(clip, AddressKind::MidiClip);
            ClipLoadData load;
            load.fill(values, target, slot, round == 0, slot % 2 == 0);
            load.clip = reinterpret_cast<uintptr_t>(clip);
            ASSERT_EQ(dsp->notify(TestMessage("ClipLoadData").record("ClipLoadData", load).get()),
                      vst3::kResultOk);
            ASSERT_TRUE(offer.wasClaimed());
        }
    }

    EXPECT_NO_HEAP_CALLS([&] {
        NorvaDSP::AudioThreadScope audio;
        dsp->processPendingMessages();
    });
    // Two clips of one note each went to this slot, so 1 shows that the later one replaced the
    // earlier.
    EXPECT_EQ(dsp->clipPlayer().clip(4).clip->noteCount(), 1u);
    EXPECT_EQ(dsp->arp().clip(11).clip->noteCount(), 1u);
    dsp->collectAppliedMessages();
    EXPECT_EQ(dsp->keptMessageCount(), 0u);
}

TEST(RealtimeAllocation, AudioThreadTakesShapeHandOversAndExchangedListsWithoutHeapCalls)
{
    testsupport::TempHome home;
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    dsp->setProcessing(true);  // the list exchange waits for the audio thread
    const LFOCurveData curve;
    const LFOPathData path;
    const VellFilterPZData set;
    // One entry: five values and an empty second part. The list is handed over like a clip:
    // offered by address, claimed in notify, then owned by the processor.
    auto* list = new LFOPointModList{{{0, 1, 2, 3, 4}, {}}};
    const AddressRegistry::Offer offer = AddressRegistry::global().offer(list, AddressKind::LFOPointModList);
    const std::vector<TestMessage> messages = [&] {
        std::vector<TestMessage> out;
        out.push_back(std::move(TestMessage("LFOEdit")
                                    .integer("LFOID", 2)
                                    .record("CurveData", curve)
                                    .record("LFOPathData", path)));
        out.push_back(std::move(TestMessage("CurveEdit")
                                    .text("ModuleTypeString", u"ModSlot")
                                    .integer("ModuleID", 7)
                                    .integer("ShapeID", 1)
                                    .record("Data", curve)));
        out.push_back(std::move(TestMessage("FilterPZs")
                                    .text("ModuleTypeString", u"VoiceFilter")
                                    .integer("ModuleID", 0)
                                    .integer("ShapeID", 2)
                                    .record("Data", set)));
        out.push_back(std::move(TestMessage("ScalarCurve").integer("CurveID", 0).integer("Init", 1)));
        out.push_back(std::move(
            TestMessage("LFOPointModAssignmentAction")
                .record("LFOPointModAssignmentAction",
                        LFOPointModAssignmentAction::exchangeList(reinterpret_cast<uintptr_t>(list)))));
        return out;
    }();
    for (const TestMessage& message : messages)
        ASSERT_EQ(dsp->notify(message.get()), vst3::kResultOk);
    ASSERT_TRUE(offer.wasClaimed());

    float sum = 0.0f;
    std::array<float, 64> left{}, right{};
    EXPECT_NO_HEAP_CALLS([&] {
        NorvaDSP::AudioThreadScope audio;
        dsp->processPendingMessages();
        // These reads use the same LFO, slot, filter and shape numbers as the messages. They sit
        // inside the counted region so that work put off until a shape is first used is counted as
        // well.
        sum += static_cast<float>(dsp->lfo(2).playback().path.numPoints);
        sum += dsp->modMatrix().slot(7).table(1).current()[100];
        dsp->voiceFilter(0).renderVoice(left.data(), right.data(), 64, nullptr);
    });
    EXPECT_TRUE(std::isfinite(sum));
    // Compares every byte, so the filter set has to arrive as an exact copy.
    EXPECT_EQ(std::memcmp(&dsp->voiceFilter(0).livePZSet(2), &set, sizeof set), 0);
    ASSERT_EQ(dsp->lfoPointModAssignments().size(), 1u);
    // The replaced list is released here, on the message thread.
    dsp->collectAppliedMessages();
    EXPECT_EQ(dsp->keptMessageCount(), 0u);
}

// Nothing here empties the queues, so reports pile up until the rings are full, the point where
// growing would need the heap. The heap count is the only check; the number of dropped reports is
// not compared.
TEST(RealtimeAllocation, ProcessorReportsAndHostValuesWithoutHeapCalls)
{
    testsupport::TempHome home;
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    const int32_t held[] = {60, 64, 67};
    EXPECT_NO_HEAP_CALLS([&] {
        NorvaDSP::AudioThreadScope audio;
        // More reports than every ring holds: the overflow is marked, never allocated.
        for (int32_t i = 0; i < 700; ++i)
            dsp->queueParamChange(dsp.get(), i % NorvaDSP::kNumGlobalParams);
        for (int32_t i = 0; i < 300; ++i) {
            dsp->queueNoteDisplay(i % 128, 1);
            dsp->queueMidiOutputDisplay(i % 128, 0);
            dsp->queueMidiLearn(7000000, 2 + i % 100);
            dsp->clipPlayer().inputNotes.tryPush({i % 128, 1});
            dsp->arp().publishHeldNotes(held);
        }
        for (HostParamEntry& entry : dsp->hostParams().entries())
            dsp->applyHostParamValue(entry, 0.5);
        dsp->markHostParamForOutput("LFO", 4, 0);
        dsp->queueModuleParams(&dsp->lfo(2));
    });
}

TEST(RealtimeAllocation, OutputTailAndMixSmoother)
{
    OutputTailBuffer tail[2];
    MixSmoother mix;
    mix.setBaseCoefficient(0.01f);
    double sum = 0.0;
    EXPECT_NO_HEAP_CALLS([&] {
        // The pushes of the second to eighth block come after a start(), so writing to a buffer
        // whose tail was started is counted too. The eighth start is followed by no push, and the
        // tail must be running when it is checked.
        for (int block = 0; block < 8; ++block) {
            for (int n = 0; n < 1024; ++n) {
                // A repeatable signal from 0 to just under 0.2. 37 and 101 share no factor, so the
                // remainder takes all 101 values before it repeats: n = 1 gives 37, n = 3 gives
                // 10.
                float left = 0.2f * static_cast<float>((n * 37) % 101) / 101.0f;
                float right = -left;
                // The fifth argument jumps between 0 and 1 from block to block, so the smoother
                // keeps getting a change to follow.
                mix.process(left, right, 0.1f, -0.1f, block & 1 ? 1.0f : 0.0f, 1.0f, 0.5f);
                tail[0].push(left);
                tail[1].push(right);
                sum += left - right;
            }
            tail[0].start();  // a transport stop
            tail[1].start();
        }
    });
    EXPECT_TRUE(tail[0].tailRunning());
    EXPECT_NE(sum, 0.0);
}

// Point modulation that names an LFO: the message makes every voice's copy of the LFO's shape
// before it is queued, so that the audio thread takes the entry and plays the copy without heap
// calls; a state whose list names the LFO makes the copies in the processor that loads it.
TEST(RealtimeAllocation, PointModulationPlaysCopiesMadeBeforeTheAudioThreadTakesTheEntry)
{
    testsupport::TempHome home;
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    dsp->setProcessing(true);  // the entry waits for the audio thread
    // The result is a bit set by LFO number: a new processor has no bit set, and 1u << 4 below
    // stands for LFO 4, the second value of the append.
    EXPECT_EQ(dsp->pointShapesMade(), 0u);
    const LFOPointModAssignmentAction append = LFOPointModAssignmentAction::append({1, 4, 0, 1, 1});
    ASSERT_EQ(
        dsp->notify(
            TestMessage("LFOPointModAssignmentAction").record("LFOPointModAssignmentAction", append).get()),
        vst3::kResultOk);
    // Checked before the audio thread has run, so the copies must come from notify itself.
    EXPECT_EQ(dsp->pointShapesMade(), 1u << 4);

    // Any voice would do, since copies are made for every one of them; applying the list must find
    // this voice's copy instead of making it.
    Voice& voice = dsp->voice(5);
    EXPECT_NO_HEAP_CALLS([&] {
        NorvaDSP::AudioThreadScope audio;
        dsp->processPendingMessages();
        const auto& list = dsp->lfoPointModAssignments();
        voice.applyLFOPointModulation(list.data(), static_cast<int32_t>(list.size()));
    });
    ASSERT_EQ(dsp->lfoPointModAssignments().size(), 1u);
    EXPECT_NE(voice.pointModulatedShape(4), nullptr);
    dsp->collectAppliedMessages();
    dsp->setProcessing(false);

    auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
    ASSERT_EQ(dsp->getState(stream.get()), vst3::kResultOk);
    auto loaded = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    // A new stream over the saved bytes reads from the start, while the first one stands at the
    // end of what getState wrote.
    auto saved = vst3::IPtr<vst3::MemoryStream>::adopt(
        new vst3::MemoryStream(stream->bytes().data(), stream->bytes().size()));
    ASSERT_EQ(loaded->setState(saved.get()), vst3::kResultOk);
    // No message was sent to this processor, so the bit can only come from the list in the state.
    EXPECT_EQ(loaded->pointShapesMade(), 1u << 4);
    EXPECT_TRUE(loaded->voice(31).hasPointShape(4));
}
