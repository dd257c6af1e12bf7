#include "host/audio/dll/SystemInfo.h"

#include <cstdio>
#include <sys/utsname.h>

namespace {

SystemInfo& record()
{
    static SystemInfo info;
    return info;
}

void fill(SystemInfo& info)
{
    struct utsname names
    {};
    if (::uname(&names) == 0) {
        info.systemName = names.sysname;
        info.release = names.release;
        info.machine = names.machine;
        std::sscanf(names.release, "%d.%d", &info.majorVersion, &info.minorVersion);
    }
    info.size = sizeof(SystemInfo);
}

}  // namespace

const SystemInfo& InitSystemInfo()
{
    // Filled on the main thread before any other reads it; a static's guarded initialisation also
    // keeps a late first call from another thread safe.
    static const bool filled = (fill(record()), true);
    (void)filled;
    return record();
}
