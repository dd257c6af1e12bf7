/*
 * Turns a wavetable into files, working from a snapshot so that later edits of the table cannot
 * reach the output. copyOf takes the snapshot, and the writers then read nothing else of the
 * table. The raw route reduces each frame to 256 bytes and goes through a replacing file, while
 * the WAV routes gather frames in a vector of their own and hand it to writeMono. Only the raw
 * route looks for an unused file name; the WAV routes use the path their helper builds.
 */
#include "source/Modules/Wavetable/WavetableExport.h"

#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "platform/ReplacingFile.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/WavetableComment.h"
#include "source/Modules/Wavetable/WavetableFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kExportRate = 44100;
// Keeps full-scale float frames off the 16-bit clip point.
constexpr double kSixteenBitScale = 0.99969;
// Bounds the retries in copyOf, so a table whose version keeps moving cannot hold the caller in
// the loop.
constexpr int kCopyAttempts = 8;

// Compares letter case exactly. The length test comes first because the size subtraction would
// wrap for a text shorter than the suffix.
bool endsWith(const std::string& text, const char* suffix)
{
    const std::string tail(suffix);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Scales `samples` in place for 16-bit files, so callers must pass a vector of their own and not
// expect its values back unchanged.
bool writeMono(const std::string& path, std::vector<float>& samples, bool sixteenBit, const char* comment)
{
    if (sixteenBit) {
        for (float& sample : samples) {
            // A sample of 1.0 becomes 0.99969, about 32,758 steps of 1/32768, which stays under
            // the largest 16-bit value of 32,767.
            sample = float(double(sample) * kSixteenBitScale);
        }
    }
    const float* channels[] = {samples.data()};
    return mus_write(path, kExportRate, 1, sixteenBit ? kSampleInt16LE : kSampleFloat32LE, kHeaderRiff,
                     channels, int64_t(samples.size()), comment, nullptr, 0) == 0;
}

}  // namespace

WavetableExportSource WavetableExportSource::copyOf(const WavetableFrames& table)
{
    // The table is edited in place on the message thread: a copy during which the version moved
    // is taken again, so that the export never mixes frames of two edits.
    WavetableExportSource copy;
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        const int32_t version = table.version();
        copy.frameCount = std::clamp(table.frameCount(), 0, kMaxFrames);
        copy.interpolationMode = table.interpolationMode();
        copy.samples.assign(table.data(), table.data() + size_t(copy.frameCount) * kFrameSize);
        for (int i = 0; i < kMaxFrames; ++i) {
            // The count is tested first, so entries past the last frame are false whatever marks
            // the table still holds there.
            copy.interpolated[size_t(i)] = i < copy.frameCount && table.isInterpolated(i);
        }
        if (table.version() == version) {
            break;
        }
    }
    return copy;
}

// Eight samples of 0.5 sum to 4, and 4 x 15.9375 + 127.5 = 191.25 gives 191. Eight of 1.01 reach
// 256.275, which rounds to 256 and wraps to 0.
uint8_t encodeRaw256Byte(const float* eightSamples)
{
    float sum = 0.0f;
    for (int i = 0; i < 8; ++i) {
        sum += eightSamples[i];
    }
    const float scaled = std::round(sum * 15.9375f + 127.5f);
    // Converting NaN or infinity to an integer is undefined, so they take 128, the byte that
    // silence gives (127.5 rounded up).
    if (!std::isfinite(scaled)) {
        return 128;
    }
    // Out-of-range sums wrap like the low byte of the integer they round to.
    const double wrapped = std::fmod(double(scaled), 256.0);
    // fmod keeps the sign of its first operand: a rounded value of -1 stays -1 here and becomes
    // 255 once 256 is added.
    return uint8_t(int(wrapped < 0.0 ? wrapped + 256.0 : wrapped));
}

bool writeWavetableRaw256(const std::string& path, const WavetableExportSource& table,
                          std::string* writtenPath)
{
    if (path.empty() || table.frameCount <= 0) {
        return false;
    }
    std::string target = endsWith(path, ".256") ? path : path + ".256";
    // The name is made unique after the extension is on it, since that is the name that may
    // already exist.
    makeUniqueFilePath(target);
    std::vector<uint8_t> bytes(size_t(table.frameCount) * 256);
    for (int f = 0; f < table.frameCount; ++f) {
        const float* frame = table.frame(f);
        for (int k = 0; k < 256; ++k) {
            // Byte k covers samples 8k to 8k + 7, so 256 bytes use up the 2048 samples of a frame
            // exactly.
            bytes[size_t(f) * 256 + size_t(k)] = encodeRaw256Byte(frame + 8 * k);
        }
    }
    platform::ReplacingFile file(target);
    // A failed write returns before commit, and writtenPath is filled in only once both have
    // succeeded.
    if (!file.write(bytes.data(), bytes.size()) || !file.commit()) {
        return false;
    }
    if (writtenPath != nullptr) {
        *writtenPath = target;
    }
    return true;
}

std::string wavetableWavPath(const std::string& path)
{
    // Other spellings do not count as the extension: "Table.Wav" becomes "Table.Wav.wav".
    return endsWith(path, ".wav") || endsWith(path, ".WAV") ? path : path + ".wav";
}

std::string wavetableFramePath(const std::string& path, int index)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%03d.wav", index + 1);
    return getFolderWithSeparator(path) + getFileName(path, true) + suffix;
}

bool writeWavetableWav(const std::string& path, const WavetableExportSource& table,
                       const WavetableFrameSelection* selection, bool sixteenBit)
{
    const int count = std::clamp(table.frameCount, 0, WavetableExportSource::kMaxFrames);
    bool anySelected = false;
    if (selection != nullptr) {
        // Only the first `count` flags are looked at, so a selection that marks nothing but frames
        // past the end counts as selecting none.
        anySelected = std::any_of(selection->begin(), selection->begin() + count, [](bool on) { return on; });
    }
    std::vector<float> samples;
    samples.reserve(size_t(count) * WavetableExportSource::kFrameSize);
    for (int f = 0; f < count; ++f) {
        // anySelected is true only with a non-null selection, which is what makes the dereference
        // valid.
        if ((anySelected && !(*selection)[size_t(f)]) || table.skipsFrame(f)) {
            continue;
        }
        samples.insert(samples.end(), table.frame(f), table.frame(f) + WavetableExportSource::kFrameSize);
    }
    if (samples.empty()) {
        return false;
    }
    const std::string comment = makeWavetableComment(std::clamp(table.interpolationMode, 0, 9));
    return writeMono(wavetableWavPath(path), samples, sixteenBit, comment.c_str());
}

bool writeWavetableFrameWav(const std::string& path, const WavetableExportSource& table, int index,
                            bool sixteenBit)
{
    if (index < 0 || index >= table.frameCount) {
        return false;
    }
    std::vector<float> samples(table.frame(index), table.frame(index) + WavetableExportSource::kFrameSize);
    return writeMono(wavetableFramePath(path, index), samples, sixteenBit, nullptr);
}

// Interpolated frames are written too, because skipsFrame is not asked here; the file numbers
// therefore match the frame numbers without gaps.
bool writeWavetableFrameWavs(const std::string& path, const WavetableExportSource& table, bool sixteenBit)
{
    for (int f = 0; f < table.frameCount; ++f) {
        if (!writeWavetableFrameWav(path, table, f, sixteenBit)) {
            return false;
        }
    }
    return table.frameCount > 0;
}
