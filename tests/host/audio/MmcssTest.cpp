// Priority levels and the multimedia class scheduler's answer over the process's rights, on a
// scheduler that only records (no real policy change).
#include "host/audio/threads/Mmcss.h"
#include "host/audio/threads/ThreadPriority.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

// Checks the tables behind thread priorities and how CMmcssStandIn turns a process's rights into a
// SCHED_FIFO priority. RecordingScheduler holds the rights, policy and priority in plain fields
// and counts changes, so no real thread is touched. A test registers with
// SetMaxThreadCharacteristics, may then move the thread with SetThreadPriority, and gives the
// handle back to Revert, which restores the policy found at registration. Levels 0 to 6 have a
// value in each column, and levels outside that range give 0.
TEST(PriorityLevels, BothColumnsAndOutOfRangeLevels)
{
    const int thread[7] = {-15, -2, -1, 0, 1, 2, 15};
    const int mmcss[7] = {-1, -1, -1, 0, 1, 1, 2};
    for (int level = 0; level < 7; ++level) {
        EXPECT_EQ(GetPriorityValue(level, false), thread[level]);
        EXPECT_EQ(GetPriorityValue(level, true), mmcss[level]);
    }
    for (int level : {-1, 7, 100}) {
        EXPECT_EQ(GetPriorityValue(level, false), 0);
        EXPECT_EQ(GetPriorityValue(level, true), 0);
    }
    EXPECT_EQ(NiceForThreadPriority(0), 0);
    // Nice values run the other way: the stronger priority gets the smaller number, and 19 is the
    // weakest Linux offers.
    EXPECT_LT(NiceForThreadPriority(2), NiceForThreadPriority(1));
    EXPECT_EQ(NiceForThreadPriority(-15), 19);
}

class RecordingScheduler : public IRealtimeScheduler
{
public:
    RealtimePermission Permission() override { return permission; }
    bool GetCurrentPolicy(int& p, int& prio) override
    {
        p = policy;
        prio = priority;
        return true;
    }
    bool SetCurrentPolicy(int p, int prio) override
    {
        // Counted even when the values stay the same, so a test can prove that no call was made at
        // all.
        ++changes;
        policy = p;
        priority = prio;
        return true;
    }

    RealtimePermission permission;
    int policy = SCHED_OTHER;
    int priority = 0;
    int changes = 0;
};

// The wanted priority is 70 plus the column, or 70 without one, so -1 gives 69 and 2 gives 72.
// Without the capability the limit caps it: limit 20 gives 20, and limit 70 with column 2 gives 70
// instead of 72. The capability lifts the cap, so limit 20 with column 1 gives 71. With neither
// right the answer is -1.
TEST(MmcssStandIn, FifoPriorityOverRtprioLimitCapabilityAndColumn)
{
    struct Case
    {
        int limit;
        bool cap;
        int column;
        int expected;
    };
    const Case cases[] = {
        {0, false, CMmcssStandIn::kNoColumn, -1},
        {0, false, 2, -1},
        {0, true, CMmcssStandIn::kNoColumn, 70},
        {0, true, -1, 69},
        {0, true, 2, 72},
        {20, false, -1, 20},
        {20, false, 2, 20},
        {20, true, 1, 71},
        {95, false, -1, 69},
        {95, false, 0, 70},
        {95, false, 1, 71},
        {95, false, 2, 72},
        {95, true, CMmcssStandIn::kNoColumn, 70},
        {70, false, 2, 70},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMmcssStandIn::RealtimePriority(c.column, {c.limit, c.cap}), c.expected)
            << c.limit << " " << c.cap << " " << c.column;

        RecordingScheduler scheduler;
        scheduler.permission = {c.limit, c.cap};
        CMmcssStandIn mmcss(scheduler);
        uint32_t index = 0;
        void* handle = mmcss.SetMaxThreadCharacteristics("Pro Audio", "Audio", &index, c.column);
        // A refused registration gives a null handle and must leave the scheduler untouched.
        if (c.expected < 0) {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(scheduler.changes, 0);
            EXPECT_EQ(scheduler.policy, SCHED_OTHER);
            continue;
        }
        ASSERT_NE(handle, nullptr);
        // The index started at 0, so a positive value shows that the call filled it in.
        EXPECT_GT(index, 0u);
        EXPECT_EQ(scheduler.policy, SCHED_FIFO);
        EXPECT_EQ(scheduler.priority, c.expected);
        EXPECT_TRUE(mmcss.Revert(handle));
        EXPECT_EQ(scheduler.policy, SCHED_OTHER);
        EXPECT_EQ(scheduler.priority, 0);
    }
}

TEST(MmcssStandIn, ARealtimeThreadKeepsItsPriority)
{
    RecordingScheduler scheduler;
    scheduler.permission = {95, true};
    scheduler.policy = SCHED_FIFO;
    scheduler.priority = 88;
    CMmcssStandIn mmcss(scheduler);
    // The thread already runs at 88, so registering succeeds without changing anything, and a null
    // index pointer is accepted.
    void* handle = mmcss.SetMaxThreadCharacteristics("Pro Audio", "Audio", nullptr);
    ASSERT_NE(handle, nullptr);
    // Column 2 would mean 72 and so lower the thread from 88; the call is refused instead.
    EXPECT_FALSE(mmcss.SetThreadPriority(handle, 2));
    EXPECT_TRUE(mmcss.Revert(handle));
    EXPECT_EQ(scheduler.changes, 0);
    EXPECT_EQ(scheduler.priority, 88);
}

TEST(MmcssStandIn, ThreadPriorityMovesARegisteredThreadByItsColumn)
{
    RecordingScheduler scheduler;
    scheduler.permission = {95, false};
    CMmcssStandIn mmcss(scheduler);
    void* handle = mmcss.SetMaxThreadCharacteristics("Pro Audio", "Audio", nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(scheduler.priority, 70);
    EXPECT_TRUE(mmcss.SetThreadPriority(handle, 2));
    // 70 + 2 = 72, which is under the limit of 95.
    EXPECT_EQ(scheduler.priority, 72);
    EXPECT_FALSE(mmcss.SetThreadPriority(nullptr, 2));
    EXPECT_TRUE(mmcss.Revert(handle));
    EXPECT_FALSE(mmcss.Revert(nullptr));
}

// The entry points are members that stay null until Load fills them, so Load has to come before
// the first call through them. Loading again also succeeds.
TEST(AvrtBinding, EntryPointsAreNullUntilLoaded)
{
    CAvrtDll avrt;
    EXPECT_EQ(avrt.AvSetMmMaxThreadCharacteristicsA, nullptr);
    EXPECT_EQ(avrt.AvRevertMmThreadCharacteristics, nullptr);
    EXPECT_TRUE(avrt.Load());
    EXPECT_NE(avrt.AvSetMmMaxThreadCharacteristicsA, nullptr);
    EXPECT_NE(avrt.AvRevertMmThreadCharacteristics, nullptr);
    EXPECT_TRUE(avrt.Load());
}

}  // namespace
