// The voice: oscillator holders and their kinds, key and velocity zones, the retrigger mask and
// the rule that frees a voice when its envelopes end.
#include "tests/support/BinaryTempHome.h"

#include "tests/DSP/Engine/NoteTestSupport.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/WTOsc.h"
#include "source/DSP/Voices/Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vst3;

namespace {

// Parameter indexes of an oscillator's state as setPlain takes them. They have to stay in step
// with that state's numbering, or the tests would set other parameters.
constexpr int32_t kType = 33;
constexpr int32_t kKeyZoneMin = 37;
constexpr int32_t kKeyZoneMax = 38;
constexpr int32_t kKeyZoneFold = 39;
constexpr int32_t kKeyZoneWarp = 40;
constexpr int32_t kVelocityZoneMin = 41;
constexpr int32_t kVelocityZoneMax = 42;

using notetest::noteOn;
using notetest::setPlain;

// An oscillator object that renders nothing: the holder only selects and tells it its zone.
class SilentOscillator : public Oscillator
{
public:
    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override
    {
        return entries;
    }
    int32_t setSampleRate(float) override { return 0; }
    const UnisonRecord* unisonState(int32_t) const override { return nullptr; }
    void clearUnison() override {}
    double liveValue() const override { return -130.0; }
    bool isKeyTracked() const override { return true; }
    void render(const RenderContext&, OscChannelPair, const VoiceSourceSlots&) override {}
    void applyLevelPan(int32_t, float, float*, float*) override {}
};

class VoiceTest : public ::testing::Test
{
protected:
    void SetUp() override { dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false)); }
    IPtr<NorvaDSP> dsp;
};

TEST_F(VoiceTest, HoldersSelectTheObjectOfTheSlotsKind)
{
    Voice& voice = dsp->voice(0);
    OscillatorHolder& holder = voice.holders[0];
    EXPECT_EQ(holder.kind(), 0);
    EXPECT_NE(holder.current(), nullptr);
    // The wavetable object is what a slot starts with, as its kind is 0 from the outset.
    EXPECT_EQ(holder.current(), static_cast<Oscillator*>(holder.wavetable()));

    auto sample = std::make_unique<SilentOscillator>();
    // The address is taken before the move, because the holder owns the object afterwards and the
    // local pointer is empty.
    Oscillator* sampleObject = sample.get();
    holder.setObject(2, std::move(sample));
    setPlain(dsp->oscillator(0), kType, 2);
    // The holder reads the type parameter here, so a change to the parameter shows in kind() and
    // current() only after this call.
    voice.refreshHolder(holder);
    EXPECT_EQ(holder.kind(), 2);
    EXPECT_EQ(holder.current(), sampleObject);
    holder.setObject(3, nullptr);  // a kind without an object plays nothing
    setPlain(dsp->oscillator(0), kType, 3);
    voice.refreshHolder(holder);
    EXPECT_EQ(holder.current(), nullptr);

    // For oscillators 3 and 4 the kind follows from the bound slot, with no type parameter set
    // here. This free-standing holder was given no objects, so it has a kind and still plays
    // nothing.
    OscillatorHolder noise;
    noise.bind(&dsp->oscillator(3));
    EXPECT_EQ(noise.kind(), OscillatorHolder::kNoiseKind);
    noise.bind(&dsp->oscillator(4));
    EXPECT_EQ(noise.kind(), OscillatorHolder::kSubKind);
    EXPECT_EQ(noise.current(), nullptr);
}

TEST_F(VoiceTest, KeyAndVelocityZones)
{
    struct Case
    {
        int32_t min, max;
        bool fold, warp;
        int32_t velMin, velMax;
        int32_t note, velocity;
        // 0 means inside the zone, 1 outside with Warp on and 2 outside with Warp off, which
        // silences the slot. A note outside the velocity zone is treated the same way.
        int32_t state;
        float offset;
    };
    // Folding needs at least 12 keys, counted with both ends: 60..70 has 11 and 60..71 has 12.
    // Note 50 then becomes 62 with +12. Note 85 would be 73 after one octave, still too high, so
    // it goes down by 24 to 61. Fold comes before Warp, as the state is 0 although Warp is on.
    const Case cases[] = {
        {60, 70, true, true, 1, 127, 50, 100, 1, 0.0f},     // narrower than 12: never folds
        {60, 70, true, false, 1, 127, 80, 100, 2, 0.0f},    // ... silent without Warp
        {60, 71, true, true, 1, 127, 50, 100, 0, 12.0f},    // exactly 12: folded up an octave
        {60, 71, true, true, 1, 127, 85, 100, 0, -24.0f},   // folded down two octaves
        {60, 71, false, false, 1, 127, 85, 100, 2, 0.0f},   // no Fold
        {0, 127, false, true, 10, 100, 60, 0, 1, 0.0f},     // velocity 0 counts as 1
        {0, 127, false, false, 1, 100, 60, 0, 0, 0.0f},     // ... and is inside from 1
        {0, 127, false, false, 1, 100, 60, 1, 0, 0.0f},     // velocity 1 as well
        {0, 127, false, false, 10, 100, 60, 101, 2, 0.0f},  // above the velocity zone
    };
    Voice& voice = dsp->voice(0);
    auto object = std::make_unique<SilentOscillator>();
    Oscillator* wavetable = object.get();
    voice.holders[0].setObject(0, std::move(object));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.min << ".." << c.max << " note " << c.note << " velocity " << c.velocity);
        OscState& osc = dsp->oscillator(0);
        setPlain(osc, kKeyZoneMin, c.min);
        setPlain(osc, kKeyZoneMax, c.max);
        setPlain(osc, kKeyZoneFold, c.fold ? 1 : 0);
        setPlain(osc, kKeyZoneWarp, c.warp ? 1 : 0);
        setPlain(osc, kVelocityZoneMin, c.velMin);
        setPlain(osc, kVelocityZoneMax, c.velMax);
        voice.applyKeyVelocityZones(c.note, c.velocity);
        EXPECT_EQ(voice.zoneState[0], c.state);
        EXPECT_EQ(voice.zoneOffset[0], c.offset);
        // The oscillator must be told the same state as the voice stores, since it is the one that
        // renders.
        EXPECT_EQ(wavetable->zoneState, c.state);
    }
}

TEST_F(VoiceTest, RetriggerBitZeroRestartsEverythingUnlessKeptRunning)
{
    dsp->handleNoteEvent(noteOn(60));
    Voice& voice = dsp->voice(0);
    // The restart can only be seen on envelopes that have been released, so the held note is let
    // go first and the loop makes sure of it.
    voice.releaseOscillators();
    for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k)
        ASSERT_TRUE(voice.envelope(k).released());

    // Bit 0 asks for a full restart, but a second argument of true holds it back. The bit of a
    // single envelope works regardless: bit 8 restarts index 2 and leaves its neighbour released.
    voice.retrigger(1, true);
    EXPECT_TRUE(voice.envelope(0).released());
    voice.retrigger(1 << 8, true);  // envelope 3 alone
    EXPECT_FALSE(voice.envelope(2).released());
    EXPECT_TRUE(voice.envelope(1).released());
    voice.retrigger(1, false);
    for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k)
        EXPECT_FALSE(voice.envelope(k).released()) << k;
}

TEST_F(VoiceTest, DeallocationFollowsTheEndFlagRule)
{
    struct Case
    {
        bool mode;
        std::array<bool, 4> flags;
        // Says who has finished: 0 to 3 are the four envelopes in order, 4 and above are zone
        // players. Without the rule only source 0 frees the voice.
        int32_t source;
        bool freed;
    };
    // With the rule on, the flags decide alone. If just the second envelope is flagged, the end of
    // the first no longer frees the voice, but the end of source 1 does.
    const Case cases[] = {
        {false, {}, 0, true},
        {false, {}, 1, false},  // envelopes 2..4 never free the voice without the rule
        {false, {}, 4, false},  // nor do zone players
        {true, {false, true, false, false}, 0, false},
        {true, {false, true, false, false}, 1, true},
        {true, {}, 5, true},  // no flagged envelope: the first zone player to finish frees it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " source " << c.source);
        // A case that keeps its voice leaves it active. Resetting first makes the next note start
        // on voice 0 again and gives the final check an otherwise empty list.
        dsp->resetPlayState();
        dsp->handleNoteEvent(noteOn(60));
        Voice& voice = dsp->voice(0);
        voice.envelopeEndMode = c.mode;
        voice.envelopeEndFlags = c.flags;
        voice.checkDeallocate(c.source);
        // The active list is examined only after the pending releases have been worked off, so the
        // result covers the decision and its execution together.
        dsp->processPendingReleases();
        EXPECT_EQ(dsp->activeVoices().empty(), c.freed);
    }
}

TEST_F(VoiceTest, LongestReleaseCountsFlaggedEnvelopesOnlyUnderTheRule)
{
    Voice& voice = dsp->voice(0);
    const int32_t first = voice.envelope(0).releaseLength();
    EXPECT_EQ(voice.longestReleaseSamples(), first);
    voice.envelopeEndFlags = {false, false, false, true};
    voice.envelopeEndMode = true;
    // The first envelope still counts although its flag is off, so the result is the longer of the
    // two and never shorter than without the rule.
    EXPECT_EQ(voice.longestReleaseSamples(), std::max(first, voice.envelope(3).releaseLength()));
}

}  // namespace
