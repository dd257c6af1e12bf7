// The process-wide pool that loads samples in the background: created when first needed,
// shut down when the module is left.
#pragma once

#include "source/Core/TaskThreadPool.h"

class SampleLoadingPool
{
public:
    // The pool, created with the given number of threads (0: one per core) when there is none;
    // the reference is good until shutdown.
    static TaskThreadPool& get(unsigned threadCount = 0);
    static bool exists();
    // Drops the queued tasks under the pool's lock, destroys the pool (its running tasks
    // finish and its threads are joined) and forgets it. Nothing when there is no pool.
    static void shutdown();
};
