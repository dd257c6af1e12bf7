/*
 * Translates priority levels for the system and for display, and finds out whether real-time
 * scheduling is open to the process.
 */
#include "host/app/lumohost/Priorities.h"

#include <sched.h>
#include <sys/resource.h>

int ProcessNiceValue(int level)
{
    static constexpr int nice[4] = {19, 0, -10, -20};
    if (level < 0 || level > 3)
        level = 2;
    return nice[level];
}

void ApplyProcessPriority(int level)
{
    setpriority(PRIO_PROCESS, 0, ProcessNiceValue(level));
}

bool RealtimeSchedulingPermitted()
{
    // A soft limit above 0 already permits SCHED_FIFO, so the probe is skipped.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0)
        return true;
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    // Only root (or CAP_SYS_NICE) passes without a limit; the probe leaves the thread as it was.
    const int policy = sched_getscheduler(0);
    // Read before the attempt, since policy and parameters are both needed to undo it.
    sched_param previous{};
    sched_getparam(0, &previous);
    if (sched_setscheduler(0, SCHED_FIFO, &param) != 0)
        return false;
    sched_setscheduler(0, policy, &previous);
    return true;
}

const char* ThreadLevelText(int level)
{
    static constexpr const char* texts[7] = {"Idle",         "Lowest",  "Below Normal", "Normal",
                                             "Above Normal", "Highest", "Time Critical"};
    // Levels outside 0 to 6 give an empty text, not null, so the result can be used as a string
    // directly.
    return level >= 0 && level <= 6 ? texts[level] : "";
}
