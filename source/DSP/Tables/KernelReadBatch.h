// Kernel reads gathered from many readers and made side by side: eight at a time on the AVX2
// path, four at a time on the baseline one, each equal bit for bit to the single read of its path
// (OctavePyramidReader::advance on that path).
#pragma once

#include "source/DSP/Simd/CpuPath.h"
#include "source/DSP/Tables/OctavePyramidReader.h"

#include <cstdint>

class KernelReadBatch
{
public:
    static constexpr int32_t kCapacity = 128;
    static_assert(kCapacity % 8 == 0);

    int32_t size() const { return count_; }
    int32_t room() const { return kCapacity - count_; }
    // Adds a read (room() > 0); answers its index.
    int32_t add(const OctavePyramidReader::KernelRead& r)
    {
        blocks_[count_] = r.block;
        rows_[count_] = r.row;
        fractions_[count_] = r.fraction;
        return count_++;
    }
    // Makes every read added on a path the processor runs.
    void read(CpuPath path);
    float operator[](int32_t i) const { return results_[i]; }
    void clear() { count_ = 0; }

private:
    void padTo(int32_t multiple);
    void readBaseline();
#if defined(NORVA_READER_WIDE)
    void readAvx2();
#endif

    int32_t count_ = 0;
    // A multiple of eight: a last pass filled up with copies stays inside.
    const float* blocks_[kCapacity];
    const float* rows_[kCapacity];
    alignas(32) float fractions_[kCapacity];
    alignas(32) float results_[kCapacity];
};
