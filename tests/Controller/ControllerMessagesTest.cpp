/*
 * Exercises the controller as the receiving end of its connection to the processor: messages go in
 * through notify, and the checks read the state, dialogs, host calls and editor notices that
 * result. The other half is about the timer, which polls the processor from a run loop offered by
 * the host or, lacking one, with a thread of its own. There a PollingPeer sits opposite the
 * controller, so that a tick leads to a poll, the first poll to messages, and these to host calls.
 * Connecting starts the timer; disconnect or terminate ends it.
 */
#include "ControllerFixture.h"
#include "tests/support/ManualRunLoop.h"

#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Parameters/FilterFreqParameter.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/TimeParameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <thread>

using namespace vst3;

namespace {

// Builds a change that names its parameter by module type, instance and index instead of by id,
// with the raw bytes of the record as payload. The size is passed on as given, so 159 sends a
// record one byte short. It must not exceed the size of the record, from which the bytes are read.
IPtr<IMessage> privateParamChange(ControllerFixture& fixture, const char* module, int32_t instance,
                                  int32_t index, double value, uint32 size = 160)
{
    PrivateParamChange record;
    record.moduleIndex = instance;
    record.paramIndex = index;
    record.value = value;
    // strncpy adds no terminator when the name fills the limit, so the last byte of the field is
    // left out of the copy.
    std::strncpy(record.moduleType, module, sizeof record.moduleType - 1);
    auto message = fixture.message("PrivateParamChange");
    message->getAttributes()->setBinary("PrivateParamChange", &record, size);
    return message;
}

// Puts parameters into the kind of list an effect slot holds, so a case can fill a rack slot by
// hand.
std::shared_ptr<FXParamList> effectWith(std::initializer_list<NorvaParameter*> params)
{
    auto list = std::make_shared<FXParamList>();
    for (NorvaParameter* param : params)
        list->add(param);
    return list;
}

}  // namespace

// Connecting a second time answers kResultFalse and still replaces the timer; a null peer is
// refused and leaves a timer running. After that, announcements with addresses that are not a
// peer's must leave the controller without one.
TEST(NorvaControllerConnection, EveryConnectRestartsTheTimer)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    fixture.connectRecorder();
    Timer* first = controller.getTimer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(controller.connect(fixture.recorder.get()), kResultFalse);
    EXPECT_NE(controller.getTimer(), nullptr);
    // The old pointer is compared by address and not followed, as its timer may be gone after the
    // second connect.
    EXPECT_NE(controller.getTimer(), first);
    EXPECT_EQ(controller.connect(nullptr), kInvalidArgument);
    EXPECT_NE(controller.getTimer(), nullptr);
    // Our own announcement echoed back by a relay changes nothing.
    const auto sent = fixture.recorder->messages();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().id, "Connected");
    auto echo = fixture.message("Connected");
    // Carries the very number the controller sent out, so accepting it would make the controller
    // its own peer.
    echo->getAttributes()->setInt("IConnectionPoint", sent.front().ints.at("IConnectionPoint"));
    EXPECT_EQ(controller.notify(echo.get()), kResultOk);
    EXPECT_EQ(controller.getPeer(), nullptr);
    // A forged address is not taken either.
    auto forged = fixture.message("Connected");
    forged->getAttributes()->setInt("IConnectionPoint", 0x12345678);
    forged->getAttributes()->setInt("NorvaDSPSharedData", 0x12345678);
    EXPECT_EQ(controller.notify(forged.get()), kResultOk);
    // The message still counts as handled with kResultOk; the addresses in it are dropped, so
    // neither pointer is set and nothing follows them.
    EXPECT_EQ(controller.getPeer(), nullptr);
    EXPECT_EQ(controller.getDSPSharedData(), nullptr);
    // Has to answer without any shared data to look into.
    EXPECT_FALSE(controller.isMPEEnabled());

    EXPECT_EQ(controller.disconnect(fixture.recorder.get()), kResultOk);
    EXPECT_EQ(controller.getTimer(), nullptr);
    EXPECT_EQ(controller.notify(nullptr), kResultFalse);
}

// The length of the record decides whether it is applied: 159 bytes leave parameter 3 alone, 160
// set it to 0.625. Both calls return kResultOk, so the result does not tell whether a value
// changed.
TEST(NorvaControllerConnection, PrivateParamChangesByRecordSize)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    const double before = controller.getParamNormalized(3);
    EXPECT_EQ(controller.notify(privateParamChange(fixture, "Global", 0, 3, 0.625, 159).get()), kResultOk);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(3), before);
    EXPECT_EQ(controller.notify(privateParamChange(fixture, "Global", 0, 3, 0.625).get()), kResultOk);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(3), 0.625);

    // An effect parameter without an id of its own lands on the rack's numbering.
    ModuleParamSpec spec;
    // Slot 2 of rack 1 is instance 102, rack times 100 plus slot. Messages, getFXModuleSlot and
    // the effect ids all use this number.
    auto& slots = controller.fxRack(1).slots();
    slots.resize(3);
    slots[2] = {kFXReverb, effectWith({new NorvaParameter("Mix", 300102005, spec)})};
    // Index 5 on instance 102 is 300000000 + 102 * 1000 + 5, the id that Mix was given above.
    EXPECT_EQ(controller.notify(privateParamChange(fixture, "FXReverb", 102, 5, 0.75).get()), kResultOk);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(300102005), 0.75);
    EXPECT_EQ(controller.getFXModuleSlot(300102005), 102);
    EXPECT_STREQ(controller.getModuleTypeName(300102005), "FXReverb");
    // The list holds no parameter with index 7, yet the id comes back: it is computed from the
    // numbers, not looked up.
    EXPECT_EQ(controller.getParamIDFor("FXReverb", 102, 7), 300102007u);
}

// Load errors and dialogs end in the context's dialog queue, notes in its set of held notes.
TEST(NorvaControllerConnection, DialogsOscLoadErrorsAndHeldNotes)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    DialogRequestQueue& dialogs = controller.getControllerContext().dialogQueue;

    struct Row
    {
        // osc selects the name: 0 is Osc A, 2 is Osc C, 3 the Noise Osc. Under status 1, kind 0
        // reads as wavetable and 1 as sample; status 3 speaks of a wavetable for the spectral
        // filter even with kind 1. Status 0 and 2 open no dialog.
        int32_t status, kind, osc;
        const char* title;  // null: no dialog
    };
    const Row rows[] = {
        {1, 0, 3, "Could not load Wavetable into Noise Osc"},
        {1, 1, 0, "Could not load Sample into Osc A"},
        {3, 1, 2, "Could not load Wavetable into Osc C Spectral Filter"},
        {2, 0, 1, nullptr},
        {0, 1, 1, nullptr},
    };
    for (const Row& row : rows) {
        // The record is laid out by hand: three 32-bit integers at offsets 0, 4 and 8, then the
        // path from 12 on, with 1024 bytes of room.
        uint8_t bytes[1036]{};
        std::memcpy(bytes, &row.status, 4);
        std::memcpy(bytes + 4, &row.kind, 4);
        std::memcpy(bytes + 8, &row.osc, 4);
        std::strcpy(reinterpret_cast<char*>(bytes + 12), "C:\\x.wav");
        auto message = fixture.message("OscLoadError");
        message->getAttributes()->setBinary("OscLoadError", bytes, sizeof bytes);
        controller.notify(message.get());
        // Every dialog is taken out in the row that caused it, so an empty queue in a later row
        // really means that no dialog was added.
        DialogRequest out;
        if (!row.title) {
            EXPECT_FALSE(dialogs.tryPop(out));
            continue;
        }
        ASSERT_TRUE(dialogs.tryPop(out));
        EXPECT_EQ(out.title, row.title);
        EXPECT_EQ(out.message, "Invalid or unsupported file:\nC:\\x.wav");
        EXPECT_EQ(out.style, DialogRequest::kAlert);
    }

    auto dialog = fixture.message("Dialog");
    dialog->getAttributes()->setInt("DialogStyle", 1);
    controller.notify(dialog.get());
    DialogRequest out;
    EXPECT_FALSE(dialogs.tryPop(out));  // without title and message nothing is queued

    // Sends one note message; a state of 1 marks the note as held and 0 frees it.
    auto note = [&](int64_t number, int64_t state) {
        auto message = fixture.message("NoteToGUI");
        message->getAttributes()->setInt("NoteNum", number);
        message->getAttributes()->setInt("State", state);
        controller.notify(message.get());
    };
    note(60, 1);
    EXPECT_TRUE(controller.getControllerContext().heldNotes.test(60));
    note(60, 0);
    EXPECT_FALSE(controller.getControllerContext().heldNotes.test(60));
    // MIDI notes run from 0 to 127, so these two lie just outside on either side and must not set
    // a bit.
    note(128, 1);
    note(-1, 1);
    EXPECT_TRUE(controller.getControllerContext().heldNotes.none());
}

// The controller keeps the last sample rate and tempo it was sent. The cutoff shows that the rate
// arrived, the time parameter that the tempo did.
TEST(NorvaControllerConnection, RateAndTempoReachEveryEffectIncludingLaterOnes)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    ModuleParamSpec spec;
    spec.maxValue = 10.0;
    auto* cutoff = new FilterFreqParameter("Cutoff", 300000001, spec, nullptr, nullptr);
    auto* time = new TimeParameter("Time", 300000002, spec);
    auto& slots = controller.fxRack(0).slots();
    slots.push_back({kFXFilter, effectWith({cutoff, time})});

    auto setup = fixture.message("ProcessSetup");
    setup->getAttributes()->setFloat("SampleRate", 96000.0);
    setup->getAttributes()->setInt("Latency", 64);
    controller.notify(setup.get());
    auto transport = fixture.message("Transport");
    transport->getAttributes()->setFloat("Tempo", 140.0);
    controller.notify(transport.get());
    EXPECT_DOUBLE_EQ(cutoff->getSampleRate(), 96000.0);
    EXPECT_DOUBLE_EQ(time->getTempo(), 140.0);
    // One call in all: the latency of 64 is reported to the host, while the tempo message causes
    // no call.
    EXPECT_EQ(fixture.handler->calls, (std::vector<HandlerCall>{{"restart", kLatencyChanged, 0}}));

    // An effect inserted afterwards takes the last rate and tempo.
    auto* laterCutoff = new FilterFreqParameter("Cutoff", 300001001, spec, nullptr, nullptr);
    auto* laterTime = new TimeParameter("Time", 300001002, spec);
    slots.push_back({kFXDelay, effectWith({laterCutoff, laterTime})});
    // The slot was filled directly, so this call is what brings the values to it. No message came
    // in between, so 96000 and 140 can come only from what the controller kept.
    controller.applyRateAndTempo(*slots.back().params);
    EXPECT_DOUBLE_EQ(laterCutoff->getSampleRate(), 96000.0);
    EXPECT_DOUBLE_EQ(laterTime->getTempo(), 140.0);
}

// Three short messages with lasting effects: an edited preset sets a flag and marks the host's
// state dirty, MIDI learn stores the controller number on the parameter, and each matrix change is
// counted.
TEST(NorvaControllerConnection, PresetEditedMidiLearnAndModMatrixCount)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    controller.notify(fixture.message("PresetEdited").get());
    EXPECT_TRUE(controller.isPresetEdited());
    EXPECT_EQ(fixture.handler->calls, (std::vector<HandlerCall>{{"dirty", 1, 0}}));

    auto learn = fixture.message("MIDILearn");
    learn->getAttributes()->setInt("ParamID", 3);
    learn->getAttributes()->setInt("CCNum", 74);
    controller.notify(learn.get());
    ASSERT_NE(controller.getNorvaParameter(3), nullptr);
    EXPECT_EQ(controller.getNorvaParameter(3)->getMidiCC(), 74);

    controller.notify(fixture.message("ModMatrixChanged").get());
    controller.notify(fixture.message("ModMatrixChanged").get());
    // A counter and not a flag, so two messages must read as two.
    EXPECT_EQ(controller.getModMatrixChangeCount(), 2);
}

namespace {

// Stands for the processor: answers each poll with the messages a processor queues.
class PollingPeer : public ImplementsInterfaces<IConnectionPoint>
{
public:
    // Keeps a reference to the fixture, which therefore has to outlive the peer.
    explicit PollingPeer(ControllerFixture& owner) : fixture(owner) {}
    tresult connect(IConnectionPoint* other) override
    {
        // Takes a counted reference, which keeps the controller alive until disconnect drops it.
        // That is why the cases disconnect the peer as well as the controller.
        controller = IPtr<IConnectionPoint>::share(other);
        return kResultOk;
    }
    tresult disconnect(IConnectionPoint*) override
    {
        controller.reset();
        return kResultOk;
    }
    tresult notify(IMessage* message) override
    {
        // Other messages are ignored, and so is a poll that comes before there is a controller to
        // answer; neither is counted.
        if (std::strcmp(message->getMessageID(), "PollForMessages") != 0 || !controller)
            return kResultOk;
        // A poll on any thread but the one that built the peer is noted here, and the cases expect
        // none.
        if (std::this_thread::get_id() != uiThread)
            ++offThreadPolls;
        // fetch_add returns the count before this poll, so the answers go out on the first one
        // alone. They are delivered from within the poll, so the controller's notify runs nested
        // inside its own tick.
        if (polls.fetch_add(1) == 0) {
            auto setup = fixture.message("ProcessSetup");
            setup->getAttributes()->setInt("Latency", 128);
            controller->notify(setup.get());
            controller->notify(fixture.message("PresetEdited").get());
            auto learn = fixture.message("MIDILearn");
            learn->getAttributes()->setInt("ParamID", 3);
            learn->getAttributes()->setInt("CCNum", 21);
            controller->notify(learn.get());
        }
        return kResultOk;
    }

    ControllerFixture& fixture;
    IPtr<IConnectionPoint> controller;
    // Atomic because a tick on the timer's own thread would write here while the test reads.
    std::atomic<int> polls{0};
    std::atomic<int> offThreadPolls{0};
    // Set when the peer is built, so that has to happen on the thread which plays the host's UI
    // thread.
    const std::thread::id uiThread = std::this_thread::get_id();
};

// The threads of this process.
size_t threadCount()
{
    // On Linux this directory has one entry for each live thread, so its length is the thread
    // count.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

// Joins the controller and a polling peer both ways.
IPtr<PollingPeer> connectPollingPeer(ControllerFixture& fixture)
{
    auto peer = IPtr<PollingPeer>::adopt(new PollingPeer(fixture));
    // The timer starts here, before the peer knows the controller. A poll in between would go
    // unanswered and uncounted, so the first counted poll still brings the messages.
    EXPECT_EQ(fixture.controller->connect(peer.get()), kResultOk);
    peer->connect(static_cast<IConnectionPoint*>(fixture.controller.get()));
    return peer;
}

// A component handler that offers the host's run loop.
class RunLoopHandler : public testsupport::ManualRunLoop<IComponentHandler>
{
public:
    // Host calls are accepted and dropped; what the case looks at is the run loop's list of
    // timers.
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }
};

}  // namespace

// Without a run loop the timer has its own thread, but that thread does no more than let ticks
// fall due; the host's calls on the UI thread carry them out. The thread count is compared at each
// stage, through a disconnect and later a terminate.
TEST(NorvaControllerTimer, WithoutRunLoopTicksWaitForTheHostsUIThreadAndTheThreadEnds)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    // Taken before connecting, so threads the process already has do not matter, just the
    // difference of one.
    const size_t threads = threadCount();
    auto peer = connectPollingPeer(fixture);
    EXPECT_EQ(threadCount(), threads + 1);
    ASSERT_NE(controller.getTimer(), nullptr);
    EXPECT_TRUE(controller.getTimer()->usesOwnThread());
    // The timer's own thread calls neither the processor nor the host. (Several intervals, so
    // that a tick falls due even when a loaded machine runs the timer's thread late.)
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(peer->polls.load(), 0);
    // The host's calls on its UI thread (this one) take the ticks that fell due: a message,
    // handled first, then the poll.
    EXPECT_EQ(controller.notify(fixture.message("ModMatrixChanged").get()), kResultOk);
    EXPECT_EQ(controller.getModMatrixChangeCount(), 1);
    // Several intervals passed during the sleep, yet one host call makes one poll: overdue ticks
    // are not made up one by one.
    EXPECT_EQ(peer->polls.load(), 1);
    // Reading a parameter is a host call too and takes a due tick. The loop ends at the third poll
    // and otherwise gives up after 500 rounds of at least 5 ms, about 2.5 seconds.
    for (int i = 0; i < 500 && peer->polls.load() < 3; ++i) {
        controller.getParamNormalized(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(peer->polls.load(), 3);
    EXPECT_EQ(peer->offThreadPolls.load(), 0);
    // Holds on to the timer, which the controller lets go of in disconnect, so that it can still
    // be asked afterwards.
    IPtr<Timer> timer = IPtr<Timer>::share(controller.getTimer());
    controller.disconnect(peer.get());
    peer->disconnect(nullptr);
    EXPECT_FALSE(timer->usesOwnThread());
    // Compared at once: the thread has to be gone when disconnect returns, not some time later.
    EXPECT_EQ(threadCount(), threads);
    const int polls = peer->polls.load();
    // Eight calls spread over at least 40 ms, more than two intervals of 16 ms, would have brought
    // a poll from a timer still running.
    for (int i = 0; i < 8; ++i) {
        controller.getParamNormalized(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(peer->polls.load(), polls);

    // The peer sent its setup and preset messages with the first poll alone, so later polls add no
    // host calls.
    EXPECT_EQ(fixture.handler->count("restart"), 1u);
    EXPECT_EQ(fixture.handler->count("dirty"), 1u);
    EXPECT_EQ(fixture.handler->offThreadCalls.load(), 0);
    EXPECT_EQ(controller.getNorvaParameter(3)->getMidiCC(), 21);
    EXPECT_TRUE(controller.isPresetEdited());

    // Connected again and terminated without a disconnect: terminate ends the thread.
    auto again = connectPollingPeer(fixture);
    EXPECT_EQ(threadCount(), threads + 1);
    controller.terminate();
    EXPECT_EQ(controller.getTimer(), nullptr);
    EXPECT_EQ(threadCount(), threads);
    // Drops the peer's reference to the controller, which terminate leaves in place.
    again->disconnect(nullptr);
}

// With a run loop in the module's host context the timer registers there, and each fire() is one
// poll on the calling thread.
TEST(NorvaControllerTimer, HostRunLoopTicksOnTheHostThread)
{
    auto loop = IPtr<testsupport::ManualRunLoop<>>::adopt(new testsupport::ManualRunLoop<>);
    // Has to be set before the peer is connected, as the timer looks for a loop at that point. The
    // setting belongs to the module, so it is taken back at the end to keep later cases from
    // finding this loop.
    setModuleHostContext(loop.get());
    {
        // The inner block destroys the fixture while the loop and the context are still in place.
        ControllerFixture fixture;
        NorvaController& controller = *fixture.controller;
        auto peer = connectPollingPeer(fixture);
        ASSERT_NE(controller.getTimer(), nullptr);
        EXPECT_TRUE(controller.getTimer()->usesRunLoop());
        ASSERT_EQ(loop->timers.size(), 1u);
        EXPECT_EQ(peer->polls.load(), 0);
        loop->fire();
        EXPECT_EQ(peer->polls.load(), 1);
        // The peer sends its setup before the edited preset, and the host hears of them in that
        // order. The MIDI learn that follows makes no host call.
        EXPECT_EQ(fixture.handler->calls,
                  (std::vector<HandlerCall>{{"restart", kLatencyChanged, 0}, {"dirty", 1, 0}}));
        controller.disconnect(peer.get());
        peer->disconnect(nullptr);
        // A timer left registered would be called by the loop after its owner is gone.
        EXPECT_TRUE(loop->timers.empty());
    }
    setModuleHostContext(nullptr);
}

// The poll slows down once a stretch of ticks brought no message and saw no edit (the displays
// are then at rest), and the next message from the processor, parameter set by the host or edit
// from the editor makes it fast again at once: an idle editor wakes the host a few times a
// second, not at every 16 ms.
TEST(NorvaControllerTimer, ThePollSlowsWhileNothingComesAndIsFastAgainAtTheNextMessageOrEdit)
{
    auto loop = IPtr<testsupport::ManualRunLoop<>>::adopt(new testsupport::ManualRunLoop<>);
    setModuleHostContext(loop.get());
    {
        ControllerFixture fixture;
        NorvaController& controller = *fixture.controller;
        auto peer = connectPollingPeer(fixture);
        // A single entry here, and after each change of pace, means that the new interval replaces
        // the old registration instead of joining it.
        ASSERT_EQ(loop->intervals, std::vector<uint64>{NorvaController::kTimerInterval});
        // The first poll brings the peer's messages; the quiet ticks after it count from there.
        const auto quietTicks = [&](int count) {
            for (int i = 0; i < count; ++i)
                loop->fire();
        };
        // One quiet tick short of the limit, since the first tick brought messages; the single
        // tick after these checks completes the stretch.
        quietTicks(NorvaController::kQuietTicksBeforeIdle);
        EXPECT_EQ(loop->intervals, std::vector<uint64>{NorvaController::kTimerInterval});
        EXPECT_FALSE(controller.displaysAtRest());
        quietTicks(1);
        EXPECT_EQ(loop->intervals, std::vector<uint64>{NorvaController::kIdleTimerInterval});
        EXPECT_TRUE(controller.displaysAtRest()) << "the pages refresh at their slow pace";
        const int slowPolls = peer->polls.load();
        quietTicks(5);
        EXPECT_EQ(peer->polls.load(), slowPolls + 5) << "the slow timer still polls";

        // Each action has to wake the poll by itself. std::function gives the differing lambdas
        // one type, so they fit in an array.
        const std::pair<const char*, std::function<void()>> wakes[] = {
            {"a message from the processor",
             [&] { controller.notify(fixture.message("ModMatrixChanged").get()); }},
            {"a parameter set by the host", [&] { controller.setParamNormalized(3, 0.25); }},
            {"an edit from the editor",
             [&] {
                 // No value is sent between the two calls: touching the parameter already counts
                 // as an edit.
                 controller.beginEdit(3);
                 controller.endEdit(3);
             }},
        };
        for (const auto& [what, wake] : wakes) {
            SCOPED_TRACE(what);
            // The tick after a message or edit still counts it: then the quiet stretch.
            quietTicks(NorvaController::kQuietTicksBeforeIdle + 1);
            // Confirms that the poll is slow before the wake; otherwise an action without effect
            // would look as if it had worked.
            ASSERT_EQ(loop->intervals, std::vector<uint64>{NorvaController::kIdleTimerInterval});
            wake();
            // No tick is fired after the wake, so the action itself has to bring back the fast
            // interval.
            EXPECT_EQ(loop->intervals, std::vector<uint64>{NorvaController::kTimerInterval});
            EXPECT_FALSE(controller.displaysAtRest());
        }
        controller.disconnect(peer.get());
        peer->disconnect(nullptr);
        EXPECT_TRUE(loop->timers.empty());
    }
    setModuleHostContext(nullptr);
}

// Moves one timer from its own thread to the handler's run loop, to the editor's, back to the
// handler's and finally to its own thread. The editor's loop goes before the handler's while it is
// attached. After each move the place left behind must hold no timer, or the processor would be
// polled from two places.
TEST(NorvaControllerTimer, FollowsTheRunLoopsTheHostOffers)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    auto peer = connectPollingPeer(fixture);
    ASSERT_NE(controller.getTimer(), nullptr);
    EXPECT_TRUE(controller.getTimer()->usesOwnThread());

    auto handler = IPtr<RunLoopHandler>::adopt(new RunLoopHandler);
    EXPECT_EQ(controller.setComponentHandler(handler.get()), kResultOk);
    EXPECT_TRUE(controller.getTimer()->usesRunLoop());
    EXPECT_FALSE(controller.getTimer()->usesOwnThread());
    EXPECT_EQ(handler->timers.size(), 1u);

    auto editorLoop = IPtr<testsupport::ManualRunLoop<>>::adopt(new testsupport::ManualRunLoop<>);
    controller.attachEditorRunLoop(editorLoop.get());
    EXPECT_TRUE(handler->timers.empty());
    ASSERT_EQ(editorLoop->timers.size(), 1u);
    // The count of 1 after this shows that the moves themselves did not poll.
    editorLoop->fire();
    EXPECT_EQ(peer->polls.load(), 1);

    // The editor closes: the timer goes back onto the handler's run loop.
    controller.attachEditorRunLoop(nullptr);
    EXPECT_TRUE(editorLoop->timers.empty());
    ASSERT_EQ(handler->timers.size(), 1u);
    EXPECT_FALSE(controller.getTimer()->usesOwnThread());
    handler->fire();
    EXPECT_EQ(peer->polls.load(), 2);

    // The host takes its handler away: the timer's own thread again.
    EXPECT_EQ(controller.setComponentHandler(nullptr), kResultOk);
    EXPECT_TRUE(handler->timers.empty());
    EXPECT_TRUE(controller.getTimer()->usesOwnThread());
    // The timer had its own thread at both ends of the case, and still no poll came from it.
    EXPECT_EQ(peer->offThreadPolls.load(), 0);
    controller.disconnect(peer.get());
    peer->disconnect(nullptr);
}

namespace {

// An open editor that keeps the ids of the processor messages handed to its pages.
class PageMessageEditor : public IControllerEditor
{
public:
    // The interface demands these two; the case has no use for them.
    void reopen() override {}
    bool notifyOscController(const std::string&, int32_t, int32_t) override { return false; }
    void notifyWTEditorController() override {}
    void notifyPages(const VstMessage& message) override
    {
        // Stores the matching text from this list as a string of its own, so nothing in heard
        // depends on the message after the call.
        for (const char* id : {"OscLoadError", "ModMatrixChanged"})
            if (message.isID(id))
                heard.emplace_back(id);
    }
    std::vector<std::string> heard;
};

}  // namespace

TEST(NorvaControllerConnection, ProcessorMessagesReachTheOpenEditorsPagesAfterTheControllersOwnHandling)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    PageMessageEditor editor;
    // The editor lives on the stack and is handed over by address, so it is taken out again before
    // the case ends.
    controller.addEditor(&editor);

    const int32_t changes = controller.getModMatrixChangeCount();
    controller.notify(fixture.message("ModMatrixChanged").get());
    EXPECT_EQ(controller.getModMatrixChangeCount(), changes + 1);
    // All zero means status 0, for which the dialog case expects no dialog. The message has to
    // reach the pages all the same.
    uint8_t bytes[1036]{};
    auto error = fixture.message("OscLoadError");
    error->getAttributes()->setBinary("OscLoadError", bytes, sizeof bytes);
    controller.notify(error.get());
    // The pages get the messages in the order in which the processor sent them.
    EXPECT_EQ(editor.heard, (std::vector<std::string>{"ModMatrixChanged", "OscLoadError"}));

    controller.removeEditor(&editor);
    controller.notify(fixture.message("ModMatrixChanged").get());
    EXPECT_EQ(editor.heard.size(), 2u) << "a closed editor hears nothing";
}
