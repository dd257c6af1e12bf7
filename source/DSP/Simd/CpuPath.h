#pragma once
// Which instruction-set path the per-sample kernels take. The processor is asked once, the first
// time; kernels with a wide path choose it per block from this answer, never per sample.

enum class CpuPath
{
    Baseline,  // x86-64-v2: four-lane SSE
    Avx2,      // eight lanes with fused multiply-adds
};

// The widest path this processor runs; NORVA_CPU_PATH=baseline in the environment forces the
// baseline path (read once, for comparing the paths on one machine).
CpuPath detectedCpuPath();
