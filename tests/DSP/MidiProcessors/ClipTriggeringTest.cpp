// When clips start and stop: launch grids, pending launches that replace each other, trigger
// keys, Mono trig, Note Gate, transport jumps and the active clips of a saved sound.
#include "tests/DSP/MidiProcessors/ClipPlayerRig.h"

#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/Realtime/ControllerEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

using namespace cliprig;

namespace {

constexpr int32_t kQuantizeBar = 4;
constexpr int32_t kQuantizeOff = 0;

vst3::Event key(bool on, int16_t pitch, float velocity = 0.8f)
{
    vst3::Event e;
    std::memset(&e, 0, sizeof e);
    e.type = on ? vst3::Event::kNoteOnEvent : vst3::Event::kNoteOffEvent;
    if (on)
        e.noteOn = {0, pitch, 0.0f, velocity, 0, -1};
    else
        e.noteOff = {0, pitch, 0.5f, -1, 0.0f};
    return e;
}

// A rig whose slots hold a clip of one long note each (pitch 60 + slot) and launch at once.
struct Slots : Rig
{
    Slots()
    {
        for (int32_t slot = 0; slot < ClipPlayer::kNumClips; ++slot) {
            player.clip(slot).clip = makeClip({{60 + slot, 0.0, 3.5}});
            setSlot(slot, MidiClipModule::kParamLaunchQuantize, kQuantizeOff);
        }
    }
    std::vector<int32_t> playingSlots() const
    {
        std::vector<int32_t> slots;
        for (size_t i = 0; i < player.playCount(); ++i)
            slots.push_back(player.play(i).slot);
        return slots;
    }
};

}  // namespace

TEST(ClipTriggering, LaunchTimesOnTheGrid)
{
    struct Case
    {
        double position;
        int32_t quantize;
        double expected;  // without the two samples of lead
        bool immediate;
    };
    const Case cases[] = {
        {5.5, kQuantizeBar, 8.0, false}, {8.002, kQuantizeBar, 0.0, true}, {-1.5, kQuantizeBar, 0.0, true},
        {8.0, kQuantizeBar, 0.0, true},  {5.5, kQuantizeOff, 0.0, true},   {1.1, 11, 1.25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Rig rig(120.0, c.position);
        rig.setSlot(1, MidiClipModule::kParamLaunchQuantize, c.quantize);
        const double expected = c.immediate ? 0.0 : c.expected - 2.0 * rig.transport.beatsPerSample;
        EXPECT_DOUBLE_EQ(rig.player.computeLaunchTime(1, false), expected);
        EXPECT_DOUBLE_EQ(rig.player.computeLaunchTime(1, true), 0.0);
    }
}

TEST(ClipTriggering, PendingLaunchesReplaceEachOtherAndAJumpCancelsLaterOnes)
{
    Rig rig(120.0, 1.0);
    rig.player.clip(3).clip = makeClip({{60, 0.0, 1.0}});
    rig.setSlot(3, MidiClipModule::kParamLaunchQuantize, kQuantizeBar);
    // A start also stops the extra slot at once; that stop is applied with the next sample.
    rig.player.triggerClip(start(3), false);
    rig.player.triggerClip(start(3), false);
    rig.run(1);
    EXPECT_EQ(rig.player.pendingLaunchCount(), 1u);
    EXPECT_EQ(rig.player.clip(3).playState.load(), 1);
    rig.player.triggerClip(stop(3), false);
    EXPECT_EQ(rig.player.pendingLaunchCount(), 2u);  // a start and a normal stop both wait
    rig.player.triggerClip(stop(3, true), false);
    EXPECT_EQ(rig.player.pendingLaunchCount(), 1u);  // a forced stop replaces both
    EXPECT_EQ(rig.player.clip(3).playState.load(), 0);

    rig.player.triggerClip(start(3), false);
    rig.run(1);
    rig.transport.position = rig.transport.swungPosition = 0.5;
    rig.player.transportJumped(true);
    EXPECT_EQ(rig.player.pendingLaunchCount(), 0u);
    EXPECT_EQ(rig.player.clip(3).playState.load(), 0);
}

TEST(ClipTriggering, TriggerKeysFollowTheTrigOctave)
{
    struct Case
    {
        double octave;
        int16_t pitch;
        int32_t slot;
    };
    const Case cases[] = {{-2, 0, 0},  {-2, 11, 11}, {-2, 12, -1}, {8, 120, 0},
                          {8, 127, 7}, {-3, 0, -1},  {0, 30, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "octave " << c.octave << " key " << c.pitch);
        Rig rig;
        rig.setPlayer(ClipPlayer::kParamMidiSelectOctave, c.octave);
        EXPECT_EQ(rig.player.triggerSlot(c.pitch), c.slot);
        EXPECT_EQ(rig.player.isTriggerKeyEvent(key(true, c.pitch)), c.slot >= 0);
    }
    // Events the processors made themselves never trigger.
    Rig rig;
    vst3::Event own = key(true, 3);
    own.flags = kEventFlagMadeInside;
    EXPECT_FALSE(rig.player.isTriggerKeyEvent(own));
}

// Keys start slots; a key release stops a slot only with Note Gate on, and then cuts its notes.
TEST(ClipTriggering, KeysStartSlotsAndNoteGateStopsThem)
{
    Slots rig;
    rig.setSlot(4, MidiClipModule::kParamNoteGate, 1.0);
    vst3::Event down = key(true, 1);
    vst3::Event up = key(false, 1);
    EXPECT_TRUE(rig.player.processEvents(down));
    rig.run(100);
    EXPECT_EQ(rig.playingSlots(), std::vector<int32_t>{1});
    EXPECT_TRUE(rig.player.processEvents(up));
    rig.run(100);
    EXPECT_EQ(rig.playingSlots(), std::vector<int32_t>{1});  // no Note Gate: plays on

    down = key(true, 4);
    up = key(false, 4);
    rig.player.processEvents(down);
    rig.run(100);
    EXPECT_EQ(rig.playingSlots(), std::vector<int32_t>{4});  // Mono trig ended slot 1
    rig.player.processEvents(up);
    rig.run(1);
    EXPECT_TRUE(rig.playingSlots().empty());
    EXPECT_EQ(rig.notes(false).back(), (std::pair<int64_t, int>{rig.sample - 1, 64}));
    EXPECT_EQ(rig.player.clip(4).playState.load(), 0);
    EXPECT_EQ(rig.player.clip(1).playState.load(), 0);
}

TEST(ClipTriggering, MonoTrigAndInvertMono)
{
    struct Case
    {
        const char* name;
        double mono;
        bool invert;
        std::vector<int32_t> playing;
    };
    const Case cases[] = {
        {"mono", 1.0, false, {3}},
        {"mono inverted", 1.0, true, {1, 3}},
        {"poly", 0.0, false, {1, 3}},
        {"poly inverted", 0.0, true, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slots rig;
        rig.setPlayer(ClipPlayer::kParamMonoClipTrigger, c.mono);
        rig.player.triggerClip(start(1), false);
        rig.run(10);
        ClipLaunch second = start(3);
        second.invertMono = c.invert;
        rig.player.triggerClip(second, false);
        rig.run(10);
        EXPECT_EQ(rig.playingSlots(), c.playing);
        // A retrigger of slot 3 replaces only its own play.
        rig.player.triggerClip(second, false);
        rig.run(10);
        EXPECT_EQ(rig.playingSlots().back(), 3);
        EXPECT_EQ(rig.playingSlots().size(), c.playing.size());
    }
}

// A clip button's record is checked before it reaches the launches.
TEST(ClipTriggering, ClipEventsOutsideTheirRangesAreIgnored)
{
    const auto event = [](int32_t slot, float velocity, int32_t kind) {
        ClipEvent e;
        e.slot = slot;
        e.velocity = velocity;
        e.first = kind;
        return e;
    };
    const ClipEvent refused[] = {event(12, 1.0f, 0), event(-1, 1.0f, 0),
                                 event(14, 1.0f, 0), event(0, 1.5f, 0),
                                 event(0, -0.1f, 0), event(0, std::numeric_limits<float>::quiet_NaN(), 0),
                                 event(0, 1.0f, 4),  event(0, 1.0f, 6)};
    Slots rig;
    for (const ClipEvent& e : refused)
        rig.player.onClipEvent(e);
    EXPECT_EQ(rig.player.pendingLaunchCount(), 0u);
    rig.player.onClipEvent(event(5, 1.0f, 0));
    EXPECT_EQ(rig.player.clip(5).playState.load(), 1);
    rig.run(2);
    EXPECT_EQ(rig.playingSlots(), std::vector<int32_t>{5});
}

// A sound's "activeClips" start with the next transport start; the running slots are saved in the
// order they started.
TEST(ClipTriggering, ActiveClipsRestoreAtTheNextStartAndSaveInStartOrder)
{
    Slots rig;
    rig.setPlayer(ClipPlayer::kParamMonoClipTrigger, 0.0);
    rig.player.transportStopped();
    nlohmann::json sound;
    rig.player.toJson(sound, false);
    sound["ClipPlayer0"]["activeClips"] = {3, 12, -1, 5};
    ASSERT_TRUE(rig.player.fromJson(sound));
    rig.player.setParamNormalized(ClipPlayer::kParamEnabled, 1.0, 0);
    for (int32_t slot = 0; slot < ClipPlayer::kNumClips; ++slot)
        rig.setSlot(slot, MidiClipModule::kParamLaunchQuantize, kQuantizeOff);
    rig.run(10);
    EXPECT_TRUE(rig.playingSlots().empty());
    rig.player.transportStarted(true);
    rig.run(10);
    EXPECT_EQ(rig.playingSlots(), (std::vector<int32_t>{3, 5}));

    rig.player.triggerClip(start(7), false);
    rig.run(10);
    nlohmann::json saved;
    rig.player.toJson(saved, false);
    EXPECT_EQ(saved["ClipPlayer0"]["activeClips"], nlohmann::json({3, 5, 7}));
}

namespace {

// The span keyboard clip 5 in a span mode, launching at once; each play as {slot, kind, offset}.
struct SpanKeys : Slots
{
    explicit SpanKeys(int32_t mode)
    {
        setSlot(5, MidiClipModule::kParamSpanKeyboardMode, mode);
        setPlayer(ClipPlayer::kParamSpanKeyboardClip, 5);
    }
    std::vector<std::array<int32_t, 3>> plays() const
    {
        std::vector<std::array<int32_t, 3>> result;
        for (size_t i = 0; i < player.playCount(); ++i)
            result.push_back({player.play(i).slot, player.play(i).kind, player.play(i).keyOffset});
        return result;
    }
    bool press(bool on, int16_t pitch)
    {
        vst3::Event e = key(on, pitch);
        const bool consumed = player.processEvents(e);
        run(64);
        return consumed;
    }
};

}  // namespace

// Keys other than the trigger keys play the span keyboard clip: Mono and Offset hold one play that
// the last held key takes back on a release, Poly one play per key.
TEST(ClipTriggering, TheSpanKeyboardPlaysItsClipFromTheHeldKeys)
{
    using Plays = std::vector<std::array<int32_t, 3>>;
    struct Case
    {
        int32_t mode;
        Plays after60;
        Plays after64;
        Plays afterRelease64;
        Plays afterRelease60;
    };
    const Case cases[] = {
        {ClipLaunch::kSpanMono, {{5, 1, 0}}, {{5, 1, 4}}, {{5, 1, 0}}, {}},
        {ClipLaunch::kSpanPoly, {{5, 2, 0}}, {{5, 2, 0}, {5, 2, 4}}, {{5, 2, 0}}, {}},
        {ClipLaunch::kSpanOffset, {{5, 3, 0}}, {{5, 3, 4}}, {{5, 3, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SpanKeys rig(c.mode);
        EXPECT_TRUE(rig.press(true, 60));
        EXPECT_EQ(rig.plays(), c.after60);
        EXPECT_TRUE(rig.press(true, 64));
        EXPECT_EQ(rig.plays(), c.after64);
        EXPECT_TRUE(rig.press(false, 64));
        EXPECT_EQ(rig.plays(), c.afterRelease64);
        EXPECT_TRUE(rig.press(false, 60));
        EXPECT_EQ(rig.plays(), c.afterRelease60);
        EXPECT_FALSE(rig.press(false, 61)) << "a release of a key not held goes on";
        // The clip's note 65 sounds transposed by the key in Mono and Poly, untransposed in Offset.
        const int expected = c.mode == ClipLaunch::kSpanOffset ? 65 : 69;
        bool heard = false;
        for (const auto& [sample, pitch] : rig.notes(true))
            heard = heard || pitch == expected;
        EXPECT_TRUE(heard);
    }

    // Without a span mode on the span clip, or with no span clip, keys go on untouched.
    SpanKeys off(0);
    EXPECT_FALSE(off.press(true, 60));
    SpanKeys none(ClipLaunch::kSpanMono);
    none.setPlayer(ClipPlayer::kParamSpanKeyboardClip, -1);
    EXPECT_FALSE(none.press(true, 60));
    EXPECT_TRUE(none.plays().empty());
}

// A new span keyboard clip takes the running span plays over; none ends them and forgets the keys.
TEST(ClipTriggering, ChangingTheSpanClipMovesItsPlays)
{
    SpanKeys rig(ClipLaunch::kSpanPoly);
    rig.setSlot(7, MidiClipModule::kParamSpanKeyboardMode, ClipLaunch::kSpanPoly);
    rig.press(true, 60);
    rig.press(true, 62);
    ASSERT_EQ(rig.plays().size(), 2u);
    rig.setPlayer(ClipPlayer::kParamSpanKeyboardClip, 7);
    rig.run(64);
    auto moved = rig.plays();
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, (std::vector<std::array<int32_t, 3>>{{7, 2, 0}, {7, 2, 2}}));
    EXPECT_EQ(rig.player.clip(5).playState.load(), 0);

    rig.setPlayer(ClipPlayer::kParamSpanKeyboardClip, -1);
    rig.run(64);
    EXPECT_TRUE(rig.plays().empty());
    rig.setPlayer(ClipPlayer::kParamSpanKeyboardClip, 7);
    EXPECT_FALSE(rig.press(false, 60)) << "the held keys were forgotten";
}
