/*
 * Stores the frames of a wavetable, with an octave pyramid for each, and tells readers of changes
 * through a version number. Edits clean the incoming samples, clear the interpolated mark, bring
 * the pyramid up to date, publish the frame count if it changes and step the version last.
 * Captured audio enters through writeFrames, which needs prepareCapture first. One captured frame
 * is stored at once; several are staged, given pyramids by buildPendingCapture and moved in by
 * installPendingCapture, so that the slow building stays outside the lock.
 */
#include "source/Modules/Wavetable/WavetableFrames.h"

#include "source/DSP/Realtime/SpinFlag.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// NaN would pass through clamp unchanged, so it is caught first. Infinities also become 0, not
// full scale.
float cleanSample(float v)
{
    return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}

// Tests against the capacity, not the frame count, so slots past the last frame are valid targets.
bool validIndex(int index)
{
    return index >= 0 && index < WavetableFrames::kMaxFrames;
}

}  // namespace

// Samples that are not finite are skipped; an infinity would otherwise make the gain 1 / peak zero
// and silence the whole frame.
float peakOf(const float* samples, int count)
{
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        if (std::isfinite(samples[i]))
            peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

WavetableFrames::WavetableFrames() : frames_(size_t(kMaxFrames) * kFrameSize), live_(size_t(kMaxFrames))
{
    // The builder must be prepared before the first pyramid is built. Frame 0 is made here, so a
    // new table has a pyramid to read.
    builder_.prepare(kFrameSize);
    rebuildPyramid(0);
}

int WavetableFrames::currentFrame(double position, int frames)
{
    if (frames <= 1)
        return 0;
    // The factor just under 1 keeps position 1 inside the last frame: with 4 frames, 1.0 gives
    // 3.999996 and so frame 3. It also puts 0.5 at 1.999998, frame 1. Negative positions mirror
    // positive ones.
    const float scaled = std::fabs(float(position)) * 0.999999f * float(frames);
    // Written as a negated comparison so that NaN, which fails every comparison, ends up at frame
    // 0.
    if (!(scaled >= 0.0f))
        return 0;
    return std::min(int(scaled), frames - 1);
}

bool WavetableFrames::isInterpolated(int index) const
{
    if (!validIndex(index))
        return false;
    // The marks are packed 64 to a word: index 70 is bit 6 of word 1.
    return (interpolated_[size_t(index / 64)].load(std::memory_order_relaxed) >> (index % 64)) & 1u;
}

void WavetableFrames::setInterpolated(int index, bool interpolated)
{
    if (!validIndex(index))
        return;
    const uint64_t bit = uint64_t(1) << (index % 64);
    // Atomic or/and changes one bit without losing a simultaneous change to another bit of the
    // same word.
    auto& word = interpolated_[size_t(index / 64)];
    if (interpolated)
        word.fetch_or(bit, std::memory_order_relaxed);
    else
        word.fetch_and(~bit, std::memory_order_relaxed);
}

// `samples` may be the frame itself, as in normalizeFrames, because each value is read before its
// own place is written. The pyramid is left stale, so the caller must rebuild it afterwards.
void WavetableFrames::storeCleanFrame(int index, const float* samples, float gain)
{
    float* out = mutableFrame(index);
    for (int i = 0; i < kFrameSize; ++i)
        out[i] = cleanSample(std::isfinite(samples[i]) ? samples[i] * gain : 0.0f);
    setInterpolated(index, false);
}

// Reads the stored frame, so the samples have to be in place before this is called.
void WavetableFrames::rebuildPyramid(int index)
{
    buildOctavePyramid(builder_, live_[size_t(index)], kFrameSize, frame(index), true, 1.0f);
}

void WavetableFrames::makeFrames(int begin, int end)
{
    // A frame not made is silent: the first one made gets a pyramid of silence built, the others
    // copy it.
    int silent = -1;
    for (int i = begin; i < end; ++i) {
        if (isMade(i))
            continue;
        if (silent < 0) {
            rebuildPyramid(i);
            silent = i;
        } else {
            live_[size_t(i)] = live_[size_t(silent)];
        }
    }
}

// Leaves the frame count and the version to the caller. `source` must lie outside begin..end, as
// memcpy may not copy a frame onto itself.
void WavetableFrames::fillFrom(int source, int begin, int end)
{
    // The source needs a pyramid of its own before the loop can copy it.
    makeFrames(source, source + 1);
    for (int i = begin; i < end; ++i) {
        std::memcpy(mutableFrame(i), frame(source), sizeof(float) * kFrameSize);
        live_[size_t(i)] = live_[size_t(source)];  // same lengths: copies into the existing arrays
        setInterpolated(i, false);
    }
}

// The load and the store are two separate steps, so concurrent callers could lose a change; edits
// must not overlap. The release store makes everything written before it visible to a reader that
// acquires the new version.
void WavetableFrames::bumpVersion()
{
    int32_t next = version_.load(std::memory_order_relaxed) + 1;
    if (next < 0)
        next = 0;
    version_.store(next, std::memory_order_release);
}

// Too loud a frame is scaled down whole instead of clipped: a peak of 2 gives a gain of 0.5.
// Quieter frames keep their level. The frame count stays as it is, even for an index past the end.
bool WavetableFrames::setFrame(int index, const float* samples)
{
    if (!validIndex(index) || !samples)
        return false;
    const float peak = peakOf(samples, kFrameSize);
    storeCleanFrame(index, samples, peak > 1.0f ? 1.0f / peak : 1.0f);
    rebuildPyramid(index);
    bumpVersion();
    return true;
}

// A negative index appends; on a full table that gives index 256, which is refused. Without
// `normalize`, samples beyond full scale are clipped, not scaled as in setFrame.
bool WavetableFrames::addFrame(int index, const float* samples, bool normalize)
{
    const int count = frameCount();
    if (index < 0)
        index = count;
    if (!validIndex(index) || !samples)
        return false;
    const float peak = peakOf(samples, kFrameSize);
    // The threshold avoids dividing by zero and blowing up a frame that is practically silent.
    const float gain = normalize && peak > 1e-6f ? 1.0f / peak : 1.0f;
    // Fills the gap with copies of the last frame: with 3 frames and index 5, frames 3 and 4 copy
    // frame 2 and the count becomes 6.
    if (index > count)
        fillFrom(count - 1, count, index);
    storeCleanFrame(index, samples, gain);
    rebuildPyramid(index);
    // The count is raised only after the frame and its pyramid are complete, so a reader that sees
    // the new count finds them ready.
    if (index + 1 > count)
        frameCount_.store(index + 1, std::memory_order_release);
    bumpVersion();
    return true;
}

bool WavetableFrames::replaceFrames(const float* samples, int count)
{
    if (!samples || count < 1 || count > kMaxFrames)
        return false;
    for (int i = 0; i < count; ++i) {
        storeCleanFrame(i, samples + size_t(i) * kFrameSize, 1.0f);
        rebuildPyramid(i);
    }
    frameCount_.store(count, std::memory_order_release);
    bumpVersion();
    return true;
}

// Installs work done earlier by PreparedFrames::build, with no pyramid built here. Afterwards
// `prepared` counts as empty, and a second call is refused until it is built again.
bool WavetableFrames::replaceFrames(PreparedFrames& prepared)
{
    const int count = prepared.count_;
    if (count < 1)
        return false;
    std::memcpy(frames_.data(), prepared.frames_.data(), sizeof(float) * size_t(count) * kFrameSize);
    for (int i = 0; i < count; ++i) {
        // Swapping avoids copying the levels and leaves the old pyramids with `prepared`, whose
        // owner frees or reuses them.
        std::swap(live_[size_t(i)], prepared.pyramids_[size_t(i)]);
        setInterpolated(i, false);
    }
    prepared.count_ = 0;
    frameCount_.store(count, std::memory_order_release);
    bumpVersion();
    return true;
}

// Uses a builder of its own and touches no table, so the slow part can be done before the table is
// involved. The count is zeroed first and set last, so a refused build leaves nothing that
// replaceFrames would install.
bool PreparedFrames::build(const float* samples, int count)
{
    constexpr int kSize = WavetableFrames::kFrameSize;
    count_ = 0;
    if (!samples || count < 1 || count > WavetableFrames::kMaxFrames)
        return false;
    frames_.resize(size_t(count) * kSize);
    pyramids_.resize(size_t(count));
    OctavePyramidBuilder builder;
    builder.prepare(kSize);
    for (int i = 0; i < count; ++i) {
        const float* in = samples + size_t(i) * kSize;
        float* out = frames_.data() + size_t(i) * kSize;
        for (int n = 0; n < kSize; ++n)
            out[n] = cleanSample(in[n]);
        buildOctavePyramid(builder, pyramids_[size_t(i)], kSize, out, true, 1.0f);
    }
    count_ = count;
    return true;
}

// Shrinking leaves the dropped samples in their slots, but growing again overwrites them: going
// from 4 frames to 2 and back makes frames 2 and 3 copies of frame 1.
bool WavetableFrames::setFrameCount(int count)
{
    if (count < 1 || count > kMaxFrames)
        return false;
    const int old = frameCount();
    if (count > old)
        fillFrom(old - 1, old, count);
    frameCount_.store(count, std::memory_order_release);
    bumpVersion();
    return true;
}

// A common gain keeps the balance between frames: peaks of 0.5 and 0.25 become 1 and 0.5, whereas
// separate gains bring both to 1.
bool WavetableFrames::normalizeFrames(bool allFrames, bool commonGain, int current)
{
    const int count = frameCount();
    const int begin = allFrames ? 0 : current;
    const int end = allFrames ? count : current + 1;
    if (begin < 0 || end > count)
        return false;
    float common = 0.0f;
    if (commonGain)
        for (int i = begin; i < end; ++i)
            common = std::max(common, peakOf(frame(i), kFrameSize));
    for (int i = begin; i < end; ++i) {
        const float peak = commonGain ? common : peakOf(frame(i), kFrameSize);
        // Silent frames are left alone, interpolated mark included. With a common gain, a silent
        // range skips every frame.
        if (peak <= 1e-6f)
            continue;
        storeCleanFrame(i, frame(i), 1.0f / peak);
        rebuildPyramid(i);
    }
    bumpVersion();
    return true;
}

bool WavetableFrames::copyFrame(int src, int dst)
{
    if (!validIndex(src) || !validIndex(dst))
        return false;
    // Copying a frame onto itself would overlap in memcpy, so it is skipped, though the version
    // still moves.
    if (src != dst)
        fillFrom(src, dst, dst + 1);
    bumpVersion();
    return true;
}

// Unlike replaceFrames, this keeps the pyramid and the interpolated mark of each frame whose
// samples stay the same, which spares rebuilding after an edit of a few frames.
bool WavetableFrames::assignFrames(const float* samples, int count)
{
    if (!samples || count < 1 || count > kMaxFrames)
        return false;
    const int old = frameCount();
    std::array<float, kFrameSize> clean;
    for (int i = 0; i < count; ++i) {
        const float* in = samples + size_t(i) * kFrameSize;
        for (int n = 0; n < kFrameSize; ++n)
            clean[size_t(n)] = cleanSample(in[n]);
        // Slots past the old count are always rewritten. The comparison is made on cleaned
        // samples, as those are what the table stores.
        if (i < old && std::memcmp(clean.data(), frame(i), sizeof clean) == 0)
            continue;
        std::memcpy(mutableFrame(i), clean.data(), sizeof clean);
        setInterpolated(i, false);
        rebuildPyramid(i);
    }
    frameCount_.store(count, std::memory_order_release);
    bumpVersion();
    return true;
}

// Each word is read by itself, so the four together are consistent only while no one else changes
// marks.
std::array<uint64_t, 4> WavetableFrames::interpolatedMarks() const
{
    std::array<uint64_t, 4> marks{};
    for (size_t w = 0; w < marks.size(); ++w)
        marks[w] = interpolated_[w].load(std::memory_order_relaxed);
    return marks;
}

// Does not step the version; a caller that needs readers to notice has to do so by another edit.
void WavetableFrames::setInterpolatedMarks(const std::array<uint64_t, 4>& marks)
{
    for (size_t w = 0; w < marks.size(); ++w)
        interpolated_[w].store(marks[w], std::memory_order_relaxed);
}

void WavetableFrames::swapContent(WavetableFrames& other)
{
    if (&other == this)
        return;
    // The frame store and the pyramid array change owner whole, in constant time. A reader
    // attached to a pyramid keeps reading the memory it was attached to (now the other table's,
    // unchanged) until the version step makes it bind again.
    const int count = frameCount();
    frames_.swap(other.frames_);
    live_.swap(other.live_);
    // A table ready to capture keeps every frame made.
    if (captureReady_)
        makeFrames(0, kMaxFrames);
    // The swap may have brought in frames the other table never made, so each table restores its
    // own guarantee.
    if (other.captureReady_)
        other.makeFrames(0, kMaxFrames);
    frameCount_.store(other.frameCount(), std::memory_order_release);
    // Uses the count saved before the swap, since this table's own count was overwritten on the
    // line before.
    other.frameCount_.store(count, std::memory_order_release);
    const int32_t mode = interpolationMode();
    setInterpolationMode(other.interpolationMode());
    other.setInterpolationMode(mode);
    for (size_t w = 0; w < interpolated_.size(); ++w)
        interpolated_[w].store(other.interpolated_[w].exchange(interpolated_[w].load()));
    bumpVersion();
    other.bumpVersion();
}

void WavetableFrames::copyContent(const WavetableFrames& other)
{
    if (&other == this)
        return;
    // Frames the other table has not made are silent: a made frame here becomes silent in place.
    for (int i = 0; i < kMaxFrames; ++i) {
        if (other.isMade(i)) {
            std::memcpy(mutableFrame(i), other.frame(i), sizeof(float) * kFrameSize);
            live_[size_t(i)] = other.live_[size_t(i)];
        } else if (isMade(i)) {
            std::memset(mutableFrame(i), 0, sizeof(float) * kFrameSize);
            // Filling in place keeps the length and memory of every level.
            for (std::vector<float>& level : live_[size_t(i)].levels)
                std::fill(level.begin(), level.end(), 0.0f);
        }
    }
    frameCount_.store(other.frameCount(), std::memory_order_release);
    setInterpolationMode(other.interpolationMode());
    for (size_t w = 0; w < interpolated_.size(); ++w)
        interpolated_[w].store(other.interpolated_[w].load());
    bumpVersion();
}

// Sets up all the buffers writeFrames works with, so the capture itself finds them at full size.
// The ready flag goes up last, and writeFrames refuses until then.
void WavetableFrames::prepareCapture()
{
    if (captureReady_)
        return;
    resampler_.prepare();
    captureBuilder_.prepare(kFrameSize);
    captureFrame_.resize(kFrameSize);
    stagingFrames_.resize(size_t(kMaxFrames) * kFrameSize);
    staging_.resize(size_t(kMaxFrames));
    makeFrames(0, kMaxFrames);
    captureReady_ = true;
}

// `samples` holds `count` frames of `frameSize` samples each, resampled here to the table's frame
// length. A true answer for several frames means only that they are staged; the table changes when
// installPendingCapture runs.
bool WavetableFrames::writeFrames(bool replaceAll, int first, int count, int frameSize, const float* samples)
{
    if (!captureReady_ || !samples || first < 0 || count < 1 || first + count > kMaxFrames ||
        frameSize < FrameResampler::kMinLength || frameSize > FrameResampler::kMaxLength)
        return false;
    if (count == 1) {
        if (!resampler_.resample(samples, frameSize, captureFrame_.data(), kFrameSize))
            return false;
        const int old = frameCount();
        if (first > old)
            fillFrom(old - 1, old, first);
        storeCleanFrame(first, captureFrame_.data(), 1.0f);
        // Uses the capture's own builder because buildPendingCapture works with builder_ outside
        // the lock.
        buildOctavePyramid(captureBuilder_, live_[size_t(first)], kFrameSize, frame(first), true, 1.0f);
        // With 10 frames and first = 3, replaceAll cuts the table to 4 frames; otherwise it keeps
        // 10.
        const int next = replaceAll ? first + 1 : std::max(old, first + 1);
        frameCount_.store(next, std::memory_order_release);
        bumpVersion();
        return true;
    }
    // Only one batch can wait at a time. The acquire pairs with the release in
    // installPendingCapture, so the staging buffers are free again before they are overwritten.
    if (captureState_.load(std::memory_order_acquire) != kCaptureIdle)
        return false;
    for (int i = 0; i < count; ++i) {
        float* out = stagingFrames_.data() + size_t(first + i) * kFrameSize;
        resampler_.resample(samples + size_t(i) * size_t(frameSize), frameSize, out, kFrameSize);
        for (int s = 0; s < kFrameSize; ++s)
            out[s] = cleanSample(out[s]);
    }
    pendingFirst_ = first;
    pendingCount_ = count;
    pendingReplaceAll_ = replaceAll;
    // Set last: the release store hands over the staged samples and the pending fields together.
    captureState_.store(kCaptureReady, std::memory_order_release);
    return true;
}

// The pyramids are built before the lock is taken, so whoever waits on it is held up only for the
// install.
bool WavetableFrames::applyPendingCapture(SpinFlag& lock)
{
    if (!buildPendingCapture())
        return false;
    ScopedSpinLock held(lock);
    installPendingCapture();
    return true;
}

bool WavetableFrames::buildPendingCapture()
{
    if (captureState_.load(std::memory_order_acquire) != kCaptureReady)
        return false;
    // Built once per batch; a repeated call before the install answers true without doing the work
    // again.
    if (!pendingBuilt_)
        for (int i = pendingFirst_; i < pendingFirst_ + pendingCount_; ++i)
            buildOctavePyramid(builder_, staging_[size_t(i)], kFrameSize,
                               stagingFrames_.data() + size_t(i) * kFrameSize, true, 1.0f);
    pendingBuilt_ = true;
    return true;
}

// The caller must hold the lock that guards the table, as applyPendingCapture does. Without a
// built batch it does nothing.
void WavetableFrames::installPendingCapture()
{
    if (!pendingBuilt_ || captureState_.load(std::memory_order_acquire) != kCaptureReady)
        return;
    const int first = pendingFirst_;
    const int end = pendingFirst_ + pendingCount_;
    const int old = frameCount();
    if (first > old)
        fillFrom(old - 1, old, first);
    for (int i = first; i < end; ++i) {
        std::memcpy(mutableFrame(i), stagingFrames_.data() + size_t(i) * kFrameSize,
                    sizeof(float) * kFrameSize);
        // The replaced pyramid goes to the staging slot, where the next batch builds over it.
        std::swap(live_[size_t(i)], staging_[size_t(i)]);
        setInterpolated(i, false);
    }
    // With 10 frames and a batch of 3 at frame 4, `end` is 7: replaceAll leaves 7 frames,
    // otherwise 10 remain.
    const int next = pendingReplaceAll_ ? end : std::max(old, end);
    frameCount_.store(next, std::memory_order_release);
    bumpVersion();
    // Must be cleared before the state turns idle: from then on a new batch may be staged, and a
    // flag still set would make buildPendingCapture skip its pyramids.
    pendingBuilt_ = false;
    captureState_.store(kCaptureIdle, std::memory_order_release);
}
