// The resident set and the page faults of the running process, for benches that report memory.
#pragma once

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace benchsupport {

// The resident set of this process in bytes (0 when it cannot be read).
inline double residentBytes()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0.0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Gives the pages of the heap's free blocks back to the system. A forked child calls it first:
// otherwise what it allocates reuses the parent's freed blocks, pages that already count as resident
// (shared with the parent), and its growth hides in copy-on-write faults.
inline void releaseFreeHeap()
{
    malloc_trim(0);
}

// The minor page faults this process took so far (pages the system backed on first touch).
inline double minorFaults()
{
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? double(usage.ru_minflt) : 0.0;
}

}  // namespace benchsupport
