// The steady reads of several wavetable oscillators packed side by side: the unison voices of
// voices that play steadily (a lone voice, or every unison voice in its oscillator's lanes), each
// oscillator's voices in consecutive lanes of the pack, read for a run of renders of two
// sub-samples in groups of eight (AVX2) or four (baseline). A voice of few unison voices fills
// only part of a group of its own; packed with other voices' its reads fill whole groups.
// Every lane gives the sample the voice's own reader would give and advances its phase as the
// voice's lane or read-ahead advances it, bit for bit; the mix of a voice's lanes adds them in
// the order UnisonStereoSums sets out.
#pragma once

#include "source/DSP/Oscillators/UnisonLanes.h"
#include "source/DSP/Simd/CpuPath.h"

#include <array>
#include <cstdint>

struct LanePack
{
    static constexpr int32_t kMaxLanes = 64;
    // Renders of one run at most.
    static constexpr int32_t kMaxRenders = 32;
    // Unison voices of one oscillator at most: one group of partial sums.
    static constexpr int32_t kMaxVoices = 8;

    alignas(32) std::array<double, kMaxLanes> phase{};
    alignas(32) std::array<double, kMaxLanes> step{};
    alignas(32) std::array<double, kMaxLanes> scale{};
    alignas(32) std::array<const float*, kMaxLanes> base{};  // each lane's level data, 7 samples back
    int32_t lanes = 0;
    CpuPath path = CpuPath::Baseline;
    // The read reads one render more, after the run (lone voices hold it as read ahead); the
    // phases stay after the run.
    bool readsAhead = false;
    // reads[k][j][l]: render k's sub-sample j of lane l. A mix loads up to eight lanes from a
    // voice's first; the group past the last (which keeps the rows' alignment) is never read
    // into and stays 0.
    alignas(32) float reads[kMaxRenders + 1][2][kMaxLanes + 8]{};

    void clear()
    {
        lanes = 0;
        readsAhead = false;
    }
    int32_t room() const { return kMaxLanes - lanes; }
    // One lane more (room() > 0; phase in 0..1, step in 0..1, scale below UnisonLanes::kMaxScale).
    void add(double at, double by, double times, const float* data)
    {
        const auto l = static_cast<size_t>(lanes++);
        phase[l] = at;
        step[l] = by;
        scale[l] = times;
        base[l] = data;
    }

    // count renders of every lane (lanes > 0, count in 1..kMaxRenders) on the pack's path, and
    // one more where readsAhead; the phases advanced past the count.
    void read(const InterpolationKernel& kernel, int32_t count);

    // A voice's run from its voices' lanes first..first + voices - 1 (voices in 2..kMaxVoices):
    // render k's {L0, L1, R0, R1} into pairs[4k..4k+3], each sub-sample and channel the voices'
    // reads weighted by gainLeft and gainRight (voices of each) as UnisonStereoSums adds them.
    // Answers the last render's pair as the lanes' mix gives it, {L0, R0, L1, R1}.
    __m128 mix(int32_t first, int32_t voices, const float* gainLeft, const float* gainRight, int32_t count,
               float* pairs) const;

private:
    // Lanes past the last voice up to a whole group read as lane 0 reads.
    void fillGroup(int32_t width);
    void readBaseline(const InterpolationKernel& kernel, int32_t count);
#if defined(__x86_64__) && defined(__GNUC__)
    void readAvx2(const InterpolationKernel& kernel, int32_t count);
    // Whether a last group of `tail` lanes (0..7) reads fewer times along time than as a group.
    static bool readsTailAlongTime(int32_t tail, int32_t renders);
    // Lane l's renders read along time, equal to the group's reads of it bit for bit.
    void readLaneAlongTimeAvx2(const InterpolationKernel& kernel, int32_t l, int32_t count, int32_t renders);
#endif
};
