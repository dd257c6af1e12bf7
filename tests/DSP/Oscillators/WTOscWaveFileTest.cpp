// The wavetable oscillator rendered to wave files and measured by sox: levels, DC and the
// fundamental's level through a narrow band-pass, for a plain saw, a 16-voice unison and warps.
#include "WTOscFixture.h"

#include "source/DSP/Oscillators/WarpModes.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SoxStats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using testsupport::soxStats;

struct Render
{
    const char* name;
    int unison;
    int warp;
    double amount;
    double rmsDb;          // expected level of the whole signal (NAN: reported only)
    double fundamentalDb;  // expected level of the fundamental alone (NAN: reported only)
};

TEST(WTOscWaveFile, LevelsAndFundamentalMeasuredBySox)
{
    constexpr double kHz = 130.8127826502993;  // C3
    constexpr int kFactor = 2;
    constexpr int kOutputSamples = 44100;
    constexpr float kHeadroom = 0.125f;
    const double headroomDb = 20.0 * std::log10(double(kHeadroom));
    // A full-scale saw: RMS 1/sqrt(3) (-4.77 dB), fundamental 2/pi peak (-6.93 dB RMS). The unison
    // and warp rows are tabled for the record (the unison sum is before the oscillator's unison
    // gain, which the level stage applies).
    const Render renders[] = {
        {"saw", 1, warp::kNoWarp, 0.0, -4.771, -6.930},
        {"saw_unison16", 16, warp::kNoWarp, 0.0, NAN, NAN},
        {"saw_bend", 1, warp::kBendPosNeg, 0.6, NAN, NAN},
        {"saw_sync", 1, warp::kSync, 0.5, NAN, NAN},
        {"saw_softclip", 1, warp::kDistSoftClip, 0.7, NAN, NAN},
    };
    const std::string dir = testsupport::scratchDir("norva_wtosc_").string();
    for (const Render& r : renders) {
        WTOscFixture f(kFactor);
        f.setFrames({WTOscFixture::saw()});
        f.slot[OscState::kParamDetune] = 0.3;
        f.table[WTOscState::kParamRandomPhase] = 1.0;  // unison voices start apart
        f.setUnison(r.unison);
        if (r.warp != warp::kNoWarp)
            f.setWarp(0, r.warp, r.amount, 0.3);
        f.start(kHz);
        f.render(2048);  // past the start
        std::vector<float> right;
        std::vector<float> left = f.render(kOutputSamples, &right);
        // sox reads through fixed point: a headroom of 18 dB keeps unison peaks unclipped.
        for (std::vector<float>* channel : {&left, &right})
            for (float& x : *channel)
                x *= kHeadroom;
        const std::string path = dir + "/" + r.name + ".wav";
        const float* channels[] = {left.data(), right.data()};
        ASSERT_EQ(mus_write(path, 44100 * kFactor, 2, kSampleFloat32LE, kHeaderRiff, channels,
                            int64_t(left.size()), nullptr, nullptr, 0),
                  0);
        auto whole = soxStats(path, "remix 1");
        auto fundamental = soxStats(path, "remix 1 sinc -t 10 110-150");
        ASSERT_EQ(whole.count("RMS lev dB"), 1u) << r.name;
        ASSERT_EQ(fundamental.count("RMS lev dB"), 1u) << r.name;
        for (auto* figures : {&whole, &fundamental})
            for (const char* key : {"Pk lev dB", "RMS lev dB"})
                (*figures)[key] -= headroomDb;
        std::printf("%-14s RMS %7.2f dB  peak %6.2f dB  DC %9.6f  fundamental %7.2f dB\n", r.name,
                    whole.at("RMS lev dB"), whole.at("Pk lev dB"), whole.at("DC offset") / kHeadroom,
                    fundamental.at("RMS lev dB"));
        EXPECT_LT(whole.at("Pk lev dB"), 18.0) << r.name;  // nothing clipped
        if (r.warp == warp::kNoWarp) {
            // The saw frame's own mean (-1/2048 of full scale) and no more: below -50 dB of the
            // signal.
            const double rms = std::pow(10.0, (whole.at("RMS lev dB") + headroomDb) / 20.0);
            EXPECT_LT(std::fabs(whole.at("DC offset")) / rms, 3e-3) << r.name;
        }
        if (!std::isnan(r.rmsDb)) {
            EXPECT_NEAR(whole.at("RMS lev dB"), r.rmsDb, 0.1) << r.name;
        }
        if (!std::isnan(r.fundamentalDb)) {
            EXPECT_NEAR(fundamental.at("RMS lev dB"), r.fundamentalDb, 0.1) << r.name;
        }
    }
}

}  // namespace
