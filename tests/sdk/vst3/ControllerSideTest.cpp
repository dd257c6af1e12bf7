#include "sdk/vst3/editcontroller.h"
#include "sdk/vst3/noteexpression.h"
#include "sdk/vst3/stringconvert.h"
#include "sdk/vst3/stringobject.h"
#include "sdk/vst3/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace vst3;

namespace {

// Calls virtual slot `slot` of an interface pointer as a host built against the ABI would.
template <typename R, typename... Args>
R callSlot(void* object, int slot, Args... args)
{
    using Fn = R (*)(void*, Args...);
    // The first word of the object is its table pointer. Slots 0 to 2 hold queryInterface, addRef
    // and release, so an interface's own methods start at slot 3. The object itself goes in as the
    // first argument, in the place of the hidden this.
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Fn>(table[slot])(object, args...);
}

// Accepts every call and logs it by name with one number, so a test can compare the whole sequence
// at once. It implements three handler interfaces in one object, since the controller reaches all
// of them through the single pointer it is given.
class Handler : public ImplementsInterfaces<IComponentHandler, IComponentHandler2, IUnitHandler>
{
public:
    tresult beginEdit(ParamID id) override { return record("begin", id); }
    tresult performEdit(ParamID id, ParamValue) override { return record("perform", id); }
    tresult endEdit(ParamID id) override { return record("end", id); }
    tresult restartComponent(int32 flags) override { return record("restart", static_cast<ParamID>(flags)); }
    tresult setDirty(TBool state) override { return record("dirty", state); }
    tresult requestOpenEditor(FIDString) override { return record("open", 0); }
    tresult startGroupEdit() override { return record("group", 0); }
    tresult finishGroupEdit() override { return record("finish", 0); }
    tresult notifyUnitSelection(UnitID unit) override { return record("unit", static_cast<ParamID>(unit)); }
    tresult notifyProgramListChange(ProgramListID list, int32) override
    {
        return record("list", static_cast<ParamID>(list));
    }
    // Calls in order of arrival. Calls that carry no id are logged with 0, and the value of
    // performEdit is dropped.
    std::vector<std::pair<std::string, ParamID>> calls;

private:
    tresult record(const char* what, ParamID id)
    {
        calls.emplace_back(what, id);
        return kResultOk;
    }
};

// Builds the fixed model the tests below count on: parameters 10, 11 and 9 in that index order,
// two units, and one program list with two programs. Changing the order or the ids here changes
// the expected numbers there.
class Controller : public EditControllerEx1
{
public:
    tresult initialize(FUnknown* context) override
    {
        const tresult result = EditControllerEx1::initialize(context);
        // The model is built only on a base that initialized, and its failure code goes back to
        // the caller unchanged.
        if (result != kResultOk)
            return result;
        parameters.addParameter(new Parameter("Cutoff", 10, "Hz", 0.25, 0));
        // A step count of 1 makes this a two-state switch, whose value 1.0 reads as "On".
        parameters.addParameter(new Parameter("Switch", 11, {}, 0.0, 1));
        addUnit(new Unit("Root", kRootUnitId, kNoParentUnitId, 9));
        // No parent and no program list are given, so the unit reports the root as its parent and
        // kNoProgramListId as its list.
        addUnit(new Unit("Filter", 1));
        auto* list = new ProgramListWithPitchNames("Bank", 9, kRootUnitId);
        list->addProgram("Prog 1");
        list->addProgram("Prog 2");
        // Only program 1 gets a pitch name. Program 0 stays without one, so both answers of the
        // pitch name query can be tested.
        list->setPitchName(1, 36, "Kick");
        addProgramList(list);
        // The list's own parameter has the list's id, 9, and lands at index 2 behind the two added
        // above.
        parameters.addParameter(list->getParameter());
        return kResultOk;
    }
};

}  // namespace

TEST(EditController, ParametersAnswerTheHostAndMissingIdsAreRefused)
{
    auto controller = IPtr<Controller>::adopt(new Controller);
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    ASSERT_EQ(controller->getParameterCount(), 3);

    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(0, info), kResultOk);
    EXPECT_EQ(info.id, 10u);
    EXPECT_EQ(utf16ToUtf8(info.title, 128), "Cutoff");
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.25);
    ASSERT_EQ(controller->getParameterInfo(2, info), kResultOk);
    EXPECT_EQ(info.id, 9u);
    EXPECT_EQ(info.flags,
              ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange);
    // The step count is one less than the number of programs: two programs give one step.
    EXPECT_EQ(info.stepCount, 1);
    EXPECT_EQ(controller->getParameterInfo(3, info), kResultFalse);
    // Three parameters leave 0 to 2 as valid indices, so 3 and -1 are refused.
    EXPECT_EQ(controller->getParameterInfo(-1, info), kResultFalse);

    EXPECT_EQ(controller->setParamNormalized(10, 0.75), kResultOk);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(10), 0.75);
    EXPECT_EQ(controller->setParamNormalized(12345, 0.5), kResultFalse);
    // A getter that returns a plain value has no way to report a missing id, so it answers 0.0.
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(12345), 0.0);

    String128 text{};
    ASSERT_EQ(controller->getParamStringByValue(11, 1.0, text), kResultOk);
    EXPECT_EQ(utf16ToUtf8(text, 128), "On");
    ASSERT_EQ(controller->getParamStringByValue(9, 1.0, text), kResultOk);
    // With one step, the normalized value 1.0 selects program index 1, the second program.
    EXPECT_EQ(utf16ToUtf8(text, 128), "Prog 2");
    EXPECT_EQ(controller->getParamStringByValue(12345, 1.0, text), kResultFalse);

    EXPECT_EQ(controller->terminate(), kResultOk);
    // terminate empties parameters, units and program lists alike.
    EXPECT_EQ(controller->getParameterCount(), 0);
    EXPECT_EQ(controller->getUnitCount(), 0);
    EXPECT_EQ(controller->getProgramListCount(), 0);
}

TEST(EditController, HandlersAreReachedOnlyWhileSet)
{
    auto controller = IPtr<Controller>::adopt(new Controller);
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    // With no handler set there is nobody to tell, and the call reports kResultFalse instead of
    // success.
    EXPECT_EQ(controller->beginEdit(10), kResultFalse);
    EXPECT_EQ(controller->setDirty(true), kResultFalse);

    auto handler = IPtr<Handler>::adopt(new Handler);
    ASSERT_EQ(controller->setComponentHandler(handler.get()), kResultOk);
    EXPECT_EQ(controller->beginEdit(10), kResultOk);
    EXPECT_EQ(controller->performEdit(10, 0.5), kResultOk);
    EXPECT_EQ(controller->endEdit(10), kResultOk);
    EXPECT_EQ(controller->setDirty(true), kResultOk);
    EXPECT_EQ(controller->startGroupEdit(), kResultOk);
    EXPECT_EQ(controller->notifyProgramListChange(9), kResultOk);
    // setDirty(true) arrives as the number 1, the group edit as 0, and the program list change
    // with its list id 9.
    const std::vector<std::pair<std::string, ParamID>> expected{{"begin", 10}, {"perform", 10}, {"end", 10},
                                                                {"dirty", 1},  {"group", 0},    {"list", 9}};
    EXPECT_EQ(handler->calls, expected);

    ASSERT_EQ(controller->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(controller->setDirty(true), kResultFalse);
    // Only the test's own reference is left, so clearing the handler also dropped whatever the
    // controller held for the other two handler interfaces.
    EXPECT_EQ(handler->referenceCount(), 1u);
    controller->terminate();
}

TEST(EditController, UnitsAndProgramsThroughTheInterfaceSlots)
{
    auto controller = IPtr<Controller>::adopt(new Controller);
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);

    void* raw = nullptr;
    ASSERT_EQ(controller->queryInterface(IUnitInfo::iid.data(), &raw), kResultOk);
    // queryInterface already counted this reference, so adopt takes it over without adding
    // another.
    auto units = IPtr<IUnitInfo>::adopt(static_cast<IUnitInfo*>(raw));
    EXPECT_EQ((callSlot<int32>(units.get(), 3)), 2);  // getUnitCount
    UnitInfo unit{};
    // Slot 4 takes an index, not a unit id. Index 1 is the filter unit, whose id also happens to
    // be 1.
    ASSERT_EQ((callSlot<tresult, int32, UnitInfo*>(units.get(), 4, 1, &unit)), kResultOk);
    EXPECT_EQ(unit.id, 1);
    EXPECT_EQ(unit.parentUnitId, kRootUnitId);
    EXPECT_EQ(unit.programListId, kNoProgramListId);
    EXPECT_EQ(utf16ToUtf8(unit.name, 128), "Filter");
    EXPECT_EQ((callSlot<tresult, int32, UnitInfo*>(units.get(), 4, 2, &unit)), kResultFalse);

    EXPECT_EQ((callSlot<int32>(units.get(), 5)), 1);  // getProgramListCount
    ProgramListInfo list{};
    ASSERT_EQ((callSlot<tresult, int32, ProgramListInfo*>(units.get(), 6, 0, &list)), kResultOk);
    EXPECT_EQ(list.id, 9);
    EXPECT_EQ(list.programCount, 2);
    String128 name{};
    ASSERT_EQ((callSlot<tresult, ProgramListID, int32, TChar*>(units.get(), 7, 9, 1, name)), kResultOk);
    EXPECT_EQ(utf16ToUtf8(name, 128), "Prog 2");
    // The list is addressed by its id 9 and the program by index. Index 2 is past the two
    // programs, and the next line asks for a list id that does not exist.
    EXPECT_EQ((callSlot<tresult, ProgramListID, int32, TChar*>(units.get(), 7, 9, 2, name)), kResultFalse);
    EXPECT_EQ((callSlot<tresult, ProgramListID, int32, TChar*>(units.get(), 7, 8, 0, name)), kResultFalse);
    // Slot 9 asks whether a program has pitch names, which is false for program 0 and true for
    // program 1.
    EXPECT_EQ((callSlot<tresult, ProgramListID, int32>(units.get(), 9, 9, 0)), kResultFalse);
    EXPECT_EQ((callSlot<tresult, ProgramListID, int32>(units.get(), 9, 9, 1)), kResultOk);
    // Slot 10 fetches the name of one pitch, here 36 in program 1, as set in initialize.
    ASSERT_EQ((callSlot<tresult, ProgramListID, int32, int16, TChar*>(units.get(), 10, 9, 1, 36, name)),
              kResultOk);
    EXPECT_EQ(utf16ToUtf8(name, 128), "Kick");
    EXPECT_EQ((callSlot<tresult, UnitID>(units.get(), 12, 1)), kResultOk);  // selectUnit
    EXPECT_EQ((callSlot<UnitID>(units.get(), 11)), 1);                      // getSelectedUnit

    // The second controller interface sits in its own table.
    ASSERT_EQ(controller->queryInterface(IEditController2::iid.data(), &raw), kResultOk);
    // The pointer for this interface may differ from the one for IUnitInfo, so it has to come from
    // its own query before slots are counted on it.
    auto second = IPtr<IEditController2>::adopt(static_cast<IEditController2*>(raw));
    EXPECT_EQ((callSlot<tresult, KnobMode>(second.get(), 3, kLinearMode)), kResultOk);
    EXPECT_EQ(controller->getHostKnobMode(), kLinearMode);
    // 7 is not one of the knob modes, so it is refused.
    EXPECT_EQ((callSlot<tresult, KnobMode>(second.get(), 3, 7)), kResultFalse);
    controller->terminate();
}

TEST(NoteExpressionTypeContainer, AnswersByIndexIdAndPhysicalType)
{
    NoteExpressionTypeContainer container;
    auto* volume = new NoteExpressionType(kVolumeTypeID, "Volume", "Vol", {}, -1, 1.0, 0.0, 1.0, 0, 0);
    // The plain range runs from -120 to 120 with default 0, while the container speaks to the host
    // in normalized values from 0 to 1.
    auto* tuning = new RangeNoteExpressionType(kTuningTypeID, "Tuning", "Tun", "semitone", -1, 0.0, -120.0,
                                               120.0, NoteExpressionTypeInfo::kIsBipolar);
    // Ties horizontal movement to tuning, the only physical mapping in this container.
    tuning->setPhysicalUITypeID(kPUIXMovement);
    container.addNoteExpressionType(volume);
    container.addNoteExpressionType(tuning);

    NoteExpressionTypeInfo info{};
    EXPECT_EQ(container.getNoteExpressionInfo(2, info), kInvalidArgument);
    EXPECT_EQ(container.getNoteExpressionInfo(-1, info), kInvalidArgument);
    ASSERT_EQ(container.getNoteExpressionInfo(1, info), kResultOk);
    EXPECT_EQ(info.typeId, static_cast<uint32>(kTuningTypeID));
    // Normalized default: (0 + 120) / 240 = 0.5.
    EXPECT_DOUBLE_EQ(info.valueDesc.defaultValue, 0.5);
    EXPECT_DOUBLE_EQ(info.valueDesc.minimum, 0.0);
    EXPECT_DOUBLE_EQ(info.valueDesc.maximum, 1.0);
    EXPECT_EQ(info.flags, NoteExpressionTypeInfo::kIsBipolar);

    String128 text{};
    ASSERT_EQ(container.getNoteExpressionStringByValue(kTuningTypeID, 0.75, text), kResultOk);
    // 0.75 * 240 - 120 = 60, printed with four decimals.
    EXPECT_EQ(utf16ToUtf8(text, 128), "60.0000");
    // Starts outside the normalized range, so a call that wrote nothing could not pass for a
    // result.
    NoteExpressionValue value = -1.0;
    const std::u16string typed = u"-60";
    ASSERT_EQ(container.getNoteExpressionValueByString(kTuningTypeID, typed.c_str(), value), kResultOk);
    // The way back: (-60 + 120) / 240 = 0.25.
    EXPECT_DOUBLE_EQ(value, 0.25);
    EXPECT_EQ(container.getNoteExpressionStringByValue(kPanTypeID, 0.5, text), kResultFalse);

    // The caller fills in the physical types and the container writes the second field. Types
    // without a mapping get kInvalidTypeID, so the initial 0 does not survive.
    PhysicalUIMap entries[3] = {{kPUIXMovement, 0}, {kPUIPressure, 0}, {kPUIYMovement, 0}};
    PhysicalUIMapList list{3, entries};
    ASSERT_EQ(container.getPhysicalUIMapping(list), kResultOk);
    EXPECT_EQ(entries[0].noteExpressionTypeID, static_cast<uint32>(kTuningTypeID));
    EXPECT_EQ(entries[1].noteExpressionTypeID, static_cast<uint32>(kInvalidTypeID));
    EXPECT_EQ(entries[2].noteExpressionTypeID, static_cast<uint32>(kInvalidTypeID));

    tuning->setRange(0.0, 100.0, 0.0);
    EXPECT_DOUBLE_EQ(tuning->getMinimum(), 0.0);
    // In the new range of 0 to 100, the default 0 sits at the lower end and normalizes to 0.0
    // rather than 0.5.
    EXPECT_DOUBLE_EQ(tuning->getInfo().valueDesc.defaultValue, 0.0);
}

TEST(StringObject, TellsDependentsOfChanges)
{
    // Logs the messages it gets as a dependent. It lives on the stack, so it is taken off the list
    // again before the test ends.
    struct Counter : FObject
    {
        void update(FUnknown*, int32 message) override { messages.push_back(message); }
        std::vector<int32> messages;
    } counter;
    auto text = IPtr<StringObject>::adopt(new StringObject(" - Init - "));
    text->addDependent(&counter);
    // Setting the text it already has counts as no change and returns false.
    EXPECT_FALSE(text->setText(" - Init - "));
    EXPECT_TRUE(text->setText("Bass"));
    text->setTextAndNotify("Bass");
    // Three calls leave two messages, although the last one set a text that was already there.
    EXPECT_EQ(counter.messages, (std::vector<int32>{IDependent::kChanged, IDependent::kChanged}));
    EXPECT_EQ(text->getText(), "Bass");
    text->removeDependent(&counter);
}

namespace {

// Counts ticks and remembers which thread delivered the latest one. Both fields are atomic because
// the timer's own thread may write them while the test reads.
class TickCounter : public ITimerCallback
{
public:
    void onTimer(Timer*) override
    {
        // The count goes up before the thread id is stored, so a count of 1 does not yet promise
        // an id. A reader that has seen 3 can rely on the id from an earlier tick.
        ticks.fetch_add(1);
        thread = std::this_thread::get_id();
    }
    std::atomic<int> ticks{0};
    std::atomic<std::thread::id> thread{};
};

// A host run loop driven by hand.
class ManualRunLoop : public ImplementsInterfaces<Linux::IRunLoop>
{
public:
    tresult registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override
    {
        return kNotImplemented;
    }
    tresult unregisterEventHandler(Linux::IEventHandler*) override { return kNotImplemented; }
    tresult registerTimer(Linux::ITimerHandler* handler, uint64 milliseconds) override
    {
        // Stands for a host that offers a run loop but will not take timers.
        if (refuse)
            return kNotImplemented;
        if (!handler || milliseconds == 0)
            return kInvalidArgument;
        // The loop holds a reference for as long as the handler is registered, and unregisterTimer
        // gives it back.
        handler->addRef();
        timers.push_back(handler);
        return kResultOk;
    }
    tresult unregisterTimer(Linux::ITimerHandler* handler) override
    {
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (*it == handler) {
                // The entry goes before the release, which may destroy the handler. Returning at
                // once keeps the invalidated iterator from being used.
                timers.erase(it);
                handler->release();
                return kResultOk;
            }
        }
        return kResultFalse;
    }
    void fire()
    {
        // A tick may register or unregister timers, which would invalidate iterators into the live
        // list, so the loop walks a copy.
        const auto copy = timers;
        for (auto* handler : copy)
            handler->onTimer();
    }
    std::vector<Linux::ITimerHandler*> timers;
    bool refuse = false;
};

// Polls until the predicate holds, sleeping 2 ms between tries, so 500 tries give it at least one
// second. The final call catches a change during the last sleep.
template <typename Predicate>
bool waitFor(Predicate predicate)
{
    for (int i = 0; i < 500; ++i) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return predicate();
}

}  // namespace

TEST(Timer, OwnThreadTicksUntilStoppedAndIsJoined)
{
    TickCounter counter;
    auto timer = IPtr<Timer>::adopt(Timer::create(&counter, 2));
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->usesOwnThread());
    EXPECT_FALSE(timer->usesRunLoop());
    ASSERT_TRUE(waitFor([&] { return counter.ticks.load() >= 3; }));
    // The tick came from a thread other than the test's.
    EXPECT_NE(counter.thread.load(), std::this_thread::get_id());
    timer->stop();
    EXPECT_FALSE(timer->usesOwnThread());
    // Read after stop has returned, so a tick that was still running then would show up as a
    // difference. The 10 ms pause spans five intervals.
    const int after = counter.ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(counter.ticks.load(), after);
    // An interval of 0 or a missing callback gives no timer at all.
    EXPECT_EQ(Timer::create(&counter, 0), nullptr);
    EXPECT_EQ(Timer::create(nullptr, 16), nullptr);
}

TEST(Timer, RunLoopTicksOnItsThreadAndIsUnregisteredOnStop)
{
    TickCounter counter;
    auto loop = IPtr<ManualRunLoop>::adopt(new ManualRunLoop);
    auto timer = IPtr<Timer>::adopt(Timer::create(&counter, 16, loop.get()));
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->usesRunLoop());
    EXPECT_FALSE(timer->usesOwnThread());
    ASSERT_EQ(loop->timers.size(), 1u);
    loop->fire();
    loop->fire();
    // Two fires make two ticks, delivered inside fire on the calling thread. The 16 ms interval
    // plays no part, since the loop is driven by hand.
    EXPECT_EQ(counter.ticks.load(), 2);
    EXPECT_EQ(counter.thread.load(), std::this_thread::get_id());

    // Moving to the own thread and back onto the run loop.
    EXPECT_TRUE(timer->setRunLoop(nullptr));
    // Passing null unregisters from the loop and starts the own thread, and passing the loop again
    // ends that thread.
    EXPECT_TRUE(loop->timers.empty());
    EXPECT_TRUE(timer->usesOwnThread());
    EXPECT_TRUE(timer->setRunLoop(loop.get()));
    EXPECT_FALSE(timer->usesOwnThread());
    EXPECT_EQ(loop->timers.size(), 1u);

    timer->stop();
    EXPECT_TRUE(loop->timers.empty());
    // The timer object still exists here, so it is stop that gives the loop back, not the
    // destructor.
    EXPECT_EQ(loop->referenceCount(), 1u);
}

namespace {

// Sets the timer's interval from inside its own tick, as a controller that slows its poll does.
class IntervalChanger : public ITimerCallback
{
public:
    void onTimer(Timer* timer) override
    {
        ticks.fetch_add(1);
        // 0 means leave the interval alone, which lets a test switch the change on and off between
        // ticks.
        if (next != 0)
            timer->setInterval(next);
    }
    std::atomic<int> ticks{0};
    uint32 next = 0;
};

}  // namespace

// A new interval holds from the next tick: the own thread no longer waits out the old one, and
// on a run loop the timer registers anew from inside its own tick (the handler the host was
// calling stays alive and does nothing more).
TEST(Timer, AnIntervalChangedAtAnyTimeHoldsFromTheNextTick)
{
    IntervalChanger own;
    auto slow = IPtr<Timer>::adopt(Timer::create(&own, 60000));
    ASSERT_TRUE(slow && slow->usesOwnThread());
    // Called while the thread is waiting out its first minute, so the change has to cut that wait
    // short.
    slow->setInterval(2);
    EXPECT_EQ(slow->getInterval(), 2u);
    EXPECT_TRUE(waitFor([&] { return own.ticks.load() >= 3; })) << "still waiting out a minute";
    slow->stop();

    IntervalChanger changer;
    auto loop = IPtr<ManualRunLoop>::adopt(new ManualRunLoop);
    auto timer = IPtr<Timer>::adopt(Timer::create(&changer, 16, loop.get()));
    ASSERT_TRUE(timer);
    ASSERT_EQ(loop->timers.size(), 1u);
    auto* first = loop->timers.front();
    // The extra reference keeps the old handler alive after the loop drops it. It can then be
    // called once more, and its address cannot be reused by the new handler, which the pointer
    // comparison below depends on.
    first->addRef();
    changer.next = 100;
    loop->fire();
    EXPECT_EQ(timer->getInterval(), 100u);
    // Still one entry: the old registration is gone and the new one has taken its place.
    ASSERT_EQ(loop->timers.size(), 1u);
    EXPECT_NE(loop->timers.front(), first) << "registered anew";
    first->onTimer();
    EXPECT_EQ(changer.ticks.load(), 1) << "the old handler does nothing";
    first->release();
    // Without a further change, the next tick comes through the new handler and leaves the
    // registration as it is.
    changer.next = 0;
    loop->fire();
    EXPECT_EQ(changer.ticks.load(), 2);
    EXPECT_TRUE(timer->usesRunLoop());
    EXPECT_FALSE(timer->usesOwnThread());
    timer->stop();
    EXPECT_TRUE(loop->timers.empty());
}

TEST(Timer, RefusingRunLoopFallsBackToOwnThread)
{
    TickCounter counter;
    auto loop = IPtr<ManualRunLoop>::adopt(new ManualRunLoop);
    // Set before the timer is created, because create is what tries to register.
    loop->refuse = true;
    auto timer = IPtr<Timer>::adopt(Timer::create(&counter, 2, loop.get()));
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->usesOwnThread());
    EXPECT_TRUE(waitFor([&] { return counter.ticks.load() >= 1; }));
    timer->stop();
}

TEST(Timer, ModuleRunLoopComesFromTheFactoryContext)
{
    auto loop = IPtr<ManualRunLoop>::adopt(new ManualRunLoop);
    EXPECT_FALSE(moduleRunLoop());
    // The loop object doubles as the host context, and the module finds the run loop interface on
    // it.
    setModuleHostContext(loop.get());
    EXPECT_EQ(moduleRunLoop().get(), loop.get());
    // The context is module-wide state, so it is cleared before the loop goes away. The count of 1
    // below shows that no reference stayed behind.
    setModuleHostContext(nullptr);
    EXPECT_FALSE(moduleRunLoop());
    EXPECT_EQ(loop->referenceCount(), 1u);
}
