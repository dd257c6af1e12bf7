/*
 * Checks how an object tells its dependents about a change, either at once or through a queue that
 * the main thread empties, and how parameters build on this with clamping, list steps and shared
 * info records. A recording dependent notes what arrives, and the tests compare that with what was
 * sent. The update handler is one instance for the process, so the tests that defer first bind
 * their own thread as the main one and end with an empty queue. The last test covers the number
 * readers.
 */
#include "sdk/vst3/fobject.h"
#include "sdk/vst3/fstring.h"
#include "sdk/vst3/parameter.h"
#include "sdk/vst3/updatehandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

using namespace vst3;

namespace {

// Two levels below FObject, so that a walk up the class ids has a middle step to pass.
class Base : public FObject
{
    VST3_CLASS_ID("Base", FObject)
};

class Derived : public Base
{
    VST3_CLASS_ID("Derived", Base)
};

// Records every message it is told, with the object that sent it.
class Recorder : public FObject
{
public:
    void update(FUnknown* changedUnknown, int32 message) override
    {
        // The interface pointer is turned back into its object so that tests can compare it with
        // the address of the sender.
        seen.emplace_back(FObject::unknownToObject(changedUnknown), message);
        // Runs after the entry is stored, so a callback that changes the dependents still leaves
        // this notice counted.
        if (onUpdate)
            onUpdate();
    }
    // Plain pointers without a reference: once the sender is gone, the first half of an entry must
    // not be followed.
    std::vector<std::pair<FObject*, int32>> seen;
    std::function<void()> onUpdate;
};

}  // namespace

TEST(FObjectTest, ClassIdChainAnswersForEachBaseOnlyWhenAsked)
{
    Derived object;
    EXPECT_STREQ(object.isA(), "Derived");
    EXPECT_TRUE(object.isA("Derived"));
    // isA() compares with the object's own class alone; isTypeOf() with true climbs to the bases,
    // and with false it does not.
    EXPECT_FALSE(object.isA("Base"));
    EXPECT_TRUE(object.isTypeOf("Base", true));
    EXPECT_TRUE(object.isTypeOf("FObject", true));
    EXPECT_FALSE(object.isTypeOf("FObject", false));
    EXPECT_FALSE(object.isTypeOf("Parameter", true));
    EXPECT_FALSE(object.isTypeOf(nullptr, true));
}

TEST(FObjectTest, UnknownToObjectFindsTheObjectBehindAnInterface)
{
    Derived object;
    EXPECT_EQ(FObject::unknownToObject(object.unknownCast()), &object);
    EXPECT_EQ(object.referenceCount(), 1u);  // the query's reference is not kept
    EXPECT_EQ(FObject::unknownToObject(nullptr), nullptr);
}

TEST(FObjectTest, ChangedReachesEveryDependentAtOnceUntilRemoved)
{
    Base source;
    Recorder a;
    Recorder b;
    source.addDependent(&a);
    source.addDependent(&b);
    source.addDependent(&a);  // registered once
    source.changed(IDependent::kChanged);
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(a.seen[0].first, &source);
    EXPECT_EQ(a.seen[0].second, IDependent::kChanged);
    EXPECT_EQ(b.seen.size(), 1u);

    // One removal is enough although a was added twice, so no count of registrations is kept.
    source.removeDependent(&a);
    source.changed(7);
    EXPECT_EQ(a.seen.size(), 1u);
    ASSERT_EQ(b.seen.size(), 2u);
    EXPECT_EQ(b.seen[1].second, 7);
}

TEST(FObjectTest, ADependentRemovedDuringANoticeIsNotToldAnyMore)
{
    Base source;
    Recorder first;
    Recorder second;
    // The removal happens while changed() is still going through the dependents. The test relies
    // on first being told before second; the other way round, second would already have its
    // notice.
    first.onUpdate = [&] { source.removeDependent(&second); };
    source.addDependent(&first);
    source.addDependent(&second);
    source.changed();
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_TRUE(second.seen.empty());
}

TEST(UpdateHandlerTest, DeferredUpdatesPostedFromAnotherThreadArriveOnlyWhenTheMainThreadPumps)
{
    UpdateHandler& handler = UpdateHandler::instance();
    handler.bindMainThread();
    // On the heap, because the queue will hold the last reference and end the object's life.
    auto* source = new Base;
    Recorder recorder;
    ASSERT_EQ(handler.addDependent(source->unknownCast(), &recorder), kResultOk);

    std::thread poster([&] {
        source->deferUpdate(IDependent::kChanged);
        source->deferUpdate(IDependent::kChanged);  // coalesced with the pending one
        source->deferUpdate(5);
        // The pump does nothing off the main thread.
        EXPECT_EQ(handler.processDeferredUpdates(), 0);
    });
    // Joined before the checks, so that all posts are in the queue and nothing else touches the
    // recorder.
    poster.join();
    EXPECT_TRUE(recorder.seen.empty());
    // Three posts leave two entries: the same object and message merge, while message 5 stays
    // separate.
    EXPECT_EQ(handler.pendingCount(), 2);

    source->release();  // the queue keeps the object alive until delivery
    // Returns the number of updates delivered, in the order they were posted. After this, source
    // must not be used, as the queue's reference was the last.
    EXPECT_EQ(handler.processDeferredUpdates(), 2);
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[0].second, IDependent::kChanged);
    EXPECT_EQ(recorder.seen[1].second, 5);
    EXPECT_EQ(handler.processDeferredUpdates(), 0);
}

TEST(UpdateHandlerTest, CancelledUpdatesAreNeverDelivered)
{
    UpdateHandler& handler = UpdateHandler::instance();
    handler.bindMainThread();
    Base source;
    Recorder recorder;
    source.addDependent(&recorder);
    source.deferUpdate();
    // One reference is the object's own, the other belongs to the pending update. Cancelling must
    // give it back, since source lives on the stack and cannot outlast this test.
    EXPECT_EQ(source.referenceCount(), 2u);
    handler.cancelUpdates(source.unknownCast());
    EXPECT_EQ(source.referenceCount(), 1u);
    EXPECT_EQ(handler.processDeferredUpdates(), 0);
    EXPECT_TRUE(recorder.seen.empty());
    // Cancelling drops pending updates but not the registration, so a direct trigger still
    // arrives.
    EXPECT_EQ(handler.triggerUpdates(source.unknownCast(), 9), kResultOk);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].second, 9);
}

TEST(ParameterTest, SetNormalizedClampsAndAnnouncesOnlyRealChanges)
{
    Parameter param("Level", 7, "dB", 0.25, 0);
    Recorder recorder;
    param.addDependent(&recorder);
    EXPECT_DOUBLE_EQ(param.getNormalized(), 0.25);
    EXPECT_FALSE(param.setNormalized(0.25));
    // 3.0 is clamped to 1.0, which differs from 0.25, so this is the one call that counts as a
    // change.
    EXPECT_TRUE(param.setNormalized(3.0));
    EXPECT_DOUBLE_EQ(param.getNormalized(), 1.0);
    // NaN compares false with both bounds, so range checks alone do not catch it; it is refused
    // and 1.0 stays.
    EXPECT_FALSE(param.setNormalized(std::nan("")));
    EXPECT_DOUBLE_EQ(param.getNormalized(), 1.0);
    EXPECT_EQ(recorder.seen.size(), 1u);
    EXPECT_TRUE(param.isTypeOf("FObject"));
    param.removeDependent(&recorder);
}

TEST(ParameterTest, StringListMapsIndexesByTheListRule)
{
    StringListParameter list("Mode", 1);
    for (const char* name : {"Sine", "Saw", "Square"})
        list.appendString(name);
    // Counts the steps between entries, one less than the three strings.
    EXPECT_EQ(list.getInfo().stepCount, 2);
    EXPECT_EQ(list.toPlain(0.0), 0.0);
    // The range is split into three equal parts: 0.66 * 3 = 1.98 gives index 1, 0.67 * 3 = 2.01
    // gives 2, and 1.0 is held at the last index. The way back divides by the step count, so index
    // 1 becomes 1 / 2 = 0.5.
    EXPECT_EQ(list.toPlain(0.66), 1.0);
    EXPECT_EQ(list.toPlain(0.67), 2.0);
    EXPECT_EQ(list.toPlain(1.0), 2.0);
    EXPECT_DOUBLE_EQ(list.toNormalized(1.0), 0.5);
    ParamValue value = -1;
    EXPECT_TRUE(list.fromString(u"Square", value));
    EXPECT_DOUBLE_EQ(value, 1.0);
    EXPECT_FALSE(list.fromString(u"Triangle", value));
}

TEST(ParameterTest, EqualInfosAreSharedUntilOneIsChanged)
{
    // Ids no other test uses: the pool of shared infos serves the whole process.
    Parameter first("CC7 Chan 2", 900001, "", 0.5, 127);
    Parameter second("CC7 Chan 2", 900001, "", 0.5, 127);
    Parameter otherTitle("CC8 Chan 2", 900001, "", 0.5, 127);
    Parameter otherDefault("CC7 Chan 2", 900001, "", 0.25, 127);
    // The const overload reads without detaching the info; the plain one hands out a record to
    // write to. The copy is kept to compare against later.
    const ParameterInfo expected = std::as_const(first).getInfo();
    for (Parameter* p : {&first, &second, &otherTitle, &otherDefault}) {
        p->shareInfo();
        EXPECT_TRUE(p->sharesInfo());
    }
    const auto infoOf = [](const Parameter& p) { return &p.getInfo(); };
    EXPECT_EQ(infoOf(first), infoOf(second));
    EXPECT_NE(infoOf(first), infoOf(otherTitle));
    EXPECT_NE(infoOf(first), infoOf(otherDefault));
    // Compares raw bytes, unused ends of text fields included, so sharing must preserve the whole
    // record.
    EXPECT_EQ(std::memcmp(infoOf(second), &expected, sizeof(ParameterInfo)), 0);
    EXPECT_DOUBLE_EQ(otherDefault.getInfo().defaultNormalizedValue, 0.25);

    // A change through the info takes a copy first; the others keep the shared one.
    second.getInfo().flags = ParameterInfo::kIsReadOnly;
    second.setUnitID(29);
    EXPECT_FALSE(second.sharesInfo());
    EXPECT_EQ(std::as_const(second).getInfo().flags, ParameterInfo::kIsReadOnly);
    EXPECT_EQ(second.getUnitID(), 29);
    EXPECT_EQ(std::memcmp(infoOf(first), &expected, sizeof(ParameterInfo)), 0);
    first.setUnitID(expected.unitId);  // no change: stays shared
    EXPECT_TRUE(first.sharesInfo());

    // Reading through a container or the host's interface copies nothing.
    ParameterContainer container;
    auto* third = new Parameter("CC7 Chan 2", 900001, "", 0.5, 127);
    third->shareInfo();
    container.addParameter(third);
    EXPECT_EQ(container.getParameter(900001), third);
    EXPECT_TRUE(third->sharesInfo());
    EXPECT_EQ(infoOf(*third), infoOf(first));
}

TEST(ParameterContainerTest, OwnsItsParametersAndFindsThemByIdAndIndex)
{
    ParameterContainer container;
    auto* first = container.addParameter(new Parameter("A", 10));
    auto* watcher = new Parameter("B", 20);
    watcher->addRef();  // the test keeps one reference
    container.addParameter(watcher);
    EXPECT_EQ(container.getParameter(10), first);
    EXPECT_EQ(container.getParameterByIndex(1), watcher);
    EXPECT_EQ(container.getParameter(30), nullptr);
    EXPECT_EQ(container.getParameterByIndex(2), nullptr);
    // Drops the container's references: first must not be used any more, while watcher goes from
    // two to one. The lookup by id has to be emptied as well, or it would return dead pointers.
    container.removeAll();
    EXPECT_EQ(container.getParameterCount(), 0);
    EXPECT_EQ(container.getParameter(20), nullptr);
    EXPECT_EQ(watcher->referenceCount(), 1u);
    watcher->release();
}

TEST(NumberScanTest, ReadsNumbersLikeScanfWhateverTheLocale)
{
    struct Case
    {
        const char* text;
        bool found;
        double value;
    };
    // Leading blanks are skipped and reading stops at the first character that does not fit, so
    // -12.5e1x gives -125. A sign must touch its digits, and an overflowing number still counts as
    // found.
    const Case cases[] = {
        {"  -12.5e1x", true, -125.0},
        {"+.5", true, 0.5},
        {"abc", false, 0},
        {"", false, 0},
        {"- 5", false, 0},
        {"1e999", true, HUGE_VAL},
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(readDouble(c.text, 0, v), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;
    ASSERT_TRUE(scanFirstDouble("level: 20 dB", v));
    EXPECT_EQ(v, 20.0);
    int64 i = 0;
    ASSERT_TRUE(scanFirstInt64("step -3.7", i));
    // The integer reader stops at the point, so -3.7 gives -3 and is not rounded to -4.
    EXPECT_EQ(i, -3);
    ASSERT_TRUE(readInt64("99999999999999999999", 0, i));
    EXPECT_EQ(i, INT64_MAX);

    String text(u"Gain 50%");
    EXPECT_TRUE(text.contains(u'%'));
    ASSERT_TRUE(text.scanFloat(v));
    EXPECT_EQ(v, 50.0);
    // With false as the last argument the number must stand at the start position, where this text
    // has a letter.
    EXPECT_FALSE(text.scanFloat(v, 0, false));
}
