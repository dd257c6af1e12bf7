/*
 * Moves the calling thread to SCHED_FIFO and back through opaque handles. A registration records
 * the thread's present policy, works out a priority from the process's rights, applies it and
 * returns the record as the handle; reverting puts the recorded policy back and frees the record.
 * The scheduler calls all act on the calling thread, so a handle has to be used on the thread that
 * registered it. The avrt binding forwards to the same code through plain function pointers once
 * Load has set them.
 */
#include "host/audio/threads/Mmcss.h"

#include <algorithm>
#include <atomic>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kHighestFifoPriority = 99;

// One registration: what it changed, so that reverting can put it back.
struct MmcssTask
{
    // Stays false for a thread that was real-time already; priority changes are then refused and
    // Revert only frees the record.
    bool changed = false;
    int previousPolicy = SCHED_OTHER;
    int previousPriority = 0;
    uint32_t taskIndex = 0;
};

std::atomic<uint32_t> nextTaskIndex{0};

bool hasCapSysNice()
{
    // Version 3 of the capability interface reports its bits in two 32-bit words, so the kernel
    // needs an array of that size to fill.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32))) != 0;
}

class SystemScheduler final : public IRealtimeScheduler
{
public:
    RealtimePermission Permission() override
    {
        RealtimePermission permission;
        rlimit limit{};
        // If the limit can't be read, rtprioLimit stays 0, which counts as no right to real-time
        // scheduling.
        if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0)
            permission.rtprioLimit =
                limit.rlim_cur == RLIM_INFINITY
                    ? kHighestFifoPriority
                    : static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kHighestFifoPriority));
        permission.capSysNice = hasCapSysNice();
        return permission;
    }

    bool GetCurrentPolicy(int& policy, int& priority) override
    {
        sched_param param{};
        if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
            return false;
        priority = param.sched_priority;
        return true;
    }

    bool SetCurrentPolicy(int policy, int priority) override
    {
        sched_param param{};
        param.sched_priority = priority;
        return pthread_setschedparam(pthread_self(), policy, &param) == 0;
    }
};

bool isRealtimePolicy(int policy)
{
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

// A temporary CMmcssStandIn is enough for each call, because the state of a registration lives in
// its handle.
void* systemSetMax(const char* firstTask, const char* secondTask, uint32_t* taskIndex)
{
    return CMmcssStandIn(SystemRealtimeScheduler())
        .SetMaxThreadCharacteristics(firstTask, secondTask, taskIndex);
}

bool systemRevert(void* handle)
{
    return CMmcssStandIn(SystemRealtimeScheduler()).Revert(handle);
}

bool systemSetPriority(void* handle, int column)
{
    return CMmcssStandIn(SystemRealtimeScheduler()).SetThreadPriority(handle, column);
}

}  // namespace

IRealtimeScheduler& SystemRealtimeScheduler()
{
    static SystemScheduler scheduler;
    return scheduler;
}

int CMmcssStandIn::RealtimePriority(int mmcssColumn, const RealtimePermission& permission)
{
    const int limit = permission.capSysNice ? kHighestFifoPriority : permission.rtprioLimit;
    if (limit <= 0)
        return -1;
    // kNoColumn is tested before the clamp, which would otherwise turn -100 into -1 and give 69
    // instead of 70. Column 2 gives 72, column 5 is clamped to the same 72, and a limit of 50
    // brings either down to 50.
    const int wanted = kBasePriority + (mmcssColumn == kNoColumn ? 0 : std::clamp(mmcssColumn, -1, 2));
    return std::min(wanted, limit);
}

void* CMmcssStandIn::SetMaxThreadCharacteristics(const char* firstTask, const char* secondTask,
                                                 uint32_t* taskIndex, int mmcssColumn)
{
    int policy = SCHED_OTHER;
    int priority = 0;
    if (!scheduler_.GetCurrentPolicy(policy, priority))
        return nullptr;
    auto* task = new MmcssTask{};
    task->previousPolicy = policy;
    task->previousPriority = priority;
    // A thread already on SCHED_FIFO or SCHED_RR is left alone but still gets a handle, which the
    // caller must revert to free.
    if (!isRealtimePolicy(policy)) {
        const int fifoPriority = RealtimePriority(mmcssColumn, scheduler_.Permission());
        if (fifoPriority < 0 || !scheduler_.SetCurrentPolicy(SCHED_FIFO, fifoPriority)) {
            delete task;
            return nullptr;
        }
        task->changed = true;
    }
    // fetch_add answers the old value, so the first registration gets index 1.
    task->taskIndex = nextTaskIndex.fetch_add(1, std::memory_order_relaxed) + 1;
    if (taskIndex != nullptr)
        *taskIndex = task->taskIndex;
    return task;
}

bool CMmcssStandIn::SetThreadPriority(void* handle, int mmcssColumn)
{
    auto* task = static_cast<MmcssTask*>(handle);
    if (task == nullptr || !task->changed)
        return false;
    const int fifoPriority = RealtimePriority(mmcssColumn, scheduler_.Permission());
    return fifoPriority >= 0 && scheduler_.SetCurrentPolicy(SCHED_FIFO, fifoPriority);
}

bool CMmcssStandIn::Revert(void* handle)
{
    auto* task = static_cast<MmcssTask*>(handle);
    if (task == nullptr)
        return false;
    bool restored = true;
    if (task->changed)
        restored = scheduler_.SetCurrentPolicy(task->previousPolicy, task->previousPriority);
    // The handle is gone even when restoring failed, so it can't be reverted a second time.
    delete task;
    return restored;
}

bool CAvrtDll::Load()
{
    if (loaded_)
        return true;
    AvSetMmMaxThreadCharacteristicsA = &systemSetMax;
    AvRevertMmThreadCharacteristics = &systemRevert;
    AvSetMmThreadPriority = &systemSetPriority;
    loaded_ = true;
    return true;
}

CAvrtDll& Avrt()
{
    static CAvrtDll binding;
    return binding;
}
