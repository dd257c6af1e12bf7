// The arpeggiator's per-sample and per-event paths: 64 keys (32 held, the cap) through every step
// shape, chords over three octaves, thru notes past their room, MPE channel controllers, note
// expressions and their glides, latch, the pedal, trigger keys, launches and beat retriggers,
// neither allocate, free nor lock; nor do pattern clips in every playback mode with strums,
// velocity rows, chords, wraps, lanes and edits, nor clip notes held live whose expression
// changes go on to the voices of step notes and thru copies.
#include "AllocationCounter.h"
#include "DenseClip.h"

#include "source/Core/Math/CurveShapeTable.h"
#include "source/Core/Math/TransportState.h"
#include "source/Core/State/ModuleParam.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipLaunch.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Clips/NotePlayback.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

// The end of the chain. It counts each event and lets go of it at once, so the test holds no pool
// events of its own.
struct Sink : IEventReceiver
{
    void receive(PoolEventRef&& ref) override
    {
        ++count;
        ref.reset();
    }
    int64_t count = 0;
};

// Voices that follow the expressions of the notes they subscribed to.
struct FollowingVoices : NoteExpressionDest
{
    // Which voice and which expression changed does not matter here, only that changes arrive.
    void setNoteExpression(int32_t, int32_t, double value) override
    {
        ++count;
        sum += value;
    }
    int64_t count = 0;
    double sum = 0.0;
};

// A clip player, an arpeggiator and a pitch quantizer installed in one handler, all sharing one
// transport and one event pool. Tests queue input with key() and expressions(), then call run() to
// move time forward.
struct ArpChain
{
    ArpChain()
    {
        // 24000 samples per beat at 48000 Hz is 120 beats per minute, so a block of 64 samples
        // covers about 0.0027 beats.
        transport.sampleRate = 48000.0;
        transport.samplesPerBeat = 24000.0;
        transport.beatsPerSample = 1.0 / transport.samplesPerBeat;
        transport.playing = true;
        handler.install(&player, &arp, &quantizer);
        arp.setParamNormalized(Arp::kParamEnabled, 1.0, 0);
        arp.seedOnceOrder(1);
        for (int32_t slot = 0; slot < Arp::kNumClips; ++slot) {
            // The slots get different settings, so changing the active clip also changes the code
            // paths taken. Shapes start at 1 here; the pattern test sets shape 0 itself.
            ArpClipModule& m = arp.clip(slot);
            set(m, ArpClipModule::kParamShape, 1 + slot % 19);
            m.setParamNormalized(ArpClipModule::kParamRate, 18.0 / 26.0, 0);
            set(m, ArpClipModule::kParamTransposeRange, 2);
            set(m, ArpClipModule::kParamTransposeShift, 12);
            set(m, ArpClipModule::kParamTransposeShape, slot % 2 == 0 ? 15 : 19);
            set(m, ArpClipModule::kParamThru, 1);
            set(m, ArpClipModule::kParamVeloEnabled, 1);
            set(m, ArpClipModule::kParamVeloDecay, 1);
            set(m, ArpClipModule::kParamBeatRetrig, slot % 3 == 0 ? 1 : 0);
            set(m, ArpClipModule::kParamNoteRetrig, 1);
            set(m, ArpClipModule::kParamBeatSync, slot == 4 ? 0 : 1);
        }
        arp.setParamNormalized(Arp::kParamLaunchQuantize, 0.0, 0);
        handler.transportStarted(true);
    }
    // Takes a value in the parameter's own units and maps it through its spec to the 0 to 1 range
    // that setParamNormalized() takes, so a shift of 12 can be written as 12.
    static void set(ArpClipModule& m, int32_t index, double plain)
    {
        m.setParamNormalized(index, plainToNormalized(plain, m.param(index).spec), 0);
    }
    void send(const vst3::Event& e) { handler.receive(pool.allocate(e)); }
    vst3::Event event(uint16_t type, int32_t offset) const
    {
        vst3::Event e;
        // Clears the whole event, payload included, so the fields a caller leaves unset read as
        // zero.
        std::memset(&e, 0, sizeof e);
        e.type = type;
        e.sampleOffset = offset;
        return e;
    }
    void key(bool on, int16_t channel, int16_t pitch, int32_t offset, int32_t noteId)
    {
        vst3::Event e = event(on ? vst3::Event::kNoteOnEvent : vst3::Event::kNoteOffEvent, offset);
        // The two payloads order their fields differently: the note id comes last in a note-on but
        // before the tuning in a note-off.
        if (on)
            e.noteOn = {channel, pitch, 0.0f, 0.8f, 0, noteId};
        else
            e.noteOff = {channel, pitch, 0.5f, noteId, 0.0f};
        send(e);
    }
    // Sends one value by three routes: poly pressure, a note expression and a set of channel
    // controllers. It must lie between 0 and 1, since it is scaled to 127 and stored in an int8_t.
    void expressions(int32_t noteId, int16_t channel, int16_t pitch, int32_t offset, double value)
    {
        vst3::Event pressure = event(vst3::Event::kPolyPressureEvent, offset);
        pressure.polyPressure = {channel, pitch, static_cast<float>(value), noteId};
        send(pressure);
        vst3::Event expression = event(vst3::Event::kNoteExpressionValueEvent, offset);
        expression.noteExpressionValue = {5, noteId, value};
        send(expression);
        // Numbers above 127 are VST3 additions to the MIDI controllers: 128 is channel pressure
        // and 129 is pitch bend, which needs value2 as its second data byte.
        for (const uint8_t controller : {10, 74, 128, 70, 102, 129}) {
            vst3::Event cc = event(kControllerChangeEvent, offset);
            cc.midiCCOut.controlNumber = controller;
            cc.midiCCOut.channel = static_cast<int8_t>(channel);
            cc.midiCCOut.value = static_cast<int8_t>(value * 127.0);
            cc.midiCCOut.value2 = 64;
            send(cc);
        }
    }
    // Runs whole blocks, calling the handler once per sample and moving the transport after each
    // call. Events sent beforehand should have offsets below the length of the first block.
    void run(int32_t blocks, int32_t length)
    {
        for (int32_t b = 0; b < blocks; ++b) {
            transport.blockLength = length;
            handler.beginBlock(&out);
            for (int32_t s = 0; s < length; ++s) {
                handler.runAtSample(&out, s);
                transport.position += transport.beatsPerSample;
                // The swung position follows the plain one, so no swing is applied.
                transport.swungPosition = transport.position;
            }
            handler.endBlock(&out);
        }
    }

    // Members are built in this order, and those below take pointers to the transport and the
    // pool, so these two stay first.
    TransportState transport;
    EventPool pool;
    ClipPlayer player{&transport, &pool};
    Arp arp{&transport, &pool, nullptr};
    PitchQuantizer quantizer{&transport, &pool};
    MidiProcessorHandler handler{&transport, &pool};
    Sink out;
};

}  // namespace

TEST(ArpAllocation, HeldNotesShapesThruAndExpressionsStayOffTheHeap)
{
    auto chain = std::make_unique<ArpChain>();
    // Called once here so that whatever it sets up on first use in this thread falls outside the
    // count.
    ThreadNoteDraws::current();
    // A first round outside the count: the pool's blocks and the queues are made.
    chain->transport.blockLength = 64;
    // The offsets run from 0 to 63, one key per sample of the first block.
    for (int16_t k = 0; k < 64; ++k)
        chain->key(true, 0, static_cast<int16_t>(30 + k), k % 64, 100 + k);
    chain->run(40, 64);

    // Read after the warm-up, so the check at the end sees only events from the counted work.
    const int64_t before = chain->out.count;
    const auto work = [&] {
        // One round per clip. Multiplying the round by 1000 keeps note ids apart: key 5 of round 2
        // is 2005.
        for (int32_t round = 0; round < Arp::kNumClips; ++round) {
            chain->transport.blockLength = 64;
            // 64 keys: 32 held, the rest thru only; the thru list overflows and ends its oldest.
            for (int16_t k = 0; k < 64; ++k)
                chain->key(true, static_cast<int16_t>(k % 4), static_cast<int16_t>(30 + k), k,
                           1000 * round + k);
            // A single block of 64 takes in all the key offsets before the length drops to 17.
            chain->run(1, 64);
            chain->transport.blockLength = 17;
            // Only eight keys move, with offsets 0 to 7 that fit a block of 17. The value steps
            // through quarters: key 3 in round 4 gives 7 % 5 = 2, so 0.5.
            for (int16_t k = 0; k < 8; ++k)
                chain->expressions(1000 * round + k, static_cast<int16_t>(k % 4),
                                   static_cast<int16_t>(30 + k), k, (k + round) % 5 / 4.0);
            chain->run(60, 17);
            // MPE, the active clip and the pedal all change while this round's keys are still
            // down, so the switches happen with notes held.
            chain->arp.setMpeEnabled(round % 2 == 1);
            // Slots 0 to 11 are spread over 0 to 1, so round 2 selects slot 3 as 3/11.
            chain->arp.setParamNormalized(Arp::kParamActiveClipID, (round + 1) % Arp::kNumClips / 11.0, 0);
            chain->arp.setSustain(round % 3 == 0);
            chain->transport.blockLength = 64;
            // Even keys go up first. In every third round the pedal is down at this point, so
            // those releases happen under sustain.
            for (int16_t k = 0; k < 64; k += 2)
                chain->key(false, static_cast<int16_t>(k % 4), static_cast<int16_t>(30 + k), k,
                           1000 * round + k);
            chain->key(true, 0, 13, 5, -1);  // a trigger key
            chain->key(false, 0, 13, 9, -1);
            chain->run(80, 64);
            // The pedal is lifted while the odd keys are still held, so notes kept by the pedal
            // and notes kept by a finger are both present.
            chain->arp.setSustain(false);
            for (int16_t k = 1; k < 64; k += 2)
                chain->key(false, static_cast<int16_t>(k % 4), static_cast<int16_t>(30 + k), k,
                           1000 * round + k);
            chain->run(20, 64);
            // One stop and restart, with blocks run in between, puts the transport changes under
            // the count as well.
            if (round == 5) {
                chain->handler.transportStopped();
                chain->run(4, 64);
                chain->handler.transportStarted(true);
            }
        }
    };
    EXPECT_REALTIME_SAFE(work);
    // A chain that stayed silent would allocate nothing and pass, so this proves that the work
    // really produced events.
    EXPECT_GT(chain->out.count - before, 2000);
    EXPECT_EQ(chain->arp.droppedCount(), 0u);
}

namespace {

// A pattern of `steps` rows over one clip beat, with a strum row (type by slot) and a velocity
// row over the first half.
std::shared_ptr<MidiClip> patternClip(int32_t slot)
{
    // The clip is built through JSON. Rows -26 and -25 hold the strum and the velocity; the
    // ordinary steps stay at -24 or above.
    nlohmann::json object = {{"regionStartBeats", 0.0}, {"regionEndBeats", 1.0}, {"regionOffsetBeats", 0.0}};
    nlohmann::json notes = nlohmann::json::array();
    notes.push_back({{"noteNum", -26},
                     {"timeStamp", 0.0},
                     {"length", 0.25},
                     {"strumType", slot % 2 == 0 ? "Down" : "Up"},
                     {"attributes", {0.3, 1, 0, 0.5, 0, 0.5, 0.5, 0.5}}});
    notes.push_back({{"noteNum", -25}, {"timeStamp", 0.0}, {"length", 0.5}});
    // Eight steps, one every 0.125 beats and 0.1 long, so each ends before the next begins and the
    // last ends at 0.975. Slot 0 starts with rows -24 and -17.
    for (int32_t k = 0; k < 8; ++k)
        notes.push_back({{"noteNum", (k * 7 + slot) % 48 - 24}, {"timeStamp", k * 0.125}, {"length", 0.1}});
    object["notes"] = notes;
    auto clip = std::make_shared<MidiClip>();
    clip->fromJson(object);
    // The steps' expressions: volume held, pan and pressure moving through the step.
    for (const MidiClip::TimelineItem& item : clip->timeline)
        if (item.kind == MidiClip::kNoteOnItem && item.note->noteNum >= -24) {
            // A single point keeps its value for the whole step, while two points within its 0.1
            // beats make the value move. The strum and velocity rows are skipped by the test
            // above.
            item.note->expressionEvents.edit(0) = {AutomationEvent{0.0, 0.25}};
            item.note->expressionEvents.edit(1) = {AutomationEvent{0.0, 0.1}, AutomationEvent{0.1, 0.9}};
            item.note->expressionEvents.edit(4) = {AutomationEvent{0.02, 0.3}, AutomationEvent{0.08, 0.7}};
        }
    // The mod wheel, pitch bend and a macro lane.
    for (const int lane : {1, 129, 132})
        clip->lanes[static_cast<size_t>(lane)] =
            std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.2}, {0.5, 0.9}, {1.0, 0.1}});
    return clip;
}

}  // namespace

TEST(ArpAllocation, PatternClipsStayOffTheHeap)
{
    auto chain = std::make_unique<ArpChain>();
    ThreadNoteDraws::current();
    // The processor builds the curve table when processing is set up.
    CurveShapeTable::instance();
    // The lanes' pitch bends and mod wheel go out too.
    chain->arp.sendsToMidiOutput = true;
    // All clips are built and set up here, before the count begins, since making them allocates.
    for (int32_t slot = 0; slot < Arp::kNumClips; ++slot) {
        ArpClipModule& m = chain->arp.clip(slot);
        m.clip = patternClip(slot);
        ArpChain::set(m, ArpClipModule::kParamShape, 0);
        // The settings cycle with different lengths, which mixes them across the slots: slot 5
        // gets playback mode 5, step action 1 and wrap mode 2.
        ArpChain::set(m, ArpClipModule::kParamPlaybackMode, slot % 9);
        ArpChain::set(m, ArpClipModule::kParamPlaybackModeTime, 6);
        ArpChain::set(m, ArpClipModule::kParamStepAction, slot % 4);
        ArpChain::set(m, ArpClipModule::kParamRangeWrapMode, slot % 3);
        ArpChain::set(m, ArpClipModule::kParamWrapRange, 2);
        ArpChain::set(m, ArpClipModule::kParamWrapTranspose, 12);
        // Slot 7 alone has a repeat limit, so both kinds of clip are played.
        ArpChain::set(m, ArpClipModule::kParamRepeats, slot == 7 ? 3 : 0);
        m.setParamNormalized(ArpClipModule::kParamRate, 36.0 / 42.0, 0);
    }
    chain->transport.blockLength = 64;
    for (int16_t k = 0; k < 64; ++k)
        chain->key(true, 0, static_cast<int16_t>(30 + k), k % 64, 100 + k);
    chain->run(40, 64);

    // The edits are made once, outside the count, and reused each round. The second mute undoes
    // the first and the second region restores the full beat. Note 999 does not exist in a clip of
    // ten notes, so that edit has nothing to act on.
    std::array<ClipEditAction, 7> edits = {
        ClipEditAction::expressionPoint(ClipEditAction::kSetPoint, 4, 1, 1,
                                        AutomationEvent{0.05, 0.5, 0.5, false}),
        ClipEditAction::mute(3, true),
        ClipEditAction::mute(3, false),
        ClipEditAction::region(0.0, 0.75, 0.25),
        ClipEditAction::region(0.0, 1.0, 0.0),
        ClipEditAction::mute(999, true),
        ClipEditAction::automationPoint(ClipEditAction::kSetPoint, 129, 1,
                                        AutomationEvent{0.5, 0.4, 0.5, false})};
    const int64_t before = chain->out.count;
    FollowingVoices voices;
    NoteExpressionSource::Values values{};
    const auto work = [&] {
        // Two rounds per clip: the second meets a clip that has already been edited and switched
        // to another playback mode.
        for (int32_t round = 0; round < 2 * Arp::kNumClips; ++round) {
            const int32_t slot = round % Arp::kNumClips;
            chain->arp.setParamNormalized(Arp::kParamActiveClipID, slot / 11.0, 0);
            chain->transport.blockLength = 64;
            for (int16_t k = 0; k < 64; ++k)
                chain->key(true, 0, static_cast<int16_t>(30 + k), k, 1000 * round + k);
            chain->run(30, 64);
            // A voice follows each pattern note that sounds; the held notes' expressions move.
            const ArpPatternPlayer& pattern = chain->arp.patternPlayer();
            // Subscribes the voices to the notes sounding now. Voice numbers wrap at 16, and the
            // returned values are not looked at.
            for (int32_t i = 0; i < pattern.playingCount(); ++i)
                chain->arp.getNoteExpressionValues(pattern.playingNote(i).noteId, i % 16, &values, &voices);
            // Every third held key moves, after the voices have subscribed, so the changes have
            // listeners.
            for (int16_t k = 0; k < 64; k += 3)
                chain->expressions(1000 * round + k, 0, static_cast<int16_t>(30 + k), k, 0.1 * (k % 10));
            chain->run(8, 64);
            // Edits of the active clip: an expression point, a mute and back, a region, one that
            // does not fit.
            for (ClipEditAction& action : edits) {
                // The target is set again for each use, because the same actions serve a different
                // clip every round.
                action.setTarget("ArpClip", slot);
                chain->arp.onClipEdit(action);
                chain->run(3, 17);
            }
            // The mode changes while notes sound. In the first pass it lands four places on from
            // the mode set up above: round 0 goes from 0 to 4, written as 4/8.
            chain->arp.clip(slot).setParamNormalized(ArpClipModule::kParamPlaybackMode,
                                                     ((round + 4) % 9) / 8.0, 0);
            chain->arp.clip(slot).setParamNormalized(ArpClipModule::kParamBeatSync,
                                                     round % 3 == 0 ? 0.0 : 1.0, 0);
            chain->run(20, 64);
            // Beat sync goes back on after the rounds that turned it off, so a clip's next round
            // starts from the same setting.
            chain->arp.clip(slot).setParamNormalized(ArpClipModule::kParamBeatSync, 1.0, 0);
            // The keys go up in two halves with blocks in between, so the pattern also runs on a
            // partly released chord.
            for (int16_t k = 0; k < 64; k += 2)
                chain->key(false, 0, static_cast<int16_t>(30 + k), k, 1000 * round + k);
            chain->run(10, 64);
            for (int16_t k = 1; k < 64; k += 2)
                chain->key(false, 0, static_cast<int16_t>(30 + k), k, 1000 * round + k);
            chain->run(10, 64);
            if (round == 5) {
                chain->handler.transportStopped();
                chain->run(4, 64);
                chain->handler.transportStarted(true);
            }
        }
    };
    EXPECT_REALTIME_SAFE(work);
    EXPECT_GT(chain->out.count - before, 2000);
    // Without this, voices that never received a change would go unnoticed.
    EXPECT_GT(voices.count, 1000);
    EXPECT_EQ(chain->arp.droppedCount(), 0u);
}

// The clip player's notes, their five expressions moving, held by the arpeggiator through every
// step shape with Thru on: voices follow the step notes and the thru copies, and each live change
// of a held clip note goes on to them.
TEST(ArpAllocation, LiveClipNotesReachStepAndThruVoicesOffTheHeap)
{
    auto chain = std::make_unique<ArpChain>();
    ThreadNoteDraws::current();
    ClipPlayer& player = chain->player;
    // Only this test links the arpeggiator to the player whose notes it holds.
    chain->arp.clipPlayer = &player;
    player.setParamNormalized(ClipPlayer::kParamEnabled, 1.0, 0);
    // Four clips are launched together below, so the mono trigger is turned off first.
    player.setParamNormalized(ClipPlayer::kParamMonoClipTrigger, 0.0, 0);
    for (int32_t slot = 0; slot < 4; ++slot) {
        MidiClipModule& m = player.clip(slot);
        m.clip = denseClip(slot);
        m.setParamNormalized(MidiClipModule::kParamLaunchQuantize, 0.0, 0);
        // Replaces the expression lists of every note with three points, so all of them keep
        // moving while the note is held. This allocates and therefore comes before the count.
        for (MidiClip::TimelineItem& item : m.clip->timeline)
            if (item.kind == MidiClip::kNoteOnItem)
                for (int list = 0; list < kNumNoteExpressions; ++list)
                    item.note->expressionEvents.edit(static_cast<size_t>(list)) = {
                        AutomationEvent{0.0, 0.2}, AutomationEvent{0.15, 0.8}, AutomationEvent{0.3, 0.4}};
    }
    // A velocity of zero doubles as the request to stop: launch(1, 0.0f) sets forceStop for slot
    // 1.
    const auto launch = [&](int32_t slot, float velocity) {
        ClipLaunch l;
        l.slot = slot;
        l.velocity = velocity;
        l.forceStop = velocity == 0.0f;
        player.triggerClip(l, false);
    };
    for (int32_t slot = 0; slot < 4; ++slot)
        launch(slot, 0.9f);
    // Lets the launched clips start, and anything made on first use be made, before the count
    // begins.
    chain->run(40, 64);

    FollowingVoices voices;
    NoteExpressionSource::Values values{};
    const auto work = [&] {
        for (int32_t round = 0; round < 2 * Arp::kNumClips; ++round) {
            chain->arp.setParamNormalized(Arp::kParamActiveClipID, (round % Arp::kNumClips) / 11.0, 0);
            chain->run(12, 64);
            const ArpStepEngine& steps = chain->arp.stepEngine();
            // Step notes take voices 0 to 15 and held notes 16 to 31, so the two groups do not
            // share a voice number.
            for (int32_t i = 0; i < steps.soundingCount(); ++i)
                chain->arp.getNoteExpressionValues(steps.sounding(i).noteId, i % 16, &values, &voices);
            for (int32_t i = 0; i < chain->arp.heldNoteCount(); ++i)
                chain->arp.getNoteExpressionValues(chain->arp.heldNote(i).noteId, 16 + i % 16, &values,
                                                   &voices);
            // Time has to pass after the subscriptions, since changes in the held clip notes reach
            // the voices only as the clips play on.
            chain->run(12, 17);
            // Now and then a clip is stopped and started again, which ends held notes that voices
            // may be following. Round 5 does this to slot 1 and round 11 to slot 3.
            if (round % 6 == 5) {
                launch(round % 4, 0.0f);
                chain->run(4, 64);
                launch(round % 4, 0.9f);
            }
        }
    };
    EXPECT_REALTIME_SAFE(work);
    // Shows that live changes did reach the subscribed voices, so the heap check covered that
    // path.
    EXPECT_GT(voices.count, 1000);
    EXPECT_EQ(chain->arp.droppedCount(), 0u);
}
