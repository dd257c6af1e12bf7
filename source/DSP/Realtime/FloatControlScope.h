#pragma once
// Holds the SSE control register (flush to zero, denormals as zero, rounding, exception masks)
// for a scope and puts the thread's own back with the exception flags the scope raised cleared.

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

class FloatControlScope
{
public:
    // The register's bits in `mask` as in `word`, the others as they are.
    explicit FloatControlScope(uint32_t word, uint32_t mask = 0xFFFFu)
    {
#if defined(__x86_64__) || defined(__i386__)
        saved_ = _mm_getcsr();
        _mm_setcsr((saved_ & ~mask) | (word & mask));
#endif
    }
    ~FloatControlScope()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(saved_ & ~kExceptionStatusBits);
#endif
    }
    FloatControlScope(const FloatControlScope&) = delete;
    FloatControlScope& operator=(const FloatControlScope&) = delete;

private:
    static constexpr uint32_t kExceptionStatusBits = 0x3Fu;
    uint32_t saved_ = 0;
};
