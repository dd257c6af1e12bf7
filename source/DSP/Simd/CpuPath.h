#pragma once
// Which instruction-set path the per-sample kernels take. The processor is asked once, the first
// time; kernels with a wide path choose it per block from this answer, never per sample.
// Header-only, so that libraries below the engine's (the sound file decoders) can ask too.

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

enum class CpuPath
{
    Baseline,  // x86-64-v2: four-lane SSE
    Avx2,      // eight lanes with fused multiply-adds; the BMI1/BMI2/LZCNT bit instructions and
               // carry-less multiplication, which every such processor has
};

namespace cpu_path_detail {
inline CpuPath probe()
{
    const char* forced = std::getenv("NORVA_CPU_PATH");
    if (forced != nullptr && std::strcmp(forced, "baseline") == 0)
        return CpuPath::Baseline;
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    // LZCNT and PCLMUL are read from the CPUID bits: not every compiler's builtin knows them.
    unsigned a = 0, b = 0, c = 0, d = 0;
    const bool pclmul = __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_PCLMUL) != 0;
    const bool lzcnt = __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & bit_LZCNT) != 0;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2") && lzcnt && pclmul)
        return CpuPath::Avx2;
#endif
    return CpuPath::Baseline;
}
}  // namespace cpu_path_detail

// The widest path this processor runs; NORVA_CPU_PATH=baseline in the environment forces the
// baseline path (read once, for comparing the paths on one machine).
inline CpuPath detectedCpuPath()
{
    static const CpuPath path = cpu_path_detail::probe();
    return path;
}
