#pragma once

#include <cstdint>
#include <string>

// The process-wide record of the running system, filled once from uname: the kernel's name,
// release and machine, and the release's major and minor numbers. `size` stays 0 until filled.
struct SystemInfo
{
    uint32_t size = 0;
    int majorVersion = 0;
    int minorVersion = 0;
    std::string systemName;
    std::string release;
    std::string machine;
};

// Fills the record on the first call; later calls answer it as it is.
const SystemInfo& InitSystemInfo();
