/*
 * Turns a settings level into a thread or MMCSS priority, and a thread priority into a nice value
 * for the calling thread.
 */
#include "host/audio/threads/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

int GetPriorityValue(int level, bool mmcssColumn)
{
    static constexpr int kThread[7] = {-15, -2, -1, 0, 1, 2, 15};
    static constexpr int kMmcss[7] = {-1, -1, -1, 0, 1, 1, 2};
    if (level < 0 || level > 6)
        level = 3;
    return mmcssColumn ? kMmcss[level] : kThread[level];
}

int NiceForThreadPriority(int priority)
{
    if (priority <= -15)
        return 19;
    if (priority >= 15)
        return -10;
    // Nice runs the other way: 1 becomes -2 and -2 becomes 4, while -10 is held at 4.
    return priority < -2 ? 4 : priority > 2 ? -4 : -2 * priority;
}

void SetCurrentThreadPriority(int priority)
{
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 &&
        (policy == SCHED_FIFO || policy == SCHED_RR))
        return;
    // Linux keeps nice values per thread, so the kernel thread id limits the change to the caller.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, NiceForThreadPriority(priority));
}
