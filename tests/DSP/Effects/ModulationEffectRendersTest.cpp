// Renders through the modulation and delay effects written as wave files and measured with sox:
// levels, clipping, DC and stereo spread of each effect at its defaults, the shifter's sidebands
// by sox band-pass filters, and a resampled tone's frequency and level.
#include "DSP/Effects/EffectTestSupport.h"

#include "source/DSP/Effects/VellBode.h"
#include "source/DSP/Effects/VellChorus.h"
#include "source/DSP/Effects/VellDelay.h"
#include "source/DSP/Effects/VellFlanger.h"
#include "source/DSP/Effects/VellHyperD.h"
#include "source/DSP/Effects/VellPhaser.h"
#include "source/DSP/Resampling/BandlimitedResampler.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace effect_test;

namespace {

std::string writeWav(const std::string& name, const std::vector<float>& left, const std::vector<float>& right,
                     int rate = static_cast<int>(kRate))
{
    const std::string path = testing::TempDir() + name + ".wav";
    const float* channels[] = {left.data(), right.data()};
    EXPECT_EQ(mus_write(path, rate, 2, kSampleFloat32LE, kHeaderRiff, channels,
                        static_cast<int64_t>(left.size()), nullptr, nullptr, 0),
              0);
    return path;
}

std::string run(const std::string& command)
{
    std::string out;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    return out;
}

// The rows of `sox <file> -n <effects> stats`, by label: Overall, Left, Right (or one value for a
// mono chain).
std::map<std::string, std::vector<double>> soxStats(const std::string& path, const std::string& effects = "")
{
    std::map<std::string, std::vector<double>> rows;
    std::istringstream lines(run("sox " + path + " -n " + effects + " stats"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 12)
            continue;
        std::string label = line.substr(0, 11);
        while (!label.empty() && label.back() == ' ')
            label.pop_back();
        std::istringstream values(line.substr(11));
        std::string v;
        while (values >> v)
            rows[label].push_back(v == "-inf" ? -1e9 : std::strtod(v.c_str(), nullptr));
    }
    return rows;
}

// RMS in dB of one channel (1 or 2) in a band, past the filter's edges.
double bandRmsDb(const std::string& path, int channel, double from, double to)
{
    const auto rows = soxStats(path, "remix " + std::to_string(channel) + " sinc -t 20 " +
                                         std::to_string(static_cast<int>(from)) + "-" +
                                         std::to_string(static_cast<int>(to)) + " trim 0.25 0.5");
    const auto it = rows.find("RMS lev dB");
    return it == rows.end() || it->second.empty() ? 1e9 : it->second[0];
}

double rmsDb(const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += static_cast<double>(v) * v;
    return 10.0 * std::log10(sum / static_cast<double>(x.size()));
}

}  // namespace

// Each effect at its defaults (wet where the default is dry) on stereo noise at -12 dB: no
// clipping, no DC, a level near the input's, and the spreading effects make the channels differ.
TEST(ModulationEffectRenders, LevelsAndSpreadBySox)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<VellFX>()> make;
        std::vector<std::pair<int32_t, double>> settings;
        double spreadAtLeastDb;  // L - R below the input level by at most this much
    };
    const Case cases[] = {
        {"chorus", [] { return std::make_unique<VellChorus>(0); }, {}, -30.0},
        {"flanger", [] { return std::make_unique<VellFlanger>(0); }, {}, -30.0},
        {"phaser", [] { return std::make_unique<VellPhaser>(0); }, {}, -40.0},
        {"delay", [] { return std::make_unique<VellDelay>(0); }, {}, -1e9},
        {"hyper", [] { return std::make_unique<VellHyperD>(0); }, {{VellHyperD::kParamDimEWet, 0.5}}, -20.0},
        {"shifter", [] { return std::make_unique<VellBode>(0); }, {{VellBode::kParamShift, 0.55}}, -20.0},
    };
    const std::vector<float> inL = noise(96000, 3), inR = noise(96000, 4);
    std::vector<float> scaledL(inL.size()), scaledR(inR.size());
    for (size_t i = 0; i < inL.size(); ++i) {
        scaledL[i] = 0.25f * inL[i];
        scaledR[i] = 0.25f * inR[i];
    }
    const double inputDb = rmsDb(scaledL);
    std::mt19937_64 generator(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VellFX> effect = c.make();
        if (auto* random = dynamic_cast<VellRandom*>(effect.get()))
            random->setRandomGenerator(&generator);
        std::vector<double> p = defaultsOf(*effect);
        for (const auto& [index, value] : c.settings)
            p[static_cast<size_t>(index)] = value;
        settle(*effect, p, 4800);
        std::vector<float> l = scaledL, r = scaledR;
        render(*effect, l, r, p);
        const std::string path = writeWav(std::string("render_") + c.name, l, r);
        const auto stats = soxStats(path, "trim 0.5");
        ASSERT_EQ(stats.count("RMS lev dB"), 1u);
        for (int ch = 1; ch <= 2; ++ch) {
            EXPECT_LT(stats.at("Pk lev dB")[static_cast<size_t>(ch)], -1.0) << ch;
            EXPECT_LT(std::fabs(stats.at("DC offset")[static_cast<size_t>(ch)]), 0.01) << ch;
            EXPECT_NEAR(stats.at("RMS lev dB")[static_cast<size_t>(ch)], inputDb, 6.0) << ch;
        }
        std::remove(path.c_str());

        // The channels' difference, from a mono input.
        std::vector<float> ml = scaledL, mr = scaledL;
        effect->clear();
        settle(*effect, p, 4800);
        render(*effect, ml, mr, p);
        const std::string monoPath = writeWav(std::string("render_mono_") + c.name, ml, mr);
        const auto side = soxStats(monoPath, "remix 1,2v-1 trim 0.5");
        EXPECT_GT(side.at("RMS lev dB")[0], inputDb + c.spreadAtLeastDb);
        std::remove(monoPath.c_str());
    }
}

// Shift +200 Hz on a 1 kHz tone at -12 dB, measured in 80 Hz bands by sox: left at 800 Hz, right at
// 1200 Hz at the input's level within 0.5 dB; the carrier and the other sideband 60 dB below.
TEST(ModulationEffectRenders, ShifterSidebandsBySox)
{
    VellBode bode(0);
    std::vector<double> p = defaultsOf(bode);
    p[VellBode::kParamRange] = std::log(10000.0) / std::log(50000.0);  // 1 kHz
    p[VellBode::kParamShift] = 0.6;                                    // +20 %
    settle(bode, p, 24000);
    std::vector<float> l = sine(1000.0, 48000, 0.25), r = l;
    render(bode, l, r, p);
    const std::string path = writeWav("render_shift", l, r);
    const double toneDb = 20.0 * std::log10(0.25 / std::sqrt(2.0));
    const struct
    {
        int channel;
        double wanted, other;
    } channels[] = {{1, 800.0, 1200.0}, {2, 1200.0, 800.0}};
    for (const auto& c : channels) {
        SCOPED_TRACE(c.channel);
        const double wanted = bandRmsDb(path, c.channel, c.wanted - 40.0, c.wanted + 40.0);
        EXPECT_NEAR(wanted, toneDb, 0.5);
        EXPECT_LT(bandRmsDb(path, c.channel, c.other - 40.0, c.other + 40.0), wanted - 60.0);
        EXPECT_LT(bandRmsDb(path, c.channel, 960.0, 1040.0), wanted - 60.0);
    }
    std::remove(path.c_str());
}

// A 1 kHz tone taken from 48 to 44.1 kHz: sox finds 1 kHz at the new rate and the same level.
TEST(ModulationEffectRenders, ResampledToneBySox)
{
    const std::vector<float> in = sine(1000.0, 48000, 0.5);
    BandlimitedResampler resampler;
    std::vector<float> out;
    float y = 0.0f;
    for (const float x : in) {
        int32_t consumed = 0;
        if (resampler.process(44100.0 / 48000.0, &x, 1, consumed, y))
            out.push_back(y);
    }
    const std::string path = writeWav("render_resampled", out, out, 44100);
    EXPECT_NE(run("soxi -r " + path).find("44100"), std::string::npos);
    const std::string stat = run("sox " + path + " -n remix 1 trim 0.1 0.5 stat");
    const auto at = stat.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat;
    EXPECT_NEAR(std::strtod(stat.c_str() + at + 18, nullptr), 1000.0, 3.0);
    const auto stats = soxStats(path, "remix 1 trim 0.1 0.5");
    EXPECT_NEAR(stats.at("RMS lev dB")[0], 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.05);
    std::remove(path.c_str());
}
