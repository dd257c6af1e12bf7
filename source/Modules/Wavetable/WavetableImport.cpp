/*
 * Turns audio, 256-byte tables and images into up to 256 frames of 2,048 samples.
 * importWavetableFile picks a reader by file kind; sound files are mixed to one channel and passed
 * to importWavetableAudio. There the load type decides between frames built from a spectrum and
 * frames cut from a list of cycles, which is fixed, tracked or a single one. When there are more
 * sources than frames, an even selection is kept. Errors travel in the result, and a failure
 * returns a fresh result holding only its error.
 */
#include "source/Modules/Wavetable/WavetableImport.h"

#include "sdk/fft/Fft.h"
#include "source/Core/Files/Files.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/AudioFile/SoundFileReadAll.h"
#include "source/Modules/Wavetable/FrameResampler.h"
#include "source/Modules/Wavetable/PeriodEstimator.h"
#include "source/Modules/Wavetable/WavetableComment.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Modules/Wavetable/WavetableImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr int kFrameSize = WavetableImport::kFrameSize;
constexpr int kMaxFrames = WavetableImport::kMaxFrames;
// Indexed by load type, so the order must match the load type values; both lookups below depend on
// it.
constexpr std::array<const char*, kNumLoadTypes> kLoadTypeNames = {"DynamicPitchZeroSnap",
                                                                   "DynamicPitchFollow",
                                                                   "PitchAvg",
                                                                   "FFT256",
                                                                   "FFT512",
                                                                   "FFT1024",
                                                                   "FFT2048",
                                                                   "SingleTable",
                                                                   "ForceLength",
                                                                   "FrequencyEstimation"};
// The analysis window of the whole-file period: the middle of the file.
constexpr int64_t kGlobalWindow = 1 << 15;
// The shortest window for the local period while tracking; it grows to four periods once a period
// exceeds 1,024 samples.
constexpr int kLocalWindow = 4096;

// A stretch of audio that becomes one frame. Both values are in samples and may be fractional, so
// that a period such as 100.4 does not drift when it is repeated.
struct Cycle
{
    double start;
    double length;
};

// Starts from a new result, so that half-filled frames or file details never leave together with
// an error.
WavetableImport failed(int32_t error)
{
    WavetableImport result;
    result.error = error;
    return result;
}

// Catmull-Rom interpolation of the audio at a fractional position (edges held).
float readAt(const float* audio, int64_t frames, double position)
{
    // Position 10.25 gives i = 10 and t = 0.25 and reads samples 9 to 12; t = 0 returns sample i
    // exactly. The clamp repeats the first or last sample outside the audio, which needs at least
    // one frame.
    const int64_t i = int64_t(std::floor(position));
    const float t = float(position - double(i));
    auto at = [audio, frames](int64_t k) { return audio[std::clamp<int64_t>(k, 0, frames - 1)]; };
    const float y0 = at(i - 1), y1 = at(i), y2 = at(i + 1), y3 = at(i + 2);
    const float c1 = 0.5f * (y2 - y0);
    const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
    return ((c3 * t + c2) * t + c1) * t + y1;
}

// One cycle into 2,048 samples: read by interpolation when it is shorter (no content above the
// old Nyquist appears), averaged by the frame resampler when longer.
bool cutCycle(const FrameResampler& resampler, const float* audio, int64_t frames, const Cycle& cycle,
              float* out)
{
    // A cycle of 512 samples is read in steps of 0.25. The step divides by the frame size and not
    // by one less, so the last sample stops one step before the next cycle and the frame loops
    // without a doubled point.
    if (cycle.length <= kFrameSize) {
        const double step = cycle.length / kFrameSize;
        for (int j = 0; j < kFrameSize; ++j)
            out[j] = readAt(audio, frames, cycle.start + j * step);
        return true;
    }
    // The resampler takes whole samples, so start and length are rounded; the length is then cut
    // at the end of the audio, which rounding up could otherwise pass.
    const int64_t start = std::llround(cycle.start);
    const int length = int(std::min<int64_t>(std::llround(cycle.length), frames - start));
    return resampler.resample(audio + start, length, out, kFrameSize);
}

// At most 256 of count items, spread evenly.
std::vector<int> pickEvenly(int count)
{
    // For 1,000 items the picks are 0, 3, 7 and so on up to 996; up to 256 items are all picked in
    // order, and none gives an empty list. The 64-bit product keeps i * count from overflowing.
    std::vector<int> picks;
    const int kept = std::min(count, kMaxFrames);
    for (int i = 0; i < kept; ++i)
        picks.push_back(int(int64_t(i) * count / kept));
    return picks;
}

// Fills frames and frameCount from the picked cycles. False means no cycles or a failed
// resampling, and frames may then be partly written, so callers must drop the result.
bool framesFromCycles(const float* audio, int64_t frames, const std::vector<Cycle>& cycles,
                      WavetableImport& result)
{
    FrameResampler resampler;
    resampler.prepare();
    const std::vector<int> picks = pickEvenly(int(cycles.size()));
    result.frames.assign(picks.size() * kFrameSize, 0.0f);
    for (size_t i = 0; i < picks.size(); ++i)
        if (!cutCycle(resampler, audio, frames, cycles[size_t(picks[i])],
                      result.frames.data() + i * kFrameSize))
            return false;
    result.frameCount = int32_t(picks.size());
    return !picks.empty();
}

// Scales everything down with one gain when it exceeds full scale; NaN and infinities become 0.
void limitPeak(std::vector<float>& samples)
{
    // Non-finite samples are cleared before they are measured: an infinite peak would turn every
    // finite sample into 0. The shared gain keeps the level differences between frames.
    float peak = 0.0f;
    for (float& s : samples) {
        if (!std::isfinite(s))
            s = 0.0f;
        peak = std::max(peak, std::fabs(s));
    }
    if (peak > 1.0f)
        for (float& s : samples)
            s /= peak;
}

// A file of 100,000 samples is measured over 32,768 samples from 33,616; a shorter one than the
// window is measured whole. Callers take a result of 0 or less as no period found.
double globalPeriod(PeriodEstimator& estimator, const float* audio, int64_t frames, int32_t sampleRate,
                    bool fromSpectrum)
{
    const int64_t window = std::min(frames, kGlobalWindow);
    const float* middle = audio + (frames - window) / 2;
    return fromSpectrum ? estimator.estimateFromSpectrum(middle, window, sampleRate)
                        : estimator.estimate(middle, window);
}

// Consecutive cycles of one length over the file; a file shorter than one cycle is one cycle.
std::vector<Cycle> fixedCycles(int64_t frames, double length)
{
    std::vector<Cycle> cycles;
    // The division is cut down, so an incomplete cycle at the end is left out: 10,000 samples at
    // length 2,048 give 4 cycles.
    const int64_t count = std::max<int64_t>(1, int64_t(double(frames) / length));
    // Thins the list to at most 2,047 entries before pickEvenly reduces it to 256. With 10,000
    // cycles the step is 9, leaving 1,112.
    const int64_t step = std::max<int64_t>(1, count / (kMaxFrames * 4));  // only what picking may keep
    for (int64_t i = 0; i < count; i += step)
        cycles.push_back({double(i) * length, std::min(length, double(frames))});
    return cycles;
}

// The rising zero crossing nearest to position within reach, at sub-sample precision; the
// position itself when there is none.
double snapToRisingZero(const float* audio, int64_t frames, double position, double reach)
{
    const int64_t centre = int64_t(position);
    double best = position;
    double bestDistance = reach;
    // Starts at 1 because each test also reads the sample before; the upper end stays inside the
    // audio for the same reason.
    const int64_t from = std::max<int64_t>(1, int64_t(position - reach));
    const int64_t to = std::min<int64_t>(frames - 1, int64_t(position + reach) + 1);
    for (int64_t i = from; i <= to; ++i) {
        if (audio[i - 1] < 0.0f && audio[i] >= 0.0f) {
            // The straight line between the two samples is solved for zero: -0.25 at 9 and 0.75 at
            // 10 cross at 9.25. The divisor cannot be 0, since the first sample is negative and
            // the second is not.
            const double crossing = double(i - 1) + double(audio[i - 1]) / double(audio[i - 1] - audio[i]);
            const double distance = std::fabs(crossing - position);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = crossing;
            }
        }
        if (double(i - centre) > bestDistance)
            break;
    }
    return best;
}

// Cycles tracked through the file: the period is estimated anew at each cycle, near the one
// before. Long files are visited at 256 evenly spread places instead of cycle by cycle.
std::vector<Cycle> trackedCycles(PeriodEstimator& estimator, const float* audio, int64_t frames,
                                 double period, bool snap)
{
    std::vector<Cycle> cycles;
    // 48,000 samples at period 100 would be 480 cycles, more than the table holds, so the visits
    // are then 187.5 samples apart.
    const bool everyCycle = double(frames) / period <= kMaxFrames;
    const double stride = everyCycle ? 0.0 : double(frames) / kMaxFrames;
    double prior = period;
    double t = snap ? snapToRisingZero(audio, frames, 0.0, period) : 0.0;
    // Goes on only while a cycle as long as the previous one still fits, which also ends the
    // evenly spread visits near the end of the file.
    for (int i = 0; t + prior <= double(frames) && int(cycles.size()) < kMaxFrames; ++i) {
        // The window is centred on the cycle, so that a gliding pitch is measured where it is cut.
        const int64_t wanted = std::max<int64_t>(kLocalWindow, int64_t(4 * prior));
        // Near either end the window is shifted inwards to keep its full width; only a file
        // shorter than the window shortens it.
        const int64_t at = std::clamp<int64_t>(int64_t(t + prior / 2) - wanted / 2, 0,
                                               std::max<int64_t>(0, frames - wanted));
        const int64_t window = std::min<int64_t>(frames - at, wanted);
        // The search runs from half to twice the previous period, 50 to 200 for 100, so one bad
        // estimate cannot jump further. When nothing is found, the previous length carries on.
        const double local =
            estimator.estimate(audio + at, window, int(std::floor(prior * 0.5)), int(std::ceil(prior * 2.0)));
        const double length = local > 0.0 ? local : prior;
        double end = t + length;
        // A reach of a quarter length keeps the end between 0.75 and 1.25 lengths after t, so it
        // can never fall back to the start.
        if (snap)
            end = snapToRisingZero(audio, frames, end, length * 0.25);
        // Cycles found so far are kept. If this happens on the first one, the empty list makes the
        // caller fall back to fixed cycles.
        if (end > double(frames) || end - t < PeriodEstimator::kMinPeriod)
            break;
        cycles.push_back({t, end - t});
        prior = end - t;
        // The end becomes the next start, so that consecutive cycles join without a gap or
        // overlap.
        if (everyCycle) {
            t = end;
        } else {
            // Computed from the visit number and not added to t, so snapping does not accumulate
            // into a drift.
            const double next = double(i + 1) * stride;
            t = snap ? snapToRisingZero(audio, frames, next, prior * 0.5) : next;
        }
    }
    return cycles;
}

// One 2,048-sample frame from harmonic magnitudes 1..count (sine phases), normalised when its
// peak exceeds 1.
void harmonicsToSineFrame(const std::vector<double>& magnitudes, float* frame, fft::AlignedBuffer& spectrum,
                          fft::AlignedBuffer& work)
{
    const fft::Setup* setup = fft::Setup::get(kFrameSize, fft::Kind::Real);
    // The spectrum buffer is reused between frames and must be cleared. Slots 0 and 1 hold the
    // constant part and the Nyquist bin in this packed layout and stay 0.
    std::fill(spectrum.data(), spectrum.data() + kFrameSize, 0.0f);
    const size_t count = std::min<size_t>(magnitudes.size(), kFrameSize / 2 - 1);
    // Only the imaginary part is set, which makes every harmonic a sine starting at 0. The
    // backward transform counts each bin twice, so -0.5 times a magnitude of 1 gives a sine of
    // amplitude 1.
    for (size_t k = 1; k < count; ++k)
        spectrum[2 * k + 1] = float(-0.5 * magnitudes[k]);
    setup->transformOrdered(spectrum.data(), frame, work.data(), fft::Direction::Backward);
    float peak = 0.0f;
    for (int i = 0; i < kFrameSize; ++i)
        peak = std::max(peak, std::fabs(frame[i]));
    if (peak > 1.0f)
        for (int i = 0; i < kFrameSize; ++i)
            frame[i] /= peak;
}

// Each block of size samples becomes one frame, with bin k of the block as harmonic k of the
// frame; the phases are dropped. A block of 256 gives harmonics up to 127. Samples after the last
// whole block are unused, and audio shorter than one block returns false.
bool spectralFrames(const float* audio, int64_t frames, int size, WavetableImport& result)
{
    const int64_t windows = frames / size;
    if (windows < 1)
        return false;
    const fft::Setup* analysis = fft::Setup::get(size, fft::Kind::Real);
    const fft::Setup* synthesis = fft::Setup::get(kFrameSize, fft::Kind::Real);
    if (!analysis || !synthesis)
        return false;
    // One work buffer serves both transforms, so it takes the larger of their needs.
    fft::AlignedBuffer block{size_t(size)},
        work{std::max(analysis->workFloatCount(), synthesis->workFloatCount())};
    fft::AlignedBuffer spectrum{size_t(kFrameSize)};
    std::vector<double> window(static_cast<size_t>(size)), magnitudes(static_cast<size_t>(size / 2));
    for (int i = 0; i < size; ++i)
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / size);
    // A sine of amplitude 1 centred on a bin measures size / 4 there, 64 for 256 samples, and the
    // scale brings it back to 1.
    const double scale = 4.0 / size;  // a Hann window sums to size / 2; one side holds half
    const std::vector<int> picks = pickEvenly(int(std::min<int64_t>(windows, INT32_MAX)));
    result.frames.assign(picks.size() * kFrameSize, 0.0f);
    for (size_t p = 0; p < picks.size(); ++p) {
        const float* from = audio + int64_t(picks[p]) * size;
        for (int i = 0; i < size; ++i)
            block[size_t(i)] = float(from[i] * window[size_t(i)]);
        analysis->transformOrdered(block.data(), block.data(), work.data(), fft::Direction::Forward);
        // Bin k lies at 2k and 2k + 1. Counting from 1 skips the packed constant and Nyquist
        // values in slots 0 and 1.
        for (int k = 1; k < size / 2; ++k)
            magnitudes[size_t(k)] = scale * std::hypot(block[size_t(2 * k)], block[size_t(2 * k + 1)]);
        harmonicsToSineFrame(magnitudes, result.frames.data() + p * kFrameSize, spectrum, work);
    }
    result.frameCount = int32_t(picks.size());
    return true;
}

// Audio up to the longest period is taken whole as one cycle. Longer audio gives its first period
// from the start of the file, or 2,048 samples when no period is found; guessedFrameSize then
// keeps the estimate and not this substitute.
WavetableImport singleTable(PeriodEstimator& estimator, const float* audio, int64_t frames,
                            const WavetableImportOptions& options)
{
    WavetableImport result;
    Cycle cycle{0.0, double(frames)};
    if (frames > PeriodEstimator::kMaxPeriod) {
        const double period = globalPeriod(estimator, audio, frames, 0, false);
        result.guessedFrameSize = int32_t(std::lround(period));
        cycle.length = period > 0.0 ? period : double(kFrameSize);
    }
    if (!framesFromCycles(audio, frames, {cycle}, result))
        return failed(kImportUnreadable);
    result.targetFrame = options.subTable;
    return result;
}

}  // namespace

// Null for a value outside the known types, so callers must test it before use.
const char* loadTypeName(int32_t loadType)
{
    return loadType >= 0 && loadType < kNumLoadTypes ? kLoadTypeNames[size_t(loadType)] : nullptr;
}

// The match is exact, including case; -1 stands for an unknown name, which importWavetableAudio
// refuses as a bad argument.
int32_t loadTypeFromName(std::string_view name)
{
    for (int32_t i = 0; i < kNumLoadTypes; ++i)
        if (name == kLoadTypeNames[size_t(i)])
            return i;
    return -1;
}

// Expects one channel. Options are checked before the audio, so a bad option is reported even for
// empty input. A commentFrameSize above 0 replaces the period estimate and turns tracking off for
// the pitch types; the spectral, single table and forced length types ignore it.
WavetableImport importWavetableAudio(const float* audio, int64_t frames, int32_t sampleRate,
                                     const WavetableImportOptions& options, int32_t commentFrameSize)
{
    const int32_t type = options.loadType;
    if (type < 0 || type >= kNumLoadTypes)
        return failed(kImportBadArguments);
    if (type == kLoadSingleTable && (options.subTable < 0 || options.subTable >= kMaxFrames))
        return failed(kImportBadArguments);
    if (type == kLoadForceLength && (options.forcedLength < PeriodEstimator::kMinPeriod ||
                                     options.forcedLength > PeriodEstimator::kMaxPeriod))
        return failed(kImportBadArguments);
    if (!audio || frames < PeriodEstimator::kMinPeriod)
        return failed(kImportTooShort);
    if (frames > WavetableImport::kMaxAudioFrames)
        return failed(kImportTooLarge);

    PeriodEstimator estimator;
    WavetableImport result;
    bool made = false;
    switch (type) {
    case kLoadFFT256:
    case kLoadFFT512:
    case kLoadFFT1024:
    case kLoadFFT2048:
        // The shift relies on the four types being consecutive: two steps after the first, 256 <<
        // 2 gives 1,024.
        made = spectralFrames(audio, frames, 256 << (type - kLoadFFT256), result);
        if (!made)
            return failed(kImportTooShort);
        break;
    case kLoadSingleTable:
        result = singleTable(estimator, audio, frames, options);
        if (!result.ok())
            return result;
        made = true;
        break;
    case kLoadForceLength:
        // Checked here because it depends on the audio; it makes every fixed cycle a full one.
        if (options.forcedLength > frames)
            return failed(kImportBadArguments);
        made = framesFromCycles(audio, frames, fixedCycles(frames, options.forcedLength), result);
        break;
    default: {
        double period = commentFrameSize > 0 ? double(commentFrameSize)
                                             : globalPeriod(estimator, audio, frames, sampleRate,
                                                            type == kLoadFrequencyEstimation);
        // Stored before the fallback below, so that a failed estimate is reported as 0 and not as
        // 2,048.
        if (commentFrameSize <= 0)
            result.guessedFrameSize = int32_t(std::lround(period));
        if (period <= 0.0)
            period = kFrameSize;
        // Tracking needs a measured period to start from; the other pitch types, and a length
        // given by the comment, use one fixed length throughout.
        const bool tracked = commentFrameSize <= 0 && result.guessedFrameSize > 0 &&
                             (type == kLoadDynamicPitchZeroSnap || type == kLoadDynamicPitchFollow);
        std::vector<Cycle> cycles =
            tracked ? trackedCycles(estimator, audio, frames, period, type == kLoadDynamicPitchZeroSnap)
                    : std::vector<Cycle>{};
        // Reached without tracking, and also when tracking found no complete cycle.
        if (cycles.empty())
            cycles = fixedCycles(frames, period);
        made = framesFromCycles(audio, frames, cycles, result);
        break;
    }
    }
    if (!made)
        return failed(kImportUnreadable);
    limitPeak(result.frames);
    return result;
}

void expandFrame256(const uint8_t* bytes, float* frame)
{
    // Byte k is the average of samples 8k..8k+7, centred on 8k + 3.5. The 256 values are taken
    // to the frequency domain, each bin divided by the response of that 8-sample average and
    // moved by the 3.5-sample centre, and synthesised at 2,048 samples.
    constexpr int kBytes = 256;
    const fft::Setup* small = fft::Setup::get(kBytes, fft::Kind::Real);
    const fft::Setup* large = fft::Setup::get(kFrameSize, fft::Kind::Real);
    fft::AlignedBuffer values{size_t(kBytes)}, spectrum{size_t(kFrameSize)}, work{large->workFloatCount()};
    // Maps 0 to -1 and 255 to 1; zero lies between 127 and 128.
    for (int k = 0; k < kBytes; ++k)
        values[size_t(k)] = (float(bytes[k]) - 127.5f) / 127.5f;
    small->transformOrdered(values.data(), values.data(), work.data(), fft::Direction::Forward);
    const double norm = 1.0 / kBytes;
    // The transforms are not scaled, so dividing by the 256 input values restores the level. The
    // constant part needs no correction, since averaging leaves it unchanged.
    spectrum[0] = float(values[0] * norm);
    for (int m = 1; m <= kBytes / 2; ++m) {
        // The packed layout keeps the real Nyquist value in slot 1, where the imaginary part of
        // bin 0 would be.
        const double re = m < kBytes / 2 ? values[size_t(2 * m)] : values[1];
        const double im = m < kBytes / 2 ? values[size_t(2 * m + 1)] : 0.0;
        // A real inverse doubles every bin but the 256-point Nyquist, which the small transform
        // counts once.
        const double half = m < kBytes / 2 ? 1.0 : 0.5;
        // The response falls from nearly 1 at bin 1 to about 0.64 at bin 128 and never reaches 0
        // in between, so the division stays bounded and raises the top bin by about 1.56.
        const double response =
            std::sin(M_PI * m * 8.0 / kFrameSize) / (8.0 * std::sin(M_PI * m / kFrameSize));
        const double shift = -2.0 * M_PI * m * 3.5 / kFrameSize;
        const double gain = norm * half / response;
        // Multiplies the bin by a unit complex number, which delays it by 3.5 samples without
        // changing its magnitude.
        spectrum[size_t(2 * m)] = float(gain * (re * std::cos(shift) - im * std::sin(shift)));
        spectrum[size_t(2 * m + 1)] = float(gain * (re * std::sin(shift) + im * std::cos(shift)));
    }
    large->transformOrdered(spectrum.data(), frame, work.data(), fft::Direction::Backward);
}

// The factor is 127.5 / 8, which averages and scales in one step: eight samples of 1 give 255,
// eight of -1 give 0, and silence gives 127.5, rounded to 128. The level mapping is the inverse of
// the one in expandFrame256.
void reduceFrame256(const float* frame, uint8_t* bytes)
{
    for (int k = 0; k < 256; ++k) {
        float sum = 0.0f;
        for (int j = 0; j < 8; ++j)
            sum += frame[8 * k + j];
        // Levels beyond the byte's range stop at its ends; a frame that holds no number (NaN)
        // writes the zero level.
        const double value = std::round(double(sum * 15.9375f + 127.5f));
        bytes[k] = std::isnan(value) ? uint8_t(128) : uint8_t(std::clamp(value, 0.0, 255.0));
    }
}

namespace {

// Every path after the open closes the file once. Comment, rate and channel count are taken from
// it before that.
void importSoundFile(const std::string& path, const WavetableImportOptions& options, WavetableImport& result)
{
    SoundFile file;
    sound_file_open(file, path);
    if (!hasKnownSoundHeader(file) || file.sampleCount <= 0) {
        sound_file_close(file);
        result.error = kImportUnreadable;
        return;
    }
    // sampleCount covers all channels, so it is divided to get frames; testing before the read
    // avoids loading an oversized file.
    if (file.sampleCount / file.channelCount > WavetableImport::kMaxAudioFrames) {
        sound_file_close(file);
        result.error = kImportTooLarge;
        return;
    }
    SoundChannels channels(size_t(file.channelCount));
    const int64_t read = sound_file_read_all(file, channels);
    const WavetableComment comment = parseWavetableComment(file.commentText.c_str());
    const int32_t rate = file.sampleRate, channelCount = file.channelCount;
    sound_file_close(file);
    // The number of frames read decides from here on, so the limit is tested again on it.
    if (read <= 0 || read > WavetableImport::kMaxAudioFrames) {
        result.error = read <= 0 ? kImportUnreadable : kImportTooLarge;
        return;
    }
    // Several channels are mixed to one.
    std::vector<float>& mono = channels[0];
    if (channelCount > 1) {
        const float gain = 1.0f / float(channelCount);
        for (int64_t i = 0; i < read; ++i) {
            float sum = 0.0f;
            for (const std::vector<float>& channel : channels)
                sum += channel[size_t(i)];
            mono[size_t(i)] = sum * gain;
        }
    }
    // This replaces the whole result, so the interpolation and file details have to be set
    // afterwards.
    result = importWavetableAudio(mono.data(), read, rate, options, comment.frameSize);
    result.interpolation = comment.interpolation;
    result.fileChannels = channelCount;
    result.fileFrames = read;
    result.fileSampleRate = rate;
}

void importTable256(const std::string& path, WavetableImport& result)
{
    std::time_t modified = 0;
    uint64_t size = 0;
    // The limit is 4,194,304 bytes, or 16,384 tables of 256 bytes, tested before the file is read
    // into memory.
    if (!getFileSizeAndTime(path, modified, size) || size > uint64_t(kMaxFrames) * 256 * 64) {
        result.error = kImportTooLarge;
        return;
    }
    const std::vector<uint8_t> bytes = readFileBytes(path);
    // Each table is exactly 256 bytes with no header: 1,024 bytes are 4 frames, while 1,000 bytes
    // are refused.
    if (bytes.empty() || bytes.size() % 256 != 0) {
        result.error = kImportUnreadable;
        return;
    }
    const int count = int(std::min<size_t>(bytes.size() / 256, size_t(INT32_MAX)));
    const std::vector<int> picks = pickEvenly(count);
    result.frames.assign(picks.size() * kFrameSize, 0.0f);
    for (size_t i = 0; i < picks.size(); ++i)
        expandFrame256(bytes.data() + size_t(picks[i]) * 256, result.frames.data() + i * kFrameSize);
    result.frameCount = int32_t(picks.size());
}

}  // namespace

// The entry point for a file of known kind; an unknown kind is a bad argument. The load options
// affect only audio files.
WavetableImport importWavetableFile(const std::string& path, int32_t kind,
                                    const WavetableImportOptions& options)
{
    if (path.empty() || !isRegularFile(path))
        return failed(kImportCannotOpen);
    WavetableImport result;
    switch (kind) {
    case kWavetableFileAudio:
        importSoundFile(path, options, result);
        break;
    case kWavetableFile256:
        importTable256(path, result);
        break;
    case kWavetableFilePng:
        importWavetableImage(path, result);
        break;
    default:
        return failed(kImportBadArguments);
    }
    // Rebuilt from the error alone, since the sound reader fills in file details even when its
    // import failed.
    if (!result.ok())
        return failed(result.error);
    const int32_t type = options.loadType;
    // Tables and images are always marked. Audio is not when its frames also depend on the
    // subTable or forcedLength option.
    result.referable = kind != kWavetableFileAudio || (type != kLoadSingleTable && type != kLoadForceLength);
    return result;
}
