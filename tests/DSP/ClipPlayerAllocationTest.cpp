// The clip player's per-sample and per-block paths: twelve dense clips with eight moving lanes each
// playing in every playback mode (the random ones jumping between sixteenth segments) through the MIDI chain, with launches,
// stops, retriggers, trigger keys, settings changed while slots play, jumps and transport stops and
// starts, neither allocate, free nor lock.
#include "AllocationCounter.h"
#include "DenseClip.h"

#include "source/Core/Math/TransportState.h"
#include "source/Core/State/ModuleParam.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/MidiProcessors/RecordEvent.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Clips/NotePlayback.h"
#include "source/Modules/Clips/ClipEditAction.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Takes every event and lets it go back to its pool.
struct Sink : IEventReceiver
{
    void receive(PoolEventRef&& ref) override
    {
        ++count;
        ref.reset();
    }
    int64_t count = 0;
};

// Takes the macro, transpose, key and scale lanes' values.
struct Handler : ClipPlayerAutomationHandler
{
    void applyClipAutomation(int32_t, double value) override { sum += value; }
    double sum = 0.0;
};

struct Chain
{
    Chain()
    {
        transport.sampleRate = 48000.0;
        transport.samplesPerBeat = 24000.0;
        transport.beatsPerSample = 1.0 / transport.samplesPerBeat;
        transport.playing = true;
        handler.install(&player, &arp, &quantizer);
        player.automationHandler = &lanes;
        player.sendsToMidiOutput = true;
        player.setParamNormalized(ClipPlayer::kParamEnabled, 1.0, 0);
        player.setParamNormalized(ClipPlayer::kParamMonoClipTrigger, 0.0, 0);
        for (int32_t slot = 0; slot < ClipPlayer::kNumClips; ++slot) {
            MidiClipModule& m = player.clip(slot);
            m.clip = denseClip(slot);
            m.setParamNormalized(
                MidiClipModule::kParamPlaybackMode,
                plainToNormalized(slot % 9, m.param(MidiClipModule::kParamPlaybackMode).spec), 0);
            m.setParamNormalized(MidiClipModule::kParamLaunchQuantize, 0.0, 0);
            // Sixteenth segments: the random modes jump many times a beat.
            m.setParamNormalized(MidiClipModule::kParamPlaybackModeTime,
                                 plainToNormalized(6.0, m.param(MidiClipModule::kParamPlaybackModeTime).spec),
                                 0);
            m.setParamNormalized(MidiClipModule::kParamBeatSync, slot == 5 ? 0.0 : 1.0, 0);
        }
        player.transportStarted(true);
    }
    void run(int32_t blocks, int32_t length)
    {
        for (int32_t b = 0; b < blocks; ++b) {
            transport.blockLength = length;
            handler.beginBlock(&out);
            for (int32_t s = 0; s < length; ++s) {
                handler.runAtSample(&out, s);
                transport.position += transport.beatsPerSample;
                transport.swungPosition = transport.position;
            }
            handler.endBlock(&out);
        }
    }
    ClipLaunch launch(int32_t slot, float velocity) const
    {
        ClipLaunch l;
        l.slot = slot;
        l.velocity = velocity;
        l.forceStop = velocity == 0.0f;
        return l;
    }

    TransportState transport;
    EventPool pool;
    ClipPlayer player{&transport, &pool};
    Arp arp{&transport, &pool, nullptr};
    PitchQuantizer quantizer{&transport, &pool};
    MidiProcessorHandler handler{&transport, &pool};
    Handler lanes;
    Sink out;
};

}  // namespace

TEST(ClipPlayerAllocation, TwelveDenseClipsWithLaunchesStopsAndJumpsStayOffTheHeap)
{
    auto chain = std::make_unique<Chain>();
    ThreadNoteDraws::current();  // the thread's draws exist before the audio thread's first note
    // A first round outside the count: the pool's blocks and the queues are made.
    for (int32_t slot = 0; slot < ClipPlayer::kNumClips; ++slot)
        chain->player.triggerClip(chain->launch(slot, 0.9f), false);
    chain->run(40, 64);

    const int64_t before = chain->out.count;
    const auto work = [&] {
        for (int32_t round = 0; round < 6; ++round) {
            for (int32_t slot = 0; slot < ClipPlayer::kNumClips; ++slot)
                chain->player.triggerClip(chain->launch(slot, 0.9f), false);
            chain->run(200, round % 2 == 0 ? 64 : 17);
            vst3::Event key;
            std::memset(&key, 0, sizeof key);
            key.type = vst3::Event::kNoteOnEvent;
            key.noteOn = {0, 3, 0.0f, 0.7f, 0, -1};
            chain->player.processEvents(key);
            chain->player.triggerClip(chain->launch(round, 0.0f), false);
            chain->run(50, 128);
            // Settings of playing slots: a new mode, a new segment length, Beat Sync off and on.
            MidiClipModule& playing = chain->player.clip(round + 6);
            playing.setParamNormalized(MidiClipModule::kParamPlaybackMode, (round % 3 + 3) / 8.0, 0);
            playing.setParamNormalized(MidiClipModule::kParamPlaybackModeTime, (round % 2 + 5) / 6.0, 0);
            playing.setParamNormalized(MidiClipModule::kParamBeatSync, round % 2 == 0 ? 0.0 : 1.0, 0);
            chain->run(20, 64);
            // The span keyboard: slot 2 in Poly, 24 held keys, half released, then another span clip.
            auto setPlayer = [&](int32_t index, double plain) {
                chain->player.setParamNormalized(
                    index, plainToNormalized(plain, chain->player.param(index).spec), 0);
            };
            MidiClipModule& span = chain->player.clip(2);
            span.setParamNormalized(
                MidiClipModule::kParamSpanKeyboardMode,
                plainToNormalized(2.0, span.param(MidiClipModule::kParamSpanKeyboardMode).spec), 0);
            setPlayer(ClipPlayer::kParamSpanKeyboardClip, 2.0);
            for (int16_t pitch = 48; pitch < 72; ++pitch) {
                key.noteOn = {0, pitch, 0.0f, 0.6f, 0, -1};
                key.type = vst3::Event::kNoteOnEvent;
                chain->player.processEvents(key);
                chain->run(1, 16);
            }
            for (int16_t pitch = 48; pitch < 72; pitch += 2) {
                key.type = vst3::Event::kNoteOffEvent;
                key.noteOff = {0, pitch, 0.5f, -1, 0.0f};
                chain->player.processEvents(key);
            }
            chain->run(10, 64);
            setPlayer(ClipPlayer::kParamSpanKeyboardClip, round % 2 == 0 ? 4.0 : -1.0);
            chain->run(10, 64);
            chain->transport.position = chain->transport.swungPosition = round * 3.0;
            chain->handler.transportJumped(true);
            chain->run(50, 64);
            if (round == 3) {
                chain->handler.transportStopped();
                chain->run(10, 64);
                chain->handler.transportStarted(true);
            }
        }
    };
    EXPECT_REALTIME_SAFE(work);
    EXPECT_GT(chain->out.count - before, 2000);
    EXPECT_GT(chain->player.playCount(), 0u);
    EXPECT_GT(chain->lanes.sum, 0.0);
}

// Recording while the slots play: the recording copy sounds in step with the recorded slot through
// Overdub wraps and Extend growth, with played notes stamped, the click running, the pass restarted
// and the recorded slot changed, stopped and started again.
TEST(ClipPlayerAllocation, RecordingPassesStayOffTheHeap)
{
    auto chain = std::make_unique<Chain>();
    ThreadNoteDraws::current();
    ClipLoadData load;
    load.slot = ClipPlayer::kRecordingClipSlot;
    std::shared_ptr<MidiClip> copy = denseClip(7);
    ASSERT_TRUE(chain->player.loadClipData(load, copy));
    for (int32_t slot = 0; slot < ClipPlayer::kNumClips; ++slot)
        chain->player.triggerClip(chain->launch(slot, 0.9f), false);
    chain->player.setRecordState(0);
    chain->run(40, 64);
    chain->player.recordEventsOut.drain([](const RecordEvent&) {});

    int64_t recorded = 0;
    int64_t wraps = 0;
    const auto work = [&] {
        for (int32_t round = 0; round < 8; ++round) {
            chain->player.setParamNormalized(ClipPlayer::kParamRecordMode, round % 2 == 0 ? 0.0 : 1.0, 0);
            // Slot 0 (Normal) overdubbed, slot 9 (Normal) extended.
            chain->player.setRecordState(round % 4 == 3   ? ClipPlayer::kRecordRestart
                                         : round % 2 == 0 ? 0
                                                          : 9);
            for (int32_t b = 0; b < 100; ++b) {
                vst3::Event key;
                std::memset(&key, 0, sizeof key);
                key.type = b % 2 == 0 ? vst3::Event::kNoteOnEvent : vst3::Event::kNoteOffEvent;
                key.noteOn = {0, 70, 0.0f, 0.7f, 0, -1};
                chain->player.processEvents(key);
                chain->run(1, round % 2 == 0 ? 64 : 17);
                chain->player.recordEventsOut.drain([&](const RecordEvent& e) {
                    ++recorded;
                    wraps += e.kind() == RecordEvent::kPassWrapped ? 1 : 0;
                });
            }
            if (round == 5) {
                chain->player.triggerClip(chain->launch(9, 0.0f), true);
                chain->run(20, 64);
                chain->player.triggerClip(chain->launch(9, 0.9f), true);
            }
            // Just before a pass end: the next round wraps or grows the region.
            chain->transport.position = chain->transport.swungPosition = round * 4.0 + 3.97;
            chain->handler.transportJumped(true);
        }
        chain->player.setRecordState(ClipPlayer::kRecordStop);
        chain->run(10, 64);
    };
    EXPECT_REALTIME_SAFE(work);
    EXPECT_GT(recorded, 800);
    EXPECT_GT(wraps, 0);
    EXPECT_TRUE(chain->player.metronome.enabled);
    EXPECT_GT(chain->player.clip(9).clip->regionEndBeats, 4.0);
}

namespace {

// Counts the expression values a voice would take.
struct ExpressionReceiver : NoteExpressionDest
{
    void setNoteExpression(int32_t, int32_t, double value) override { sum += value; }
    double sum = 0.0;
};

}  // namespace

// Voices following the note expressions of the sounding notes, and edits of the playing clips
// (mutes, moves, lengths, inserts and removals) ending and starting notes at the next sample.
TEST(ClipPlayerAllocation, NoteExpressionsAndEditsStayOffTheHeap)
{
    auto chain = std::make_unique<Chain>();
    ThreadNoteDraws::current();
    for (int32_t slot = 0; slot < ClipPlayer::kNumClips; ++slot) {
        for (MidiClip::TimelineItem& item : chain->player.clip(slot).clip->timeline)
            if (item.kind == MidiClip::kNoteOnItem)
                for (int list = 0; list < kNumNoteExpressions; ++list)
                    item.note->expressionEvents.edit(static_cast<size_t>(list)) = {
                        AutomationEvent{0.0, 0.2}, AutomationEvent{0.15, 0.8}, AutomationEvent{0.3, 0.4}};
        chain->player.triggerClip(chain->launch(slot, 0.9f), false);
    }
    chain->run(40, 64);
    // The edits, made off the audio thread; the notes inserted are held as the loaded notes are.
    std::vector<std::shared_ptr<MidiNote>> held;
    std::vector<ClipEditAction> edits;
    for (int32_t round = 0; round < 16; ++round) {
        auto note = std::make_shared<MidiNote>();
        note->noteNum = 40 + round;
        note->timeStamp = round * 0.25;
        note->length = 0.5;
        held.push_back(note);
        const int32_t slot = round % ClipPlayer::kNumClips;
        const auto make = [&](int32_t kind) {
            switch (kind) {
            case 0:
                return ClipEditAction::mute(2, round % 2 == 0);
            case 1:
                return ClipEditAction::resize(3, 0.2 + round * 0.01, false);
            case 2:
                return ClipEditAction::move(4, 9, round * 0.2, 50);
            case 3:
                return ClipEditAction::insertNote(note);
            default:
                return ClipEditAction::removeNote(0, 1, false);
            }
        };
        for (int32_t kind = 0; kind < 5; ++kind) {
            ClipEditAction action = make(kind);
            action.setTarget("MidiClip", slot);
            // A removal carries the empty holder that keeps the note until the message is freed.
            edits.push_back(kind == 4 ? action.forProcessor(*chain->player.clip(slot).clip)
                                      : std::move(action));
        }
    }
    ExpressionReceiver receiver;
    NoteExpressionSource::Values values{};
    const auto work = [&] {
        for (size_t e = 0; e < edits.size(); ++e) {
            chain->player.onClipEdit(edits[e]);
            if (e % 5 == 4) {
                chain->run(4, 64);
                // A jump lets the sounding notes run on with the rest of their lists.
                chain->transport.position = chain->transport.swungPosition =
                    0.5 + 0.1 * static_cast<double>(e % 7);
                chain->handler.transportJumped(true);
                chain->run(4, 64);
            }
            for (size_t p = 0; p < chain->player.playCount(); ++p) {
                const ClipPlay& play = chain->player.play(p);
                for (int32_t n = 0; n < play.soundingCount; ++n)
                    chain->player.getNoteExpressionValues(play.sounding[static_cast<size_t>(n)].noteId, n,
                                                          &values, &receiver);
            }
        }
        chain->run(100, 64);
    };
    EXPECT_REALTIME_SAFE(work);
    EXPECT_GT(receiver.sum, 0.0);
}
