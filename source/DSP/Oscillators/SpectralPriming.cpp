/*
 * Gives note starts their frame analyses from two stores, so that the same analysis need not be
 * repeated. In SpectralPriming, ask collects a note start's keys, endNoteStart publishes them
 * behind a flag, and prepare copies them on the message thread, has make analyse them and swaps
 * the finished set in through an atomic pointer. SpectralStartFrames instead keeps analyses the
 * audio thread has already made and reuses the entry read longest ago. Both lay out a frame's
 * block as spectrum, back and then optional shaped floats, and both fill it through setFrame.
 */
#include "source/DSP/Oscillators/SpectralPriming.h"

#include "source/DSP/Oscillators/SpectralFFT.h"
#include "source/DSP/Realtime/FloatControlScope.h"
#include "source/Modules/Samples/SampleLoadJob.h"
#include "source/Modules/Samples/OscSample.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr size_t kPrimedAnalysisFloats = 2 * size_t(SpectralFFT::kSize);

// Whether the key reads one of the sample's channels over the sample's length.
bool readsSample(const SpectralAnalysisKey& key, const OscSample& sample)
{
    if (key.frameCount != sample.currentFrames() || key.data == nullptr)
        return false;
    // Compares addresses, not audio, so a key whose buffer is no longer one of this sample's
    // channels is refused before anything reads through it.
    return key.data == sample.left.data(0) || (!sample.right.empty() && key.data == sample.right.data(0));
}

// Sets a frame over the analysis at spectrum and back (back's transform, then room for the shaped
// floats), with the steps after it for the band limits when they are given.
void setFrame(SpectralPrimedFrames::Frame& f, const SpectralAnalysisKey& key, float* spectrum, float* back,
              const SpectralShapedFrame* shaping, float* work, spectral::Partial* partials)
{
    f.key = key;
    f.spectrum = spectrum;
    f.back = back;
    // Set on every call, because a reused frame may still hold an earlier note start's shaped
    // data.
    f.hasShaped = shaping != nullptr;
    if (f.hasShaped) {
        // Works on a copy, so the caller's band limits can serve the next frame unchanged. The
        // shaped floats start at back + kSize, room that the caller must have reserved.
        f.shaped = *shaping;
        SpectralVoice::shapeAhead(spectrum, back, back + SpectralFFT::kSize, work, partials, f.shaped);
    }
}

}  // namespace

std::unique_ptr<SpectralPrimedFrames>
SpectralPrimedFrames::make(const OscSample* sample, uint64_t generation, uint32_t floatMode,
                           const SpectralAnalysisKey* keys, int32_t count, const SpectralShapedFrame* shaping)
{
    if (sample == nullptr || count <= 0)
        return nullptr;
    count = std::min(count, kMaxFrames);
    auto made = std::make_unique<SpectralPrimedFrames>();
    SpectralFFT transform;
    fft::AlignedBuffer work(SpectralFFT::kSize);
    const size_t entryFloats =
        kPrimedAnalysisFloats + (shaping != nullptr ? SpectralShapedFrame::kFloats : 0);
    made->storage_ = fft::AlignedBuffer(entryFloats * size_t(count));
    std::vector<spectral::Partial> partials(static_cast<size_t>(SpectralVoice::kMaxPartials));
    if (!transform.valid() || made->storage_.data() == nullptr || work.data() == nullptr)
        return nullptr;
    // Noted before the first analysis and compared again after the last, so a set never mixes two
    // kinds of plan.
    made->measured_ = transform.measured();
    made->sample_ = sample;
    made->generation_ = generation;
    made->floatMode_ = floatMode;
    // The note start's floating-point mode for the analyses.
    const FloatControlScope mode(floatMode, kSpectralFloatModeBits);
    for (int32_t i = 0; i < count; ++i) {
        const SpectralAnalysisKey& key = keys[i];
        // Equal keys share one frame: for keys A, A, B the second A is skipped and B takes place
        // 1.
        if (!readsSample(key, *sample) || made->find(key) != nullptr)
            continue;
        Frame& f = made->frames_[size_t(made->count_)];
        // Placed by count_ rather than i, so skipped keys leave no gaps and the block of a failed
        // analysis is used again by the next key.
        float* spectrum = made->storage_.data() + entryFloats * size_t(made->count_);
        float* back = spectrum + SpectralFFT::kSize;
        if (!SpectralVoice::analyseAhead(key, transform, work.data(), spectrum, back, f.crossfading))
            continue;
        setFrame(f, key, spectrum, back, shaping, work.data(), partials.data());
        ++made->count_;
    }
    // Plans measured meanwhile may round otherwise than the ones these frames were made with.
    if (made->count_ == 0 || transform.measured() != made->measured_)
        return nullptr;
    return made;
}

void SpectralStartFrames::make()
{
    // The blocks are made only once, since entries and the frames handed out point into storage_.
    if (ready())
        return;
    constexpr size_t kEntryFloats = kPrimedAnalysisFloats + SpectralShapedFrame::kFloats;
    storage_ = fft::AlignedBuffer(kEntryFloats * size_t(kEntries));
    for (size_t i = 0; i < entries_.size(); ++i)
        entries_[i].block = storage_.data() + kEntryFloats * i;
    // Stored last with release: a thread that sees ready() true also sees the block pointers.
    ready_.store(true, std::memory_order_release);
}

const SpectralPrimedFrames::Frame* SpectralStartFrames::find(const SpectralAnalysisKey& key)
{
    // Entries of another generation, float mode or plan state are not cleared. They merely fail to
    // match, and age until keep overwrites them.
    for (Entry& e : entries_)
        if (e.valid && e.generation == generation_ && e.floatMode == floatMode_ && e.measured == measured_ &&
            e.frame.key == key) {
            e.lastRead = ++reads_;
            return &e.frame;
        }
    return nullptr;
}

const SpectralPrimedFrames::Frame& SpectralStartFrames::keep(const SpectralAnalysisKey& key,
                                                             const float* spectrum, const float* back,
                                                             bool crossfading,
                                                             const SpectralShapedFrame* shaping, float* work,
                                                             spectral::Partial* partials)
{
    // Takes the first unused entry, or else the one with the smallest lastRead: stamps 7, 3, 9
    // give the second. The frame returned holds its contents only until a later keep picks the
    // same entry.
    Entry* oldest = &entries_[0];
    for (Entry& e : entries_)
        if (!e.valid || e.lastRead < oldest->lastRead) {
            oldest = &e;
            if (!e.valid)
                break;
        }
    Entry& e = *oldest;
    float* keptSpectrum = e.block;
    float* keptBack = e.block + SpectralFFT::kSize;
    std::memcpy(keptSpectrum, spectrum, sizeof(float) * SpectralFFT::kSize);
    std::memcpy(keptBack, back, sizeof(float) * SpectralFFT::kSize);
    // Set here because setFrame does not touch it.
    e.frame.crossfading = crossfading;
    setFrame(e.frame, key, keptSpectrum, keptBack, shaping, work, partials);
    e.generation = generation_;
    e.floatMode = floatMode_;
    e.measured = measured_;
    e.lastRead = ++reads_;
    e.valid = true;
    return e.frame;
}

void SpectralPriming::ask(const SpectralAnalysisKey& key, bool found)
{
    // Found keys are recorded too, because prepare replaces the whole set: listing only the misses
    // would drop the frames that were already there. Keys beyond kMaxFrames are left out.
    missed_ = missed_ || !found;
    for (int32_t i = 0; i < asking_; ++i)
        if (asked_[size_t(i)] == key)
            return;
    if (asking_ < SpectralPrimedFrames::kMaxFrames)
        asked_[size_t(asking_++)] = key;
}

void SpectralPriming::endNoteStart(const OscSample* sample, uint64_t generation, uint32_t floatMode,
                                   bool repeatable, const SpectralShapedFrame* shaping)
{
    // While the message thread has not taken the last record, this one waits for the next start.
    if (!missed_ || !repeatable || asking_ == 0 || wantedPending_.load(std::memory_order_acquire))
        return;
    std::copy(asked_.begin(), asked_.begin() + asking_, wanted_.begin());
    wantedCount_ = asking_;
    wantedSample_ = sample;
    wantedGeneration_ = generation;
    wantedFloatMode_ = floatMode;
    wantedShaped_ = shaping != nullptr;
    if (shaping != nullptr)
        wantedShaping_ = *shaping;
    // Publishes the plain wanted fields above, so it must come after them; from here they belong
    // to prepare until it clears the flag.
    wantedPending_.store(true, std::memory_order_release);
}

SpectralPriming::~SpectralPriming()
{
    delete frames_.exchange(nullptr);
}

// For example, frames retired while starts was 12 stay as long as a block runs and starts is still
// 12; they go at 13, or as soon as no block runs.
void SpectralPriming::freeRetired(const BlockStartClock* clock)
{
    // A block that ran during the hand-over may read the replaced frames until it ends: that is
    // when a later block has started, or no block runs.
    if (retired_ && (clock == nullptr || !clock->inBlock.load() || clock->starts.load() > retiredAt_))
        retired_.reset();
}

bool SpectralPriming::prepare(const OscSample* sample, const BlockStartClock* clock)
{
    freeRetired(clock);
    // Frames still readable by a running block keep their place until the next poll.
    if (retired_ || !wantedPending_.load(std::memory_order_acquire))
        return false;
    std::array<SpectralAnalysisKey, SpectralPrimedFrames::kMaxFrames> keys;
    int32_t count = 0;
    // A record of another sample or generation is still taken, with count left at 0, so that the
    // flag clears and a later note start can record again.
    if (sample != nullptr && wantedSample_ == sample && wantedGeneration_ == sample->generation()) {
        std::copy(wanted_.begin(), wanted_.begin() + wantedCount_, keys.begin());
        count = wantedCount_;
    }
    const uint32_t floatMode = wantedFloatMode_;
    const SpectralShapedFrame shaping = wantedShaping_;
    const bool shaped = wantedShaped_;
    // Everything needed has been copied by now, as the audio thread may overwrite the record once
    // this is false, even while make is still analysing.
    wantedPending_.store(false, std::memory_order_release);
    if (count == 0)
        return false;
    std::unique_ptr<SpectralPrimedFrames> made = SpectralPrimedFrames::make(
        sample, sample->generation(), floatMode, keys.data(), count, shaped ? &shaping : nullptr);
    // On failure the frames handed over earlier stay in use.
    if (!made)
        return false;
    retired_.reset(frames_.exchange(made.release()));
    // Read after the exchange: a block starting later can only load the new pointer. Read before
    // it, a block starting in between could hold the old frames and yet count as later.
    retiredAt_ = clock != nullptr ? clock->starts.load() : 0;
    freeRetired(clock);
    return true;
}
