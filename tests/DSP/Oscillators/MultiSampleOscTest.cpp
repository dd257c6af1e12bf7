// The multisample oscillator: zone choice by zone note (Timbre, Octave, Coarse Pitch), velocity,
// round robin and random ranges; the sounding pitch; unison and start delays; release regions,
// choke groups, legato and glide starts; the hand-over of instruments and sample audio; regions
// with bad values.
#include "tests/DSP/Oscillators/MultiSampleOscFixture.h"
#include "tests/support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

using Fixture = MultiSampleOscFixture;
using MS = MultiSampleOscState;

// The largest step between neighbouring samples from `from` on.
float largestStep(const std::vector<float>& s, size_t from = 1)
{
    float m = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < s.size(); ++i)
        m = std::max(m, std::fabs(s[i] - s[i - 1]));
    return m;
}

const libsfz::Region* playedRegion(const MultiSampleOsc& osc, int zone = 0)
{
    return osc.zoneVoice(0).zones > zone ? osc.zoneVoice(0).players[size_t(zone)].region() : nullptr;
}

// Two zones split at key 65: the low one quiet, the high one loud, both a 441 Hz sine at their key
// centre. The zone note picks the zone; the voice's pitch alone sets the sounding pitch.
TEST(MultiSampleOsc, ZoneNoteChoosesTheZoneAndThePitchFollowsTheVoice)
{
    struct Case
    {
        const char* name;
        int note;
        double timbre, octave, coarse;  // semitones, octaves, semitones
        bool high;
        double soundingNote;
    };
    const Case cases[] = {
        {"key centre 69 on a 440 Hz note", 69, 0, 0, 0, true, 69},
        {"timbre +12 takes the zone an octave lower", 69, 12, 0, 0, false, 69},
        {"timbre -12 takes the zone an octave higher", 60, -12, 0, 0, true, 60},
        {"octave +1 moves zone and pitch", 60, 0, 1, 0, true, 72},
        {"coarse +12 moves only the pitch", 60, 0, 0, 12, false, 72},
    };
    Fixture f;
    f.writeSample("low.wav", Fixture::sine(441.0, 8820, 0.1));
    f.writeSample("high.wav", Fixture::sine(441.0, 8820, 0.4));
    ASSERT_TRUE(f.load("<region> sample=low.wav lokey=0 hikey=64 pitch_keycenter=57\n"
                       "<region> sample=high.wav lokey=65 hikey=127 pitch_keycenter=69\n"));
    for (const Case& c : cases) {
        f.setModule(MS::kParamTimbreShift, 0.5 + c.timbre / 128.0);
        f.set(OscState::kParamOctave, (4.5 + c.octave) / 9.0);
        f.set(OscState::kParamCoarsePit, 0.5 + c.coarse / 128.0);
        f.start(c.note);
        std::vector<float> right;
        const std::vector<float> left = f.render(3000, &right);
        const libsfz::Region* r = playedRegion(f.osc());
        ASSERT_NE(r, nullptr) << c.name << " zone note " << f.osc().zoneNote() << " zones "
                              << f.osc().zoneVoice(0).zones;
        EXPECT_EQ(r->pitch_keycenter, c.high ? 69 : 57) << c.name;
        const double keyCentre = c.high ? 69.0 : 57.0;
        const double expected = 441.0 * std::exp2((c.soundingNote - keyCentre) / 12.0);
        const double hz = testsupport::zeroCrossingFrequency(left, right, 500, int64_t(left.size()), 44100.0);
        EXPECT_NEAR(1200.0 * std::log2(hz / expected), 0.0, 1.0) << c.name << ": " << hz;
        EXPECT_NEAR(Fixture::rms(left, 500) / (c.high ? 0.4 : 0.1), 4.0 * std::sqrt(0.5) / std::sqrt(2.0),
                    0.05)
            << c.name;
    }
}

// Three partners of a sequence set sound in turn on successive notes; a note that matches only some
// of them still advances the set. Two random halves never sound together and both occur.
TEST(MultiSampleOsc, RoundRobinTakesTurnsAndRandomRangesSplitOneValue)
{
    Fixture f;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "lo.wav", "hi.wav"})
        f.writeSample(name, Fixture::sine(441.0, 4410));
    ASSERT_TRUE(f.load("<group> seq_length=3\n"
                       "<region> sample=a.wav lokey=60 hikey=62 seq_position=1\n"
                       "<region> sample=b.wav lokey=60 hikey=62 seq_position=2\n"
                       "<region> sample=c.wav key=62 seq_position=3\n"
                       "<group>\n"
                       "<region> sample=lo.wav key=70 lorand=0 hirand=0.5\n"
                       "<region> sample=hi.wav key=70 lorand=0.5 hirand=1\n"));
    const auto& regions = f.state().playedInstrument()->regions();
    const libsfz::Region* expected[] = {&regions[0], &regions[1], nullptr, &regions[0], &regions[1], nullptr};
    for (int k = 0; k < 6; ++k) {
        f.start(60);
        EXPECT_EQ(playedRegion(f.osc()), expected[k]) << "note " << k;
    }
    f.start(62);
    EXPECT_EQ(playedRegion(f.osc()), &regions[0]);
    int low = 0, high = 0;
    for (int k = 0; k < 40; ++k) {
        f.start(70);
        ASSERT_EQ(f.osc().zoneVoice(0).zones, 1);
        const libsfz::Region* r = playedRegion(f.osc());
        low += r == &regions[3] ? 1 : 0;
        high += r == &regions[4] ? 1 : 0;
    }
    EXPECT_EQ(low + high, 40);
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
}

// "Rand Phase" delays the unison voices that get a random offset (not voice 0 of an odd count, not
// voices 0 and 1 of an even one); "Delay" holds every voice back, a delay of n samples silencing
// n - 1 of them.
TEST(MultiSampleOsc, UnisonRandomOffsetsAndTheStartDelay)
{
    Fixture f;
    f.writeSample("dc.wav", std::vector<float>(4410, 0.5f));
    ASSERT_TRUE(f.load("<region> sample=dc.wav\n"));
    f.setModule(MS::kParamRandomPhase, 1.0);
    for (int count : {1, 3, 4}) {
        f.setUnison(count);
        f.start(60);
        const int firstRandom = count == 1 ? 0 : count % 2 == 1 ? 1 : 2;
        for (int u = 0; u < count; ++u)
            EXPECT_EQ(f.osc().zoneVoice(u).players[0].position() < 0.0, u >= firstRandom)
                << count << " voices, voice " << u;
    }
    f.setModule(MS::kParamRandomPhase, 0.0);
    f.setUnison(1);
    for (int n : {1, 5}) {
        f.setModule(MS::kParamEnvDelay, std::pow((double(n) + 0.5) / (8.0 * 44100.0), 0.2));
        f.start(60);
        ASSERT_EQ(f.osc().zoneVoice(0).delay, n);
        const std::vector<float> out = f.render(8);
        for (int i = 0; i < n - 1; ++i)
            EXPECT_EQ(out[size_t(i)], 0.0f) << n << " at " << i;
        EXPECT_NE(out[size_t(n - 1)] + out[size_t(n)], 0.0f) << n;
    }
}

// Note-off releases the sounding zone (no click) and starts the release region after it; another
// voice's note in the group named by off_by chokes the zone smoothly; a legato note keeps the zone
// playing; a glide start continues the source voice's zones retuned; the voice hears when its last
// player ends.
TEST(MultiSampleOsc, ReleaseRegionsChokeGroupsLegatoAndGlideStarts)
{
    Fixture f;
    f.writeSample("loop.wav", Fixture::sine(441.0, 44100, 0.2));
    // Whole cycles: the release sample ends at a zero crossing.
    f.writeSample("rel.wav", Fixture::sine(441.0, 2200, 0.2));
    f.writeSample("hit.wav", Fixture::sine(441.0, 2205, 0.2));
    ASSERT_TRUE(f.load("<region> sample=loop.wav key=60 group=1 off_by=2 ampeg_release=0.02\n"
                       "<region> sample=rel.wav key=60 trigger=release ampeg_release=0.02\n"
                       "<region> sample=hit.wav key=62 group=2\n"));
    const auto& regions = f.state().playedInstrument()->regions();

    f.start(60);
    std::vector<float> out = f.render(2000);
    f.osc().releaseZonesForNote();
    ASSERT_EQ(f.osc().zoneVoice(0).zones, 2);
    EXPECT_EQ(f.osc().zoneVoice(0).players[0].stage(), SfzRegionPlayer::kRelease);
    EXPECT_EQ(playedRegion(f.osc(), 1), &regions[1]);
    const std::vector<float> tail = f.render(6000);
    out.insert(out.end(), tail.begin(), tail.end());
    const float sineStep = 0.2f * 2.83f * 2.0f * float(M_PI) * 441.0f / 44100.0f;
    EXPECT_LT(largestStep(out), 2.5f * sineStep);
    EXPECT_FALSE(f.osc().sounding());
    EXPECT_GE(f.reports.count, 1);
    EXPECT_EQ(f.reports.lastSource, 4);

    f.start(60);
    (void)f.render(1000);
    f.osc().chokeGroup(61, 1.0f);
    EXPECT_NE(f.osc().zoneVoice(0).players[0].stage(), SfzRegionPlayer::kRelease);
    f.osc().chokeGroup(62, 1.0f);
    EXPECT_EQ(f.osc().zoneVoice(0).players[0].stage(), SfzRegionPlayer::kRelease);
    EXPECT_LT(largestStep(f.render(2000)), 2.5f * sineStep);

    f.start(60);
    (void)f.render(500);
    const double before = f.osc().zoneVoice(0).players[0].position();
    f.start(64, 1.0f, MultiSampleOsc::kStartLegato);
    EXPECT_EQ(f.osc().zoneVoice(0).players[0].position(), before);
    EXPECT_EQ(f.osc().zoneNote(), 60);

    f.osc(1).setNotePitch(Fixture::notePitch(72), 0.0);
    f.osc(1).startFromGlideSource(72, 0, f.osc());
    const SfzRegionPlayer& from = f.osc().zoneVoice(0).players[0];
    const SfzRegionPlayer& to = f.osc(1).zoneVoice(0).players[0];
    EXPECT_EQ(f.osc(1).zoneVoice(0).zones, 1);
    EXPECT_EQ(to.position(), from.position());
    EXPECT_NEAR(to.baseStep() / from.baseStep(), 2.0, 1e-9);
}

// A load that replaces the instrument while players sound: the next render drops them unread;
// the replaced instrument lives until a block has started after the hand-over (or at once while
// no block runs). Sample audio replaced in place drops the players too.
TEST(MultiSampleOsc, HandOverDropsPlayersAndRetiredInstrumentsWaitForALaterBlock)
{
    Fixture f;
    f.writeSample("s.wav", Fixture::sine(441.0, 44100, 0.2));
    f.writeSample("t.wav", Fixture::sine(220.0, 22050, 0.2));
    ASSERT_TRUE(f.load("<region> sample=s.wav\n", "a.sfz"));
    BlockStartClock& clock = f.shared.blockClock;
    for (bool inBlock : {true, false}) {
        f.start(60);
        (void)f.render(100);
        std::weak_ptr<libsfz::Sound> replaced = f.state().instrument();
        if (inBlock)
            clock.enter();
        ASSERT_TRUE(f.load("<region> sample=s.wav\n", inBlock ? "b.sfz" : "c.sfz"));
        f.state().releaseRetiredInstruments();
        EXPECT_EQ(replaced.expired(), !inBlock);
        const std::vector<float> out = f.render(10);
        EXPECT_EQ(f.osc().zoneVoice(0).zones, 0);
        EXPECT_EQ(Fixture::rms(out), 0.0);
        if (inBlock) {
            clock.leave();
            clock.enter();
            f.state().releaseRetiredInstruments();
            EXPECT_TRUE(replaced.expired());
            clock.leave();
        }
    }
    f.start(60);
    (void)f.render(100);
    ASSERT_EQ(f.osc().zoneVoice(0).zones, 1);
    ASSERT_TRUE(f.state().replaceSample(f.folder + "/s.wav", f.folder + "/t.wav", nullptr));
    (void)f.render(10);
    EXPECT_EQ(f.osc().zoneVoice(0).zones, 0);
    f.start(60);
    EXPECT_NEAR(f.osc().zoneVoice(0).players[0].baseStep() * 32768.0, 1.0, 1e-9);
}

// A slot without an instrument has nothing for its voices to play: notes start, release and render
// silence. Once the slot is given an instrument its voices play it, and so do the voices of a slot
// that receives it in a swap.
TEST(MultiSampleOsc, VoicesPlayWhateverInstrumentTheirSlotIsGiven)
{
    Fixture f;
    Fixture other;
    f.start(60);
    EXPECT_FALSE(f.osc().sounding());
    f.osc().releaseZonesForNote();
    EXPECT_EQ(Fixture::rms(f.render(100)), 0.0);
    EXPECT_EQ(f.osc().zoneVoice(0).zones, 0);

    f.writeSample("s.wav", Fixture::sine(441.0, 44100, 0.2));
    ASSERT_TRUE(f.load("<region> sample=s.wav\n"));
    f.start(60);
    EXPECT_GT(Fixture::rms(f.render(1000)), 0.1);

    OscState::swapOscillators(f.module, other.module);
    other.start(60);
    f.start(60);
    EXPECT_GT(Fixture::rms(other.render(1000)), 0.1);
    EXPECT_EQ(Fixture::rms(f.render(1000)), 0.0);
}

// Regions with values far outside what makes sense start and play bounded, finite and in range.
TEST(MultiSampleOsc, RegionsWithBadValuesStayBoundedAndSilentWhereNothingPlays)
{
    const char* regions[] = {
        "transpose=2000 tune=-99999",
        "pitch_keycenter=-5000",
        "pitch_keytrack=99999",
        "loop_mode=loop_continuous loop_crossfade=-3 loop_start=10 loop_end=20",
        "loop_mode=loop_continuous loop_start=100 loop_end=99999999",
        "offset=99999999",
        "end=0",
        "end=-1",
        "volume=1000",
        "amp_keytrack=1000 amp_keycenter=-100",
        "ampeg_attack=-5 ampeg_decay=1e30 ampeg_sustain=-50 ampeg_release=-1",
    };
    Fixture f;
    f.writeSample("s.wav", Fixture::sine(441.0, 2000, 0.5));
    f.writeSample("one.wav", {0.5f});
    f.setUnison(2);
    int serial = 0;
    for (const char* opcodes : regions) {
        ASSERT_TRUE(f.load(std::string("<region> sample=s.wav ") + opcodes + "\n<region> sample=one.wav " +
                               opcodes + "\n",
                           "bad" + std::to_string(serial++) + ".sfz"));
        f.start(60);
        for (float x : f.render(2500))
            ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 1e6f) << opcodes;
    }
}

}  // namespace
