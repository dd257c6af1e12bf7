// The multisample oscillator: zone choice by zone note (Timbre, Octave, Coarse Pitch), velocity,
// round robin and random ranges; the sounding pitch; unison and start delays; release regions,
// choke groups, legato and glide starts; the hand-over of instruments and sample audio; regions
// with bad values.
#include "tests/DSP/Oscillators/MultiSampleOscFixture.h"
#include "tests/Modules/Samples/SfzTestSupport.h"
#include "tests/support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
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

// The hand-made instrument of the test data (two includes, a key-split group with a velocity layer
// and a loop, a release set of two turns with a random half): which regions sound for a key,
// velocity and trigger, in the instrument's order, and whose turn it is on successive releases.
TEST(MultiSampleOsc, ZoneChoiceOverTheHandMadeSet)
{
    namespace fs = std::filesystem;
    Fixture f;
    const fs::path set = sfztest::testData() / "sfz";
    fs::copy(set, fs::path(f.folder) / "sfz", fs::copy_options::recursive);
    // Every sample the set names (as its parsed table lists them), a short sine.
    std::ifstream table(set / "piano.expected.txt");
    for (std::string line; std::getline(table, line);)
        if (const size_t at = line.find(" sample="); line.starts_with("region") && at != std::string::npos) {
            const fs::path path = fs::path("sfz") / line.substr(at + 8);
            fs::create_directories(fs::path(f.folder) / path.parent_path());
            f.writeSample(path.string(), Fixture::sine(441.0, 4410));
        }
    ASSERT_TRUE(f.state().loadSfz(f.folder + "/sfz/Inst/piano.sfz"));
    f.state().waitForLoading();
    ASSERT_NE(f.state().playedInstrument(), nullptr);
    const auto sounding = [&](int key, int velocity, int trigger, bool firstOnly) {
        f.osc().resetZonePlayers();
        f.osc().startNote(key, float(velocity) / 127.0f, trigger, firstOnly);
        std::string names;
        for (int z = 0; z < f.osc().zoneVoice(0).zones; ++z) {
            const libsfz::Region* r = f.osc().zoneVoice(0).players[size_t(z)].region();
            names += (names.empty() ? "" : ", ") +
                     (r != nullptr ? fs::path(r->sample->path).filename().string() : std::string("(none)"));
        }
        return names;
    };
    struct Case
    {
        int key, velocity;
        const char* regions;
    };
    const Case attacks[] = {
        {35, 100, ""},
        {36, 100, "hit.wav, Pad Long.wav"},
        {48, 100, "C3.wav, Pad Long.wav, violin.wav, cello.flac"},
        {49, 63, "Soft C#3.wav, Pad Long.wav, violin.wav, cello.flac"},
        {50, 64, "Pad Long.wav, violin.wav, cello.flac"},
        {59, 1, "Pad Long.wav, violin.wav, cello.flac"},
        {60, 127, "violin.wav, cello.flac"},
        {72, 0, "violin.wav, cello.flac"},
        {73, 100, ""},
    };
    for (const Case& c : attacks)
        EXPECT_EQ(sounding(c.key, c.velocity, libsfz::kTriggerFirst, false), c.regions)
            << "key " << c.key << " velocity " << c.velocity;
    // Release regions answer only the release trigger; attack notes leave their turns alone.
    // Turn 1 plays rr1.wav, turn 2 rr2.wav for the lower half of the random values only.
    int second = 0, nothing = 0;
    for (int k = 0; k < 24; ++k) {
        const std::string played = sounding(60, 100, libsfz::kTriggerRelease, true);
        if (k % 2 == 0) {
            EXPECT_EQ(played, "rr1.wav") << k;
        } else {
            EXPECT_TRUE(played == "rr2.wav" || played.empty()) << k << ": " << played;
            second += played == "rr2.wav" ? 1 : 0;
            nothing += played.empty() ? 1 : 0;
        }
        EXPECT_EQ(sounding(48, 100, libsfz::kTriggerFirst, false), attacks[2].regions);
    }
    EXPECT_GT(second, 0);
    EXPECT_GT(nothing, 0);
}

// "Env Override" replaces every region's envelope (its delay and slow attack go; its vel2 values
// still add); "Vel Track Override" replaces the regions' amp_veltrack.
TEST(MultiSampleOsc, EnvelopeAndVelocityTrackOverrides)
{
    Fixture f;
    f.writeSample("dc.wav", std::vector<float>(22050, 0.25f));
    ASSERT_TRUE(f.load("<region> sample=dc.wav key=60 ampeg_delay=0.05 ampeg_attack=0.5 amp_veltrack=0\n"
                       "<region> sample=dc.wav key=61 ampeg_vel2delay=0.05\n"));
    f.setModule(MS::kParamEnvAttack, 0.0);
    f.setModule(MS::kParamEnvHold, 0.0);
    f.setModule(MS::kParamEnvDecay, 0.0);
    f.setModule(MS::kParamEnvSustain, 1.0);
    // The level at 10 ms, 80 ms and 0.3 s of a note.
    const auto levels = [&](int note, float velocity) {
        f.start(note, velocity);
        const std::vector<float> out = f.render(13230);
        return std::array<float, 3>{out[441], out[3528], out[13229]};
    };
    const std::array<float, 3> full = [&] {
        f.setModule(MS::kParamEnvOverride, 1.0);
        return levels(60, 1.0f);
    }();
    ASSERT_GT(full[0], 0.5f);
    struct Case
    {
        const char* name;
        bool envOverride, velOverride;
        double velTrack;
        int note;
        float velocity;
        std::array<double, 3> expected;  // times the overridden full level
    };
    const Case cases[] = {
        {"region delay and attack", false, false, 0.0, 60, 1.0f, {0.0, 0.06, 0.5}},
        {"override: at once", true, false, 0.0, 60, 1.0f, {1.0, 1.0, 1.0}},
        {"override keeps vel2delay", true, false, 0.0, 61, 1.0f, {0.0, 1.0, 1.0}},
        {"region veltrack 0", true, false, 0.0, 60, 0.5f, {1.0, 1.0, 1.0}},
        {"vel track 100 %", true, true, 1.0, 60, 0.5f, {0.25, 0.25, 0.25}},
        {"vel track 50 %", true, true, 0.5, 60, 0.5f, {0.5, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        f.setModule(MS::kParamEnvOverride, c.envOverride ? 1.0 : 0.0);
        f.setModule(MS::kParamVelTrackOverride, c.velOverride ? 1.0 : 0.0);
        f.setModule(MS::kParamVelTrack, c.velTrack);
        const std::array<float, 3> got = levels(c.note, c.velocity);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k] / full[k], c.expected[k], 0.02) << c.name << " at point " << k;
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

// Unison voices that join a sounding note continue its zones where the last voice plays them; a
// change of "Warp Var" alone reaches every player; the editor sees the zone started last, the
// oscillator that started it and its play position.
TEST(MultiSampleOsc, JoiningUnisonVoicesWarpSecondValuesAndTheDisplayedZone)
{
    Fixture f;
    f.writeSample("s.wav", Fixture::sine(441.0, 44100, 0.2));
    ASSERT_TRUE(f.load("<region> sample=s.wav\n<region> sample=s.wav key=60 tune=5\n"));
    f.setModule(MS::kParamWarp, 0.5);
    f.setModule(MS::kParamWarpMenu, (1 + 0.5) / 54.0);  // the tone filter
    f.setModule(MS::kParamWarpVar, 0.2);
    f.start(60);
    (void)f.render(1000);
    const auto& regions = f.state().playedInstrument()->regions();
    const MultiSampleOsc::ZoneVoice& first = f.osc().zoneVoice(0);
    ASSERT_EQ(first.zones, 2);
    EXPECT_EQ(f.state().displayedRegion.load(), &regions[1]);
    EXPECT_EQ(f.state().displayedOscillator.load(), &f.osc());
    EXPECT_NEAR(f.state().displayedPosition.load(), 1000.0 * std::exp2(5.0 / 1200.0), 1.0);
    EXPECT_EQ(f.state().displayedPosition.load(), first.players[1].framePosition());

    f.setUnison(4);
    (void)f.render(1);
    for (int u = 1; u < 4; ++u)
        for (int z = 0; z < 2; ++z) {
            const SfzRegionPlayer& p = f.osc().zoneVoice(u).players[size_t(z)];
            ASSERT_EQ(f.osc().zoneVoice(u).zones, 2) << u;
            EXPECT_EQ(p.region(), first.players[size_t(z)].region()) << u;
            // Apart by at most the detune of the one sample rendered since.
            EXPECT_NEAR(p.framePosition(), first.players[size_t(z)].framePosition(), 0.1) << u << " " << z;
        }

    f.setModule(MS::kParamWarpVar, 0.8);
    (void)f.render(1);
    for (int u = 0; u < 4; ++u)
        for (int z = 0; z < 2; ++z)
            EXPECT_EQ(f.osc().zoneVoice(u).players[size_t(z)].warps()[0].second, 0.8f) << u << " " << z;

    f.start(61, 1.0f, 0, 1);
    EXPECT_EQ(f.state().displayedRegion.load(), &regions[0]);
    EXPECT_EQ(f.state().displayedOscillator.load(), &f.osc(1));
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
