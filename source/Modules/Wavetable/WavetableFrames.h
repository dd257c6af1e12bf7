// The frames of one wavetable with an octave pyramid per frame.
//
// The frame store has room for all 256 frames from construction and never moves, but a frame
// takes memory only once it is made: the first time it is written or the frame count grows over
// it, on the message thread (prepareCapture() makes every frame, so that the audio thread's
// capture writes without allocating). A frame not yet made reads as silence and its pyramid is
// empty; every frame below the frame count is made. Frames past the frame count are not played
// and keep whatever they held, and frames that the count grows over start as copies of the
// former last frame. A made frame is rebuilt in place (its pyramid keeps its arrays, so readers
// attached to it stay valid), never left empty. Edits run on the message thread under the
// processor's message lock; the frame count also changes in the process call when audio is
// captured. The editor reads frames, count and version without a lock and re-reads when the
// version moved.
//
// Captured audio: writeFrames() runs on the audio thread. A single frame is resampled, stored
// and its pyramid rebuilt at once with the capture's own builder. Several frames are resampled
// into a staging table and handed over; the message thread's applyPendingCapture() builds
// their pyramids outside the lock and swaps them in under it, so that no audio block rebuilds
// more than one pyramid.
#pragma once

#include "sdk/fft/Fft.h"
#include "source/DSP/Tables/OctavePyramid.h"
#include "source/Modules/Wavetable/FrameResampler.h"
#include "source/Modules/Wavetable/ZeroPageBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class SpinFlag;

// The largest magnitude among the finite samples (0 when there is none).
float peakOf(const float* samples, int count);

// A whole table made ready away from the table and its lock: the frames cleaned and their
// pyramids built. WavetableFrames::replaceFrames(PreparedFrames&) then only copies the frames and
// exchanges pyramid arrays, leaving the table's former pyramids here, to be freed with this
// object once the lock is given back.
class PreparedFrames
{
public:
    // Any thread; allocates. False, holding nothing, for a count outside 1..256 or no samples.
    bool build(const float* samples, int count);
    // The frames it holds; 0 once a table took them.
    int count() const { return count_; }

private:
    friend class WavetableFrames;
    fft::AlignedBuffer frames_;
    std::vector<OctavePyramid> pyramids_;
    int count_ = 0;
};

class WavetableFrames
{
public:
    static constexpr int kFrameSize = 2048;
    static constexpr int kMaxFrames = 256;

    // One silent frame.
    WavetableFrames();
    WavetableFrames(const WavetableFrames&) = delete;
    WavetableFrames& operator=(const WavetableFrames&) = delete;

    int frameCount() const { return frameCount_.load(std::memory_order_acquire); }
    // The change counter: one step per edit, never below 0.
    int32_t version() const { return version_.load(std::memory_order_acquire); }
    const float* frame(int index) const { return frames_.data() + size_t(index) * kFrameSize; }
    // All 256 frames one after the other.
    const float* data() const { return frames_.data(); }
    const OctavePyramid& pyramid(int index) const { return live_[size_t(index)]; }
    // Whether frame `index` holds storage and a pyramid of its own (always below the frame count).
    bool isMade(int index) const { return !live_[size_t(index)].empty(); }

    // The frame a table position reads: trunc(|position| x 0.999999 x frames) in single
    // precision, so that position 1 reads the last frame.
    static int currentFrame(double position, int frames);
    int currentFrame(double position) const { return currentFrame(position, frameCount()); }

    // Interpolated frames are derived from the key frames by the interpolation mode.
    int32_t interpolationMode() const { return interpolationMode_.load(std::memory_order_relaxed); }
    void setInterpolationMode(int32_t mode) { interpolationMode_.store(mode, std::memory_order_relaxed); }
    bool isInterpolated(int index) const;
    void setInterpolated(int index, bool interpolated);

    // Message thread. Each answers false, changing nothing, for an index outside 0..255 or a
    // missing frame. Every written sample: NaN and infinities become 0, then clamped to -1..1.

    // Stores frame `index` (length kFrameSize), normalised only when its peak exceeds 1.
    bool setFrame(int index, const float* samples);
    // Stores a frame at `index` (-1: after the last) and grows the frame count to index + 1
    // (new frames between hold copies of the former last frame); `normalize` scales its peak to 1.
    bool addFrame(int index, const float* samples, bool normalize);
    // Replaces the whole table by `count` frames (1..256) laid out one after the other.
    bool replaceFrames(const float* samples, int count);
    // The same with frames prepared beforehand: a copy and an exchange of pyramid arrays.
    bool replaceFrames(PreparedFrames& prepared);
    // 1..256; frames added at the end are copies of the last one.
    bool setFrameCount(int count);
    // Peak-normalises frame `current`, or every frame each by itself or all with one gain.
    bool normalizeFrames(bool allFrames, bool commonGain, int current);
    // Copies frame src over frame dst.
    bool copyFrame(int src, int dst);
    // Makes the table `count` frames (1..256) laid out one after the other, as an edit does: only
    // frames whose samples change (and frames past the former count) are stored, lose their
    // interpolated mark and rebuild their pyramid; the version moves once.
    bool assignFrames(const float* samples, int count);
    // The 256 interpolated marks as four words of 64 (frame i is bit i % 64 of word i / 64).
    std::array<uint64_t, 4> interpolatedMarks() const;
    void setInterpolatedMarks(const std::array<uint64_t, 4>& marks);

    // Exchanges or copies the whole table between two states (both under the lock). The
    // exchange hands over the frame store and the pyramid array as they are (no frame is copied),
    // so a reader attached before it reads valid, whole frames until it binds again; the table
    // that received the previous content must outlive those readers (a state load frees it after
    // the lock, once the load has stopped every voice).
    void swapContent(WavetableFrames& other);
    void copyContent(const WavetableFrames& other);

    // Capture. prepareCapture() sizes the staging table, the resampler and the capture builder
    // (message thread, allocates once); writeFrames() is refused until then.
    void prepareCapture();
    bool capturePrepared() const { return captureReady_; }
    // Audio thread: writes `count` frames of `frameSize` samples (8..16,384) from `first`
    // (first + count <= 256), each resampled to kFrameSize. replaceAll makes first + count the new
    // frame count; otherwise the count only grows. Refused while an earlier multi-frame capture
    // waits for the message thread.
    bool writeFrames(bool replaceAll, int first, int count, int frameSize, const float* samples);
    bool hasPendingCapture() const { return captureState_.load(std::memory_order_acquire) == kCaptureReady; }
    // Message thread: builds the pending frames' pyramids, then takes `lock` to swap them in.
    // False when nothing was pending.
    bool applyPendingCapture(SpinFlag& lock);
    // The two halves of applyPendingCapture(): the pyramid builds (no lock), then, under the
    // lock, the frames and their pyramids put in place (a copy of the frames and an exchange of
    // pyramid arrays).
    bool buildPendingCapture();
    void installPendingCapture();

private:
    static constexpr int kCaptureIdle = 0;
    static constexpr int kCaptureReady = 1;

    float* mutableFrame(int index) { return frames_.data() + size_t(index) * kFrameSize; }
    void storeCleanFrame(int index, const float* samples, float gain);
    void rebuildPyramid(int index);
    void fillFrom(int source, int begin, int end);
    // Makes frames begin..end-1 that are not made yet: silent frames with their pyramids.
    void makeFrames(int begin, int end);
    void bumpVersion();

    ZeroPageBuffer frames_;
    std::vector<OctavePyramid> live_;
    OctavePyramidBuilder builder_;
    std::atomic<int> frameCount_{1};
    std::atomic<int32_t> version_{0};
    std::atomic<int32_t> interpolationMode_{0};
    std::array<std::atomic<uint64_t>, kMaxFrames / 64> interpolated_{};

    // Capture.
    bool captureReady_ = false;
    FrameResampler resampler_;
    OctavePyramidBuilder captureBuilder_;
    fft::AlignedBuffer captureFrame_;
    fft::AlignedBuffer stagingFrames_;
    std::vector<OctavePyramid> staging_;
    std::atomic<int> captureState_{kCaptureIdle};
    int pendingFirst_ = 0;
    int pendingCount_ = 0;
    bool pendingReplaceAll_ = false;
    bool pendingBuilt_ = false;
};
