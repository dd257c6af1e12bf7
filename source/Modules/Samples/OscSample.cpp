/*
 * Builds an editable sample record from raw channel data, applies its edits and finds onsets in a
 * signal. An edit copies level 0 out of a channel, changes the copy and rebuilds the pyramid from
 * it. The edge fade is the one edit that can be undone: the head and tail vectors hold the unfaded
 * edges, so gain and reversal must change them along with the audio, and a trim must save them
 * anew. Edits that take effect end by drawing a new generation number. detectSliceMarkers stands
 * apart and works on plain float arrays.
 */
#include "source/Modules/Samples/OscSample.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <numbers>

namespace {

// Starts at 1, so the 0 that generation_ is initialised with is never handed out. Relaxed order is
// enough because only the uniqueness of the numbers matters, not the order of other memory.
std::atomic<uint64_t> gNextGeneration{1};

std::vector<float> levelZero(const OctavePyramid& channel)
{
    if (channel.empty())
        return {};
    return std::vector<float>(channel.data(0), channel.data(0) + channel.length(0));
}

}  // namespace

OscSample::OscSample(const float* leftSamples, const float* rightSamples, int32_t frames, double sampleRate)
    : frames_(std::max(frames, 0))
{
    // Both channels are built from the clamped frames_, and a null pointer builds with length 0,
    // so a negative count or an absent channel never reads memory.
    OctavePyramidBuilder builder;
    buildOctavePyramid(builder, left, leftSamples ? frames_ : 0, leftSamples, false, 1.0f);
    buildOctavePyramid(builder, right, rightSamples ? frames_ : 0, rightSamples, false, 1.0f);
    channels_ = (leftSamples ? 1 : 0) + (rightSamples ? 1 : 0);
    // NaN, infinity, zero, negative rates and rates too large for int32_t are stored as 0; a
    // fraction is cut off, so 44100.5 becomes 44100. With rate 0 the edge backups and fades have
    // no length.
    sampleRate_ =
        std::isfinite(sampleRate) && sampleRate > 0 && sampleRate < 2147483647.0 ? (int32_t)sampleRate : 0;
    setBlockSize(frames_);
    // Comes after the rate is set, because the length of the backups is computed from sampleRate_.
    saveEdgeBackups();
    renewGeneration();
}

void OscSample::renewGeneration()
{
    generation_ = gNextGeneration.fetch_add(1, std::memory_order_relaxed);
}

void OscSample::setBlockSize(int64_t frames)
{
    // Finds the smallest power of two that holds the frames: 48000 frames give a block of 65536
    // and a ratio of 0.732421875. Zero frames give a block of 1, so the reciprocal never divides
    // by zero.
    int64_t block = 1;
    while (block < frames)
        block <<= 1;
    blockSize_ = (double)block;
    blockSizeReciprocal_ = 1.0 / blockSize_;
    framesOverBlockSize_ = (double)frames / blockSize_;
}

void OscSample::rebuild(OctavePyramid& channel, const std::vector<float>& samples, float gain)
{
    OctavePyramidBuilder builder;
    buildOctavePyramid(builder, channel, (int)samples.size(), samples.data(), false, gain);
}

// Must run while level 0 carries no fade, since whatever it copies is later taken as the unfaded
// edge. An absent channel ends with empty vectors.
void OscSample::saveEdgeBackups()
{
    headLeft_.clear();
    tailLeft_.clear();
    headRight_.clear();
    tailRight_.clear();
    auto save = [this](const OctavePyramid& channel, std::vector<float>& head, std::vector<float>& tail) {
        if (channel.empty())
            return;
        const int64_t n = channel.length(0);
        // Keeps 128 ms per edge, 5644 samples at 44100 Hz, but at most half the channel, so that
        // head and tail never overlap.
        const int64_t length = std::min<int64_t>(n / 2, (int64_t)(sampleRate_ * 128 * 0.001));
        const float* data = channel.data(0);
        head.assign(data, data + length);
        tail.assign(data + n - length, data + n);
    };
    save(left, headLeft_, tailLeft_);
    save(right, headRight_, tailRight_);
}

double OscSample::applyGain(double ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0.0)
        return gain_;
    for (OctavePyramid* channel : {&left, &right})
        if (!channel->empty())
            rebuild(*channel, levelZero(*channel), (float)ratio);
    // The saved edges take the same ratio; otherwise the next fade change would put edges of the
    // old level back into the scaled audio. The gain accumulates: 0.5 followed by 4 gives 2.
    for (std::vector<float>* edges : {&headLeft_, &tailLeft_, &headRight_, &tailRight_})
        for (float& value : *edges)
            value = (float)(value * ratio);
    gain_ *= ratio;
    renewGeneration();
    return gain_;
}

std::vector<float> OscSample::unfadedSamples(int channel) const
{
    const OctavePyramid& pyramid = channel == 0 ? left : right;
    std::vector<float> samples = levelZero(pyramid);
    if (edgeFadeMs_ > 0.0) {
        const std::vector<float>& savedHead = channel == 0 ? headLeft_ : headRight_;
        const std::vector<float>& savedTail = channel == 0 ? tailLeft_ : tailRight_;
        const int64_t length = (int64_t)samples.size();
        const int64_t k = (int64_t)savedHead.size();
        for (int64_t i = 0; i < k && i < length; ++i) {
            samples[(size_t)i] = savedHead[(size_t)i];
            // The tail is filled from its end inwards: i = 0 puts the last saved value on the last
            // sample.
            samples[(size_t)(length - 1 - i)] = savedTail[(size_t)(k - 1 - i)];
        }
    }
    return samples;
}

void OscSample::trim(int64_t head, int64_t tail)
{
    head = std::max<int64_t>(head, 0);
    tail = std::max<int64_t>(tail, 0);
    const int64_t n = left.length(0);
    // Each count is tested alone before the sum, so huge arguments return here and the addition
    // cannot overflow.
    if (head >= n || tail >= n || head + tail >= n)
        return;
    for (int c = 0; c < 2; ++c) {
        OctavePyramid& channel = c == 0 ? left : right;
        if (channel.empty())
            continue;
        // Cuts the unfaded audio; cutting the faded one would leave part of the old fade inside
        // the new edges.
        const std::vector<float> samples = unfadedSamples(c);
        const int64_t length = (int64_t)samples.size();
        const int64_t end = std::max(length - tail, head);
        rebuild(channel, std::vector<float>(samples.begin() + std::min(head, length), samples.begin() + end));
    }

    // With n = 1000, head = 100 and tail = 300, m is 600, and a loop of 200 to 900 becomes 100 to
    // 600, its end held at the new length. The trim totals add up over repeated trims.
    const int64_t m = n - head - tail;
    setBlockSize(m);
    trimHead_ += head;
    trimTail_ += tail;
    loopStart = std::clamp<int64_t>(loopStart - head, 0, m);
    loopEnd = std::clamp<int64_t>(loopEnd - head, 0, m);

    // Markers are fractions, so they are shifted and then stretched to the shorter length. In the
    // same example a marker at 0.4 moves to (0.4 - 0.1) x 1000 / 600 = 0.5, and one at 0.05 turns
    // negative and is dropped.
    const double offset = (double)head / (double)n;
    const double scale = (double)n / (double)m;
    std::vector<double> kept;
    for (double marker : sliceMarkers) {
        const double moved = (marker - offset) * scale;
        if (moved >= 0.0 && moved <= 1.0)
            kept.push_back(moved);
    }
    // A list that keeps any marker starts at 0, so the audio before the first kept marker still
    // belongs to a slice. A list that lost all its markers stays empty.
    if (!kept.empty() && kept.front() != 0.0)
        kept.insert(kept.begin(), 0.0);
    sliceMarkers = std::move(kept);

    // The order matters: the new edges are saved from the unfaded cut first, and only then is the
    // current fade laid over them again.
    saveEdgeBackups();
    if (edgeFadeMs_ > 0.0)
        setEdgeFadeMs(edgeFadeMs_);
    renewGeneration();
}

void OscSample::setEdgeFadeMs(double ms)
{
    edgeFadeMs_ = std::isfinite(ms) && ms > 0.0 ? ms : 0.0;
    const double fadeSamples = edgeFadeMs_ * sampleRate_ * 0.001;
    // Each call starts from the saved edges and not from the audio as last faded, so repeated
    // calls do not compound.
    applyEdgeFade(fadeSamples, left, headLeft_, tailLeft_);
    applyEdgeFade(fadeSamples, right, headRight_, tailRight_);
    renewGeneration();
}

void OscSample::applyEdgeFade(double fadeSamples, OctavePyramid& channel, const std::vector<float>& head,
                              const std::vector<float>& tail)
{
    if (channel.empty())
        return;
    std::vector<float> samples = levelZero(channel);
    const int64_t n = (int64_t)samples.size();
    if (n == 0)
        return;
    // The limit is applied as a double, before the cast, so a very long fade time cannot overflow
    // the integer.
    const int64_t fade = (int64_t)std::min(fadeSamples, (double)n);
    const int64_t length = std::min(n / 2, fade);
    const int64_t k = std::min<int64_t>((int64_t)head.size(), n / 2);
    // Runs over the whole backup and not just the fade: the samples beyond a shortened fade, or
    // all of them for a fade of 0, get their saved values back with a gain of 1.
    for (int64_t i = 0; i < k; ++i) {
        float g = 1.0f;
        if (i < length) {
            // A squared sine rises from 0 at the outermost sample: with length 100, i = 50 gives
            // 0.5. A length of 0 never gets here, so nothing divides by zero.
            const float s = std::sin((float)((double)i / (double)length * (std::numbers::pi / 2)));
            g = s * s;
        }
        samples[(size_t)i] = g * head[(size_t)i];
        samples[(size_t)(n - 1 - i)] = g * tail[(size_t)(k - 1 - i)];
    }
    rebuild(channel, samples);
}

void OscSample::setReversed(bool reversed)
{
    if (reversed == reversed_)
        return;
    reversed_ = reversed;
    // The totals belong to the ends of the audio as it now plays, so they change places with it.
    std::swap(trimHead_, trimTail_);
    // The file's loop stays on the same audio: frames [s, e) become [n - e, n - s).
    if (loopEnd != loopStart) {
        // With n = 1000 a loop of 100 to 300 becomes 700 to 900. The old start is kept aside
        // because loopStart is overwritten before loopEnd is computed.
        const int64_t n = currentFrames();
        const int64_t start = loopStart;
        loopStart = std::clamp<int64_t>(n - loopEnd, 0, n);
        loopEnd = std::clamp<int64_t>(n - start, 0, n);
    }
    for (OctavePyramid* channel : {&left, &right}) {
        if (channel->empty())
            continue;
        std::vector<float> samples = levelZero(*channel);
        std::reverse(samples.begin(), samples.end());
        rebuild(*channel, samples);
    }
    // The backups must mirror the reversed audio: head (a, b) and tail (y, z) become head (z, y)
    // and tail (b, a), which takes both the swap and the reversal of each vector.
    std::swap(headLeft_, tailLeft_);
    std::swap(headRight_, tailRight_);
    for (std::vector<float>* edges : {&headLeft_, &tailLeft_, &headRight_, &tailRight_})
        std::reverse(edges->begin(), edges->end());
    renewGeneration();
}

void OscSample::rootNoteFromName()
{
    const std::string& name = displayName;
    const size_t length = name.size();
    if (length <= 3)
        return;
    // The note is whatever follows the last space or underscore, and it needs at least two
    // characters there, a letter and an octave digit.
    const size_t separator = name.find_last_of(" _");
    if (separator == std::string::npos || separator + 2 >= length)
        return;
    static constexpr int kOffsets[7] = {12, 14, 3, 5, 7, 8, 10};  // a .. g
    const char letter = (char)std::tolower((unsigned char)name[separator + 1]);
    if (letter < 'a' || letter > 'g')
        return;
    int note = kOffsets[letter - 'a'];
    size_t pos = separator + 2;
    // A lower-case b right after the letter is a flat: "Bass_Bb2" gives 14 - 1 + 24 + 21 = 58.
    if (name[pos] == '#' || name[pos] == 'b') {
        note += name[pos] == '#' ? 1 : -1;
        ++pos;
    }
    // Only one digit with an optional minus may remain, so "C10" or trailing text leaves the root
    // note alone.
    const std::string_view rest = std::string_view(name).substr(pos);
    int octave = 0;
    if (rest.size() == 1 && std::isdigit((unsigned char)rest[0]))
        octave = rest[0] - '0';
    else if (rest.size() == 2 && rest[0] == '-' && std::isdigit((unsigned char)rest[1]))
        octave = -(rest[1] - '0');
    else
        return;
    note += 12 * octave + 21;
    if (note >= 0 && note <= 127) {
        rootNote = note;
        renewGeneration();
    }
}

std::vector<int32_t> detectSliceMarkers(const float* left, const float* right, int32_t frames,
                                        float sampleRate, float threshold)
{
    const int64_t n = left ? std::max(frames, 0) : 0;
    // The mono mix and its rise are computed where they are read: a long file would otherwise
    // need two more copies of its length.
    const auto x = [left, right](int64_t k) { return right ? (left[k] + right[k]) * 0.5f : left[k]; };
    // Adds the rise to the level, |x + (x - previous)|: a steady 0.1 gives 0.1, while a step from
    // 0.1 to 0.3 gives 0.5, so attacks stand out from sustained sound.
    const auto d = [&x](int64_t k) {
        const double previous = k > 0 ? (double)x(k - 1) : 0.0;
        return (float)std::fabs(2.0 * (double)x(k) - previous);
    };

    struct Marker
    {
        int32_t position;
        float strength;
    };
    std::vector<Marker> markers;
    // running is a level that decays by 1% for each sample at or below it; floor is the lowest
    // value it has reached since the last onset.
    float running = 0.003f;
    float floor = 0.003f;
    for (int64_t k = 0; k < n;) {
        const float dk = d(k);
        if (dk <= running) {
            running *= 0.99f;
            floor = std::min(floor, running);
            ++k;
            continue;
        }
        // A rise up to four times the floor only lifts running. The floor stays, so a slow swell
        // can still become an onset once it passes that factor.
        if (dk <= 4.0f * floor) {
            running = dk;
            ++k;
            continue;
        }
        // An onset: the marker goes back to the last quiet sample or zero crossing before it.
        int64_t m = k;
        // Goes back 500 samples at most, and the bound also keeps m - 1 from falling below 0.
        while (m > std::max<int64_t>(k - 500, 0) && (double)x(m - 1) * (double)x(m) > 0.0 &&
               std::fabs((double)x(m)) > 0.031199999153614044)
            --m;
        // Its peak: a window that grows while the largest value keeps coming near its end.
        float peak = dk;
        int64_t peakAt = 0;
        int64_t end = std::min<int64_t>(n, k + 301);
        auto search = [&](int64_t from, int64_t to) {
            for (int64_t j = from; j < to; ++j)
                if (const float dj = d(j); dj > peak) {
                    peak = dj;
                    peakAt = j;
                }
        };
        search(k + 1, end);
        // With k = 1000 the window ends at 1301. A peak at 1200 lies in its last 200 samples, so
        // it grows to 1501; the next step asks for a peak in the last 100. Halving the step makes
        // the growth end.
        for (int64_t grow = 200; grow > 0 && peakAt > end - grow; grow /= 2) {
            const int64_t from = end;
            end = std::min<int64_t>(n, end + grow);
            search(from, end);
        }
        const float strength = (peak == 0.0f ? 1.0f : peak) / (floor == 0.0f ? 1.0f : floor);
        if (peak > floor * threshold)
            markers.push_back({(int32_t)m, strength});
        // Both levels restart at the peak, whether or not a marker was stored, so an equally
        // strong attack counts only after the floor has decayed below a quarter, about 138 quiet
        // samples.
        running = floor = peak;
        k = end + 1;
    }
    if (markers.empty())
        return {0};

    // Of two markers closer than the spacing the stronger stays (the earlier on a tie), and the
    // next marker is measured from the one that stayed.
    const double spacing = (double)sampleRate * 0.075;
    std::vector<int32_t> positions;
    positions.reserve(markers.size());
    float lastStrength = 0.0f;
    for (const Marker& marker : markers) {
        // At 44100 Hz the spacing is 3307.5 frames. Markers at 0, 3000 and 6000 with strengths 5,
        // 8 and 6 leave only 3000: it replaces 0, and 6000 is then too close to it and weaker.
        if (!positions.empty() && (double)(marker.position - positions.back()) <= spacing) {
            if (marker.strength > lastStrength) {
                positions.back() = marker.position;
                lastStrength = marker.strength;
            }
            continue;
        }
        positions.push_back(marker.position);
        lastStrength = marker.strength;
    }
    return positions;
}
