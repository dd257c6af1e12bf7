/*
 * Applies numbered edits to a wavetable and carries harmonics from one table to another.
 * applyWavetableEdit checks the id, copies the frames into an EditBuffer and sends the id to the
 * one-frame, all-frames or arranging functions; the buffer goes back to the table when they report
 * a change. Spectral edits pass through SpectralTools, which turns a frame into magnitudes and
 * angles and back again. The interpolation ids 200..204 skip the buffer and go straight to
 * bakeInterpolation.
 */
#include "source/Modules/Wavetable/WavetableEdits.h"

#include "source/Modules/Wavetable/FrameResampler.h"
#include "source/Modules/Wavetable/WavetableFrames.h"
#include "source/Modules/Wavetable/WavetableInterpolation.h"
#include "source/Modules/Wavetable/WavetableSpectrum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <numeric>
#include <vector>

namespace {

constexpr int kFrameSize = WavetableFrames::kFrameSize;
constexpr int kMaxFrames = WavetableFrames::kMaxFrames;
constexpr int kBins = kFrameSize / 2;  // bins 1..kBins - 1 are the harmonics
constexpr float kPi = std::numbers::pi_v<float>;

// Magnitudes and angles of the harmonics of one frame (index = harmonic, 1..kBins - 1); DC and
// Nyquist keep their values.
struct Harmonics
{
    float dc = 0.0f;
    float nyquist = 0.0f;
    std::vector<float> magnitude = std::vector<float>(kBins, 0.0f);
    std::vector<float> angle = std::vector<float>(kBins, 0.0f);
};

// The working copy of a table: frames one after the other.
class EditBuffer
{
public:
    EditBuffer(const WavetableFrames& table) : count_(table.frameCount())
    {
        frames_.assign(table.data(), table.data() + size_t(count_) * kFrameSize);
    }

    int count() const { return count_; }
    float* frame(int i) { return frames_.data() + size_t(i) * kFrameSize; }
    const float* frame(int i) const { return frames_.data() + size_t(i) * kFrameSize; }
    std::vector<float>& data() { return frames_; }
    // Shrinking cuts frames off the end and growing adds silent ones, which the caller has to
    // fill.
    void setCount(int count)
    {
        count_ = count;
        frames_.resize(size_t(count) * kFrameSize, 0.0f);
    }
    // Keeps the frames whose keep[i] is true, in order; refuses to leave none.
    bool keepOnly(const std::vector<bool>& keep)
    {
        std::vector<float> kept;
        for (int i = 0; i < count_; ++i)
            if (keep[size_t(i)])
                kept.insert(kept.end(), frame(i), frame(i) + kFrameSize);
        // Keeping every frame is refused as well, so an edit that removes nothing is reported as
        // no change.
        if (kept.empty() || int(kept.size() / kFrameSize) == count_)
            return false;
        frames_ = std::move(kept);
        count_ = int(frames_.size() / kFrameSize);
        return true;
    }
    // Inserts a copy of frame `source` at `at`; refuses beyond 256 frames.
    bool insertCopy(int source, int at)
    {
        if (count_ >= kMaxFrames)
            return false;
        // The copy is needed because a vector can't insert a range of its own elements: the
        // insertion may move the storage being read.
        std::vector<float> copy(frame(source), frame(source) + kFrameSize);
        frames_.insert(frames_.begin() + ptrdiff_t(at) * kFrameSize, copy.begin(), copy.end());
        ++count_;
        return true;
    }

private:
    int count_;
    std::vector<float> frames_;
};

class SpectralTools
{
public:
    SpectralTools() : spectrum_(kFrameSize) {}

    void analyse(const float* frame, Harmonics& h)
    {
        transform_.toSpectrum(frame, spectrum_.data());
        // The spectrum is packed: DC and Nyquist share the first two places, and harmonic k has
        // its real part at 2k and its imaginary part at 2k + 1.
        h.dc = spectrum_[0];
        h.nyquist = spectrum_[1];
        for (int k = 1; k < kBins; ++k) {
            const float re = spectrum_[size_t(2 * k)], im = spectrum_[size_t(2 * k + 1)];
            h.magnitude[size_t(k)] = std::hypot(re, im);
            h.angle[size_t(k)] = std::atan2(im, re);
        }
    }

    void synthesise(const Harmonics& h, float* frame)
    {
        spectrum_[0] = h.dc;
        spectrum_[1] = h.nyquist;
        for (int k = 1; k < kBins; ++k) {
            // A value that isn't finite counts as 0; otherwise one bad harmonic would spread
            // through all samples of the frame in the inverse transform.
            const float m = std::isfinite(h.magnitude[size_t(k)]) ? h.magnitude[size_t(k)] : 0.0f;
            const float a = std::isfinite(h.angle[size_t(k)]) ? h.angle[size_t(k)] : 0.0f;
            spectrum_[size_t(2 * k)] = m * std::cos(a);
            spectrum_[size_t(2 * k + 1)] = m * std::sin(a);
        }
        transform_.toFrame(spectrum_.data(), frame);
    }

    // Runs edit(Harmonics&) on frame and writes the result back.
    template <typename Edit>
    void edit(float* frame, Edit&& change)
    {
        // The scratch members are shared by all calls, so `change` must not use the same
        // SpectralTools itself: a nested edit would overwrite the harmonics in hand.
        analyse(frame, work_);
        change(work_);
        synthesise(work_, frame);
    }

private:
    FrameSpectrum transform_;
    fft::AlignedBuffer spectrum_;
    Harmonics work_;
};

float peakOf(const float* s)
{
    // The :: is needed to reach the two-argument function, as the plain name would find only the
    // overload being defined here.
    return ::peakOf(s, kFrameSize);
}

void scale(float* s, float gain)
{
    for (int i = 0; i < kFrameSize; ++i)
        s[i] *= gain;
}

void normalize(float* s)
{
    const float peak = peakOf(s);
    // A nearly silent frame is left as it is, since the gain would be enormous or a division by
    // zero.
    if (peak > 1e-6f)
        scale(s, 1.0f / peak);
}

void removeDC(float* s)
{
    double sum = 0.0;
    for (int i = 0; i < kFrameSize; ++i)
        sum += s[i];
    const auto mean = float(sum / kFrameSize);
    for (int i = 0; i < kFrameSize; ++i)
        s[i] -= mean;
}

void invert(float* s)
{
    scale(s, -1.0f);
}

void reverse(float* s)
{
    std::reverse(s, s + kFrameSize);
}

// out[n] = s[(n - by) mod 2048]: a positive amount moves the wave later.
void rotate(float* s, int by)
{
    by %= kFrameSize;
    // The remainder keeps the sign of `by` in C++: -3 stays -3 and becomes 2045 here.
    if (by < 0)
        by += kFrameSize;
    // std::rotate brings the given element to the front. For by = 1 that is sample 2047, so the
    // old first sample ends up at index 1.
    std::rotate(s, s + (kFrameSize - by) % kFrameSize, s + kFrameSize);
}

// Rotates so that the frame starts at the rising zero crossing nearest its start.
void shiftToZeroCrossing(float* s)
{
    int best = -1;
    for (int i = 0; i < kFrameSize; ++i) {
        // The frame is treated as a cycle, so sample 0 is compared with the last one.
        const float before = s[(i + kFrameSize - 1) % kFrameSize];
        if (before < 0.0f && s[i] >= 0.0f) {
            // Distance is measured both ways round: index 2040 is 8 samples from the start and
            // beats a crossing at 10. On a tie the lower index stays.
            const int distance = std::min(i, kFrameSize - i);
            if (best < 0 || distance < std::min(best, kFrameSize - best))
                best = i;
        }
    }
    // With no crossing `best` is -1, and with 0 the frame already starts on one; neither needs a
    // rotation.
    if (best > 0)
        rotate(s, -best);
}

// Raised-cosine fades over the first and the last `length` samples.
void fadeEdges(float* s, int length)
{
    // Half a frame is the most, so the two fades never overlap. The weight starts at 0, which
    // silences the first and the last sample even at length 1.
    length = std::clamp(length, 1, kFrameSize / 2);
    for (int i = 0; i < length; ++i) {
        const float w = 0.5f - 0.5f * std::cos(kPi * float(i) / float(length));
        s[i] *= w;
        s[kFrameSize - 1 - i] *= w;
    }
}

// Cross-fades the last `length` samples into the start and stretches the shortened cycle back to
// the frame length, so that the end runs into the start without a step.
void crossfadeEdges(float* s, int length, const FrameResampler& resampler)
{
    length = std::clamp(length, 1, kFrameSize / 2);
    // For a length of 256 the cycle keeps 1792 samples. Its start comes almost wholly from sample
    // 1792, which follows the last kept one, and by sample 255 the blend has nearly reached the
    // original start, so both seams join up. The clamp above also keeps `length` within `kept`.
    const int kept = kFrameSize - length;
    std::vector<float> cycle(s, s + kept);
    for (int i = 0; i < length; ++i) {
        const float t = (float(i) + 0.5f) / float(length);
        cycle[size_t(i)] = s[kept + i] * (1.0f - t) + s[i] * t;
    }
    resampler.resample(cycle.data(), kept, s, kFrameSize);
}

void lowPass(float* s, int highest, SpectralTools& tools)
{
    tools.edit(s, [highest](Harmonics& h) {
        // Harmonic `highest` itself survives. Starting at 1 or above leaves DC alone, and a limit
        // of kBins removes nothing, Nyquist included.
        for (int k = std::max(1, highest + 1); k < kBins; ++k)
            h.magnitude[size_t(k)] = 0.0f;
        if (highest < kBins)
            h.nyquist = 0.0f;
    });
}

void sampleRedux(float* s, int grid)
{
    // Integer division finds the start of each group: with a grid of 4, samples 4..7 all take
    // sample 4. Working in place is fine because a group's first sample is written with its own
    // value. The grid must be at least 1, which gridOf ensures.
    for (int i = 0; i < kFrameSize; ++i)
        s[i] = s[(i / grid) * grid];
}

// The display phase of harmonic k: atan2 / 2pi - 0.25, in cycles.
float displayPhase(float angle)
{
    // An angle of 0 gives -0.25, which the floor wraps to 0.75. angleOfDisplayPhase undoes this up
    // to whole turns.
    float c = angle / (2.0f * kPi) - 0.25f;
    return c - std::floor(c);
}

float angleOfDisplayPhase(float cycles)
{
    return 2.0f * kPi * (cycles + 0.25f);
}

// A spectral measure of a frame for the sorts 400..405.
double sortMeasure(const Harmonics& h, int32_t action)
{
    constexpr float kFloor = 0.0005f;  // -60 dB of a full-scale harmonic (amplitude 2|X|/n)
    switch (action) {
    case 400:
        // The search starts at harmonic 1 but the distance is taken from index 0, so the result is
        // the harmonic's number. A silent frame gives 1.
        return double(std::max_element(h.magnitude.begin() + 1, h.magnitude.end()) - h.magnitude.begin());
    case 401:
        return std::accumulate(h.magnitude.begin() + 1, h.magnitude.end(), 0.0) / (kBins - 1);
    case 402:
        return *std::max_element(h.magnitude.begin() + 1, h.magnitude.end());
    case 403:
        return double(
            std::count_if(h.magnitude.begin() + 1, h.magnitude.end(), [](float m) { return m > kFloor; }));
    case 404: {
        // Scanning from the top finds the highest harmonic above the floor; a frame with none
        // sorts as 0.
        for (int k = kBins - 1; k >= 1; --k)
            if (h.magnitude[size_t(k)] > kFloor)
                return k;
        return 0;
    }
    // This serves action 405, which sorts by the strength of the first harmonic.
    default:
        return h.magnitude[1];
    }
}

// A box average of width `width` around each of the values first..last (at most kBins of them)
// that at(i) refers to; angles are averaged as unit vectors, and one whose neighbours cancel
// out keeps its own.
template <typename At>
void boxBlur(int first, int last, int width, bool angles, At&& at)
{
    // Entry j holds the sum of the first j values, so a window's sum is one subtraction whatever
    // its width. As the sums are complete before the first write, values already blurred don't
    // leak into later windows.
    std::array<double, kBins + 1> sumX{}, sumY{};
    for (int i = first; i <= last; ++i) {
        const float v = at(i);
        sumX[size_t(i - first + 1)] = sumX[size_t(i - first)] + (angles ? std::cos(v) : v);
        sumY[size_t(i - first + 1)] = sumY[size_t(i - first)] + (angles ? std::sin(v) : 0.0f);
    }
    // The window reaches `half` to both sides, so widths 4 and 5 both cover five values. At the
    // ends it is cut short, and the average divides by the number of values actually covered.
    const int half = width / 2;
    for (int i = first; i <= last; ++i) {
        const int lo = std::max(first, i - half) - first, hi = std::min(last, i + half) - first + 1;
        const double x = sumX[size_t(hi)] - sumX[size_t(lo)];
        if (!angles) {
            at(i) = float(x / (hi - lo));
            continue;
        }
        // Summing unit vectors handles the wrap of angles: 350 and 10 degrees average to 0, where
        // a plain mean would give 180.
        const double y = sumY[size_t(hi)] - sumY[size_t(lo)];
        if (std::hypot(x, y) > 1e-6)
            at(i) = float(std::atan2(y, x));
    }
}

bool inRange(int32_t action, int32_t first, int32_t last)
{
    return action >= first && action <= last;
}

std::vector<Harmonics> analyseAll(EditBuffer& buffer, SpectralTools& tools)
{
    std::vector<Harmonics> all(size_t(buffer.count()));
    for (int i = 0; i < buffer.count(); ++i)
        tools.analyse(buffer.frame(i), all[size_t(i)]);
    return all;
}

void synthesiseAll(EditBuffer& buffer, const std::vector<Harmonics>& all, SpectralTools& tools)
{
    for (int i = 0; i < buffer.count(); ++i)
        tools.synthesise(all[size_t(i)], buffer.frame(i));
}

int keyFrameCount(const WavetableFrames& table)
{
    int keys = 0;
    for (int f = 0; f < table.frameCount(); ++f)
        keys += table.isInterpolated(f) ? 0 : 1;
    return keys;
}

// The one-frame process an id of the all-frames menu runs on every frame, or -1.
int32_t singleProcessOf(int32_t action)
{
    // The results are process numbers of processFrame. With -1, applyWavetableEdit goes on to its
    // later branches.
    switch (action) {
    case 100:
        return 0;
    case 102:
        return 1;
    case 103:
        return 2;
    case 104:
        return 3;
    case 105:
        return 6;
    case 106:
        return 7;
    case 108:
        return 8;
    case 112:
        return 9;
    case 126:
        return 4;
    default:
        return -1;
    }
}

// The one-frame processes 0..9 (10 and 11 go to the noise oscillator elsewhere).
void processFrame(float* s, int32_t process, int grid, const FrameResampler& resampler, SpectralTools& tools)
{
    switch (process) {
    case 0:
        normalize(s);
        break;
    case 1:
        removeDC(s);
        break;
    case 2:
        invert(s);
        break;
    case 3:
        reverse(s);
        break;
    case 4:
        shiftToZeroCrossing(s);
        break;
    case 5:
        std::fill(s, s + kFrameSize, 0.0f);
        break;
    case 6:
        fadeEdges(s, kFrameSize / grid);
        // The grid divides the frame: 8 gives fades of 256 samples. A grid of 1 asks for the whole
        // frame, and the callee limits it to half.
        break;
    case 7:
        crossfadeEdges(s, kFrameSize / grid, resampler);
        break;
    case 8:
        // Here the grid divides the harmonics: 4 keeps those up to 256, and 2048 gives 0, which
        // removes them all.
        lowPass(s, kBins / grid, tools);
        break;
    case 9:
        sampleRedux(s, grid);
        break;
    default:
        break;
    }
}

// The all-frames processes that are not a one-frame process on every frame.
bool processAllFrames(EditBuffer& buffer, int32_t action, int grid, int current,
                      const FrameResampler& resampler, SpectralTools& tools)
{
    const int n = buffer.count();
    switch (action) {
    // One gain for the whole table keeps the frames' relative levels, unlike action 100: peaks of
    // 0.5 and 0.25 become 1.0 and 0.5. A silent table is refused.
    case 101: {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max(peak, peakOf(buffer.frame(i)));
        if (peak <= 1e-6f)
            return false;
        for (int i = 0; i < n; ++i)
            scale(buffer.frame(i), 1.0f / peak);
        return true;
    }
    // Uses a fixed length of 16 samples, whatever the value passed in.
    case 107:
        for (int i = 0; i < n; ++i)
            crossfadeEdges(buffer.frame(i), 16, resampler);
        return true;
    case 109:
    case 110:
    case 111:
        for (int i = 0; i < n; ++i)
            tools.edit(buffer.frame(i), [action, grid](Harmonics& h) {
                // Action 109 touches harmonic 1 alone. The other two work below the grid, so a
                // grid of 8 covers harmonics 1..7: 110 silences them, and 111 sets their display
                // phase to 0 and keeps their magnitudes.
                const int below = action == 109 ? 2 : std::min(grid, kBins);
                for (int k = 1; k < below; ++k) {
                    if (action == 111)
                        h.angle[size_t(k)] = angleOfDisplayPhase(0.0f);
                    else
                        h.magnitude[size_t(k)] = 0.0f;
                }
            });
        return true;
    case 113: {
        // Each half cycle becomes a frame of its own.
        const int frames = std::min(2 * n, kMaxFrames);
        std::vector<float> out(size_t(frames) * kFrameSize);
        for (int j = 0; j < frames; ++j)
            resampler.resample(buffer.frame(j / 2) + (j % 2) * (kFrameSize / 2), kFrameSize / 2,
                               out.data() + size_t(j) * kFrameSize, kFrameSize);
        buffer.data() = std::move(out);
        // The data already has this size, so the call just brings the count into line with it.
        buffer.setCount(frames);
        return true;
    }
    case 114: {
        // Two frames one after the other squeezed into one (an odd last frame twice).
        const int frames = (n + 1) / 2;
        std::vector<float> pair(size_t(2) * kFrameSize), out(size_t(frames) * kFrameSize);
        for (int j = 0; j < frames; ++j) {
            const float* a = buffer.frame(2 * j);
            const float* b = buffer.frame(std::min(2 * j + 1, n - 1));
            std::copy(a, a + kFrameSize, pair.begin());
            std::copy(b, b + kFrameSize, pair.begin() + kFrameSize);
            resampler.resample(pair.data(), 2 * kFrameSize, out.data() + size_t(j) * kFrameSize, kFrameSize);
        }
        buffer.data() = std::move(out);
        buffer.setCount(frames);
        return true;
    }
    case 115: {
        // Frame k: the current frame less itself moved by k / n of a cycle, normalised.
        const std::vector<float> source(buffer.frame(current), buffer.frame(current) + kFrameSize);
        std::vector<float> moved(kFrameSize);
        for (int k = 0; k < n; ++k) {
            std::copy(source.begin(), source.end(), moved.begin());
            // With four frames, frame 1 is moved by 512 samples. Frame 0 isn't moved at all, so
            // its difference is silence, which normalize leaves alone.
            rotate(moved.data(), int(std::lround(double(k) / n * kFrameSize)));
            float* out = buffer.frame(k);
            for (int i = 0; i < kFrameSize; ++i)
                out[i] = source[size_t(i)] - moved[size_t(i)];
            normalize(out);
        }
        return true;
    }
    case 116:
        for (int i = 0; i < n; ++i)
            tools.edit(buffer.frame(i), [](Harmonics& h) {
                // Without a first harmonic there is no phase to align to, so the frame keeps its
                // angles.
                if (h.magnitude[1] <= 1e-9f)
                    return;
                // Moving the wave by d cycles turns harmonic k by 2 pi k d.
                const float d = 0.5f - displayPhase(h.angle[1]);
                for (int k = 1; k < kBins; ++k)
                    h.angle[size_t(k)] += 2.0f * kPi * float(k) * d;
            });
        return true;
    case 117:
    case 118:
    case 122:
    case 123:
    case 124:
    case 125: {
        std::vector<Harmonics> all = analyseAll(buffer, tools);
        // A copy, because the loop below also assigns to the current frame's entry in `all`.
        const Harmonics source = all[size_t(current)];
        const bool angles = action == 118 || action == 123 || action == 125;
        auto values = [angles](Harmonics& h) -> std::vector<float>& {
            return angles ? h.angle : h.magnitude;
        };
        if (action == 117 || action == 118) {
            for (Harmonics& h : all)
                values(h) = angles ? source.angle : source.magnitude;
        } else if (action == 122 || action == 123) {
            // A width of 1 would average each value with itself alone, so it is reported as no
            // change. This blur runs along the harmonics inside each frame.
            if (grid <= 1)
                return false;
            for (Harmonics& h : all)
                boxBlur(1, kBins - 1, grid, angles,
                        [&values, &h](int k) -> float& { return values(h)[size_t(k)]; });
        } else {
            if (grid <= 1 || n < 2)
                return false;
            // Here the blur runs across the frames, one harmonic at a time. The frame count stays
            // within the kBins values that boxBlur can hold.
            for (int k = 1; k < kBins; ++k)
                boxBlur(0, n - 1, grid, angles,
                        [&values, &all, k](int f) -> float& { return values(all[size_t(f)])[size_t(k)]; });
        }
        synthesiseAll(buffer, all, tools);
        return true;
    }
    default:
        return false;
    }
}

// Removals, insertions, reductions and reorderings.
bool arrangeFrames(EditBuffer& buffer, int32_t action, double value, const uint8_t* selection, int current,
                   std::mt19937& random, SpectralTools& tools)
{
    const int n = buffer.count();
    std::vector<bool> keep(size_t(n), true);
    // A missing selection counts as nothing selected. Action 303 then keeps every frame and 306
    // none, and keepOnly refuses both.
    auto selected = [selection](int i) { return selection != nullptr && selection[i] != 0; };
    switch (action) {
    case 301:
    case 1009:
        return buffer.insertCopy(current, current + 1);
    case 302:
        keep[size_t(current)] = false;
        return buffer.keepOnly(keep);
    case 303:
    case 306:
        // The comparison of two truth values covers both ids: 306 keeps the selected frames, 303
        // the others.
        for (int i = 0; i < n; ++i)
            keep[size_t(i)] = (action == 306) == selected(i);
        return buffer.keepOnly(keep);
    case 304:
    case 305:
        // Action 304 drops the frames before the current one and 305 those after it; the current
        // frame stays in both.
        for (int i = 0; i < n; ++i)
            keep[size_t(i)] = action == 304 ? i >= current : i <= current;
        return buffer.keepOnly(keep);
    case 1008:
        std::fill(keep.begin() + 1, keep.end(), false);
        return buffer.keepOnly(keep);
    case 1000: {
        // The value is a change in the number of frames, not a total: with 10 frames, -3.2 rounds
        // to -3 and leaves 7. A change that the limits cancel out is refused.
        const double change = std::round(value);
        if (change == 0.0)
            return false;
        const int target = int(std::clamp(double(n) + change, 1.0, double(kMaxFrames)));
        if (target == n)
            return false;
        // Taken before setCount, which may move the storage or cut this frame off.
        const std::vector<float> last(buffer.frame(n - 1), buffer.frame(n - 1) + kFrameSize);
        buffer.setCount(target);
        for (int i = n; i < target; ++i)
            std::copy(last.begin(), last.end(), buffer.frame(i));
        return true;
    }
    case 406:
    case 407:
    case 400:
    case 401:
    case 402:
    case 403:
    case 404:
    case 405: {
        std::vector<int> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        if (action == 407) {
            std::reverse(order.begin(), order.end());
        } else if (action == 406) {
            std::shuffle(order.begin(), order.end(), random);
        } else {
            std::vector<double> measure(static_cast<size_t>(n));
            Harmonics h;
            for (int i = 0; i < n; ++i) {
                tools.analyse(buffer.frame(i), h);
                measure[size_t(i)] = sortMeasure(h, action);
            }
            // A stable sort keeps frames of equal measure in their present order, so repeating the
            // same sort doesn't reshuffle them.
            std::stable_sort(order.begin(), order.end(),
                             [&measure](int a, int b) { return measure[size_t(a)] < measure[size_t(b)]; });
        }
        // The frames are gathered in a second buffer, since writing in place would overwrite
        // frames that are still to be read.
        std::vector<float> out(buffer.data().size());
        for (int i = 0; i < n; ++i)
            std::copy(buffer.frame(order[size_t(i)]), buffer.frame(order[size_t(i)]) + kFrameSize,
                      out.begin() + ptrdiff_t(i) * kFrameSize);
        buffer.data() = std::move(out);
        return true;
    }
    default:
        break;
    }
    if (inRange(action, 700, 705)) {
        // Action 700 keeps every 2nd frame, 701 every 4th, and so on up to every 64th for 705.
        // Frame 0 is always among them.
        const int step = 2 << (action - 700);
        for (int i = 0; i < n; ++i)
            keep[size_t(i)] = i % step == 0;
        return buffer.keepOnly(keep);
    }
    return false;
}

}  // namespace

namespace wtedit {

// The result is used as a divisor, so it must never be 0: 0.4 rounds to 0 and is raised to 1. The
// upper limit keeps kFrameSize / grid at 1 or more.
int gridOf(double value)
{
    if (!std::isfinite(value))
        return 1;
    return int(std::clamp(std::round(value), 1.0, double(kFrameSize)));
}

}  // namespace wtedit

// This is the gate for applyWavetableEdit, whose later tests use wider ranges: 119..121 lie inside
// its 100..126 branch but are stopped here. Id 300 passes, yet arrangeFrames has no case for it;
// WTOscState handles that one before calling.
bool isWavetableEditAction(int32_t action)
{
    return inRange(action, 0, 9) || inRange(action, 100, 118) || inRange(action, 122, 126) ||
           inRange(action, 200, 204) || inRange(action, 300, 306) || inRange(action, 400, 407) ||
           inRange(action, 700, 705) || inRange(action, 1000, 1002) || action == 1008 || action == 1009;
}

bool applyWavetableEdit(WavetableFrames& table, int32_t action, double value, const uint8_t* selection,
                        int current, std::mt19937& random)
{
    if (!isWavetableEditAction(action) || !std::isfinite(value))
        return false;
    const int n = table.frameCount();
    current = std::clamp(current, 0, n - 1);
    if (inRange(action, 200, 203)) {
        // Interpolation needs two key frames to work between; with fewer, the request is refused.
        if (keyFrameCount(table) < 2)
            return false;
        // Ids 200..203 become the interpolation modes 1..4; 204 below stands for mode 0 and needs
        // no key frames.
        return bakeInterpolation(table, action - 199);
    }
    if (action == 204)
        return bakeInterpolation(table, 0);

    EditBuffer buffer(table);
    FrameResampler resampler;
    resampler.prepare();
    SpectralTools tools;
    // The grid is the rounded, limited form of the value. Actions 1000..1002 use the raw value
    // instead, as theirs may be negative or a fraction.
    const int grid = wtedit::gridOf(value);
    bool changed = false;
    if (inRange(action, 0, 9)) {
        processFrame(buffer.frame(current), action, grid, resampler, tools);
        changed = true;
    } else if (const int32_t process = singleProcessOf(action); process >= 0) {
        for (int i = 0; i < n; ++i)
            processFrame(buffer.frame(i), process, grid, resampler, tools);
        changed = true;
    } else if (action == 1001) {
        float* s = buffer.frame(current);
        for (int i = 0; i < kFrameSize; ++i)
            s[i] += float(value);
        changed = true;
    } else if (action == 1002) {
        const double by = std::round(value);
        if (std::fabs(by) > 1e9)
            return false;
        // Whole cycles are taken off before the conversion to int: 2050 rotates by 2, and -1 stays
        // -1 for rotate to turn into 2047.
        rotate(buffer.frame(current), int(std::fmod(by, double(kFrameSize))));
        changed = true;
    } else if (inRange(action, 100, 126)) {
        changed = processAllFrames(buffer, action, grid, current, resampler, tools);
    } else {
        changed = arrangeFrames(buffer, action, value, selection, current, random, tools);
    }
    if (!changed)
        return false;
    if (buffer.count() != n && table.interpolationMode() != 0) {
        // Frames moved: what was made between key frames is no longer derived from them.
        table.setInterpolatedMarks({});
        table.setInterpolationMode(0);
    }
    return table.assignFrames(buffer.data().data(), buffer.count());
}

namespace {

// `how` selects what is taken from the source: 0 replaces the magnitudes, 1 replaces the angles,
// and anything else subtracts the magnitudes. DC and Nyquist stay the table's own.
bool exchangeHarmonics(WavetableFrames& table, const WavetableFrames& source, int32_t how)
{
    // Copying a table's harmonics onto itself would change nothing, and subtracting them would
    // silence it.
    if (&table == &source)
        return false;
    EditBuffer buffer(table);
    SpectralTools tools;
    Harmonics own, other;
    for (int i = 0; i < buffer.count(); ++i) {
        tools.analyse(buffer.frame(i), own);
        // A shorter source repeats its last frame: with 4 source frames, frame 10 of the table is
        // paired with frame 3.
        tools.analyse(source.frame(std::min(i, source.frameCount() - 1)), other);
        for (int k = 1; k < kBins; ++k) {
            if (how == 0)
                own.magnitude[size_t(k)] = other.magnitude[size_t(k)];
            else if (how == 1)
                own.angle[size_t(k)] = other.angle[size_t(k)];
            else
                own.magnitude[size_t(k)] =
                    std::max(0.0f, own.magnitude[size_t(k)] - other.magnitude[size_t(k)]);
        }
        tools.synthesise(own, buffer.frame(i));
    }
    return table.assignFrames(buffer.data().data(), buffer.count());
}

}  // namespace

bool transferSpectrum(WavetableFrames& table, const WavetableFrames& source, bool phases)
{
    // Each call moves one half of the spectrum, so the table keeps its own angles when magnitudes
    // are taken and its own magnitudes when phases are.
    return exchangeHarmonics(table, source, phases ? 1 : 0);
}

bool subtractSpectrum(WavetableFrames& table, const WavetableFrames& source)
{
    return exchangeHarmonics(table, source, 2);
}
