/*
 * Builds WAVE format descriptions for the base class and converts samples between a file's
 * interleaved bytes and one float array per channel. The setters all end in the SetFormat that
 * takes a WaveFormat, which keeps the wanted format apart from that of an open file. Decode and
 * Encode pick a converter by sample type and width, and eachSample runs it over the frames, one
 * channel after another.
 */
#include "host/audio/recorder/RecorderFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Float forces 32 bits whatever was passed. For 2 channels of 24 bits at 44100, blockAlign is 2 *
// 3 = 6 and avgBytesPerSec is 264600.
WaveFormat CRecorderFile::Make(uint32_t rate, int channels, int bits, bool isFloat)
{
    WaveFormat format;
    format.formatTag = isFloat ? WaveFormat::kFloat : WaveFormat::kPcm;
    format.bitsPerSample = static_cast<uint16_t>(isFloat ? 32 : bits);
    format.channels = static_cast<uint16_t>(channels);
    format.samplesPerSec = rate;
    format.blockAlign = static_cast<uint16_t>(channels * ((format.bitsPerSample + 7) / 8));
    format.avgBytesPerSec = rate * format.blockAlign;
    format.extraSize = 0;
    return format;
}

bool CRecorderFile::SetFormat(uint32_t rate, int channels, int bits, bool isFloat)
{
    return SetFormat(Make(rate, channels, bits, isFloat));
}

bool CRecorderFile::SetFormat(const WaveFormat& format)
{
    wanted_ = format;
    // An open file keeps its own format, since its bytes are laid out by it; the new one then
    // waits in wanted_.
    if (!IsOpen())
        file_ = wanted_;
    return true;
}

void CRecorderFile::SetSampleRate(uint32_t rate)
{
    SetFormat(rate, GetChannels(), GetBits(), IsFloat());
}

bool CRecorderFile::SetChannels(int channels)
{
    if (channels > kMaxChannels)
        return false;
    return SetFormat(GetSampleRate(), channels, GetBits(), IsFloat());
}

void CRecorderFile::SetBits(int bits)
{
    SetFormat(GetSampleRate(), GetChannels(), bits, IsFloat());
}

void CRecorderFile::SetFloat(bool isFloat)
{
    // Make turns the width into 32 for float, so switching float off again leaves 32-bit integers,
    // not the earlier width.
    SetFormat(GetSampleRate(), GetChannels(), GetBits(), isFloat);
}

namespace {

// (|x + L| - |x - L|) / 2 clamps x to [-L, L] without a branch.
inline double clampTo(double x, double limit)
{
    // With L = 1, x = 3 gives (4 - 2) / 2 = 1, and x = 0.5 gives (1.5 - 0.5) / 2 = 0.5.
    return (std::fabs(x + limit) - std::fabs(x - limit)) * 0.5;
}

inline int32_t readLe(const uint8_t* p, int bytes)
{
    // Fewer than 4 bytes come back without sign extension; Decode restores the sign by a cast or a
    // shift.
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

inline void writeLe(uint8_t* p, int bytes, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A converter of one sample width, run over one channel's column of the interleaved frames.
template <class Convert>
void eachSample(const WaveFormat& format, int frames, int channels, int width, Convert&& convert)
{
    // In 16-bit stereo, frame 3 of channel 1 lies at 3 * 4 + 2 = 14.
    const int stride = format.blockAlign;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            convert(c, i, i * stride + c * width);
}

}  // namespace

void CRecorderFile::Decode(const WaveFormat& format, const uint8_t* bytes, int frames, float* const* channels)
{
    const int count = std::min<int>(format.channels, kMaxChannels);
    const int width = (format.bitsPerSample + 7) / 8;
    if (format.formatTag == WaveFormat::kFloat) {
        eachSample(format, frames, count, 4,
                   [&](int c, int i, int at) { std::memcpy(&channels[c][i], bytes + at, sizeof(float)); });
    } else if (width == 1) {
        // 8-bit samples are unsigned around 128: 255 becomes 1.0 and 1 becomes -1.0.
        eachSample(format, frames, count, 1,
                   [&](int c, int i, int at) { channels[c][i] = float((int(bytes[at]) - 128) / 127.0); });
    } else if (width == 2) {
        eachSample(format, frames, count, 2, [&](int c, int i, int at) {
            channels[c][i] = float(int16_t(readLe(bytes + at, 2)) / 32767.0);
        });
    } else if (width == 3) {
        eachSample(format, frames, count, 3, [&](int c, int i, int at) {
            // The shift moves the sign bit of the 24-bit value into bit 31, hence the 32-bit
            // divisor.
            channels[c][i] = float(int32_t(uint32_t(readLe(bytes + at, 3)) << 8) / 2147483647.0);
        });
    } else {
        eachSample(format, frames, count, 4, [&](int c, int i, int at) {
            channels[c][i] = float(readLe(bytes + at, 4) / 2147483647.0);
        });
    }
}

void CRecorderFile::Encode(const WaveFormat& format, const float* const* channels, int frames, uint8_t* bytes)
{
    const int count = std::min<int>(format.channels, kMaxChannels);
    const int width = (format.bitsPerSample + 7) / 8;
    if (format.formatTag == WaveFormat::kFloat) {
        eachSample(format, frames, count, 4,
                   [&](int c, int i, int at) { std::memcpy(bytes + at, &channels[c][i], sizeof(float)); });
    } else if (width == 1) {
        eachSample(format, frames, count, 1, [&](int c, int i, int at) {
            // 0.5 gives 63.5, rounded to 64 and stored as 192.
            bytes[at] = static_cast<uint8_t>(std::lround(clampTo(channels[c][i] * 127.0, 127.0)) + 128);
        });
    } else {
        // The scale is a double because a float cannot hold 2147483647 exactly. Clamping to it
        // before the cast keeps the result within the sample's width; -1.0 in 16 bits becomes
        // -32767.
        const double scale = width == 2 ? 32767.0 : width == 3 ? 8388607.0 : 2147483647.0;
        eachSample(format, frames, count, width, [&](int c, int i, int at) {
            writeLe(bytes + at, width,
                    static_cast<int32_t>(std::llround(clampTo(channels[c][i] * scale, scale))));
        });
    }
}
