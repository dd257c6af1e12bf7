// notify's dispatch as the controller meets it: the result of every message id, "PresetEdited"
// or not, queued records applied at once while the host is not processing, and the edge cases of
// the module, modulation, clip and record messages.
#include "tests/Core/Messages/MessageSides.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "source/Core/Messages/AddressRegistry.h"
#include "source/Core/Prefs.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/LoadedNotes.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Wavetable/SampleOscState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace vst3;
using messagetest::Received;
using messagetest::TestSide;

namespace {

// A message whose attribute list is missing.
class BareMessage : public HostMessage
{
public:
    IAttributeList* getAttributes() override { return nullptr; }
};

// Builds a zero-filled payload of exactly N bytes. The dispatch table uses it to offer records one
// byte off a size, such as 199 against 200, where the content does not matter.
template <size_t N>
std::array<std::byte, N> bytes()
{
    // Empty braces value-initialise the array, so all N bytes are zero and the cases send the same
    // payload on each run.
    return {};
}

// Joins a real processor to a recording controller. Tests call the processor's notify directly,
// and what it sends back to its peer lands in controller->received, where count and presetEdited
// look for it. gtest builds a new fixture for each test, so no processor state passes from one
// test to the next.
class MessageDispatch : public ::testing::Test
{
protected:
    // Both sides are initialized before they are connected, and each is given the other as its
    // peer, because the processor's replies and the controller's messages travel over separate
    // links.
    void SetUp() override
    {
        host = IPtr<vst3::hosting::HostApplication>::adopt(
            new vst3::hosting::HostApplication("Norva Test Host"));
        controller = IPtr<TestSide>::adopt(new TestSide);
        controller->initialize(host->unknown());
        ASSERT_EQ(dsp->initialize(host->unknown()), kResultOk);
        controller->connect(dsp.get());
        dsp->connect(controller.get());
        // Anything recorded during initialization and connection is dropped here, so that the
        // tests count only what their own messages cause.
        controller->received.clear();
        controller->acceptedConnected.clear();
    }
    // Undoes SetUp in the opposite order: both links are cut before either side terminates, so
    // neither holds a peer that has already shut down.
    void TearDown() override
    {
        dsp->disconnect(controller.get());
        controller->disconnect(dsp.get());
        dsp->terminate();
        controller->terminate();
    }

    // Empties the record of replies before dispatching, so count and presetEdited describe the
    // last message sent this way. A reply needed later has to be checked before the next send.
    tresult send(const TestMessage& message)
    {
        controller->received.clear();
        return dsp->notify(message.get());
    }
    // Counts replies with this id since the record was last cleared. Tests that expect exactly one
    // answer compare the number, so a duplicate answer fails them as well.
    int count(const std::string& id) const
    {
        int n = 0;
        for (const Received& r : controller->received)
            n += r.id == id ? 1 : 0;
        return n;
    }
    bool presetEdited() const { return count("PresetEdited") > 0; }
    // Queued records the audio thread has not applied yet (a harmless message releases the rest).
    size_t waiting()
    {
        // Calls notify directly instead of send, which keeps the replies of the message under test
        // in place. The call is still a dispatch of its own, so anything that dispatching triggers
        // happens here too.
        dsp->notify(TestMessage("MasterOpClip").get());
        return dsp->keptMessageCount();
    }
    ModSlot& slot(int32_t k) { return dsp->modMatrix().slot(k); }

    IPtr<vst3::hosting::HostApplication> host;
    IPtr<TestSide> controller;
    // Created with the fixture object, before SetUp runs. Members are destroyed in reverse order
    // of declaration, so this reference to the processor goes first and the one to the host last.
    IPtr<NorvaDSP> dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
};

// Fills a lock record for the tests below. The kind selects how far the lock reaches, and an owner
// of 0 lifts it, as the matrix test shows when "Init" works again after such a record.
LockMessageRecord lockRecord(int32_t kind, const char* type, int32_t instance, int32_t index, uint8_t owner)
{
    LockMessageRecord record;
    record.kind = kind;
    record.moduleIndex = instance;
    record.paramIndex = index;
    record.owner = owner;
    copyRecordName(type, record.moduleType);
    return record;
}

// One row of the dispatch table: how to build a message, and the three things that must be
// observed once it has been sent.
struct DispatchCase
{
    const char* label;
    // A factory instead of a finished message, so each message is built just before it is sent.
    // Lambdas that capture by reference rely on their locals outliving the loop.
    std::function<TestMessage()> make;
    // Malformed or out-of-range content mostly still answers kResultOk and is simply ignored. In
    // this table only an unknown id and a swap without its second module answer kInvalidArgument.
    tresult result;
    // Whether at least one "PresetEdited" must come back. This is what separates an accepted
    // change from an ignored one when both answer kResultOk.
    bool edited;
    size_t leftQueued;  // records still waiting for the audio thread afterwards
};

TEST_F(MessageDispatch, EveryIdAnswersItsResultAndReportsChangesOfTheSound)
{
    // Declared ahead of the table because a row captures it by reference. Rack -1 addresses every
    // rack instead of a single one.
    FXRackMessageRecord refresh;
    refresh.kind = FXRackMessageRecord::kRefresh;
    refresh.rack = -1;
    // A default curve shared by the curve rows. Its presence under "Data" is what makes a
    // "CurveEdit" an edit; the same message without it is a request.
    const LFOCurveData curve;
    // The rows run in this order against one processor, so a row sees the state left by those
    // before it. A row that depends on a particular state has to be placed with that in mind.
    const std::vector<DispatchCase> cases = {
        {"poll", [] { return TestMessage("PollForMessages"); }, kResultOk, false, 0},
        {"host parameter unassigned",
         [] {
             // std::move presents the chained result as an rvalue, so that the message can be
             // moved into the return value instead of copied.
             return std::move(TestMessage("AutomatableParamAssign").integer("AutomatableParamID", 1000033));
         },
         kResultOk, true, 0},
        {"mod wheel proxy",
         [] {
             // Differs from the row above only in the parameter id. Assigning 1000033 counts as a
             // change of the preset, while assigning 516000000 does not.
             return std::move(TestMessage("AutomatableParamAssign").integer("AutomatableParamID", 516000000));
         },
         kResultOk, false, 0},
        {"assign without its id", [] { return TestMessage("AutomatableParamAssign"); }, kResultOk, false, 0},
        {"clear MIDI map", [] { return TestMessage("ClearMIDIMap"); }, kResultOk, false, 0},
        {"clip edit",
         [] { return std::move(TestMessage("ClipEditAction").record("ClipEditAction", bytes<200>())); },
         kResultOk, true, 0},
        {"clip edit of 199 bytes",
         [] { return std::move(TestMessage("ClipEditAction").record("ClipEditAction", bytes<199>())); },
         kResultOk, false, 0},
        {"clip event", [] { return std::move(TestMessage("ClipEvent").record("ClipEvent", ClipEvent{})); },
         kResultOk, false, 0},
        {"clip event of 39 bytes",
         [] { return std::move(TestMessage("ClipEvent").record("ClipEvent", bytes<39>())); }, kResultOk,
         false, 0},
        {"clip event of 41 bytes",
         [] { return std::move(TestMessage("ClipEvent").record("ClipEvent", bytes<41>())); }, kResultOk,
         false, 0},
        {"clip load of 471 bytes",
         [] { return std::move(TestMessage("ClipLoadData").record("ClipLoadData", bytes<471>())); },
         kResultOk, false, 0},
        {"recording lane waits for a block",
         [] { return std::move(TestMessage("ClipPlayer").integer("RecordingParamDest", 3)); }, kResultOk,
         false, 1},
        {"arp clip retrigger waits for a block", [] { return TestMessage("RetriggerActiveArpClip"); },
         kResultOk, false, 1},
        {"consolidate", [] { return TestMessage("ConsolidateContent"); }, kResultOk, false, 0},
        {"mod slot curve 2",
         [&] {
             return std::move(TestMessage("CurveEdit")
                                  .text("ModuleTypeString", u"ModSlot")
                                  .integer("ModuleID", 4)
                                  .integer("ShapeID", 2)
                                  .record("Data", curve));
         },
         kResultOk, true, 0},
        {"wavetable remap curve",
         [&] {
             return std::move(TestMessage("CurveEdit")
                                  .text("ModuleTypeString", u"WTOsc")
                                  .integer("ModuleID", 1)
                                  .integer("ShapeID", 0)
                                  .record("Data", curve));
         },
         kResultOk, true, 0},
        {"noise one-shot is not an edit",
         [] {
             // A private value change that must not mark the preset as edited, in contrast to the
             // LFO value further down, which travels in the same kind of record.
             return std::move(TestMessage("PrivateParamChange")
                                  .record("PrivateParamChange", privateChange("NoiseOsc", 3, 4, 1.0)));
         },
         kResultOk, false, 0},
        {"distortion curve while the graph updates",
         [&] {
             // Carries "UpdateGraph", which the two curve rows above lack, and expects no edit
             // report although curve data is present.
             return std::move(TestMessage("CurveEdit")
                                  .text("ModuleTypeString", u"FXDistortion")
                                  .integer("ModuleID", 0)
                                  .integer("ShapeID", 0)
                                  .integer("UpdateGraph", 1)
                                  .record("Data", curve));
         },
         kResultOk, false, 0},
        {"curve request",
         [] {
             // Has no "Data", so it asks for the curve instead of setting it, and reading must not
             // mark the preset as edited.
             return std::move(TestMessage("CurveEdit")
                                  .text("ModuleTypeString", u"ModSlot")
                                  .integer("ModuleID", 4)
                                  .integer("ShapeID", 0));
         },
         kResultOk, false, 0},
        {"pole-zero request",
         [] {
             // The pole-zero counterpart of the curve request: without "Data" nothing is stored,
             // so no edit is reported.
             return std::move(TestMessage("FilterPZs")
                                  .text("ModuleTypeString", u"VoiceFilter")
                                  .integer("ModuleID", 1)
                                  .integer("ShapeID", 3));
         },
         kResultOk, false, 0},
        {"refresh every rack",
         [&] { return std::move(TestMessage("FXRackMessage").record("FXRackMessage", refresh)); }, kResultOk,
         true, 0},
        {"rack record of 23 bytes",
         [] { return std::move(TestMessage("FXRackMessage").record("FXRackMessage", bytes<23>())); },
         kResultOk, false, 0},
        {"embed info without a list", [] { return TestMessage("GetEmbedInfo"); }, kResultOk, false, 0},
        {"engine reset",
         [] {
             // Resetting the whole engine reports no edit, whereas resetting one voice filter in
             // the next row does.
             return std::move(
                 TestMessage("InitModule").text("ModuleTypeString", u"Global").integer("ModuleID", 0));
         },
         kResultOk, false, 0},
        {"voice filter reset",
         [] {
             return std::move(
                 TestMessage("InitModule").text("ModuleTypeString", u"VoiceFilter").integer("ModuleID", 1));
         },
         kResultOk, true, 0},
        {"LFO 3 is not reset alone",
         [] {
             // A single LFO index is accepted but changes nothing. The matrix test below resets
             // the LFOs with index -1, which addresses all of them.
             return std::move(
                 TestMessage("InitModule").text("ModuleTypeString", u"LFO").integer("ModuleID", 3));
         },
         kResultOk, false, 0},
        {"JSON load without a value", [] { return TestMessage("LoadJson"); }, kResultOk, false, 0},
        {"LFO edit", [] { return std::move(TestMessage("LFOEdit").integer("LFOID", 9)); }, kResultOk, true,
         0},
        {"LFO 10", [] { return std::move(TestMessage("LFOEdit").integer("LFOID", 10)); }, kResultOk, false,
         0},
        {"point modulation",
         [] {
             return std::move(
                 TestMessage("LFOPointModAssignmentAction")
                     .record("LFOPointModAssignmentAction", LFOPointModAssignmentAction::clear()));
         },
         kResultOk, true, 0},
        {"lock",
         [] {
             return std::move(
                 TestMessage("LockMessage").record("LockMessage", lockRecord(1, "LFO", 2, 0, 0)));
         },
         kResultOk, true, 0},
        {"lock of 143 bytes",
         [] { return std::move(TestMessage("LockMessage").record("LockMessage", bytes<143>())); }, kResultOk,
         false, 0},
        {"meters", [] { return std::move(TestMessage("MeteringFlags").integer("Value", 3)); }, kResultOk,
         false, 0},
        {"learn",
         [] { return std::move(TestMessage("MIDILearn").integer("ParamID", 2000003).integer("CCNum", 20)); },
         kResultOk, false, 0},
        {"learn without its controller",
         [] { return std::move(TestMessage("MIDILearn").integer("ParamID", 2000003)); }, kResultOk, false, 0},
        {"learn tag", [] { return std::move(TestMessage("MIDILearn").integer("SetLearnTag", 9)); }, kResultOk,
         false, 0},
        {"matrix sort", [] { return std::move(TestMessage("ModMatrix").integer("DoSort", 1)); }, kResultOk,
         true, 0},
        {"MPE", [] { return std::move(TestMessage("MPE").integer("MPEEnabled", 1)); }, kResultOk, false, 0},
        {"editor note",
         [] {
             return std::move(TestMessage("NoteFromGUI")
                                  .integer("NoteNum", 60)
                                  .integer("OldNoteNum", -1)
                                  .integer("Destination", 3)
                                  .number("VelocityNormalized", 0.8));
         },
         kResultOk, false, 0},
        {"quantizer learning",
         [] { return std::move(TestMessage("PitchQuantizer").integer("Learning", 0).integer("Assign", 0)); },
         kResultOk, false, 0},
        {"private value",
         [] {
             return std::move(TestMessage("PrivateParamChange")
                                  .record("PrivateParamChange", privateChange("LFO", 3, 12, 1.0)));
         },
         kResultOk, true, 0},
        {"private value of a missing module",
         [] {
             // Index 30 names no LFO, so the value is dropped without an edit report. With index 3
             // the same parameter and value count as an edit.
             return std::move(TestMessage("PrivateParamChange")
                                  .record("PrivateParamChange", privateChange("LFO", 30, 12, 1.0)));
         },
         kResultOk, false, 0},
        {"compressor clip", [] { return std::move(TestMessage("ResetCompClip").integer("ModuleID", 5)); },
         kResultOk, false, 0},
        {"scalar curve",
         [] { return std::move(TestMessage("ScalarCurve").integer("CurveID", 1).integer("Init", 1)); },
         kResultOk, true, 0},
        {"scalar curve 2", [] { return std::move(TestMessage("ScalarCurve").integer("CurveID", 2)); },
         kResultOk, false, 0},
        {"swap",
         [] { return std::move(TestMessage("SwapModules").integer("ModuleID", 0).integer("OtherID", 1)); },
         kResultOk, true, 0},
        {"swap without the other",
         [] { return std::move(TestMessage("SwapModules").integer("ModuleID", 0)); }, kInvalidArgument, false,
         0},
        {"tuning cleared", [] { return std::move(TestMessage("Tuning").integer("ClearTuning", 1)); },
         kResultOk, false, 0},
        {"unknown id", [] { return TestMessage("NoSuchMessage"); }, kInvalidArgument, false, 0},
    };
    // The expected queue lengths hold only in this state: while the host is not processing, notify
    // applies queued records itself. Just two rows, the recording lane and the arp retrigger,
    // still leave one record behind.
    ASSERT_FALSE(dsp->isProcessing());
    // The order inside the loop matters. The edit report is read before waiting, because waiting
    // dispatches another message, and the queue is drained last so that its length can be seen
    // first.
    for (const DispatchCase& c : cases) {
        // Adds the label to any failure message in this pass; without it a failure would show only
        // the shared line of the loop.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(send(c.make()), c.result);
        EXPECT_EQ(presetEdited(), c.edited);
        EXPECT_EQ(waiting(), c.leftQueued);
        // What waits for a block is applied by the next lock taken on this thread.
        dsp->processMessagesLocked();
        // The call before leaves the message lock held, so each pass has to give it back. Draining
        // here also keeps a leftover record from being counted against the next row.
        dsp->releaseMessageLock();
    }

    const BareMessage bare;
    // Without a message or an attribute list there is nothing to look up, and the answer is
    // kResultFalse, distinct from the kInvalidArgument given for an unknown id.
    EXPECT_EQ(dsp->notify(nullptr), kResultFalse);
    EXPECT_EQ(dsp->notify(const_cast<BareMessage*>(&bare)), kResultFalse);
}

TEST_F(MessageDispatch, QueuedRecordsWaitForTheAudioThreadWhileTheHostProcesses)
{
    // From here on notify no longer drains the queue itself. The same 200-byte clip edit that left
    // nothing waiting in the table now leaves one record.
    dsp->setProcessing(true);
    EXPECT_EQ(send(std::move(TestMessage("ClipEditAction").record("ClipEditAction", bytes<200>()))),
              kResultOk);
    // The edit is reported when the record is queued, not when it is applied, so the controller
    // learns of it even though no audio block has run.
    EXPECT_TRUE(presetEdited());
    EXPECT_EQ(waiting(), 1u);
    // A private value of the FX bus routing is applied at once all the same.
    EXPECT_EQ(send(std::move(TestMessage("PrivateParamChange")
                                 .record("PrivateParamChange", privateChange("Global", 0, 27, 1.0)))),
              kResultOk);
    EXPECT_EQ(dsp->param(NorvaDSP::kParamFXBus1Dest).normalized, 1.0);
    EXPECT_EQ(waiting(), 0u);  // the lock it took applied the clip edit too
    // Returns the processor to the idle state before TearDown disconnects and terminates it.
    dsp->setProcessing(false);
}

TEST_F(MessageDispatch, EngineMessagesKeepTheirRanges)
{
    // Sends one MPE setting per message and ignores the result; the tests read the effect back
    // from the processor.
    const auto mpe = [&](const char* key, int64_t value) {
        send(std::move(TestMessage("MPE").integer(key, value)));
    };
    // Sending the active configuration again switches it off: the first 2 gives 2, the second
    // gives 0. The 4 that follows is out of range and leaves the 0 in place.
    mpe("MPEConfig", 2);
    EXPECT_EQ(dsp->mpeConfig(), 2);
    mpe("MPEConfig", 2);
    EXPECT_EQ(dsp->mpeConfig(), 0);
    mpe("MPEConfig", 4);
    EXPECT_EQ(dsp->mpeConfig(), 0);
    // Only 24 is accepted. Because 97 and -1 come after it, reading 24 at the end shows that they
    // were ignored and not clamped, which would have left 96 or 0.
    mpe("MPEBendRange", 24);
    mpe("MPEBendRange", 97);
    mpe("MPEBendRange", -1);
    EXPECT_EQ(dsp->mpeBendRange(), 24);

    // "ClearTuning" alone leaves the tuning lock as it was.
    send(std::move(TestMessage("Tuning").integer("LockTuning", 1)));
    send(std::move(TestMessage("Tuning").integer("ClearTuning", 1)));
    EXPECT_TRUE(dsp->tuningLocked());
    send(std::move(TestMessage("Tuning").integer("LockTuning", 0)));
    EXPECT_FALSE(dsp->tuningLocked());

    // "Connected" without a connection point forgets the peer and still answers.
    EXPECT_EQ(send(TestMessage("Connected")), kResultOk);
    EXPECT_EQ(dsp->getPeer(), nullptr);
    // SetUp emptied this list, so the single entry is the answer to the message just sent.
    EXPECT_EQ(controller->acceptedConnected.size(), 1u);

    // Recording requests fill a ring of 32; more are dropped.
    for (int32_t id = 0; id < 40; ++id)
        send(std::move(TestMessage("ClipPlayer").integer("RecordingClipID", id)));
    // No audio block runs in this test to consume the requests, so after 40 sends the ring stays
    // full at 32.
    EXPECT_EQ(dsp->clipPlayer().recordingRequests.size(), 32u);
    int32_t first = -1;
    // Requests come out oldest first. Getting 0 shows that the overflow dropped the newest ids, 32
    // to 39; a ring that overwrote its oldest entries would give 8 here.
    ASSERT_TRUE(dsp->clipPlayer().recordingRequests.pop(first));
    EXPECT_EQ(first, 0);
}

TEST_F(MessageDispatch, MatrixMessagesEditMoveAndInitSlots)
{
    // Changes one property of one slot per message, which lets each range check below be read on
    // its own.
    const auto matrix = [&](int32_t s, const char* key, int64_t value) {
        return send(std::move(TestMessage("ModMatrix").integer("ModSlotID", s).integer(key, value)));
    };
    // 59 is the slot's own random source; ids outside the sources change nothing.
    matrix(5, "SrcID", 59);
    // The id sent and the id stored differ: 59 sent to slot 5 reads back as 65, because the shared
    // id is turned into one that belongs to that slot.
    EXPECT_EQ(slot(5).source(), 65);
    // Both ids lie outside the valid sources, one above and one below, so the source stays 65 and
    // the aux source stays 0.
    matrix(5, "SrcID", 124);
    matrix(5, "AuxID", -3);
    EXPECT_EQ(slot(5).source(), 65);
    EXPECT_EQ(slot(5).aux(), 0);
    // Used as an index, the number of destinations is one past the last valid entry. It is the
    // smallest id that must be refused, so the slot keeps having no destination.
    const size_t destinations = dsp->modMatrix().destinationPairs().size();
    matrix(5, "DestID", static_cast<int64_t>(destinations));
    EXPECT_EQ(slot(5).destinationModule(), nullptr);

    // Gives slots 0 to 12 the sources 1 to 13, so each slot can be recognised by its source after
    // the move.
    for (int32_t k = 0; k < 13; ++k)
        matrix(k, "SrcID", k + 1);
    // Moving slot 2 to 10 takes its source 3 out and puts it in at 10. Slots 3 to 10 each move
    // down by one, so slot 2 now holds 4 and slot 9 holds 11, while slots 0, 1, 11 and 12 are
    // untouched.
    EXPECT_EQ(send(std::move(TestMessage("ModMatrix").integer("ModSlotID", 2).integer("DoMove", 10))),
              kResultOk);
    EXPECT_TRUE(presetEdited());
    const std::vector<int32_t> expected = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 3, 12, 13};
    for (int32_t k = 0; k < 13; ++k)
        EXPECT_EQ(slot(k).source(), expected[static_cast<size_t>(k)]) << "slot " << k;

    // "InitModule" of every LFO: slots fed by an LFO are cleared, LFO aux sources removed.
    matrix(20, "SrcID", 6);
    // Slot 21 has an LFO only as its aux source. The reset must therefore keep its main source 1
    // and remove just the aux, whereas slot 20, fed directly by an LFO, is cleared.
    matrix(21, "SrcID", 1);
    matrix(21, "AuxID", 7);
    EXPECT_EQ(
        send(std::move(TestMessage("InitModule").text("ModuleTypeString", u"LFO").integer("ModuleID", -1))),
        kResultOk);
    EXPECT_TRUE(presetEdited());
    EXPECT_EQ(slot(20).source(), 0);
    EXPECT_EQ(slot(21).source(), 1);
    EXPECT_EQ(slot(21).aux(), 0);

    // A locked matrix keeps its slots through "Init".
    send(std::move(TestMessage("LockMessage").record("LockMessage", lockRecord(5, "", 0, 0, 3))));
    send(std::move(TestMessage("ModMatrix").integer("Init", 1)));
    // Source 1 survives because the matrix has an owner at this point; the same "Init" clears it
    // once the owner is back to 0.
    EXPECT_EQ(slot(21).source(), 1);
    send(std::move(TestMessage("LockMessage").record("LockMessage", lockRecord(5, "", 0, 0, 0))));
    send(std::move(TestMessage("ModMatrix").integer("Init", 1)));
    EXPECT_EQ(slot(21).source(), 0);
}

TEST_F(MessageDispatch, LocksReachTheirModules)
{
    // A lock of kind 4 reaches the LFOs and the matrix but not the clip player, whose owner stays
    // 0.
    send(std::move(TestMessage("LockMessage").record("LockMessage", lockRecord(4, "", 0, 0, 7))));
    EXPECT_EQ(dsp->lfo(3).owner, 7);
    EXPECT_EQ(dsp->clipPlayer().owner, 0);
    EXPECT_EQ(dsp->modMatrix().owner(), 7);
    // Kind 3 with owner 0 releases the LFO that the kind 4 record had locked, so a lock can be
    // lifted by a record of another kind.
    send(std::move(TestMessage("LockMessage").record("LockMessage", lockRecord(3, "", 0, 0, 0))));
    EXPECT_EQ(dsp->lfo(3).owner, 0);
    EXPECT_EQ(dsp->clipPlayer().owner, 0);

    // Kind 1 addresses a single module by type and index: LFO 2 gets the owner and its neighbour
    // LFO 1 does not.
    send(std::move(TestMessage("LockMessage").record("LockMessage", lockRecord(1, "LFO", 2, 0, 9))));
    EXPECT_EQ(dsp->lfo(2).owner, 9);
    EXPECT_EQ(dsp->lfo(1).owner, 0);
}

// Records can carry raw addresses of objects whose ownership is meant to change hands. The
// processor takes an address only after the sender has offered it in the AddressRegistry, and
// takes each offer once.
TEST_F(MessageDispatch, RecordsWithAddressesHandOverOnlyWhatWasOffered)
{
    // A clip address never offered is dropped: nothing queued, nothing freed.
    MidiClip stranger;
    ClipLoadData data;
    // This clip lives on the stack. If the processor accepted the address, it would become the
    // owner of an object it must not delete.
    data.clip = reinterpret_cast<uintptr_t>(&stranger);
    copyRecordName("ClipPlayer", data.target);
    data.slot = 2;
    EXPECT_EQ(send(std::move(TestMessage("ClipLoadData").record("ClipLoadData", data))), kResultOk);
    EXPECT_FALSE(presetEdited());
    EXPECT_EQ(waiting(), 0u);

    // An offered clip becomes the processor's; the preview slot marks no edit.
    for (int32_t slotIndex : {2, ClipPlayer::kExtraClipSlot}) {
        // Allocated on the heap without a smart pointer because the claim hands it over: once the
        // message is accepted the processor owns the clip and the test must not delete it.
        auto* clip = new MidiClip;
        // The offer has to be made before the message is sent, since the address is checked during
        // dispatch.
        const AddressRegistry::Offer offer = AddressRegistry::global().offer(clip, AddressKind::MidiClip);
        data.clip = reinterpret_cast<uintptr_t>(clip);
        data.slot = slotIndex;
        EXPECT_EQ(send(std::move(TestMessage("ClipLoadData").record("ClipLoadData", data))), kResultOk);
        EXPECT_TRUE(offer.wasClaimed());
        EXPECT_EQ(presetEdited(), slotIndex != ClipPlayer::kExtraClipSlot);
        // Replayed, the same address is refused.
        EXPECT_EQ(send(std::move(TestMessage("ClipLoadData").record("ClipLoadData", data))), kResultOk);
        // The first message used up the offer, so a repeat cannot make the processor own the same
        // clip twice.
        EXPECT_FALSE(presetEdited());
    }

    // A whole point-modulation list changes places with the processor's.
    auto* list = new LFOPointModList{{{1, 2, 3, 4, 5}, {}}, {{6, 7, 8, 9, 10}, {}}};
    const AddressRegistry::Offer offer = AddressRegistry::global().offer(list, AddressKind::LFOPointModList);
    // The record carries the address of the whole list, so the processor can exchange lists
    // instead of copying entries.
    const auto exchange = LFOPointModAssignmentAction::exchangeList(reinterpret_cast<uintptr_t>(list));
    EXPECT_EQ(
        send(std::move(
            TestMessage("LFOPointModAssignmentAction").record("LFOPointModAssignmentAction", exchange))),
        kResultOk);
    ASSERT_EQ(dsp->lfoPointModAssignments().size(), 2u);
    EXPECT_EQ(dsp->lfoPointModAssignments()[1].values[0], 6);
    EXPECT_EQ(waiting(), 0u);  // the replaced list went back with the record and was released
    // The offer was consumed by the exchange. If this replay were honoured, the two lists would
    // change places again or a released one would be used, so the size must still be 2.
    send(std::move(
        TestMessage("LFOPointModAssignmentAction").record("LFOPointModAssignmentAction", exchange)));
    EXPECT_EQ(dsp->lfoPointModAssignments().size(), 2u);
}

// The private parameter reports of the poll answer, as (module type, instance, index).
std::vector<std::tuple<std::string, int32_t, int32_t>> privateReports(const std::vector<Received>& received)
{
    // Collects the private reports in the order they arrived, so tests can compare the whole
    // sequence as well as search it.
    std::vector<std::tuple<std::string, int32_t, int32_t>> out;
    for (const Received& r : received) {
        if (r.id != "PrivateParamChange")
            continue;
        // at throws if the attribute is missing and std::get throws if it is not binary, so a
        // wrongly built report fails the test.
        const auto& bytes = std::get<std::vector<uint8_t>>(r.attributes.at("PrivateParamChange"));
        PrivateParamChange record;
        EXPECT_EQ(bytes.size(), sizeof record);
        // A failed size check above does not stop the function, so the copy is limited to the
        // smaller size and cannot read or write past either buffer.
        std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
        out.emplace_back(record.moduleType, record.moduleIndex, record.paramIndex);
    }
    return out;
}

TEST_F(MessageDispatch, MatrixMovesAndSwapsReportOnlyTheParametersThatChanged)
{
    // The first poll reports the initial values, so the polls that follow show only what has
    // changed since.
    dsp->answerPollForMessages();
    // Slot 3 differs from the others in its amount (a host parameter) and its bypass (private).
    slot(3).setParamNormalized(ModSlot::kParamAmount, 0.9, 0);
    slot(3).setParamNormalized(ModSlot::kParamBypass, 1.0, 0);
    send(std::move(TestMessage("ModMatrix").integer("ModSlotID", 2).integer("DoMove", 10)));
    // Drops what the move itself sent, so the comparison below sees the poll answer alone.
    controller->received.clear();
    dsp->answerPollForMessages();
    // Slot 3's values moved to 2, slot 4's defaults to 3; slots 4 to 10 kept equal values.
    using Report = std::tuple<std::string, int32_t, int32_t>;
    // The amounts of slots 2 and 3 changed as well, but they are missing here because a host
    // parameter is not reported this way after a move.
    EXPECT_EQ(
        privateReports(controller->received),
        (std::vector<Report>{{"ModSlot", 2, ModSlot::kParamBypass}, {"ModSlot", 3, ModSlot::kParamBypass}}));

    // A sort that leaves every slot where it was reports nothing.
    send(std::move(TestMessage("ModMatrix").integer("DoSort", 0)));
    // The first sort may still rearrange slots. Polling and clearing afterwards settles that, so
    // the second, identical sort starts from an order that is already sorted.
    dsp->answerPollForMessages();
    controller->received.clear();
    send(std::move(TestMessage("ModMatrix").integer("DoSort", 0)));
    dsp->answerPollForMessages();
    EXPECT_TRUE(privateReports(controller->received).empty());

    // A swap reports every changed value of both slots through the poll, automatable ones too.
    dsp->oscillator(1).setParamNormalized(OscState::kParamVolume, 0.25, 0);
    // Flushes the volume change itself, so the reports checked below can come only from the swap.
    dsp->answerPollForMessages();
    send(std::move(TestMessage("SwapModules").integer("ModuleID", 0).integer("OtherID", 1)));
    controller->received.clear();
    dsp->answerPollForMessages();
    const std::vector<Report> reports = privateReports(controller->received);
    // The swap carries 0.25 from oscillator 1 to 0 and the default back to 1, so both sides change
    // and each must be reported exactly once.
    EXPECT_EQ(std::count(reports.begin(), reports.end(), Report{"Oscillator", 0, OscState::kParamVolume}), 1);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), Report{"Oscillator", 1, OscState::kParamVolume}), 1);
    // Pan was equal in both oscillators, so the swap leaves it unchanged and it must not appear.
    for (const Report& r : reports)
        EXPECT_NE(std::get<2>(r), OscState::kParamPan) << std::get<0>(r) << " " << std::get<1>(r);
}

// Serialises an action with an address chosen by the caller, which lets a test pair a valid action
// with an address that was not offered.
ClipEditAction::WireBytes encoded(const ClipEditAction& action, int64_t address)
{
    ClipEditAction::WireBytes bytes{};
    action.encode(bytes, address);
    return bytes;
}

TEST_F(MessageDispatch, ClipEditsAreDecodedAndLoadedNotesFreedOnTheMessageThread)
{
    // A note that only the list of loaded notes holds is freed by the next message.
    std::weak_ptr<MidiNote> unused;
    {
        // The inner scope ends this reference, leaving the list of loaded notes as the note's only
        // holder. The weak pointer observes the note without keeping it alive.
        auto note = std::make_shared<MidiNote>();
        unused = note;
        loadedNotes().add(note);
    }
    auto kept = std::make_shared<MidiNote>();
    loadedNotes().add(kept);
    // The id is unimportant: dispatching a message is what makes the list drop notes nobody else
    // holds.
    send(TestMessage("MasterOpClip"));
    EXPECT_TRUE(unused.expired());
    // The two holders are the local pointer and the list, so a note still in use is kept by both.
    EXPECT_EQ(kept.use_count(), 2);

    // An unknown kind, and a note address never offered, drop the record.
    ClipEditAction::WireBytes unknown = encoded(ClipEditAction::region(0.0, 4.0, 0.0), 0);
    // The count of kinds is one past the last valid kind, the smallest value the decoder must
    // refuse.
    const int32_t kind = ClipEditAction::kNumKinds;
    // Overwrites the kind in place at byte 8 of the encoded record, leaving the rest of a valid
    // region edit intact.
    std::memcpy(unknown.data() + 8, &kind, sizeof kind);
    // The holder is a real object on the stack, but its address has not been offered, so the
    // insert that names it must be dropped before the address is used.
    ClipNoteHolder stranger{std::make_shared<MidiNote>()};
    EXPECT_EQ(send(std::move(TestMessage("ClipEditAction").record("ClipEditAction", unknown))), kResultOk);
    EXPECT_FALSE(presetEdited());
    ClipEditAction insert = ClipEditAction::insertNote(std::make_shared<MidiNote>());
    EXPECT_EQ(
        send(std::move(TestMessage("ClipEditAction")
                           .record("ClipEditAction", encoded(insert, reinterpret_cast<int64_t>(&stranger))))),
        kResultOk);
    EXPECT_FALSE(presetEdited());
    EXPECT_EQ(waiting(), 0u);

    // An offered note becomes the processor's; once applied and let go, the list frees it here.
    std::weak_ptr<MidiNote> inserted = insert.holder->note;
    {
        // Registers the holder the action already owns. The claim during dispatch transfers it to
        // the processor.
        const AddressRegistry::Offer offer =
            AddressRegistry::global().offer(insert.payload().object, AddressKind::ClipNoteHolder);
        const int64_t address = reinterpret_cast<int64_t>(insert.payload().object);
        EXPECT_EQ(
            send(std::move(TestMessage("ClipEditAction").record("ClipEditAction", encoded(insert, address)))),
            kResultOk);
        EXPECT_TRUE(offer.wasClaimed());
        EXPECT_TRUE(presetEdited());
        // The processor owns the holder after the claim, so the action has to give up its own
        // hold; otherwise both would free it.
        insert.releasePayload();
    }
    EXPECT_FALSE(inserted.expired());
    EXPECT_EQ(waiting(), 0u);
    send(TestMessage("MasterOpClip"));
    // Expiry means the last shared holder is gone: the processor has let go of the note and the
    // list has dropped it.
    EXPECT_TRUE(inserted.expired());
}

TEST_F(MessageDispatch, AnOscillatorTypeChangeRestartsTheSampleStates)
{
    SampleOscState& sample = *dsp->oscillator(1).sampleState();
    // Reading the flag also resets it, so the true result below can come only from the type
    // change.
    sample.takeChanged();
    // A position other than 0 makes the restart visible, since the test expects 0 afterwards.
    sample.playPosition.store(0.5);
    EXPECT_EQ(send(std::move(TestMessage("PrivateParamChange")
                                 .record("PrivateParamChange", privateChange("Oscillator", 1, 33, 0.2)))),
              kResultOk);
    EXPECT_TRUE(presetEdited());
    EXPECT_TRUE(sample.takeChanged());
    EXPECT_EQ(sample.playPosition.load(), 0.0);
}

// Inserts an effect of the type at the front of the rack.
void insertEffect(NorvaDSP& dsp, int32_t rack, int32_t type)
{
    // Here a is the position and b the effect type. Inserting at 0 pushes the effects already in
    // the rack back by one place.
    FXRackMessageRecord insert;
    insert.kind = FXRackMessageRecord::kInsert;
    insert.rack = rack;
    insert.a = 0;
    insert.b = type;
    // A failed ASSERT leaves only this helper, and the calling test goes on. The message goes
    // straight to notify, so earlier replies are not cleared.
    ASSERT_EQ(dsp.notify(TestMessage("FXRackMessage").record("FXRackMessage", insert).get()), kResultOk);
}

TEST_F(MessageDispatch, PoleZeroSetsOfRackFiltersAreStoredAndAnswered)
{
    // Ids combine rack and place: rack 1, place 0 is 100. The distortion goes in first and is
    // pushed to place 1 by the filter, which makes it 101.
    insertEffect(*dsp, 1, kFXDistortion);
    insertEffect(*dsp, 1, kFXFilter);  // id 100; the distortion is 101
    VellFilterPZData set;
    // Changing one gain and one type makes the set differ from a default one, so the comparison
    // below cannot pass unless this data was stored.
    set.gain = 0.25f;
    set.types[3] = VellFilterPZData::kBell;
    // Builds the message without "Data", which is a request. Adding the record turns the same
    // message into a store.
    const auto pz = [](int32_t id) {
        return std::move(TestMessage("FilterPZs")
                             .text("ModuleTypeString", u"FXFilter")
                             .integer("ModuleID", id)
                             .integer("ShapeID", 2));
    };
    EXPECT_EQ(send(std::move(pz(100).record("Data", set))), kResultOk);
    // Storing a set is answered with one "FilterPZs" too, so the controller gets a reply to writes
    // as well as requests.
    EXPECT_EQ(count("FilterPZs"), 1);
    const auto* filter = dynamic_cast<VellFilter*>(dsp->fxRack(1).module(0));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->pzSet(2), set);

    // A request answers the stored set; the distortion and an empty place answer nothing.
    send(pz(100));
    // Stops the test if there is no answer, because back() on an empty list would be undefined.
    ASSERT_EQ(count("FilterPZs"), 1);
    const auto& data = std::get<std::vector<uint8_t>>(controller->received.back().attributes.at("Data"));
    ASSERT_EQ(data.size(), sizeof set);
    EXPECT_EQ(std::memcmp(data.data(), &filter->pzSet(2), sizeof set), 0);
    // 101 is an effect of another type, 102 a place past the end of rack 1, and 2 a place in rack
    // 0, where nothing was inserted.
    for (int32_t other : {101, 102, 2}) {
        send(pz(other));
        EXPECT_EQ(count("FilterPZs"), 0) << other;
    }
}

TEST_F(MessageDispatch, ConvolutionImpulsesAreCountedAndConsolidated)
{
    const std::filesystem::path root = testsupport::scratchDir("norva_consolidate_");
    // Points the content folder into the scratch directory, so the consolidated copy is written
    // there.
    Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, (root / "content").string() + "/");
    // The impulse lies outside the content folder on purpose, since that is what gives
    // consolidation something to copy.
    const std::string impulse = (root / "elsewhere" / "Room.wav").string();
    std::filesystem::create_directories(root / "elsewhere");
    // At 44100 Hz, 0.01 seconds make 441 frames, in two channels. The size check below depends on
    // these numbers.
    testsupport::commandOutput("sox -n -r 44100 -c 2 -b 16 '" + impulse + "' synth 0.01 noise");
    insertEffect(*dsp, 2, kFXConv);
    // Inserting the EQ in front moves the convolution to place 1 of rack 2, so its id is 201 and
    // the test covers a place other than the first.
    insertEffect(*dsp, 2, kFXEQ);  // the convolution is 201
    // The cast to a reference throws if the module has another type, which ends the test before
    // the wrong object is used.
    auto& conv = dynamic_cast<VellConv&>(*dsp->fxRack(2).module(1));
    ASSERT_TRUE(conv.loadImpulse(impulse, true));
    // Switched on so that consolidation has a flag to switch off.
    conv.setEmbedContent(true);

    const auto embedInfo = [&] {
        // The processor fills this local list through its address while send runs, so the list is
        // complete when it is returned and the address is not needed afterwards.
        EmbedInfoList list;
        const AddressRegistry::Offer offer =
            AddressRegistry::global().offer(&list, AddressKind::EmbedInfoList);
        send(std::move(TestMessage("GetEmbedInfo").integer("Data", reinterpret_cast<int64_t>(&list))));
        return list;
    };
    // One pair per oscillator slot, then the convolution's 441 frames of two channels.
    EmbedInfoList list = embedInfo();
    ASSERT_EQ(list.size(), static_cast<size_t>(OscState::kNumSlots) + 1);
    // 441 frames times 2 channels times 4 bytes a sample is 3528 bytes. The second value is the
    // embed flag.
    EXPECT_EQ(list.back(), std::make_pair(int64_t{441 * 2 * 4}, true));

    EXPECT_EQ(send(TestMessage("ConsolidateContent")), kResultOk);
    EXPECT_FALSE(presetEdited());
    // Exactly one message is expected, and the check also guards the lookup below, which
    // dereferences its result without comparing it to end().
    ASSERT_EQ(count("SetEmbedContent"), 1);
    const Received& sent = *std::find_if(controller->received.begin(), controller->received.end(),
                                         [](const Received& r) { return r.id == "SetEmbedContent"; });
    EXPECT_EQ(std::get<std::string>(sent.attributes.at("ModuleTypeString")), "FXConv");
    EXPECT_EQ(std::get<int64_t>(sent.attributes.at("ModuleID")), 201);
    const std::string copy = (root / "content" / "Impulses" / "User" / "Room.wav").string();
    // The effect now refers to the copy, so the preset no longer depends on the file outside the
    // content folder.
    EXPECT_EQ(conv.impulsePath(), copy);
    EXPECT_EQ(std::string(conv.display().name), copy);
    EXPECT_TRUE(std::filesystem::exists(copy));
    // The size is unchanged because the same audio is loaded; only the embed flag has been
    // switched off.
    EXPECT_EQ(embedInfo().back(), std::make_pair(int64_t{441 * 2 * 4}, false));
    // The preferences are one instance shared by the whole process, so the scratch path is removed
    // for the tests that run afterwards.
    Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, "");
}

}  // namespace
