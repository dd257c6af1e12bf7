// Device formats written by the converters and read back by sox: a sine at half scale in int16,
// int24 and int32 keeps its level, and the soft clip holds a hot sine at full scale.
#include "host/audio/converters/ConverterTable.h"
#include "support/CommandOutput.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;

std::vector<float> sine(double amplitude)
{
    std::vector<float> samples(kRate / 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate));
    return samples;
}

// sox's "stats" line value (for example "Pk lev dB") of a raw signed file.
double soxStat(const std::string& file, int bits, const std::string& key)
{
    const std::string output =
        testsupport::commandOutput("sox -t raw -r 48000 -e signed-integer -b " + std::to_string(bits) +
                                   " -c 1 -L '" + file + "' -n stats 2>&1");
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size()));
    }
    ADD_FAILURE() << "no " << key << " in: " << output;
    return 0;
}

template <class T>
void writeRaw(const std::string& path, const std::vector<T>& data)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size() * sizeof(T)));
}

TEST(ConvertersWithSox, DeviceFormatsKeepTheLevelAndTheSoftClipHoldsFullScale)
{
    testsupport::TempHome folder;
    const std::string base = std::getenv("HOME");
    const ConverterTable simd = WithSse2Converters(WithSseConverters(ScalarConverters()));
    const std::vector<float> half = sine(0.5);
    const int n = static_cast<int>(half.size());

    for (const ConverterTable* table : {&ScalarConverters(), &simd}) {
        std::vector<int16_t> s16(half.size());
        table->FloatToInt16(half.data(), s16.data(), n);
        writeRaw(base + "/s16.raw", s16);
        std::vector<uint8_t> s24(3 * half.size());
        table->FloatToInt24(half.data(), s24.data(), n);
        writeRaw(base + "/s24.raw", s24);
        std::vector<int32_t> s32(half.size());
        table->FloatToInt32(half.data(), s32.data(), n);
        writeRaw(base + "/s32.raw", s32);
        for (const auto& [file, bits] :
             {std::pair{"/s16.raw", 16}, std::pair{"/s24.raw", 24}, std::pair{"/s32.raw", 32}}) {
            EXPECT_NEAR(soxStat(base + file, bits, "Pk lev dB"), -6.02, 0.02) << file;
            EXPECT_NEAR(soxStat(base + file, bits, "RMS lev dB"), -9.03, 0.02) << file;
        }
    }

    std::vector<float> hot = sine(4.0);  // beyond 3: the soft clip's ceiling
    simd.SoftClipFloat(hot.data(), n);
    EXPECT_EQ(simd.PeakFloat(hot.data(), n), 1.0f);
    std::vector<int32_t> clipped(hot.size());
    simd.FloatToInt32(hot.data(), clipped.data(), n);
    writeRaw(base + "/clip.raw", clipped);
    EXPECT_NEAR(soxStat(base + "/clip.raw", 32, "Pk lev dB"), 0.0, 0.01);
    // Between a full-scale sine (-3 dB) and a full-scale square (0 dB).
    const double rms = soxStat(base + "/clip.raw", 32, "RMS lev dB");
    EXPECT_GT(rms, -3.0);
    EXPECT_LT(rms, 0.0);
}

}  // namespace
