#pragma once

#include <cstdint>

// What the process may do with real-time scheduling: the RLIMIT_RTPRIO limit (99 for no limit)
// and whether it holds CAP_SYS_NICE.
struct RealtimePermission
{
    int rtprioLimit = 0;
    bool capSysNice = false;
};

// The scheduling calls of the MMCSS stand-in, on the calling thread; tests give their own.
class IRealtimeScheduler
{
public:
    virtual ~IRealtimeScheduler() = default;
    virtual RealtimePermission Permission() = 0;
    virtual bool GetCurrentPolicy(int& policy, int& priority) = 0;
    virtual bool SetCurrentPolicy(int policy, int priority) = 0;
};

// The system's scheduler (getrlimit, capget, pthread_getschedparam/setschedparam).
IRealtimeScheduler& SystemRealtimeScheduler();

// The multimedia class scheduler of the host on this system: a registration puts the calling
// thread on SCHED_FIFO at priority 70 plus the MMCSS column (-1 to 2) where one is given, capped
// at what the process may use. Without the right to real-time scheduling it answers null and
// the thread keeps its policy. A thread that already runs real-time (a JACK process thread)
// keeps the priority it has. Reverting restores what the registration changed.
class CMmcssStandIn
{
public:
    static constexpr int kNoColumn = -100;
    static constexpr int kBasePriority = 70;

    explicit CMmcssStandIn(IRealtimeScheduler& scheduler) : scheduler_(scheduler) {}

    // The SCHED_FIFO priority a registration gets, or -1 when the process may not have one.
    static int RealtimePriority(int mmcssColumn, const RealtimePermission& permission);

    void* SetMaxThreadCharacteristics(const char* firstTask, const char* secondTask, uint32_t* taskIndex,
                                      int mmcssColumn = kNoColumn);
    // Moves a registered thread to 70 plus the column; false for a null handle or a refusal.
    bool SetThreadPriority(void* handle, int mmcssColumn);
    bool Revert(void* handle);

private:
    IRealtimeScheduler& scheduler_;
};

// The entry points of the avrt binding, bound by name on Windows; here they are the stand-in's,
// on the system's scheduler.
using AvSetMmMaxThreadCharacteristicsFn = void* (*)(const char* firstTask, const char* secondTask,
                                                    uint32_t* taskIndex);
using AvRevertMmThreadCharacteristicsFn = bool (*)(void* handle);
using AvSetMmThreadPriorityFn = bool (*)(void* handle, int mmcssColumn);

// The process-wide avrt binding. All entry points are null until Load binds them; the
// application loads it at start-up unless its settings or command line say otherwise.
class CAvrtDll
{
public:
    bool Load();
    bool IsLoaded() const { return loaded_; }

    AvSetMmMaxThreadCharacteristicsFn AvSetMmMaxThreadCharacteristicsA = nullptr;
    AvRevertMmThreadCharacteristicsFn AvRevertMmThreadCharacteristics = nullptr;
    AvSetMmThreadPriorityFn AvSetMmThreadPriority = nullptr;

private:
    bool loaded_ = false;
};

CAvrtDll& Avrt();
