/*
 * Rebuilds a wavetable from its key frames alone. bakeInterpolation copies the unmarked frames out
 * of the table, spreads them over the full range of positions, fills each gap from the two keys
 * around it and writes the result back with marks on the filled frames. Those marks let a later
 * bake in another mode start from the same keys. The spectral modes use SpectralBlender, which
 * transforms each key once and then runs one inverse transform per filled frame.
 */
#include "source/Modules/Wavetable/WavetableInterpolation.h"

#include "sdk/fft/Fft.h"
#include "source/Modules/Wavetable/WavetableFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kFrameSize = WavetableFrames::kFrameSize;
constexpr int kMaxFrames = WavetableFrames::kMaxFrames;
constexpr int kModeCrossfade = 1;
constexpr int kModeFundamentalPhaseZero = 3;
constexpr int kModeAllPhasesZero = 4;

// Ordered real spectra of the key frames, and the inverse transform of a blend of two of them.
class SpectralBlender
{
public:
    SpectralBlender(const std::vector<float>& keys, int keyCount, int32_t mode)
        : setup_(fft::Setup::get(kFrameSize, fft::Kind::Real)), mode_(mode),
          spectra_(size_t(keyCount) * kFrameSize), spectrum_(kFrameSize), work_(setup_->workFloatCount())
    {
        for (int k = 0; k < keyCount; ++k)
            setup_->transformOrdered(keys.data() + size_t(k) * kFrameSize,
                                     spectra_.data() + size_t(k) * kFrameSize, work_.data(),
                                     fft::Direction::Forward);
    }

    // Key a + 1 must exist too, since its spectrum is read directly behind that of key a. t is the
    // share of the later key.
    void blend(int a, float t, float* out)
    {
        const float* sa = spectra_.data() + size_t(a) * kFrameSize;
        const float* sb = sa + kFrameSize;
        float* s = spectrum_.data();
        s[0] = sa[0] + t * (sb[0] - sa[0]);
        s[1] = 0.0f;  // Nyquist
        for (int k = 1; k < kFrameSize / 2; ++k) {
            const float ra = sa[2 * k], ia = sa[2 * k + 1], rb = sb[2 * k], ib = sb[2 * k + 1];
            const float magA = std::hypot(ra, ia), magB = std::hypot(rb, ib);
            const float magnitude = magA + t * (magB - magA);
            float phase = 0.0f;
            const bool zeroPhase =
                mode_ == kModeAllPhasesZero || (mode_ == kModeFundamentalPhaseZero && k == 1);
            if (!zeroPhase) {
                // A harmonic that is silent in one key has no phase there and borrows the other
                // key's, so it fades at a steady phase instead of turning on the way.
                const float phaseA = magA > 0.0f ? std::atan2(ia, ra) : std::atan2(ib, rb);
                const float phaseB = magB > 0.0f ? std::atan2(ib, rb) : phaseA;
                float step = phaseB - phaseA;
                // Whole turns are removed so that the step is at most half a turn. From 3.0 to
                // -3.0 the raw step is -6.0; adding 2 pi leaves about 0.283, a short move across
                // pi.
                step -=
                    2.0f * std::numbers::pi_v<float> * std::round(step / (2.0f * std::numbers::pi_v<float>));
                phase = phaseA + t * step;
            }
            s[2 * k] = magnitude * std::cos(phase);
            s[2 * k + 1] = magnitude * std::sin(phase);
        }
        setup_->transformOrdered(s, out, work_.data(), fft::Direction::Backward);
        // The spectra are kept unscaled, so the factor of 2,048 from the forward and backward
        // passes is taken out here.
        const float scale = 1.0f / float(kFrameSize);
        for (int i = 0; i < kFrameSize; ++i)
            out[i] *= scale;
    }

private:
    const fft::Setup* setup_;
    int32_t mode_;
    fft::AlignedBuffer spectra_, spectrum_, work_;
};

}  // namespace

bool bakeInterpolation(WavetableFrames& table, int32_t mode)
{
    if (mode < 0 || mode >= kNumInterpolationModes)
        return false;
    std::vector<float> keys;
    keys.reserve(size_t(table.frameCount()) * kFrameSize);
    for (int f = 0; f < table.frameCount(); ++f)
        if (!table.isInterpolated(f))
            keys.insert(keys.end(), table.frame(f), table.frame(f) + kFrameSize);
    const int keyCount = int(keys.size() / kFrameSize);
    if (keyCount == 0)
        return false;
    // A single key has no partner to blend with, and keyPosition would divide by zero. The
    // requested mode is stored all the same.
    if (mode == 0 || keyCount == 1) {
        table.replaceFrames(keys.data(), keyCount);
        table.setInterpolationMode(mode);
        return true;
    }

    std::vector<float> out(size_t(kMaxFrames) * kFrameSize);
    std::vector<bool> made(kMaxFrames, false);
    SpectralBlender blender(keys, mode == kModeCrossfade ? 0 : keyCount, mode);
    // Three keys land on 0, 128 (127.5 rounded up) and 255, so the first and last key take the two
    // ends.
    auto keyPosition = [keyCount](int i) {
        return int(std::lround(double(i) * (kMaxFrames - 1) / (keyCount - 1)));
    };
    for (int i = 0; i + 1 < keyCount; ++i) {
        const int from = keyPosition(i), to = keyPosition(i + 1);
        const float* a = keys.data() + size_t(i) * kFrameSize;
        const float* b = a + kFrameSize;
        std::copy(a, b, out.data() + size_t(from) * kFrameSize);
        // This places the last key, which is never the left one of a pair; any other key is
        // written again, with the same samples, in the next round.
        std::copy(b, b + kFrameSize, out.data() + size_t(to) * kFrameSize);
        for (int p = from + 1; p < to; ++p) {
            const float t = float(p - from) / float(to - from);
            float* frame = out.data() + size_t(p) * kFrameSize;
            if (mode == kModeCrossfade)
                for (int n = 0; n < kFrameSize; ++n)
                    frame[n] = a[n] + t * (b[n] - a[n]);
            else
                blender.blend(i, t, frame);
            made[size_t(p)] = true;
        }
    }
    table.replaceFrames(out.data(), kMaxFrames);
    for (int p = 0; p < kMaxFrames; ++p)
        table.setInterpolated(p, made[size_t(p)]);
    table.setInterpolationMode(mode);
    return true;
}
