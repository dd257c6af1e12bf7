// A clip launched by the controller's clip button plays through the processor: with "MIDI Out"
// on, its notes reach the host's event output on the sample where the song reaches them, for
// every block length, and each note-off gives its generated note id back.
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/Modules/Clips/MidiClip.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace vst3;

namespace {

class ClipPlayerOutput : public ProcessingProcessorFixture
{
protected:
    // Plays from song position `from` (beats) to `beats` at 120 bpm in blocks of `length`, the
    // host playing or standing; answers the note-ons (true) or note-offs that reached the host, as
    // absolute sample and pitch.
    std::pair<std::vector<std::pair<int64_t, int>>, std::vector<std::pair<int64_t, int>>>
    play(double beats, int32 length, double from = 0.0, bool hostPlays = true)
    {
        HostProcessData block{std::vector<int32>{}, std::vector<int32>{2}, length};
        std::vector<std::pair<int64_t, int>> on;
        std::vector<std::pair<int64_t, int>> off;
        const auto total = static_cast<int64_t>(beats * kSamplesPerBeat);
        for (auto start = static_cast<int64_t>(from * kSamplesPerBeat); start < total; start += length) {
            block.beginBlock(static_cast<int32>(std::min<int64_t>(length, total - start)));
            ProcessContext& c = block.context();
            c.state = ProcessContext::kTempoValid |
                      (hostPlays ? ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid : 0);
            c.tempo = 120.0;
            c.projectTimeMusic = static_cast<double>(start) / kSamplesPerBeat;
            block.data().processContext = &c;
            EXPECT_EQ(dsp->process(block.data()), kResultOk);
            EventList& events = block.outputEvents();
            for (int32 i = 0; i < events.getEventCount(); ++i) {
                Event e;
                events.getEvent(i, e);
                raw.emplace_back(start + e.sampleOffset, e);
                if (e.type == Event::kNoteOnEvent)
                    on.emplace_back(start + e.sampleOffset, e.noteOn.pitch);
                else if (e.type == Event::kNoteOffEvent)
                    off.emplace_back(start + e.sampleOffset, e.noteOff.pitch);
            }
        }
        return {on, off};
    }

    // A fresh processor with "MIDI Out" at `mode` (normalised: off, clip player, synth).
    void restartWithMidiOut(double mode)
    {
        TearDown();
        dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
        SetUp();
        dsp->setParamNormalized(NorvaDSP::kParamMidiOut, mode, 0);
    }
    // Slot 1 holds one note 60 from `start` for `length` beats in the region 0..`regionEnd` and is
    // launched; answers the clip's note.
    MidiNote& launchOneNote(double regionEnd, double start, double length)
    {
        ClipPlayer& player = dsp->clipPlayer();
        player.clip(0).clip->fromJson(
            {{"regionStartBeats", 0.0},
             {"regionEndBeats", regionEnd},
             {"notes", {{{"noteNum", 60}, {"timeStamp", start}, {"length", length}}}}});
        player.setParamNormalized(ClipPlayer::kParamEnabled, 1.0, 0);
        ClipEvent event;
        event.slot = 0;
        event.velocity = 1.0f;
        EXPECT_EQ(dsp->notify(TestMessage("ClipEvent").record("ClipEvent", event).get()), kResultOk);
        return *player.clip(0).clip->timeline[0].note;
    }
    // The values of expression list `list` that reached the host (list 4 as poly pressure):
    // sample and value.
    std::vector<std::pair<int64_t, double>> sentValues(int list) const
    {
        std::vector<std::pair<int64_t, double>> out;
        for (const auto& [at, e] : raw) {
            if (list != 4 && e.type == Event::kNoteExpressionValueEvent &&
                e.noteExpressionValue.typeId == static_cast<NoteExpressionTypeID>(list))
                out.emplace_back(at, e.noteExpressionValue.value);
            if (list == 4 && e.type == Event::kPolyPressureEvent)
                out.emplace_back(at, e.polyPressure.pressure);
        }
        return out;
    }

    static constexpr double kSamplesPerBeat = 24000.0;
    // Every event that reached the host, with its absolute sample.
    std::vector<std::pair<int64_t, Event>> raw;
};

}  // namespace

TEST_F(ClipPlayerOutput, ClipButtonNotesReachTheHostOnTheirSample)
{
    const std::vector<std::pair<int, double>> notes = {{60, 0.0}, {64, 0.3}, {67, 1.7}};
    std::vector<std::pair<int64_t, int>> reference;
    for (const int32 length : {17, 64, 512}) {
        SCOPED_TRACE(length);
        if (length != 17) {
            // A fresh processor for each block length; the fixture set up the first.
            TearDown();
            dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
            SetUp();
        }
        dsp->setParamNormalized(NorvaDSP::kParamMidiOut, 1.0, 0);
        ClipPlayer& player = dsp->clipPlayer();
        nlohmann::json clip = {
            {"regionStartBeats", 0.0}, {"regionEndBeats", 2.0}, {"notes", nlohmann::json::array()}};
        for (const auto& [pitch, time] : notes)
            clip["notes"].push_back({{"noteNum", pitch}, {"timeStamp", time}, {"length", 0.25}});
        player.clip(0).clip->fromJson(clip);
        player.setParamNormalized(ClipPlayer::kParamEnabled, 1.0, 0);

        ClipEvent event;
        event.slot = 0;
        event.velocity = 1.0f;
        ASSERT_EQ(dsp->notify(TestMessage("ClipEvent").record("ClipEvent", event).get()), kResultOk);
        const auto [on, off] = play(3.99, length);

        std::vector<std::pair<int64_t, int>> expectedOn;
        std::vector<std::pair<int64_t, int>> expectedOff;
        for (const double pass : {0.0, 2.0})
            for (const auto& [pitch, time] : notes) {
                expectedOn.emplace_back(
                    static_cast<int64_t>(std::floor((pass + time) * kSamplesPerBeat + 1e-6)), pitch);
                expectedOff.emplace_back(
                    static_cast<int64_t>(std::floor((pass + time + 0.25) * kSamplesPerBeat + 1e-6)), pitch);
            }
        EXPECT_EQ(on, expectedOn);
        EXPECT_EQ(off, expectedOff);
        if (reference.empty())
            reference = on;
        EXPECT_EQ(on, reference);
        EXPECT_EQ(dsp->clipPlayer().activeNoteCount(), 0);
    }
}

// A voice of a clip note takes the note's expressions at its start and follows them while the
// note plays: a pan point holds its value, a tuning line rises through the note.
TEST_F(ClipPlayerOutput, VoicesFollowTheNoteExpressionsOfClipNotes)
{
    ClipPlayer& player = dsp->clipPlayer();
    nlohmann::json clip = {{"regionStartBeats", 0.0},
                           {"regionEndBeats", 2.0},
                           {"notes", {{{"noteNum", 60}, {"timeStamp", 0.0}, {"length", 1.0}}}}};
    player.clip(0).clip->fromJson(clip);
    MidiNote& note = *player.clip(0).clip->timeline[0].note;
    note.expressionEvents.edit(1) = {AutomationEvent{0.0, 0.25}};
    note.expressionEvents.edit(2) = {AutomationEvent{0.0, 0.5}, AutomationEvent{1.0, 1.0}};
    player.setParamNormalized(ClipPlayer::kParamEnabled, 1.0, 0);
    ClipEvent event;
    event.slot = 0;
    event.velocity = 1.0f;
    ASSERT_EQ(dsp->notify(TestMessage("ClipEvent").record("ClipEvent", event).get()), kResultOk);

    double reached = 0.0;
    const auto expressionsAt = [&](double beats) {
        play(beats, 64, reached);
        reached = beats;
        EXPECT_EQ(dsp->activeVoices().size(), 1);
        const NoteExpressionVoice& expression = dsp->activeVoices()[0].voice->modSources().expression;
        return std::pair{expression.getExpression(1), expression.getExpression(2)};
    };
    const auto [pan, startTuning] = expressionsAt(0.01);
    EXPECT_DOUBLE_EQ(pan, 0.25);
    EXPECT_NEAR(startTuning, 0.5, 0.01);
    const auto [laterPan, laterTuning] = expressionsAt(0.5);
    EXPECT_DOUBLE_EQ(laterPan, 0.25);
    EXPECT_NEAR(laterTuning, 0.75, 0.01);
    EXPECT_GT(dsp->activeVoices()[0].voice->expressionTuning, 50.0);
}

// The extra clip (the preset preview) started while the host stands plays from the start of the
// processor's own clock: its note at beat 0.5 sounds half a beat after the start, wherever the
// clock stood.
TEST_F(ClipPlayerOutput, TheExtraClipStartsTheStandingClockFromZero)
{
    dsp->setParamNormalized(NorvaDSP::kParamMidiOut, 1.0, 0);
    ClipPlayer& player = dsp->clipPlayer();
    player.extraClip().clip->fromJson({{"regionStartBeats", 0.0},
                                       {"regionEndBeats", 4.0},
                                       {"notes", {{{"noteNum", 64}, {"timeStamp", 0.5}, {"length", 0.25}}}}});
    play(1.3, 64, 0.0, false);
    ClipEvent event;
    event.slot = ClipPlayer::kExtraClipSlot;
    event.velocity = 1.0f;
    ASSERT_EQ(dsp->notify(TestMessage("ClipEvent").record("ClipEvent", event).get()), kResultOk);
    const auto on = play(2.3, 64, 1.3, false).first;
    ASSERT_FALSE(on.empty());
    EXPECT_NEAR(static_cast<double>(on.front().first), 1.8 * kSamplesPerBeat, 2.0);
}

// With the MIDI output on (straight from the clip player, or through the synth), a clip note's
// expression lists go out under its id: the start value with the note-on, each point on its
// sample, and the values between points at most every 13 ms (624 samples at 120 BPM); with the
// output off, none of it.
TEST_F(ClipPlayerOutput, ClipNoteExpressionsReachTheMidiOutput)
{
    for (const double mode : {0.5, 1.0, 0.0}) {
        SCOPED_TRACE(mode);
        restartWithMidiOut(mode);
        MidiNote& note = launchOneNote(2.0, 0.0, 1.0);
        note.expressionEvents.edit(1) = {AutomationEvent{0.0, 0.0}, AutomationEvent{0.5, 1.0}};
        note.expressionEvents.edit(4) = {AutomationEvent{0.25, 0.6}};
        raw.clear();
        play(0.9, 64);
        const auto pan = sentValues(1);
        const auto pressure = sentValues(4);
        if (mode == 0.0) {
            EXPECT_TRUE(pan.empty());
            EXPECT_TRUE(pressure.empty());
            continue;
        }
        ASSERT_GE(pan.size(), 10u);
        EXPECT_EQ(pan.front(), (std::pair<int64_t, double>{0, 0.0}));
        // The last point goes out on its sample, however soon after the last value between.
        EXPECT_EQ(pan.back(), (std::pair<int64_t, double>{12000, 1.0}));
        for (size_t i = 1; i + 1 < pan.size(); ++i) {
            EXPECT_GE(pan[i].first - pan[i - 1].first, 624) << i;
            EXPECT_NEAR(pan[i].second, static_cast<double>(pan[i].first) / 12000.0, 0.003) << i;
        }
        // One pressure point: its value with the note-on, and again on its own sample.
        ASSERT_EQ(pressure.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(pressure[i].first, i == 0 ? 0 : 6000);
            EXPECT_NEAR(pressure[i].second, 0.6, 1e-6);
        }
    }
}

// A note that runs on past its pass's end keeps playing its lists to its own end: its voice
// follows them and, with the MIDI output on, they go out, until the note-off.
TEST_F(ClipPlayerOutput, ANoteThatRunsOnAfterItsPassKeepsItsExpressions)
{
    for (const double mode : {0.5, 0.0}) {
        SCOPED_TRACE(mode);
        restartWithMidiOut(mode);
        dsp->setParamNormalized(NorvaDSP::kParamPolyCount, 0.0, 0);
        // A one-beat region; the note from 0.5 lasts a beat, half of it past the region's end.
        MidiNote& note = launchOneNote(1.0, 0.5, 1.0);
        note.expressionEvents.edit(1) = {AutomationEvent{0.0, 0.0}, AutomationEvent{1.0, 1.0}};
        raw.clear();
        play(1.3, 64);
        ASSERT_FALSE(dsp->activeVoices().empty());
        // 0.8 beats into the note that started at 0.5.
        const auto& first = dsp->activeVoices()[0];
        EXPECT_EQ(first.voice->note.note, 60);
        EXPECT_NEAR(first.voice->modSources().expression.getExpression(NoteExpressionVoice::kPan), 0.8, 0.03);
        const auto pan = sentValues(1);
        if (mode == 0.0) {
            EXPECT_TRUE(pan.empty());
            continue;
        }
        ASSERT_FALSE(pan.empty());
        EXPECT_GT(pan.back().first, 24000 + 4000) << "values after the pass end";
        EXPECT_NEAR(pan.back().second, (static_cast<double>(pan.back().first) / kSamplesPerBeat) - 0.5, 0.02);
    }
}
