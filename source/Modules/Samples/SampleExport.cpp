/*
 * Checks a sample record, collects its channel pointers and usable markers, and passes them to
 * mus_write in one call; a result of 0 from it counts as success.
 */
#include "source/Modules/Samples/SampleExport.h"

#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Samples/OscSample.h"

#include <algorithm>
#include <cmath>
#include <vector>

bool writeSampleWav(const std::string& path, const OscSample& sample, const double* sliceMarkers,
                    size_t markerCount)
{
    const int frames = sample.left.length(0);
    if (path.empty() || frames <= 0 || sample.sampleRate() <= 0) {
        return false;
    }
    const float* channels[2] = {sample.left.data(0), nullptr};
    int channelCount = 1;
    // The writer gets one frame count for all channels, so the right channel joins only when its
    // length equals the left one's.
    if (sample.right.length(0) == frames) {
        channels[1] = sample.right.data(0);
        channelCount = 2;
    }
    // Markers that are not numbers are left out; the others are held inside the sample.
    std::vector<double> cues;
    // A null marker array reads as no markers. A marker of 1.3 is held to 1, while NaN and
    // infinity are skipped.
    for (size_t i = 0; sliceMarkers != nullptr && i < markerCount; ++i) {
        if (std::isfinite(sliceMarkers[i])) {
            cues.push_back(std::clamp(sliceMarkers[i], 0.0, 1.0));
        }
    }
    return mus_write(path, sample.sampleRate(), channelCount, kSampleFloat32LE, kHeaderRiff, channels,
                     int64_t(frames), nullptr, cues.data(), int(cues.size())) == 0;
}
