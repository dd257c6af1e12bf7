/*
 * Evaluates queued kernel reads in groups of eight or four, depending on the path. The queue is
 * padded to whole groups, computed, and then cut back to its real count.
 */
#include "source/DSP/Tables/KernelReadBatch.h"

#include "source/DSP/Resampling/InterpolationKernel.h"

// Needs at least one queued read to copy, which the empty check in read ensures. Five reads become
// eight for either width.
void KernelReadBatch::padTo(int32_t multiple)
{
    // The last read again fills the lanes of the last pass; their results go unread.
    while (count_ % multiple != 0) {
        blocks_[count_] = blocks_[count_ - 1];
        rows_[count_] = rows_[count_ - 1];
        fractions_[count_] = fractions_[count_ - 1];
        ++count_;
    }
}

void KernelReadBatch::readBaseline()
{
    const InterpolationKernel& kernel = OctavePyramidReader::kernel();
#if defined(__SSE__)
    // The aligned store needs results_ on a 16-byte boundary; the eight-lane one needs 32.
    for (int32_t i = 0; i < count_; i += 4)
        _mm_store_ps(results_ + i, kernel.readFour(blocks_ + i, rows_ + i, fractions_ + i));
#else
    for (int32_t i = 0; i < count_; ++i) {
        // The row's distance from the first coefficient, divided by the taps per row, recovers the
        // phase index.
        const auto phase = int((rows_[i] - kernel.coefficients(0)) / InterpolationKernel::kTaps);
        results_[i] = kernel.read(blocks_[i], phase, fractions_[i]);
    }
#endif
}

#if defined(NORVA_READER_WIDE)
__attribute__((target("avx2,fma"))) void KernelReadBatch::readAvx2()
{
    const InterpolationKernel& kernel = OctavePyramidReader::kernel();
    for (int32_t i = 0; i < count_; i += 8)
        _mm256_store_ps(results_ + i, kernel.readEightAvx2(blocks_ + i, rows_ + i, fractions_ + i));
}
#endif

void KernelReadBatch::read(CpuPath path)
{
    if (count_ == 0)
        return;
    const int32_t count = count_;
#if defined(NORVA_READER_WIDE)
    if (path == CpuPath::Avx2) {
        padTo(8);
        readAvx2();
        count_ = count;
        return;
    }
#endif
    (void)path;
    padTo(4);
    readBaseline();
    count_ = count;
}
