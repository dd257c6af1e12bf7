// The resident set of the running process, for benches that report memory.
#pragma once

#include <cstdio>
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

}  // namespace benchsupport
