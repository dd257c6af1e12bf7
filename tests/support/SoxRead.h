// A sound file as sox reads it: soxi's fields and the decoded samples.
#pragma once

#include "tests/support/CommandOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// soxi's answers to the options (such as "-r -c -b"), one per option, joined by '|'.
inline std::string soxiFields(const std::filesystem::path& path, const std::string& options)
{
    std::string text =
        commandOutput("for o in " + options + "; do soxi $o '" + path.string() + "' 2>/dev/null; done");
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::replace(text.begin(), text.end(), '\n', '|');
    return text;
}

// The file's samples, channels interleaved, as sox decodes them to 32-bit floats (sox carries 32-bit
// integers: float data comes back within 2^-24).
inline std::vector<float> soxFloatSamples(const std::filesystem::path& path)
{
    const std::string raw =
        commandOutput("sox '" + path.string() + "' -t f32 -e floating-point -b 32 - 2>/dev/null");
    std::vector<float> samples(raw.size() / 4);
    std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    return samples;
}

// A stereo file's two channels, and the first frame whose left sample reaches a level (the size
// when none does).
struct SoxStereo
{
    std::vector<float> left;
    std::vector<float> right;
    int64_t firstSound(float level) const
    {
        int64_t frame = 0;
        while (frame < static_cast<int64_t>(left.size()) &&
               std::abs(left[static_cast<size_t>(frame)]) < level)
            ++frame;
        return frame;
    }
};

inline SoxStereo soxStereoSamples(const std::filesystem::path& path)
{
    const std::vector<float> samples = soxFloatSamples(path);
    SoxStereo stereo;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        stereo.left.push_back(samples[i]);
        stereo.right.push_back(samples[i + 1]);
    }
    return stereo;
}

}  // namespace testsupport
