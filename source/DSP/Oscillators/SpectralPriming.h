// The frame analyses a spectral slot's note start needs, made ahead on the message thread. A note
// start analyses one frame per unison voice and channel (five with transients) at the start
// position; as long as the slot's sample, start, loop and direction stay, every note asks for the
// same frames. The audio thread records what its last note start asked for and did not find; the
// message thread analyses those frames with the same code and hands them over; later note starts
// read them instead of transforming. A note start whose
// stretch differs (a random start, a modulated start, another slice) finds nothing and analyses as
// before: the output is the same bit for bit either way.
#pragma once

#include "sdk/fft/Fft.h"
#include "source/DSP/Oscillators/SpectralVoice.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <immintrin.h>

class OscSample;
struct BlockStartClock;

// The parts of the floating-point control register that change what the frame engine computes:
// flush to zero, denormals as zero and the rounding mode. Analyses made ahead are made under the
// mode of the note start that asked for them and read only under that mode.
inline constexpr uint32_t kSpectralFloatModeBits =
    0x8000u /* flush to zero */ | 0x6000u /* rounding */ | 0x40u /* denormals are zero */;
inline uint32_t spectralFloatMode()
{
    return _mm_getcsr() & kSpectralFloatModeBits;
}

// Analyses made for one sample: read only once handed over.
class SpectralPrimedFrames
{
public:
    // Unison voices times priming frames times channels.
    static constexpr int32_t kMaxFrames = 7 * 5 * 2;

    struct Frame
    {
        SpectralAnalysisKey key;
        const float* spectrum = nullptr;  // 4096 floats, windowed and transformed
        const float* back = nullptr;      // the frame a hop earlier, the same
        bool crossfading = false;         // the loop's cross-fade state the reads left
        // The steps after it for the note start's band limits, when its warps leave the spectrum
        // as it is.
        SpectralShapedFrame shaped;
        bool hasShaped = false;
    };

    // The frame of `key`, else null.
    const Frame* find(const SpectralAnalysisKey& key) const
    {
        for (int32_t i = 0; i < count_; ++i)
            if (frames_[size_t(i)].key == key)
                return &frames_[size_t(i)];
        return nullptr;
    }
    // Whether these analyses are of this sample, from the transform the audio thread runs and made
    // under its floating-point mode.
    bool matches(const OscSample* sample, uint64_t generation, bool measured, uint32_t floatMode) const
    {
        return sample == sample_ && generation == generation_ && measured == measured_ &&
               floatMode == floatMode_;
    }
    int32_t count() const { return count_; }

    // Analyses the frames of `keys` (count of them, each read from `sample`) under `floatMode` (see
    // spectralFloatMode): message thread. Null when the transform is not there or changed its
    // plans meanwhile.
    // With `shaping` (its band limits), the steps after the analyses too.
    static std::unique_ptr<SpectralPrimedFrames> make(const OscSample* sample, uint64_t generation,
                                                      uint32_t floatMode, const SpectralAnalysisKey* keys,
                                                      int32_t count, const SpectralShapedFrame* shaping);

private:
    std::array<Frame, kMaxFrames> frames_{};
    int32_t count_ = 0;
    const OscSample* sample_ = nullptr;
    uint64_t generation_ = 0;
    uint32_t floatMode_ = 0;
    bool measured_ = false;
    fft::AlignedBuffer storage_;
};

// The frame analyses a slot's note starts made on the audio thread, with the steps after them for
// the start's band limits, kept for the slot's next starts: notes that start together at the same
// place (a chord) analyse each frame once, read as analyses made ahead are. The blocks are made
// once off the audio thread; the audio thread alone reads and fills them afterwards.
class SpectralStartFrames
{
public:
    // Five frames of both channels: a stereo voice's start (starts with transients keep none).
    static constexpr int32_t kEntries = 10;

    // Makes the blocks when missing (allocates: message thread, one at a time).
    void make();
    bool ready() const { return ready_.load(std::memory_order_acquire); }

    // --- audio thread ---
    // A note start of `generation` (the sample's) begins under the floating-point mode and the
    // transform's plans; the frames found from here on are of those.
    void beginNoteStart(uint64_t generation, uint32_t floatMode, bool measured)
    {
        generation_ = generation;
        floatMode_ = floatMode;
        measured_ = measured;
    }
    // The frame of `key`, else null.
    const SpectralPrimedFrames::Frame* find(const SpectralAnalysisKey& key);
    // Keeps the analysis of `key` (spectrum and back, 4096 floats each, back transformed) in place
    // of the least recently read frame; with `shaping`, the steps after it too (work: 4096 floats,
    // partials: 1024). Answers the kept frame.
    const SpectralPrimedFrames::Frame& keep(const SpectralAnalysisKey& key, const float* spectrum,
                                            const float* back, bool crossfading,
                                            const SpectralShapedFrame* shaping, float* work,
                                            spectral::Partial* partials);

private:
    struct Entry
    {
        SpectralPrimedFrames::Frame frame;
        float* block = nullptr;
        uint64_t generation = 0;
        uint64_t lastRead = 0;
        uint32_t floatMode = 0;
        bool measured = false;
        bool valid = false;
    };
    std::array<Entry, kEntries> entries_{};
    uint64_t reads_ = 0;
    uint64_t generation_ = 0;
    uint32_t floatMode_ = 0;
    bool measured_ = false;
    fft::AlignedBuffer storage_;
    std::atomic<bool> ready_{false};
};

// One slot's primed frames and the audio thread's record of what its last note start missed. Both
// cross between the threads without a lock: the record by a flag (the audio thread writes it only
// while the message thread has taken the last one), the frames by an atomic pointer, the replaced
// ones freed once no block can read them any more.
class SpectralPriming
{
public:
    SpectralPriming() = default;
    ~SpectralPriming();
    SpectralPriming(const SpectralPriming&) = delete;
    SpectralPriming& operator=(const SpectralPriming&) = delete;

    // --- audio thread ---
    // The frames for this sample, or null; valid until the block ends.
    const SpectralPrimedFrames* framesFor(const OscSample* sample, uint64_t generation, bool measured,
                                          uint32_t floatMode) const
    {
        const SpectralPrimedFrames* f = frames_.load();
        return f != nullptr && f->matches(sample, generation, measured, floatMode) ? f : nullptr;
    }
    // A note start begins: what it asks for is recorded from here on.
    void beginNoteStart()
    {
        asking_ = 0;
        missed_ = false;
    }
    void ask(const SpectralAnalysisKey& key, bool found);
    // The note start ends; `repeatable`: the next note of the slot asks for the same frames (no
    // random start), so what it missed is worth making. `shaping`: the note start's band limits
    // when its warps leave the spectrum as it is, else null.
    void endNoteStart(const OscSample* sample, uint64_t generation, uint32_t floatMode, bool repeatable,
                      const SpectralShapedFrame* shaping);

    // --- message thread (one at a time) ---
    // Makes the frames the last note start missed, when they are of `sample` (the slot's sample,
    // held by the caller), and hands them over; the replaced ones are freed once `clock` shows no
    // block reads them (null: nothing renders). Answers whether it handed over new frames.
    bool prepare(const OscSample* sample, const BlockStartClock* clock);
    // Whether a note start left a record for prepare.
    bool wanted() const { return wantedPending_.load(std::memory_order_acquire); }
    // Frees the frames replaced last once no block reads them.
    void freeRetired(const BlockStartClock* clock);

    SpectralStartFrames& startFrames() { return startFrames_; }

private:
    // The audio thread's own.
    std::array<SpectralAnalysisKey, SpectralPrimedFrames::kMaxFrames> asked_{};
    int32_t asking_ = 0;
    bool missed_ = false;
    // Written by endNoteStart while `wantedPending_` is false, read by prepare while it is true.
    std::array<SpectralAnalysisKey, SpectralPrimedFrames::kMaxFrames> wanted_{};
    int32_t wantedCount_ = 0;
    const OscSample* wantedSample_ = nullptr;
    uint64_t wantedGeneration_ = 0;
    uint32_t wantedFloatMode_ = 0;
    SpectralShapedFrame wantedShaping_;
    bool wantedShaped_ = false;
    std::atomic<bool> wantedPending_{false};
    std::atomic<SpectralPrimedFrames*> frames_{nullptr};
    // The message thread's: frames replaced, and the block count when they were.
    std::unique_ptr<SpectralPrimedFrames> retired_;
    uint64_t retiredAt_ = 0;
    SpectralStartFrames startFrames_;
};
