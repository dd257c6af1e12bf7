/*
 * Pins down how the undo manager orders, groups, drops and announces its steps. The fixture adds
 * actions that write "+name" or "-name" to one shared log, so a single string shows which steps
 * ran and in what order. An observer counts the notices, and a counter shows when steps are
 * destroyed. Adding a step only records it, which is why the logs below start with an undo.
 */
#include "source/Core/UndoManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Records every perform and undo into a shared log and counts destructions.
class LoggedAction : public UndoManager::Action
{
public:
    // With a null counter the action's destruction goes uncounted.
    LoggedAction(std::string name, std::string& log, int* destroyed = nullptr)
        : name(std::move(name)), log(log), destroyed(destroyed)
    {}
    ~LoggedAction() override
    {
        if (destroyed != nullptr) {
            ++*destroyed;
        }
    }
    void perform() override { log += "+" + name; }
    void undo() override { log += "-" + name; }

private:
    std::string name;
    std::string& log;
    int* destroyed;
};

struct CountingObserver : UndoManager::Observer
{
    void undoStateChanged() override { ++calls; }
    int calls = 0;
};

class UndoManagerTest : public ::testing::Test
{
protected:
    // The observer is registered before any step exists, so its count starts with the first one.
    UndoManagerTest() { undo.addObserver(&observer); }

    void add(const std::string& name)
    {
        undo.addAction(std::make_unique<LoggedAction>(name, log, &destroyed));
    }

    UndoManager undo;
    CountingObserver observer;
    std::string log;
    int destroyed = 0;
};

TEST_F(UndoManagerTest, NewStepDropsTheRedoHistory)
{
    add("a");
    add("b");
    add("c");
    undo.undo();
    undo.undo();
    EXPECT_EQ(log, "-c-b");
    add("d");
    // Adding "d" destroys the undone "b" and "c"; "a" and "d" remain.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(undo.size(), 2u);
    EXPECT_EQ(undo.position(), 2u);
    EXPECT_FALSE(undo.canRedo());
    const int told = observer.calls;
    undo.redo();
    EXPECT_EQ(observer.calls, told);

    undo.undo();
    undo.redo();
    EXPECT_EQ(log, "-c-b-d+d");
}

TEST_F(UndoManagerTest, NothingToUndoOrRedoTellsNoObserver)
{
    undo.undo();
    undo.redo();
    EXPECT_EQ(observer.calls, 0);
    add("a");
    undo.redo();
    EXPECT_EQ(observer.calls, 1);
    undo.undo();
    undo.undo();
    // One notice came from the add and one from the first undo. The second undo found nothing and
    // stayed silent.
    EXPECT_EQ(observer.calls, 2);
    EXPECT_EQ(log, "-a");
}

TEST_F(UndoManagerTest, GroupIsOneStepUndoneInReverse)
{
    undo.beginUndoGroup();
    add("a");
    add("b");
    add("c");
    EXPECT_EQ(observer.calls, 0);
    undo.endUndoGroup();
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(undo.size(), 1u);
    undo.undo();
    EXPECT_EQ(log, "-c-b-a");
    undo.redo();
    EXPECT_EQ(log, "-c-b-a+a+b+c");

    undo.beginUndoGroup();
    // An empty group leaves neither a step nor a notice: the three calls are the first group's
    // end, its undo and its redo.
    undo.endUndoGroup();
    EXPECT_EQ(undo.size(), 1u);
    EXPECT_EQ(observer.calls, 3);
}

TEST_F(UndoManagerTest, GroupMisuseRaisesAndChangesNothing)
{
    undo.beginUndoGroup();
    add("a");
    try {
        undo.beginUndoGroup();
        FAIL() << "nested group accepted";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Nested undo groups are not currently supported");
    }
    add("b");
    undo.endUndoGroup();  // the first group stayed open and holds both steps
    EXPECT_EQ(undo.size(), 1u);
    undo.undo();
    EXPECT_EQ(log, "-b-a");

    try {
        undo.endUndoGroup();
        FAIL() << "end without begin accepted";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(),
                     "UndoManager::endUndoGroup() was called without UndoManager::beginUndoGroup()");
    }
    // The group has been undone by now, so size() counts undone steps as well as done ones.
    EXPECT_EQ(undo.size(), 1u);
}

TEST_F(UndoManagerTest, StepsRecordedWhileUndoingAreDropped)
{
    int value = 0;
    undo.addLambdaAction([&] { value = 1; },
                         [&] {
                             value = 0;
                             EXPECT_TRUE(undo.isBusy());
                             // Recorded while the manager is busy, so it is dropped and the size
                             // stays 1.
                             undo.addLambdaAction([] {}, [] {});
                         });
    undo.undo();
    EXPECT_EQ(value, 0);
    EXPECT_EQ(undo.size(), 1u);
    EXPECT_FALSE(undo.isBusy());
    undo.redo();
    EXPECT_EQ(value, 1);

    // A step that throws does not leave the manager busy.
    undo.addLambdaAction([] {}, [] { throw std::runtime_error("failed"); });
    // The exception reaches the caller, and the busy state has to end on that path too, or later
    // steps would be dropped.
    EXPECT_THROW(undo.undo(), std::runtime_error);
    EXPECT_FALSE(undo.isBusy());

    UndoManager empty;
    // Null functions are accepted when the step is added; the empty std::function throws only when
    // it is called.
    empty.addLambdaAction(nullptr, nullptr);
    EXPECT_THROW(empty.undo(), std::bad_function_call);
}

TEST_F(UndoManagerTest, HookSuppliesAfterUndoOnlyWhereMissing)
{
    undo.setUndoHook([this] { return std::function<void()>([this] { log += "!hook"; }); });
    add("a");
    // Built by hand rather than through add(), because afterUndo has to be set before ownership
    // passes to the manager.
    auto own = std::make_unique<LoggedAction>("b", log);
    own->afterUndo = [this] { log += "!own"; };
    undo.addAction(std::move(own));
    undo.undo();
    undo.undo();
    EXPECT_EQ(log, "-b!own-a!hook");
    undo.redo();
    EXPECT_EQ(log, "-b!own-a!hook+a");  // redo runs no afterUndo
}

TEST_F(UndoManagerTest, ClearDestroysEveryStepAndTellsTheObservers)
{
    add("a");
    add("b");
    undo.undo();
    const int told = observer.calls;
    undo.clear();
    // The undone "b" is destroyed along with "a", so clear() empties both the undo and the redo
    // side.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(undo.size(), 0u);
    EXPECT_EQ(undo.position(), 0u);
    EXPECT_EQ(observer.calls, told + 1);
    undo.undo();
    undo.redo();
    EXPECT_EQ(log, "-b") << "nothing is left to undo or redo";
    add("c");
    EXPECT_EQ(undo.position(), 1u);
}

}  // namespace
