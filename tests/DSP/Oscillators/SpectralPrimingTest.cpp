// Note-start analyses made ahead on the message thread: a note start that reads them gives the
// same output bit for bit as one that analyses its frames itself, over channels, unison counts,
// transients, warps, loops and directions; a start that moved (another start value, a random
// start, a replaced sample) finds nothing and analyses as before. The frames a slot's note starts
// analysed are read by its later starts with the same bits.
#include "SpectralOscFixture.h"

#include "source/DSP/Oscillators/SpectralPriming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <immintrin.h>
#include <string>

namespace {

constexpr double kPrimingRate = 44100.0;

struct PrimingSetUp
{
    bool stereo;
    int unison;
    bool transients;
    int warp1, warp2;
    bool loop;
    bool reverse;
    bool phaseLock;
};

std::string nameOf(const PrimingSetUp& s)
{
    return std::string(s.stereo ? "stereo" : "mono") + " unison " + std::to_string(s.unison) +
           (s.transients ? " transients" : "") + " warps " + std::to_string(s.warp1) + "/" +
           std::to_string(s.warp2) + (s.loop ? " loop" : "") + (s.reverse ? " reverse" : "") +
           (s.phaseLock ? "" : " unlocked");
}

// Two tones and a noise burst, so that frames differ from hop to hop.
std::vector<float> primingMaterial(double hz, int frames)
{
    std::vector<float> s = SpectralOscFixture::tone({{hz, 0.3}, {2.7 * hz, 0.2}}, kPrimingRate, frames);
    uint32_t seed = 12345u;
    for (int t = frames / 3; t < frames / 3 + 2000 && t < frames; ++t) {
        seed = seed * 1664525u + 1013904223u;
        s[size_t(t)] += 0.2f * (float(seed >> 8) / float(1u << 24) - 0.5f);
    }
    return s;
}

void configure(SpectralOscFixture& f, const PrimingSetUp& s)
{
    const std::vector<float> left = primingMaterial(220.0, 60000), right = primingMaterial(331.0, 60000);
    ASSERT_TRUE(f.load(left, kPrimingRate, s.stereo ? &right : nullptr));
    f.setUnison(s.unison);
    f.setSpectral(SpectralOscState::kParamTransients, s.transients ? 1.0 : 0.0);
    f.setSpectral(SpectralOscState::kParamPhaseLock, s.phaseLock ? 1.0 : 0.0);
    f.setWarp(0, s.warp1, 0.4, 0.3);
    f.setWarp(1, s.warp2, 0.6, 0.2);
    f.set(OscState::kParamStart, 0.3);
    if (s.loop) {
        f.set(SpectralOsc::kParamLoopMode, 2.5 / 5.0);
        f.set(OscState::kParamLoopStart, 0.35);
        f.set(OscState::kParamLoopEnd, 0.4);
        f.set(SpectralOsc::kParamLoopCrossfade, 0.3);
    }
    f.set(SpectralOsc::kParamReverse, s.reverse ? 1.0 : 0.0);
}

// Starts a note and renders it; answers both channels.
std::vector<float> playNote(SpectralOscFixture& f, double semitones, int samples)
{
    f.start(semitones);
    std::vector<float> right;
    std::vector<float> left = f.render(samples, &right);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// Two objects play the same two notes; between them the message thread makes the first note's
// missing analyses for one of them, whose second note then reads them and needs nothing more.
TEST(SpectralPriming, PrimedNoteStartsGiveTheSameBitsAsAnalysedOnes)
{
    std::vector<PrimingSetUp> setUps;
    for (bool stereo : {false, true})
        for (int unison : {1, 3, 7})
            for (bool transients : {false, true})
                for (auto [w1, w2] :
                     {std::pair{0, 0}, std::pair{int(spectral::kDetune), int(spectral::kSmear)},
                      std::pair{int(spectral::kMask_OSC), int(spectral::kFilterLPF)}})
                    setUps.push_back({stereo, unison, transients, w1, w2, unison == 3,
                                      transients && unison == 7, !(stereo && unison == 1)});
    for (const PrimingSetUp& s : setUps) {
        SpectralOscFixture plain(2), primed(2);
        configure(plain, s);
        configure(primed, s);
        SpectralPriming& ahead = *primed.module.spectralPriming();
        EXPECT_TRUE(sameBits(playNote(plain, 0.0, 1500), playNote(primed, 0.0, 1500))) << nameOf(s);
        ASSERT_TRUE(ahead.prepare(primed.module.currentSample(), nullptr)) << nameOf(s);
        EXPECT_TRUE(sameBits(playNote(plain, 5.0, 2600), playNote(primed, 5.0, 2600))) << nameOf(s);
        // Everything was found: nothing is left to make.
        EXPECT_FALSE(ahead.prepare(primed.module.currentSample(), nullptr)) << nameOf(s);
    }
}

// Starts the analyses were not made for: another start value, a random start, a sample replaced
// since. Each analyses its frames itself and gives what an object without analyses ahead gives.
TEST(SpectralPriming, MovedStartsAndReplacedSamplesFallBackToAnalysing)
{
    const PrimingSetUp s{true, 7, false, 0, 0, false, false, true};
    SpectralOscFixture plain(2), primed(2);
    configure(plain, s);
    configure(primed, s);
    SpectralPriming& ahead = *primed.module.spectralPriming();
    playNote(plain, 0.0, 100);
    playNote(primed, 0.0, 100);
    ASSERT_TRUE(ahead.prepare(primed.module.currentSample(), nullptr));

    // Another start: missed, and made for the next start at that value.
    for (SpectralOscFixture* f : {&plain, &primed})
        f->set(OscState::kParamStart, 0.5);
    EXPECT_TRUE(sameBits(playNote(plain, 2.0, 1500), playNote(primed, 2.0, 1500)));
    EXPECT_TRUE(ahead.prepare(primed.module.currentSample(), nullptr));
    EXPECT_TRUE(sameBits(playNote(plain, 2.0, 1500), playNote(primed, 2.0, 1500)));
    EXPECT_FALSE(ahead.prepare(primed.module.currentSample(), nullptr));

    // Another floating-point mode (the process call's: flush to zero, rounding toward zero)
    // rounds otherwise: the analyses made under the test's own mode are not read.
    {
        const unsigned saved = _mm_getcsr();
        _mm_setcsr(0xFFC0u);
        const std::vector<float> a = playNote(plain, 2.0, 1500), b = playNote(primed, 2.0, 1500);
        _mm_setcsr(saved);
        EXPECT_TRUE(sameBits(a, b));
        EXPECT_TRUE(ahead.prepare(primed.module.currentSample(), nullptr));
        // The slot keeps the analyses of one mode: back in the test's own, they are made again.
        EXPECT_TRUE(sameBits(playNote(plain, 2.0, 1500), playNote(primed, 2.0, 1500)));
        EXPECT_TRUE(ahead.prepare(primed.module.currentSample(), nullptr));
    }

    // A random start moves from note to note: nothing is recorded to be made.
    for (SpectralOscFixture* f : {&plain, &primed})
        f->set(SpectralOsc::kParamRandomStart, 0.8);
    EXPECT_TRUE(sameBits(playNote(plain, 0.0, 1500), playNote(primed, 0.0, 1500)));
    EXPECT_FALSE(ahead.prepare(primed.module.currentSample(), nullptr));
    for (SpectralOscFixture* f : {&plain, &primed})
        f->set(SpectralOsc::kParamRandomStart, 0.0);

    // A replaced sample: the analyses of the old one are not read, and those the note start asked
    // for are made only for the sample that asked.
    const std::vector<float> other = primingMaterial(500.0, 30000);
    ASSERT_TRUE(plain.load(other, kPrimingRate, &other));
    ASSERT_TRUE(primed.load(other, kPrimingRate, &other));
    EXPECT_TRUE(sameBits(playNote(plain, 0.0, 1500), playNote(primed, 0.0, 1500)));
    const std::vector<float> third = primingMaterial(700.0, 30000);
    ASSERT_TRUE(primed.load(third, kPrimingRate, &third));
    EXPECT_FALSE(ahead.prepare(primed.module.currentSample(), nullptr));
}

// Notes of one slot starting at one place (a chord played on several voices' objects) read the
// frames the first start analysed and sound as a note the slot never analysed before; a start
// whose sample or band limits changed meanwhile does not read what was made for the old ones, nor
// one from another place.
TEST(SpectralPriming, LaterStartsOfTheSlotReadTheFramesEarlierOnesAnalysed)
{
    struct Change
    {
        const char* name;
        void (*apply)(SpectralOscFixture&);
    };
    const Change changes[] = {
        {"nothing", [](SpectralOscFixture&) {}},
        {"band limits", [](SpectralOscFixture& f) { f.setSpectral(SpectralOscState::kParamFreqLo, 0.3); }},
        {"start", [](SpectralOscFixture& f) { f.set(OscState::kParamStart, 0.5); }},
        {"sample",
         [](SpectralOscFixture& f) {
             const std::vector<float> other = primingMaterial(500.0, 60000);
             ASSERT_TRUE(f.load(other, kPrimingRate, &other));
         }},
    };
    for (bool stereo : {false, true})
        for (bool transients : {false, true})
            for (int warp : {0, int(spectral::kSmear)})
                for (const Change& change : changes) {
                    const PrimingSetUp s{stereo, 1, transients, warp, 0, false, false, true};
                    const std::string name = nameOf(s) + ", changed: " + change.name;
                    SpectralOscFixture shared(2), alone(2);
                    configure(shared, s);
                    configure(alone, s);
                    playNote(shared, 3.0, 300);
                    change.apply(shared);
                    change.apply(alone);
                    shared.replaceObject();
                    EXPECT_TRUE(sameBits(playNote(shared, -4.0, 2600), playNote(alone, -4.0, 2600))) << name;
                }
}

}  // namespace
