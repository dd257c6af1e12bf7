/*
 * Checks that functions handed to MainThreadInvoker wait in a queue until the update handler
 * delivers them on the main thread. Each test schedules work with invoke, then calls
 * processDeferredUpdates itself in place of a running event loop. The invoker and handler are
 * reached through static calls, so pending work is shared state, and cancelAll blocks later
 * invocations until reopen.
 */
#include "source/Core/MainThreadInvoker.h"

#include "Net/NetTestSupport.h"
#include "sdk/vst3/updatehandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using MainThreadInvokerTest = testsupport::MainThreadTest;

TEST_F(MainThreadInvokerTest, RunsOnceOnTheMainThreadWhenTheHandlerDelivers)
{
    auto& handler = vst3::UpdateHandler::instance();
    int runs = 0;
    bool onMain = false;
    std::thread other([&] {
        MainThreadInvoker::invoke([&] {
            ++runs;
            onMain = handler.isMainThread();
        });
        // Off the main thread the handler delivers nothing.
        EXPECT_EQ(handler.processDeferredUpdates(), 0);
    });
    // Joining first makes the reads of runs and onMain free of data races and keeps the captured
    // locals alive while the thread uses them.
    other.join();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(MainThreadInvoker::pendingCount(), 1);

    // The second pass proves that a delivered function is not run again.
    handler.processDeferredUpdates();
    handler.processDeferredUpdates();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(MainThreadInvoker::pendingCount(), 0);
    EXPECT_EQ(handler.pendingCount(), 0);
}

TEST_F(MainThreadInvokerTest, InvocationsRunInTheirOrderAndMayScheduleMore)
{
    std::string trace;
    MainThreadInvoker::invoke([&] { trace += "a"; });
    MainThreadInvoker::invoke([&] {
        trace += "b";
        // Scheduled during delivery, this one waits for the next pass, so the trace is "ab" first
        // and "abc" after the second.
        MainThreadInvoker::invoke([&] { trace += "c"; });
    });
    vst3::UpdateHandler::instance().processDeferredUpdates();
    EXPECT_EQ(trace, "ab");
    vst3::UpdateHandler::instance().processDeferredUpdates();
    EXPECT_EQ(trace, "abc");
}

TEST_F(MainThreadInvokerTest, CancelledAndClosedInvocationsAreDroppedUnrun)
{
    // Each queued lambda owns a copy of this pointer, so its use count shows whether the queue
    // still holds them: one here plus two queued makes 3.
    auto held = std::make_shared<int>(0);
    int runs = 0;
    MainThreadInvoker::invoke([&runs, held] { ++runs; });
    MainThreadInvoker::invoke([&runs, held] { ++runs; });
    EXPECT_EQ(held.use_count(), 3);

    MainThreadInvoker::cancelAll();
    EXPECT_EQ(held.use_count(), 1);  // the functions were destroyed
    // After cancelAll a new function is dropped at once instead of being queued, so the count
    // stays at 1.
    MainThreadInvoker::invoke([&runs, held] { ++runs; });
    EXPECT_EQ(held.use_count(), 1);
    vst3::UpdateHandler::instance().processDeferredUpdates();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(vst3::UpdateHandler::instance().pendingCount(), 0);

    MainThreadInvoker::reopen();
    MainThreadInvoker::invoke([&runs] { ++runs; });
    vst3::UpdateHandler::instance().processDeferredUpdates();
    EXPECT_EQ(runs, 1);
}

TEST_F(MainThreadInvokerTest, AThrowingFunctionDoesNotStopTheOthers)
{
    int runs = 0;
    MainThreadInvoker::invoke([] { throw std::runtime_error("failed"); });
    MainThreadInvoker::invoke([&] { ++runs; });
    // The exception must stay inside the delivery pass, and the function queued after the throwing
    // one still runs.
    EXPECT_NO_THROW(vst3::UpdateHandler::instance().processDeferredUpdates());
    EXPECT_EQ(runs, 1);
}

}  // namespace
