/*
 * Chooses the instruction-set path: an environment override wins, then AVX2 with FMA, else
 * baseline.
 */
#include "source/DSP/Simd/CpuPath.h"

#include <cstdlib>
#include <cstring>

namespace {

CpuPath probe()
{
    const char* forced = std::getenv("NORVA_CPU_PATH");
    if (forced != nullptr && std::strcmp(forced, "baseline") == 0)
        return CpuPath::Baseline;
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return CpuPath::Avx2;
#endif
    return CpuPath::Baseline;
}

}  // namespace

CpuPath detectedCpuPath()
{
    // A function-local static is initialised once, even when several threads arrive together
    // first.
    static const CpuPath path = probe();
    return path;
}
