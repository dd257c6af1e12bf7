// The arpeggiator through the processor: held notes arrive as host events, the generated notes
// reach the host's event output ("MIDI Out" on) with their pitch, velocity, sample and length, the
// same for every block length.
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Clips/NotePlayback.h"
#include "source/Parameters/ParamIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace vst3;

namespace {

// A note that left the processor: its start and end sample, pitch and 7-bit velocity.
struct Played
{
    int64_t start = 0;
    int64_t end = -1;
    int pitch = 0;
    int velocity = 0;
    bool operator==(const Played&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Played& p)
{
    return out << "{" << p.start << ".." << p.end << " " << p.pitch << " v" << p.velocity << "}";
}

// A host key press: pitch, velocity (0..1), the samples of its note-on and note-off (-1 never).
struct Key
{
    int pitch = 60;
    float velocity = 100.0f / 127.0f;
    int64_t on = 0;
    int64_t off = -1;
    int16 channel = 0;
};

// A host parameter change at a sample (the MIDI controllers arrive so).
struct HostChange
{
    int64_t at = 0;
    ParamID id = 0;
    double value = 0.0;
};

// A step of a pattern clip: its row, start and length in clip beats, its "Velocity" attribute
// (0.5 plays the held note's velocity), strum type and mute.
struct Step
{
    int row = 0;
    double start = 0.0;
    double length = 0.25;
    double velocity = 0.5;
    int strum = 0;
    bool muted = false;
};

Event noteEvent(bool on, const Key& key)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = on ? Event::kNoteOnEvent : Event::kNoteOffEvent;
    if (on)
        e.noteOn = {key.channel, static_cast<int16>(key.pitch), 0.0f, key.velocity, 0, -1};
    else
        e.noteOff = {key.channel, static_cast<int16>(key.pitch), 0.5f, -1, 0.0f};
    return e;
}

class ArpOutput : public ProcessingProcessorFixture
{
protected:
    static constexpr double kSampleRate = 48000.0;
    // The normalised rates of 1/32 and 1/64 for the step shapes (3,000 and 1,500 samples a step at
    // 120 BPM): short runs keep the renders cheap.
    static constexpr double kRate32 = 15.0 / 26.0;
    static constexpr double kRate64 = 18.0 / 26.0;

    void SetUp() override
    {
        ProcessingProcessorFixture::SetUp();
        dsp->setParamNormalized(NorvaDSP::kParamMidiOut, 1.0, 0);
        // One voice: the host's MIDI output shows every note, the render stays cheap.
        dsp->setParamNormalized(NorvaDSP::kParamPolyCount, 0.0, 0);
        restart();
    }
    // The arpeggiator back to its defaults, switched on, with seeded draws (a new processor costs
    // more than a run).
    void restart()
    {
        arp().resetToDefaults(0);
        arp().setParamNormalized(Arp::kParamEnabled, 1.0, 0);
        ThreadNoteDraws::current().seed(12345);
    }

    Arp& arp() { return dsp->arp(); }
    ArpClipModule& slot(int32_t index = 0) { return arp().clip(index); }
    void setPlain(int32_t index, double plain, int32_t slotIndex = 0)
    {
        ArpClipModule& s = slot(slotIndex);
        s.setParamNormalized(index, plainToNormalized(plain, s.param(index).spec), 0);
    }

    // Plays `samples` from sample `from` (song position `fromBeats`, by default from / samples per
    // beat) at `tempo` in
    // blocks of `length` with the keys pressed and released and the parameters changed on their
    // samples; answers the notes that reached the host, in start order.
    std::vector<Played> play(int64_t samples, int32 length, const std::vector<Key>& keys,
                             double tempo = 120.0, const std::vector<HostChange>& changes = {},
                             int64_t from = 0, double fromBeats = -1.0)
    {
        HostProcessData block{std::vector<int32>{}, std::vector<int32>{2}, length};
        std::vector<Played> out;
        std::map<std::pair<int, int>, size_t> open;
        const double samplesPerBeat = kSampleRate * 60.0 / tempo;
        raw.clear();
        for (int64_t start = from; start < from + samples; start += length) {
            const auto n = static_cast<int32>(std::min<int64_t>(length, from + samples - start));
            block.beginBlock(n);
            block.inputEvents().clear();
            block.inputChanges().clearQueue();
            std::vector<std::pair<int64_t, Event>> events;
            for (const Key& key : keys) {
                if (key.on >= start && key.on < start + n)
                    events.emplace_back(key.on, noteEvent(true, key));
                if (key.off >= start && key.off < start + n)
                    events.emplace_back(key.off, noteEvent(false, key));
            }
            for (const auto& [at, e] : extraEvents)
                if (at >= start && at < start + n)
                    events.emplace_back(at, e);
            for (const HostChange& change : changes)
                if (change.at >= start && change.at < start + n) {
                    int32 index = 0;
                    IParamValueQueue* queue = block.inputChanges().addParameterData(change.id, index);
                    queue->addPoint(static_cast<int32>(change.at - start), change.value, index);
                }
            std::stable_sort(events.begin(), events.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [at, e] : events) {
                e.sampleOffset = static_cast<int32>(at - start);
                block.inputEvents().addEvent(e);
            }
            ProcessContext& c = block.context();
            c.state = ProcessContext::kTempoValid | ProcessContext::kPlaying |
                      ProcessContext::kProjectTimeMusicValid;
            c.tempo = tempo;
            c.projectTimeMusic = fromBeats < 0.0
                                     ? static_cast<double>(start) / samplesPerBeat
                                     : fromBeats + static_cast<double>(start - from) / samplesPerBeat;
            block.data().processContext = &c;
            EXPECT_EQ(dsp->process(block.data()), kResultOk);
            EventList& events2 = block.outputEvents();
            for (int32 i = 0; i < events2.getEventCount(); ++i) {
                Event e;
                events2.getEvent(i, e);
                const int64_t at = start + e.sampleOffset;
                raw.emplace_back(at, e);
                if (e.type == Event::kNoteOnEvent) {
                    open[{e.noteOn.channel, e.noteOn.pitch}] = out.size();
                    out.push_back(
                        {at, -1, e.noteOn.pitch, static_cast<int>(std::lround(e.noteOn.velocity * 127.0f))});
                } else if (e.type == Event::kNoteOffEvent) {
                    const auto it = open.find({e.noteOff.channel, e.noteOff.pitch});
                    if (it != open.end()) {
                        out[it->second].end = at;
                        open.erase(it);
                    }
                }
            }
        }
        return out;
    }

    // The clip player, switched on, launches its slot 0 at once with the clip `object` (and what
    // `edit` adds to it).
    void launchClip(const nlohmann::json& object, const std::function<void(MidiClip&)>& edit = {})
    {
        ClipPlayer& player = dsp->clipPlayer();
        player.clip(0).clip->fromJson(object);
        if (edit)
            edit(*player.clip(0).clip);
        player.clip(0).setParamNormalized(MidiClipModule::kParamLaunchQuantize, 0.0, 0);
        player.setParamNormalized(ClipPlayer::kParamEnabled, 1.0, 0);
        ClipEvent event;
        event.slot = 0;
        event.velocity = 1.0f;
        ASSERT_EQ(dsp->notify(TestMessage("ClipEvent").record("ClipEvent", event).get()), kResultOk);
    }
    // A clip note 60 of three beats whose pan rises from 0 to 1 over its first half beat.
    void launchPanningClipNote()
    {
        launchClip({{"regionStartBeats", 0.0},
                    {"regionEndBeats", 4.0},
                    {"notes", {{{"noteNum", 60}, {"timeStamp", 0.0}, {"length", 3.0}}}}},
                   [](MidiClip& clip) {
                       clip.timeline[0].note->expressionEvents.edit(1) = {AutomationEvent{0.0, 0.0},
                                                                          AutomationEvent{0.5, 1.0}};
                   });
    }

    // Every event of the last run that reached the host, with its absolute sample.
    std::vector<std::pair<int64_t, Event>> raw;
    // Other host events of the next runs, at their absolute samples.
    std::vector<std::pair<int64_t, Event>> extraEvents;

    // Sends a private parameter change of module `type` 0 as the editor does.
    void editorChange(const char* type, int32_t index, double plain)
    {
        const VellModule* module = std::string(type) == "Arp" ? static_cast<VellModule*>(&arp()) : &slot(0);
        const double value = plainToNormalized(plain, module->param(index).spec);
        ASSERT_EQ(dsp->notify(TestMessage("PrivateParamChange")
                                  .record("PrivateParamChange", privateChange(type, 0, index, value))
                                  .get()),
                  kResultOk);
    }

    // The pattern normalised rate of four clip beats per song beat: a step of 0.25 lasts 1,500
    // samples at 120 BPM.
    static constexpr double kPatternRate4 = 27.0 / 42.0;

    // Slot `index` plays `steps` over the region 0..end at four clip beats per song beat.
    void setPattern(const std::vector<Step>& steps, double end, int32_t index = 0)
    {
        nlohmann::json object = {
            {"regionStartBeats", 0.0}, {"regionEndBeats", end}, {"regionOffsetBeats", 0.0}};
        object["notes"] = nlohmann::json::array();
        for (const Step& step : steps) {
            nlohmann::json attributes = nlohmann::json::array();
            for (const double value : MidiNote::kDefaultAttributes)
                attributes.push_back(value);
            attributes[0] = step.velocity;
            object["notes"].push_back({{"noteNum", step.row},
                                       {"timeStamp", step.start},
                                       {"length", step.length},
                                       {"strumType", step.strum == 2   ? "Down"
                                                     : step.strum == 1 ? "Up"
                                                                       : "None"},
                                       {"muted", step.muted},
                                       {"attributes", attributes}});
        }
        auto clip = std::make_shared<MidiClip>();
        clip->fromJson(object);
        slot(index).clip = clip;
        setPlain(ArpClipModule::kParamShape, kArpPattern, index);
        slot(index).setParamNormalized(ArpClipModule::kParamRate, kPatternRate4, 0);
    }

    // The notes of a run of `steps` steps of `stepSamples` from sample 0: pitches in order, each
    // lasting `length` samples (its note-off on its last sample).
    static std::vector<Played> expected(const std::vector<int>& pitches, double stepSamples, int64_t length,
                                        int velocity = 100)
    {
        std::vector<Played> out;
        for (size_t k = 0; k < pitches.size(); ++k) {
            const auto start = static_cast<int64_t>(std::ceil(static_cast<double>(k) * stepSamples - 1e-6));
            out.push_back({start, start + length - 1, pitches[k], velocity});
        }
        return out;
    }
};

std::vector<int> repeatOrder(const std::vector<int>& cycle, size_t count)
{
    std::vector<int> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(cycle[i % cycle.size()]);
    return out;
}

std::vector<Key> chord(const std::vector<int>& pitches)
{
    std::vector<Key> keys;
    for (const int p : pitches)
        keys.push_back({p});
    return keys;
}

}  // namespace

// MIDI Out switched on while the arpeggiator plays, also in the block of its note on sample 0:
// every note-off the host gets follows that note's note-on.
TEST_F(ArpOutput, MidiOutSwitchedOnSendsNoNoteOffWithoutItsNoteOn)
{
    for (const int64_t switchAt : {int64_t(0), int64_t(64), int64_t(1500), int64_t(1530)}) {
        SCOPED_TRACE(switchAt);
        restart();
        dsp->setParamNormalized(NorvaDSP::kParamMidiOut, 0.0, 0);
        slot().setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
        const HostChange on{switchAt, makeParamID("Global", 0, NorvaDSP::kParamMidiOut), 1.0};
        play(8 * 1500, 64, chord({60, 64}), 120.0, {on});
        std::map<std::pair<int, int>, int> open;
        int offs = 0;
        for (const auto& [at, e] : raw) {
            if (e.type == Event::kNoteOnEvent)
                ++open[{e.noteOn.channel, e.noteOn.pitch}];
            if (e.type != Event::kNoteOffEvent)
                continue;
            ++offs;
            int& count = open[{e.noteOff.channel, e.noteOff.pitch}];
            EXPECT_GT(count, 0) << "a note-off of " << e.noteOff.pitch << " at " << at
                                << " without its note-on";
            count = std::max(count - 1, 0);
        }
        EXPECT_GT(offs, 4);
    }
    dsp->setParamNormalized(NorvaDSP::kParamMidiOut, 1.0, 0);
}

// Held notes against the shapes: 16 steps of 1/64 at 120 BPM.
TEST_F(ArpOutput, ShapesPlayTheHeldNotesOnTheGrid)
{
    struct Row
    {
        const char* name;
        int shape;
        std::vector<int> held;
        std::vector<int> cycle;
    };
    const std::vector<Row> rows = {
        {"Up", kArpUp, {60, 64, 67}, {60, 64, 67}},
        {"Down", kArpDown, {60, 64, 67}, {67, 64, 60}},
        {"Up/Down", kArpUpDown, {60, 64, 67, 71}, {60, 64, 67, 71, 67, 64}},
        {"Converge", kArpConverge, {60, 64, 67, 71}, {60, 71, 64, 67}},
        {"Played", kArpPlayed, {67, 60, 64}, {67, 60, 64}},
        {"Up, pressed high to low", kArpUp, {67, 60, 64}, {60, 64, 67}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        restart();
        setPlain(ArpClipModule::kParamShape, row.shape);
        slot().setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
        const std::vector<Played> notes = play(16 * 1500, 64, chord(row.held));
        EXPECT_EQ(notes, expected(repeatOrder(row.cycle, 16), 1500.0, 1500));
    }
}

TEST_F(ArpOutput, GateRepeatsChordAndRandomSteps)
{
    // Gate 50 %: half a step.
    slot().setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    setPlain(ArpClipModule::kParamGate, 50.0);
    EXPECT_EQ(play(16 * 1500, 64, chord({60, 64, 67})), expected(repeatOrder({60, 64, 67}, 16), 1500.0, 750));

    // Repeats 1 with a range of 1 (shift 12): the notes, then an octave higher, then silence.
    restart();
    slot().setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    setPlain(ArpClipModule::kParamRepeats, 1.0);
    setPlain(ArpClipModule::kParamTransposeRange, 1.0);
    setPlain(ArpClipModule::kParamTransposeShift, 12.0);
    EXPECT_EQ(play(16 * 1500, 64, chord({60, 64, 67})), expected({60, 64, 67, 72, 76, 79}, 1500.0, 1500));

    // Chord with the transposition shape Chord, range 2 and shift 12: every note in three octaves.
    restart();
    slot().setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    setPlain(ArpClipModule::kParamShape, kArpChord);
    setPlain(ArpClipModule::kParamTransposeShape, kArpChord);
    setPlain(ArpClipModule::kParamTransposeRange, 2.0);
    setPlain(ArpClipModule::kParamTransposeShift, 12.0);
    const std::vector<Played> chordNotes = play(4 * 1500, 64, chord({60, 64}));
    std::vector<Played> expectedChord;
    for (int64_t step = 0; step < 4; ++step)
        for (const int pitch : {60, 64, 72, 76, 84, 88})
            expectedChord.push_back({step * 1500, step * 1500 + 1499, pitch, 100});
    EXPECT_EQ(chordNotes, expectedChord);

    // Rand No Dup, seeded: never the same note twice in a row, every note on its step.
    restart();
    slot().setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    setPlain(ArpClipModule::kParamShape, kArpRandNoDup);
    const std::vector<Played> random = play(16 * 1500, 64, chord({60, 64, 67}));
    ASSERT_EQ(random.size(), 16u);
    for (size_t k = 0; k < random.size(); ++k) {
        EXPECT_EQ(random[k].start, static_cast<int64_t>(k) * 1500);
        EXPECT_EQ(random[k].end, static_cast<int64_t>(k) * 1500 + 1499);
        if (k > 0) {
            EXPECT_NE(random[k].pitch, random[k - 1].pitch) << k;
        }
    }
}

// Tempo, rate and block length: the notes land on the same samples.
TEST_F(ArpOutput, SamplesDoNotDependOnTheBlockLength)
{
    struct Row
    {
        const char* name;
        double tempo;
        double rate;  // normalised
        bool sync;
        double stepSamples;
        int64_t length;
        size_t steps;
        std::vector<int32> blocks;
    };
    const std::vector<Row> rows = {
        {"1/64 at 120 BPM", 120.0, kRate64, true, 1500.0, 1500, 16, {1, 17, 64, 512}},
        {"1/32 at 97 BPM", 97.0, kRate32, true, kSampleRate * 60.0 / 97.0 / 8.0, 3711, 16, {17, 64, 512}},
        {"free 100 ms", 120.0, 0.5, false, 4800.0, 4800, 6, {17, 512}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Played> want =
            expected(repeatOrder({60, 64, 67}, row.steps), row.stepSamples, row.length);
        const auto samples =
            static_cast<int64_t>(std::ceil(static_cast<double>(row.steps) * row.stepSamples));
        for (const int32 length : row.blocks) {
            SCOPED_TRACE(length);
            restart();
            setPlain(ArpClipModule::kParamBeatSync, row.sync ? 1.0 : 0.0);
            slot().setParamNormalized(ArpClipModule::kParamRate, row.rate, 0);
            EXPECT_EQ(play(samples, length, chord({60, 64, 67}), row.tempo), want);
        }
    }
}

// The first key after the slot's launch plays at once; releasing the last key ends the sounding
// note at once; a key pressed between grid lines later waits for the next line; a repeated pitch
// ends its previous instance on the new one's sample.
TEST_F(ArpOutput, ReleaseEndsAndLatePressWaitsForTheGrid)
{
    const std::vector<Played> notes =
        play(5 * 6000, 64, {{60, 100.0f / 127.0f, 1000, 14000}, {64, 100.0f / 127.0f, 20000, 29000}});
    EXPECT_EQ(notes, (std::vector<Played>{{1000, 6000, 60, 100},
                                          {6000, 11999, 60, 100},
                                          {12000, 14000, 60, 100},
                                          {24000, 29000, 64, 100}}));
}

// Trigger keys (octave -1: keys 12 to 23) select slots; key 24 is an ordinary note; at "--" no
// key selects a slot.
TEST_F(ArpOutput, TriggerKeysSelectSlots)
{
    slot(11).setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    play(3000, 64, {{23, 1.0f, 0, 100}, {24, 1.0f, 200, -1}});
    EXPECT_EQ(std::lround(arp().param(Arp::kParamActiveClipID).plain), 11);
    EXPECT_EQ(arp().activeIndex(), 11);  // selected on a line: launched at once
    EXPECT_EQ(arp().heldNoteCount(), 1);
    EXPECT_EQ(arp().heldNote(0).pitch, 24);

    restart();
    const std::vector<Played> selectFirst = play(1500, 64, {{12, 1.0f, 0, 100}});
    EXPECT_TRUE(selectFirst.empty());
    EXPECT_EQ(arp().activeIndex(), 0);
    EXPECT_EQ(arp().heldNoteCount(), 0);

    restart();
    editorChange("Arp", Arp::kParamTrigOctave, -3.0);
    slot(0).setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    const std::vector<Played> notes = play(3000, 64, {{12, 1.0f, 0, -1}});
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].pitch, 12);
}

// Key zone 48-59 with fold: 36 plays as 48 and 62 as 50; with 11 keys nothing folds and outside
// notes pass through unarpeggiated. A velocity of 0.001 counts as 1.
TEST_F(ArpOutput, KeyZonesFoldOrPassNotes)
{
    slot(0).setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    editorChange("Arp", Arp::kParamKeyZoneMin, 48.0);
    editorChange("Arp", Arp::kParamKeyZoneMax, 59.0);
    editorChange("Arp", Arp::kParamKeyZoneFold, 1.0);
    play(100, 64, {{36, 0.001f, 0, -1}, {62, 1.0f, 0, -1}});
    ASSERT_EQ(arp().heldNoteCount(), 2);
    EXPECT_EQ(arp().heldNote(0).pitch, 48);
    EXPECT_EQ(arp().heldNote(1).pitch, 50);
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw[0].second.noteOn.pitch, 48);
    EXPECT_FLOAT_EQ(raw[0].second.noteOn.velocity, 1.0f / 127.0f);

    restart();
    slot(0).setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    editorChange("Arp", Arp::kParamKeyZoneMin, 48.0);
    editorChange("Arp", Arp::kParamKeyZoneMax, 58.0);
    editorChange("Arp", Arp::kParamKeyZoneFold, 1.0);
    // The note passes the chain unarpeggiated: it sounds from its own sample, no step plays it.
    EXPECT_TRUE(play(1000, 64, {{36, 1.0f, 700, -1}}).empty());
    EXPECT_EQ(arp().heldNoteCount(), 0);
    EXPECT_TRUE(dsp->midiChain().soundingNotes().contains({0, 36, -1}));
    play(100, 64, {{36, 1.0f, 0, 1010}}, 120.0, {}, 1000);
    EXPECT_FALSE(dsp->midiChain().soundingNotes().contains({0, 36, -1}));
}

// Latch: released keys keep playing; a key pressed with none down replaces the chord. The pedal
// latches every slot while it is down; a key pressed then adds to the latched notes, and the pedal's
// release ends them (on the next sample: the pedal reaches the arpeggiator after the chain's step).
TEST_F(ArpOutput, LatchAndPedalKeepReleasedNotes)
{
    slot(0).setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    editorChange("ArpClip", ArpClipModule::kParamLatch, 1.0);
    std::vector<Played> notes =
        play(9000, 64, {{60, 1.0f, 0, 100}, {64, 1.0f, 0, 100}, {67, 1.0f, 4500, 4600}});
    std::vector<int> pitches;
    for (const Played& p : notes)
        pitches.push_back(p.pitch);
    EXPECT_EQ(pitches, (std::vector<int>{60, 64, 60, 67, 67, 67}));

    restart();
    slot(0).setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    const auto pedal = static_cast<ParamID>(NorvaDSP::kFirstControllerParamId + 64);
    notes = play(9000, 64, {{60, 1.0f, 10, 100}, {64, 1.0f, 1600, 1700}}, 120.0,
                 {{0, pedal, 1.0}, {5000, pedal, 0.0}});
    for (int32_t s = 0; s < Arp::kNumClips; ++s)
        EXPECT_FALSE(slot(s).isOn(ArpClipModule::kParamLatch)) << s;
    pitches.clear();
    for (const Played& p : notes)
        pitches.push_back(p.pitch);
    EXPECT_EQ(pitches, (std::vector<int>{60, 60, 64, 60}));
    EXPECT_EQ(notes.back().end, 5001);
    EXPECT_EQ(arp().heldNoteCount(), 0);
}

// Thru: an accepted note sounds once directly and once through the arpeggio; its note-off ends
// the direct copy.
TEST_F(ArpOutput, ThruPassesTheKeyOnAsWell)
{
    slot(0).setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    editorChange("ArpClip", ArpClipModule::kParamThru, 1.0);
    play(4000, 64, {{60, 1.0f, 700, 2000}});
    std::vector<std::tuple<int64_t, int, bool>> events;
    for (const auto& [at, e] : raw)
        if (e.type == Event::kNoteOnEvent || e.type == Event::kNoteOffEvent)
            events.emplace_back(at, e.type == Event::kNoteOnEvent ? e.noteOn.pitch : e.noteOff.pitch,
                                e.type == Event::kNoteOnEvent);
    const std::vector<std::tuple<int64_t, int, bool>> want = {{700, 60, true},   {700, 60, true},
                                                              {1500, 60, false}, {1500, 60, true},
                                                              {2000, 60, false}, {2000, 60, false}};
    EXPECT_EQ(events, want);
    EXPECT_EQ(arp().thruNoteCount(), 0);
}

// The poll reports the held notes (-1 past the last) and the step being played.
TEST_F(ArpOutput, PollReportsHeldNotesAndCurrentStep)
{
    slot(0).setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    poll("Arp");
    play(1600, 64, chord({64, 60, 67}));
    int64_t step = -2;
    std::vector<int32_t> held;
    for (const messagetest::Received& r : poll("Arp")) {
        if (r.attributes.count("CurrentStep") != 0)
            step = std::get<int64_t>(r.attributes.at("CurrentStep"));
        if (r.attributes.count("ArpNotes") != 0) {
            const auto& bytes = std::get<std::vector<uint8_t>>(r.attributes.at("ArpNotes"));
            held.resize(bytes.size() / sizeof(int32_t));
            std::memcpy(held.data(), bytes.data(), bytes.size());
        }
    }
    EXPECT_EQ(step, 1);
    ASSERT_EQ(held.size(), 32u);
    EXPECT_EQ(held[0], 60);
    EXPECT_EQ(held[1], 64);
    EXPECT_EQ(held[2], 67);
    EXPECT_EQ(held[3], -1);
    EXPECT_EQ(held[31], -1);
}

// A slot selected 0.002 beats after a 1/16 line starts at once; 0.004 beats after it, it waits
// queued for the next line (less two samples).
TEST_F(ArpOutput, LaunchesQuantizeToTheGrid)
{
    for (const auto& [late, atOnce] : {std::pair{48, true}, std::pair{96, false}}) {
        SCOPED_TRACE(late);
        restart();
        play(6000 + late, 48, {});
        editorChange("Arp", Arp::kParamActiveClipID, 1.0);
        play(48, 48, {}, 120.0, {}, 6000 + late);
        EXPECT_EQ(arp().activeIndex(), atOnce ? 1 : 0);
        EXPECT_EQ(slot(1).playState.load(), atOnce ? 2 : 1);
        if (atOnce)
            continue;
        play(12000 - 6000 - late - 48 - 2, 48, {}, 120.0, {}, 6000 + late + 48);
        EXPECT_EQ(arp().activeIndex(), 0);
        play(48, 48, {}, 120.0, {}, 12000 - 2);
        EXPECT_EQ(arp().activeIndex(), 1);
        EXPECT_EQ(slot(0).playState.load(), 0);
    }
}

// --- patterns ----------------------------------------------------------------------------------------

namespace {

// Rows 0..3 on the steps of one clip beat: one pass lasts 6,000 samples.
const std::vector<Step> kFourSteps = {{0, 0.0}, {1, 0.25}, {2, 0.5}, {3, 0.75}};

std::vector<Played> startingAt(const std::vector<Played>& notes, int64_t sample)
{
    std::vector<Played> out;
    std::copy_if(notes.begin(), notes.end(), std::back_inserter(out),
                 [&](const Played& p) { return p.start == sample; });
    std::sort(out.begin(), out.end(), [](const Played& a, const Played& b) { return a.pitch < b.pitch; });
    return out;
}

}  // namespace

// Sixteen steps and more of a four-step pattern over held notes 60, 62, 64 and 65 in each playback
// mode: the order, the samples and the lengths of the notes.
TEST_F(ArpOutput, PatternModesPlayTheirOrderOnTheGrid)
{
    struct Row
    {
        const char* name;
        int mode;
        std::vector<std::pair<int32_t, double>> settings;
        std::vector<int> pitches;  // one per step of 1,500 samples from sample 0
    };
    const std::vector<int> up = {60, 62, 64, 65};
    const std::vector<Row> rows = {
        {"Normal", 0, {}, repeatOrder(up, 20)},
        {"Reverse", 1, {}, repeatOrder({65, 64, 62, 60}, 20)},
        {"Pendulum", 2, {}, repeatOrder({60, 62, 64, 65, 65, 64, 62, 60}, 20)},
        {"One Shot", 7, {}, up},
        {"Repeats 2", 0, {{ArpClipModule::kParamRepeats, 2.0}}, repeatOrder(up, 8)},
        {"Transpose range 1, shift 12",
         0,
         {{ArpClipModule::kParamTransposeRange, 1.0}, {ArpClipModule::kParamTransposeShift, 12.0}},
         {60, 62, 64, 65, 72, 74, 76, 77, 60, 62, 64, 65, 72, 74, 76, 77, 60, 62, 64, 65}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        restart();
        setPattern(kFourSteps, 1.0);
        setPlain(ArpClipModule::kParamPlaybackMode, row.mode);
        for (const auto& [index, plain] : row.settings)
            setPlain(index, plain);
        EXPECT_EQ(play(20 * 1500, 64, chord({60, 62, 64, 65})), expected(row.pitches, 1500.0, 1500));
    }
}

// Random segments: "Rand No Dup" over four one-step segments never repeats the segment it leaves,
// every step on its grid line; "Static" plays the steps at the region start once and holds them.
TEST_F(ArpOutput, PatternRandomAndStaticModes)
{
    setPattern(kFourSteps, 1.0);
    setPlain(ArpClipModule::kParamPlaybackMode, 4.0);
    setPlain(ArpClipModule::kParamPlaybackModeTime, 6.0);  // segments of 0.25
    const std::vector<Played> random = play(24 * 1500, 64, chord({60, 62, 64, 65}));
    ASSERT_EQ(random.size(), 24u);
    std::map<int, int> counts;
    for (size_t k = 0; k < random.size(); ++k) {
        EXPECT_EQ(random[k].start, static_cast<int64_t>(k) * 1500) << k;
        EXPECT_EQ(random[k].end, static_cast<int64_t>(k) * 1500 + 1499) << k;
        ++counts[random[k].pitch];
        if (k > 0) {
            EXPECT_NE(random[k].pitch, random[k - 1].pitch) << k;
        }
    }
    EXPECT_EQ(counts.size(), 4u);

    restart();
    setPattern({{0, 0.0}, {1, 0.0}, {2, 0.0}, {3, 0.5}}, 1.0);
    setPlain(ArpClipModule::kParamPlaybackMode, 8.0);
    // The launch at the first sample finds the keys of that sample held.
    const std::vector<Played> held = play(12 * 1500, 64,
                                          {{60, 100.0f / 127.0f, 0},
                                           {62, 100.0f / 127.0f, 0},
                                           {64, 100.0f / 127.0f, 0},
                                           {65, 100.0f / 127.0f, 0}});
    EXPECT_EQ(held, (std::vector<Played>{{0, -1, 60, 100}, {0, -1, 62, 100}, {0, -1, 64, 100}}));
}

// One step's notes: the row's held note through the range-wrap modes, chords, the offset modifier,
// velocities and the gate floor.
TEST_F(ArpOutput, PatternStepsMapRowsChordsAndVelocities)
{
    struct Row
    {
        const char* name;
        std::vector<int> held;
        float velocity;  // of the held notes
        Step step;
        std::vector<std::pair<int32_t, double>> settings;
        std::vector<std::pair<int32_t, double>> modifiers;  // normalised Arp values
        std::vector<Played> notes;                          // those starting at sample 0, low to high
    };
    const float v100 = 100.0f / 127.0f;
    using S = ArpClipModule;
    const std::vector<Row> rows = {
        {"row 5 wraps once: +12",
         {60, 64, 67},
         v100,
         {5, 0.0},
         {{S::kParamWrapTranspose, 12.0}, {S::kParamWrapRange, 1.0}},
         {},
         {{0, 1499, 79, 100}}},
        {"row 8 wraps twice: +0",
         {60, 64, 67},
         v100,
         {8, 0.0},
         {{S::kParamWrapTranspose, 12.0}, {S::kParamWrapRange, 1.0}},
         {},
         {{0, 1499, 67, 100}}},
        {"row -1 wraps down",
         {60, 64, 67},
         v100,
         {-1, 0.0},
         {{S::kParamWrapTranspose, 12.0}, {S::kParamWrapRange, 1.0}},
         {},
         {{0, 1499, 55, 100}}},
        {"Muted: row 3 of three is silent",
         {60, 64, 67},
         v100,
         {3, 0.0},
         {{S::kParamRangeWrapMode, 2.0}},
         {},
         {}},
        {"Muted: row 2 plays",
         {60, 64, 67},
         v100,
         {2, 0.0},
         {{S::kParamRangeWrapMode, 2.0}},
         {},
         {{0, 1499, 67, 100}}},
        {"Phantom row 3 from 60",
         {60, 64, 67},
         v100,
         {3, 0.0},
         {{S::kParamRangeWrapMode, 1.0}, {S::kParamWrapRange, 1.0}, {S::kParamWrapPhantomNote, 60.0}},
         {},
         {{0, 1499, 72, 100}}},
        {"Phantom row -1 below 60",
         {60, 64, 67},
         v100,
         {-1, 0.0},
         {{S::kParamRangeWrapMode, 1.0}, {S::kParamWrapRange, 1.0}, {S::kParamWrapPhantomNote, 60.0}},
         {},
         {{0, 1499, 55, 100}}},
        {"Phantom row 6 past the range: back to the base",
         {60, 64, 67},
         v100,
         {6, 0.0},
         {{S::kParamRangeWrapMode, 1.0}, {S::kParamWrapRange, 1.0}, {S::kParamWrapPhantomNote, 60.0}},
         {},
         {{0, 1499, 60, 100}}},
        {"Chord on row 1",
         {60, 64, 67},
         v100,
         {1, 0.0},
         {{S::kParamStepAction, 2.0}},
         {},
         {{0, 1499, 64, 100}, {0, 1499, 67, 100}, {0, 1499, 72, 100}}},
        {"Chord copies (range 1, shift 12)",
         {60, 64},
         v100,
         {0, 0.0},
         {{S::kParamStepAction, 2.0},
          {S::kParamTransposeShape, kArpChord},
          {S::kParamTransposeRange, 1.0},
          {S::kParamTransposeShift, 12.0}},
         {},
         {{0, 1499, 60, 100}, {0, 1499, 64, 100}, {0, 1499, 72, 100}, {0, 1499, 76, 100}}},
        {"Arp Offset +25 % shifts the row by 4",
         {60, 62, 64, 65, 67},
         v100,
         {0, 0.0},
         {},
         {{4, 0.625}},
         {{0, 1499, 67, 100}}},
        {"Transpose -12", {60}, v100, {0, 0.0}, {{S::kParamTranspose, -12.0}}, {}, {{0, 1499, 48, 100}}},
        {"held 0.5, step 0.5", {60}, 0.5f, {0, 0.0, 0.25, 0.5}, {}, {}, {{0, 1499, 60, 64}}},
        {"held 0.5, step 1.0", {60}, 0.5f, {0, 0.0, 0.25, 1.0}, {}, {}, {{0, 1499, 60, 127}}},
        {"velocity 0.001 stays a note", {60}, 0.001f, {0, 0.0, 0.25, 0.5}, {}, {}, {{0, 1499, 60, 1}}},
        {"velocity target 127 at once",
         {60},
         0.5f,
         {0, 0.0, 0.25, 0.5},
         {{S::kParamVeloEnabled, 1.0}, {S::kParamVeloTarget, 127.0}},
         {},
         {{0, 1499, 60, 127}}},
        {"gate 0 is 1 %", {60}, v100, {0, 0.0}, {{S::kParamGate, 0.0}}, {}, {{0, 14, 60, 100}}},
        {"gate 200 %", {60}, v100, {0, 0.0}, {{S::kParamGate, 200.0}}, {}, {{0, 2999, 60, 100}}},
        {"chance 0", {60}, v100, {0, 0.0}, {{S::kParamChance, 0.0}}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        restart();
        setPattern({row.step}, 1.0);
        for (const auto& [index, plain] : row.settings)
            setPlain(index, plain);
        for (const auto& [index, value] : row.modifiers)
            arp().setParamNormalized(index, value, 0);
        std::vector<Key> keys;
        for (const int p : row.held)
            keys.push_back({p, row.velocity});
        EXPECT_EQ(startingAt(play(3000, 64, keys), 0), row.notes);
    }
}

// A velocity row doubles the steps under it; a strum row spreads a chord step highest first (2)
// or lowest first (1), each strummed note one sample longer than an unstrummed one.
TEST_F(ArpOutput, PatternVelocityAndStrumRows)
{
    const std::vector<Key> held = {{60, 0.5f}, {64, 0.5f}, {67, 0.5f}};
    setPattern({{0, 0.0}, {ArpPatternPlayer::kVelocityRow, 0.25, 0.25, 0.5}, {1, 0.25}, {2, 0.5}}, 1.0);
    EXPECT_EQ(play(6000, 64, held),
              (std::vector<Played>{{0, 1499, 60, 64}, {1500, 2999, 64, 127}, {3000, 4499, 67, 64}}));

    // Strum spacing: 24,000 samples a beat x 0.25 clip beats / 4 x "Velocity" 1.0 x 0.25 = 375.
    for (const int strum : {2, 1}) {
        SCOPED_TRACE(strum);
        restart();
        setPattern({{ArpPatternPlayer::kStrumRow, 0.0, 0.25, 1.0, strum}, {1, 0.0}}, 1.0);
        setPlain(ArpClipModule::kParamStepAction, 2.0);
        const std::vector<int> order =
            strum == 2 ? std::vector<int>{72, 67, 64} : std::vector<int>{64, 67, 72};
        std::vector<Played> want;
        for (int64_t i = 0; i < 3; ++i)
            want.push_back({375 * i, 375 * i + 1500, order[static_cast<size_t>(i)], 64});
        EXPECT_EQ(play(3000, 64, held), want);
    }
}

// Tempo, swing, the free rate and the block length: the same notes on the same samples.
TEST_F(ArpOutput, PatternSamplesDoNotDependOnTheBlockLength)
{
    struct Row
    {
        const char* name;
        double tempo;
        double swing;  // plain percent, 50 straight
        bool sync;
    };
    const std::vector<Row> rows = {
        {"120 BPM", 120.0, 50.0, true},
        {"97 BPM", 97.0, 50.0, true},
        {"free rate", 120.0, 50.0, false},
        {"swing 66 %", 120.0, 66.0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The processor takes a new swing at the next swing step (half a beat here).
        if (row.swing != 50.0) {
            dsp->setParamNormalized(NorvaDSP::kParamSwing, (row.swing - 12.5) / 75.0, 0);
            play(12064, 512, {});
        }
        std::vector<Played> first;
        for (const int32 length : {64, 1, 17, 512}) {
            SCOPED_TRACE(length);
            restart();
            setPattern(kFourSteps, 1.0);
            // Eight clip beats a song beat: steps of 1/32 beat.
            slot().setParamNormalized(ArpClipModule::kParamRate, 30.0 / 42.0, 0);
            setPlain(ArpClipModule::kParamGate, 50.0);
            setPlain(ArpClipModule::kParamBeatSync, row.sync ? 1.0 : 0.0);
            const auto samples = static_cast<int64_t>(16 * 750 * 120.0 / row.tempo);
            const std::vector<Played> notes = play(samples, length, chord({60, 62, 64, 65}), row.tempo);
            if (first.empty()) {
                first = notes;
                continue;
            }
            EXPECT_EQ(notes, first);
        }
        const double samplesPerBeat = kSampleRate * 60.0 / row.tempo;
        ASSERT_GE(first.size(), 8u);
        if (!row.sync) {
            // x^4 x 440 / 48,000 clip beats a sample: a step of 0.25 every 105.3 samples.
            const double increment = std::pow(30.0 / 42.0, 4.0) * 440.0 / kSampleRate;
            for (size_t k = 0; k < first.size(); ++k)
                EXPECT_NEAR(static_cast<double>(first[k].start), static_cast<double>(k) * 0.25 / increment,
                            1.0);
            continue;
        }
        ASSERT_EQ(first.size(), 16u);
        for (size_t k = 0; k < first.size(); ++k) {
            // Steps of 1/32 beat, gates of 1/64; swing stretches the first half of each half beat.
            const double beat = swingTime(row.swing / 100.0, 0.5, static_cast<double>(k) / 32.0);
            const double end = swingTime(row.swing / 100.0, 0.5, static_cast<double>(k) / 32.0 + 1.0 / 64.0);
            EXPECT_NEAR(static_cast<double>(first[k].start), beat * samplesPerBeat, 1.0) << k;
            // The note-off comes on the gate's last whole sample.
            EXPECT_NEAR(static_cast<double>(first[k].end - first[k].start),
                        (end - beat) * samplesPerBeat - 1.0, 1.0)
                << k;
        }
    }
    dsp->setParamNormalized(NorvaDSP::kParamSwing, 0.5, 0);
}

// "ClipEditAction" for an arp clip: a muted step falls silent from the next pass; an edit that
// does not fit the clip asks the editor to send it again; other targets and slots leave it.
TEST_F(ArpOutput, PatternFollowsClipEdits)
{
    setPattern(kFourSteps, 1.0);
    const auto send = [&](const ClipEditAction& action) {
        ClipEditAction::WireBytes bytes{};
        action.encode(bytes, 0);
        ASSERT_EQ(dsp->notify(TestMessage("ClipEditAction").record("ClipEditAction", bytes).get()),
                  kResultOk);
    };
    uint64_t rowOne = 0;
    const MidiClip& clip = *slot().clip;
    for (size_t i = 0; i < clip.timeline.size(); ++i)
        if (clip.timeline[i].kind == MidiClip::kNoteOnItem && clip.timeline[i].note->noteNum == 1)
            rowOne = i;
    const std::vector<Key> held = chord({60, 62, 64, 65});
    play(3000, 64, held);
    ClipEditAction mute = ClipEditAction::mute(rowOne, true);
    mute.setTarget("ArpClip", 0);
    send(mute);
    ClipEditAction other = ClipEditAction::mute(0, true);
    other.setTarget("ArpClip", 12);
    send(other);
    other.setTarget("MidiClip", 0);
    send(other);
    const std::vector<Played> after = play(6000, 64, {}, 120.0, {}, 3000);
    EXPECT_EQ(after,
              (std::vector<Played>{{3000, 4499, 64, 100}, {4500, 5999, 65, 100}, {6000, 7499, 60, 100}}));
    EXPECT_TRUE(slot().clip->timeline[rowOne].note->muted);

    poll("Arp");
    ClipEditAction refused = ClipEditAction::mute(999, true);
    refused.setTarget("ArpClip", 3);
    send(refused);
    play(64, 64, {}, 120.0, {}, 9000);
    int64_t resent = -1;
    for (const messagetest::Received& r : poll("Arp"))
        if (r.attributes.count("ResendClip") != 0)
            resent = std::get<int64_t>(r.attributes.at("ClipID"));
    EXPECT_EQ(resent, 3);
}

// The pitch-bend lane goes out as pitch bends (its points, and between them at most one value per
// 13 ms) and to its automation value; a macro lane only moves its automation value; with "MIDI
// Out" off nothing goes out and the values still follow.
TEST_F(ArpOutput, PatternLanesDriveAutomationAndTheMidiOutput)
{
    for (const bool midiOut : {true, false}) {
        SCOPED_TRACE(midiOut);
        restart();
        dsp->setParamNormalized(NorvaDSP::kParamMidiOut, midiOut ? 1.0 : 0.0, 0);
        setPattern({{0, 0.0}}, 1.0);
        MidiClip& clip = *slot().clip;
        clip.lanes[129] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.5}, {1.0, 1.0}});
        clip.lanes[131] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.0}, {1.0, 1.0}});
        clip.lanes[138] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 1.0}});
        // Half a pass: clip time 0 to 0.5 over 3,000 samples.
        play(3000, 64, chord({60}));
        std::vector<std::pair<int64_t, int>> bends;
        int others = 0;
        for (const auto& [at, e] : raw) {
            if (e.type != Event::kLegacyMIDICCOutEvent)
                continue;
            if (e.midiCCOut.controlNumber == 129)
                bends.emplace_back(at, (e.midiCCOut.value2 << 7) | e.midiCCOut.value);
            else
                ++others;
        }
        EXPECT_EQ(others, 0);
        EXPECT_NEAR(dsp->modMatrix().automationValue(1), 0.75, 0.001);
        EXPECT_NEAR(dsp->modMatrix().automationValue(3), 0.5, 0.001);
        if (!midiOut) {
            EXPECT_TRUE(bends.empty());
            continue;
        }
        // 13 ms at 120 BPM and 48 kHz: 624 samples.
        ASSERT_GE(bends.size(), 4u);
        EXPECT_LE(bends.size(), 6u);
        EXPECT_EQ(bends.front(), (std::pair<int64_t, int>{0, 8192}));
        for (size_t i = 1; i < bends.size(); ++i) {
            EXPECT_GE(bends[i].first - bends[i - 1].first, 623) << i;
            EXPECT_GT(bends[i].second, bends[i - 1].second) << i;
        }
    }
    dsp->setParamNormalized(NorvaDSP::kParamMidiOut, 1.0, 0);
}

namespace {

// The pitch bends of the last run that reached the host: sample and value (0..1).
std::vector<std::pair<int64_t, double>> bendsOf(const std::vector<std::pair<int64_t, Event>>& raw)
{
    std::vector<std::pair<int64_t, double>> out;
    for (const auto& [at, e] : raw)
        if (e.type == Event::kLegacyMIDICCOutEvent && e.midiCCOut.controlNumber == 129)
            out.emplace_back(at, ((e.midiCCOut.value2 << 7) | e.midiCCOut.value) / 16383.0);
    return out;
}

}  // namespace

// The pattern's bend lane goes to the MIDI output only: the engine takes the lane as automation
// and never as a pitch bend of its own, so what goes out follows the lane and nothing more. A bend
// the clip player plays is the arpeggiator's input: the engine bends by it, and the MIDI output
// hears it with the pattern's lane added in its place.
TEST_F(ArpOutput, LaneBendsAddToTheClipPlayersBendOnTheMidiOutputOnly)
{
    setPattern({{0, 0.0}}, 1.0);
    slot().clip->lanes[129] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.5}, {1.0, 1.0}});
    play(3000, 64, chord({60}));
    const auto ramp = bendsOf(raw);
    ASSERT_GE(ramp.size(), 4u);
    for (const auto& [at, value] : ramp)
        EXPECT_NEAR(value, 0.5 + 0.5 * static_cast<double>(at) / 6000.0, 0.003) << at;
    EXPECT_EQ(dsp->param(NorvaDSP::kParamPitchBendAuto).normalized, 0.5);

    restart();
    launchClip({{"regionStartBeats", 0.0}, {"regionEndBeats", 4.0}}, [](MidiClip& clip) {
        clip.lanes[129] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.6}});
    });
    setPattern({{0, 0.0}}, 1.0);
    slot().clip->lanes[129] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.75}});
    play(3000, 64, chord({60}));
    const auto sum = bendsOf(raw);
    ASSERT_FALSE(sum.empty());
    EXPECT_NEAR(sum.back().second, 0.85, 0.001);
    for (const auto& [at, value] : sum)
        EXPECT_GT(std::fabs(value - 0.6), 0.01) << "the clip's own bend does not reach the host, at " << at;
    EXPECT_NEAR(arp().pitchBend, 0.6, 0.005);
    EXPECT_NEAR(dsp->param(NorvaDSP::kParamPitchBendAuto).normalized, 0.6, 0.005);
    dsp->clipPlayer().setParamNormalized(ClipPlayer::kParamEnabled, 0.0, 0);
}

// A tempo change while a pattern step sounds: the step keeps its length in song time (its remaining
// samples scale with the tempo) and the pattern goes on from where the song stands.
TEST_F(ArpOutput, PatternNotesAndThePlayHeadFollowATempoChange)
{
    for (const double newTempo : {60.0, 240.0}) {
        SCOPED_TRACE(newTempo);
        restart();
        // One step of half a song beat at the region start; the region is one song beat long.
        setPattern({{0, 0.0, 2.0}}, 4.0);
        const std::vector<Key> held = {{60, 100.0f / 127.0f, 0}};
        const auto first = play(6000, 64, held, 120.0);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].start, 0);
        EXPECT_EQ(first[0].end, -1) << "still sounding at the change";

        // A quarter beat has passed; the rest of the step lasts a quarter beat at the new tempo.
        const double samplesPerBeat = kSampleRate * 60.0 / newTempo;
        play(static_cast<int64_t>(samplesPerBeat * 1.25), 64, held, newTempo, {}, 6000, 0.25);
        std::vector<int64_t> offs;
        std::vector<int64_t> ons;
        for (const auto& [at, e] : raw) {
            if (e.type == Event::kNoteOffEvent && e.noteOff.pitch == 60)
                offs.push_back(at);
            if (e.type == Event::kNoteOnEvent && e.noteOn.pitch == 60)
                ons.push_back(at);
        }
        ASSERT_FALSE(offs.empty());
        EXPECT_NEAR(static_cast<double>(offs[0]), 6000.0 + 0.25 * samplesPerBeat, 2.0);
        ASSERT_FALSE(ons.empty()) << "the next pass starts on the next beat";
        EXPECT_NEAR(static_cast<double>(ons[0]), 6000.0 + 0.75 * samplesPerBeat, 2.0);
    }
}

// A voice that starts a step note asks the arpeggiator for the note's expressions: those of the
// held note it plays. A pattern note, or an id no step sounds, is not found there.
TEST_F(ArpOutput, StepNotesGiveTheirHeldNotesExpressions)
{
    setPlain(ArpClipModule::kParamShape, kArpUp);
    slot().setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    play(700, 64, chord({60}));
    ASSERT_EQ(arp().stepEngine().soundingCount(), 1);
    const ArpStepEngine::SoundingNote& note = arp().stepEngine().sounding(0);
    ASSERT_NE(note.held, nullptr);
    NoteExpressionSource::Values values{};
    values.fill(-1.0);
    EXPECT_TRUE(arp().getNoteExpressionValues(note.noteId, 0, &values, nullptr));
    for (int32_t i = 0; i < NoteExpressionSource::kNumExpressions; ++i)
        EXPECT_EQ(values[size_t(i)], note.held->getExpression(i)) << i;
    EXPECT_FALSE(arp().getNoteExpressionValues(note.noteId + 1, 0, &values, nullptr));
    EXPECT_FALSE(arp().getNoteExpressionValues(-1, 0, &values, nullptr));
    setPlain(ArpClipModule::kParamShape, kArpPattern);
    EXPECT_FALSE(arp().getNoteExpressionValues(note.noteId, 0, &values, nullptr));
}

// MPE on: a note on channel 3 takes X, Y, Z and the tuning from channel 3's last controllers, and
// its step notes give them to their voices; a pitch bend of the master channel is no channel's
// expression.
TEST_F(ArpOutput, MpeNotesTakeTheirChannelsControllers)
{
    dsp->setMPEEnabled(true);
    setPlain(ArpClipModule::kParamShape, kArpUp);
    slot().setParamNormalized(ArpClipModule::kParamRate, kRate64, 0);
    const auto cc = [](int32_t channel, int32_t number) {
        return static_cast<ParamID>(500000000 + channel * 1000000 + number);
    };
    play(1700, 64, {{60, 100.0f / 127.0f, 100, -1, 3}}, 120.0,
         {{0, cc(3, 10), 0.25},
          {0, cc(3, 74), 0.8},
          {0, cc(3, 128), 0.6},
          {0, cc(3, 129), 0.75},
          {1000, cc(0, 129), 1.0}});
    ASSERT_EQ(arp().heldNoteCount(), 1);
    const ArpNote& held = arp().heldNote(0);
    EXPECT_EQ(held.channel, 3);
    const double range = arp().mpePitchBendRange();
    const struct
    {
        int32_t index;
        double value;
    } expected[] = {{NoteExpressionVoice::kPan, 0.25},
                    {NoteExpressionVoice::kBrightness, 0.8},
                    {NoteExpressionVoice::kPressure, 0.6},
                    {NoteExpressionVoice::kTuning, 0.5 + 0.25 * range / 120.0}};
    for (const auto& e : expected)
        EXPECT_NEAR(held.getExpression(e.index), e.value, 0.01) << e.index;
    ASSERT_EQ(arp().stepEngine().soundingCount(), 1);
    NoteExpressionSource::Values values{};
    ASSERT_TRUE(arp().getNoteExpressionValues(arp().stepEngine().sounding(0).noteId, 0, &values, nullptr));
    for (const auto& e : expected)
        EXPECT_NEAR(values[size_t(e.index)], e.value, 0.01) << e.index;
}

namespace {

// The clip note of a pattern step, by its row.
MidiNote& stepNote(MidiClip& clip, int row)
{
    for (const MidiClip::TimelineItem& item : clip.timeline)
        if (item.kind == MidiClip::kNoteOnItem && item.note->noteNum == row)
            return *item.note;
    throw std::runtime_error("no step on that row");
}

// The expression values (type id) or poly pressures (type id -1) of one note that reached the
// host: sample and value.
std::vector<std::pair<int64_t, double>> expressionsOf(const std::vector<std::pair<int64_t, Event>>& raw,
                                                      int32 noteId, int typeId)
{
    std::vector<std::pair<int64_t, double>> out;
    for (const auto& [at, e] : raw) {
        if (typeId >= 0 && e.type == Event::kNoteExpressionValueEvent &&
            e.noteExpressionValue.noteId == noteId &&
            static_cast<int>(e.noteExpressionValue.typeId) == typeId)
            out.emplace_back(at, e.noteExpressionValue.value);
        if (typeId < 0 && e.type == Event::kPolyPressureEvent && e.polyPressure.noteId == noteId)
            out.emplace_back(at, e.polyPressure.pressure);
    }
    return out;
}

}  // namespace

// A pattern note plays its clip note's expression lists over its held note's values: with "MIDI
// Out" on the start value, the points and continuous values at most every 13 ms (624 samples) go
// out under the note's id; on or off, the voice that plays the note follows them.
TEST_F(ArpOutput, PatternNotesPlayTheirClipNotesExpressions)
{
    for (const bool midiOut : {true, false}) {
        SCOPED_TRACE(midiOut);
        restart();
        dsp->setParamNormalized(NorvaDSP::kParamMidiOut, midiOut ? 1.0 : 0.0, 0);
        // One step of a clip beat (6,000 samples): pan rises from the left, volume stays as held.
        setPattern({{0, 0.0, 1.0}}, 2.0);
        MidiNote& note = stepNote(*slot().clip, 0);
        note.expressionEvents.edit(0) = {AutomationEvent{0.0, 0.25}};
        note.expressionEvents.edit(1) = {AutomationEvent{0.0, 0.0}, AutomationEvent{1.0, 1.0}};
        play(4800, 64, chord({60}));
        ASSERT_EQ(dsp->activeVoices().size(), 1u);
        const NoteExpressionVoice& voice = dsp->activeVoices()[0].voice->modSources().expression;
        EXPECT_NEAR(voice.getExpression(NoteExpressionVoice::kPan), 0.8, 0.02);
        EXPECT_NEAR(voice.getExpression(NoteExpressionVoice::kVolume), 0.25, 1e-9);
        if (!midiOut) {
            EXPECT_TRUE(std::none_of(raw.begin(), raw.end(), [](const auto& r) {
                return r.second.type == Event::kNoteExpressionValueEvent;
            }));
            continue;
        }
        const auto on = std::find_if(raw.begin(), raw.end(),
                                     [](const auto& r) { return r.second.type == Event::kNoteOnEvent; });
        ASSERT_NE(on, raw.end());
        EXPECT_EQ(on->first, 0);
        const int32 id = on->second.noteOn.noteId;
        const auto volume = expressionsOf(raw, id, 0);
        EXPECT_EQ(volume, (std::vector<std::pair<int64_t, double>>{{0, 0.25}}));
        const auto pan = expressionsOf(raw, id, 1);
        ASSERT_GE(pan.size(), 7u);
        EXPECT_LE(pan.size(), 9u);
        EXPECT_EQ(pan.front(), (std::pair<int64_t, double>{0, 0.0}));
        for (size_t i = 1; i < pan.size(); ++i) {
            EXPECT_GE(pan[i].first - pan[i - 1].first, 624) << i;
            EXPECT_NEAR(pan[i].second, static_cast<double>(pan[i].first) / 6000.0, 0.002) << i;
        }
    }
    dsp->setParamNormalized(NorvaDSP::kParamMidiOut, 1.0, 0);
}

// A held note's pressure changes while pattern notes made from it play: a note whose clip note has
// no pressure points passes the value on as poly pressure under its own id; one with pressure
// points plays its points over the new value instead.
TEST_F(ArpOutput, HeldNotePressureReachesPatternNotesWithoutPressurePoints)
{
    for (const bool points : {false, true}) {
        SCOPED_TRACE(points);
        restart();
        setPattern({{0, 0.0, 1.0}}, 2.0);
        if (points)
            stepNote(*slot().clip, 0).expressionEvents.edit(4) = {AutomationEvent{0.0, 0.2}};
        Event pressure{};
        pressure.type = Event::kPolyPressureEvent;
        pressure.polyPressure = {0, 60, 0.7f, -1};
        extraEvents = {{1000, pressure}};
        play(3000, 64, chord({60}));
        extraEvents.clear();
        const auto on = std::find_if(raw.begin(), raw.end(),
                                     [](const auto& r) { return r.second.type == Event::kNoteOnEvent; });
        ASSERT_NE(on, raw.end());
        const auto sent = expressionsOf(raw, on->second.noteOn.noteId, -1);
        const auto passed = std::count_if(sent.begin(), sent.end(), [](const auto& s) {
            return s.first == 1000 && std::abs(s.second - 0.7) < 1e-6;
        });
        EXPECT_EQ(passed, points ? 0 : 1);
        if (points) {
            // The start value 0.2 over no pressure, then values above it as the held pressure
            // glides up.
            ASSERT_GE(sent.size(), 2u);
            EXPECT_EQ(sent.front().first, 0);
            EXPECT_NEAR(sent.front().second, 0.2, 1e-6);
            EXPECT_GT(sent.back().second, 0.8);
        }
    }
}

// The chain from the clip player to the voice: a clip note held by the arpeggiator follows the
// clip note's pan, and the pattern note made from it, whose clip note has no pan points, hands
// that live value to its voice.
TEST_F(ArpOutput, PatternNotesOfClipNotesFollowTheClipNotesLiveExpressions)
{
    launchPanningClipNote();
    setPattern({{0, 0.0, 1.0}}, 2.0);
    play(5000, 64, {});
    ASSERT_EQ(arp().heldNoteCount(), 1);
    EXPECT_TRUE(arp().heldNote(0).live);
    // 5,000 samples are 0.2083 beats: the clip note's pan stands at 0.4167.
    EXPECT_NEAR(arp().heldNote(0).getExpression(NoteExpressionVoice::kPan), 0.4167, 0.002);
    ASSERT_EQ(dsp->activeVoices().size(), 1u);
    const NoteExpressionVoice& voice = dsp->activeVoices()[0].voice->modSources().expression;
    EXPECT_NEAR(voice.getExpression(NoteExpressionVoice::kPan), 0.4167, 0.02);
    dsp->clipPlayer().setParamNormalized(ClipPlayer::kParamEnabled, 0.0, 0);
}

// A clip note held by the arpeggiator and played by a step shape, with Thru on: the arpeggiator
// stays the clip player's follower of the clip note although the thru copy's voice starts a note
// of the same id, and the voices of the step note and of the copy both follow the clip note's pan.
TEST_F(ArpOutput, StepNotesAndThruCopiesOfClipNotesFollowTheClipNotesLiveExpressions)
{
    dsp->setParamNormalized(NorvaDSP::kParamPolyCount, 1.0, 0);
    launchPanningClipNote();
    setPlain(ArpClipModule::kParamShape, kArpUp);
    // An octave up: the step note and the thru copy sound on voices of their own.
    setPlain(ArpClipModule::kParamTranspose, 12);
    slot().setParamNormalized(ArpClipModule::kParamRate, kRate32, 0);
    editorChange("ArpClip", ArpClipModule::kParamThru, 1.0);
    // The step note sounds from sample 3,000 (pan 0.25 then); 5,000 samples are 0.2083 beats.
    play(5000, 64, {});
    ASSERT_EQ(arp().heldNoteCount(), 1);
    const ArpNote& held = arp().heldNote(0);
    ASSERT_TRUE(held.live);
    const double pan = held.getExpression(NoteExpressionVoice::kPan);
    EXPECT_NEAR(pan, 0.4167, 0.002);
    ASSERT_EQ(arp().stepEngine().soundingCount(), 1);
    const int32_t stepId = arp().stepEngine().sounding(0).noteId;
    std::map<int32_t, double> panOfNote;
    for (const auto& entry : dsp->activeVoices())
        panOfNote[entry.voice->note.noteId] =
            entry.voice->modSources().expression.getExpression(NoteExpressionVoice::kPan);
    ASSERT_EQ(panOfNote.count(held.noteId), 1u) << "the thru copy sounds";
    ASSERT_EQ(panOfNote.count(stepId), 1u) << "the step note sounds";
    EXPECT_NEAR(panOfNote[held.noteId], pan, 0.01);
    EXPECT_NEAR(panOfNote[stepId], pan, 0.01);
    dsp->clipPlayer().setParamNormalized(ClipPlayer::kParamEnabled, 0.0, 0);
}

// An edit removes the clip note of a sounding pattern note, and the note it removed is freed with
// the edit: the pattern note sounds on to its gate's end with the expressions it had, never reading
// the freed note again.
TEST_F(ArpOutput, APatternNoteWhoseClipNoteIsRemovedKeepsItsValues)
{
    setPattern({{0, 0.0, 1.0}}, 2.0);
    MidiClip& clip = *slot().clip;
    stepNote(clip, 0).expressionEvents.edit(1) = {AutomationEvent{0.0, 0.0}, AutomationEvent{1.0, 1.0}};
    play(2400, 64, chord({60}));
    ASSERT_EQ(dsp->activeVoices().size(), 1u);
    const NoteExpressionVoice& voice = dsp->activeVoices()[0].voice->modSources().expression;
    EXPECT_NEAR(voice.getExpression(NoteExpressionVoice::kPan), 0.4, 0.02);
    {
        uint64_t on = 0;
        uint64_t off = 0;
        for (size_t i = 0; i < clip.timeline.size(); ++i)
            (clip.timeline[i].kind == MidiClip::kNoteOnItem ? on : off) = i;
        ClipEditAction removal = ClipEditAction::removeNote(on, off, false);
        removal.setTarget("ArpClip", 0);
        ClipEditAction applied = removal.forProcessor(clip);
        arp().onClipEdit(applied);
    }
    EXPECT_TRUE(clip.timeline.empty());
    const double pan = voice.getExpression(NoteExpressionVoice::kPan);
    play(2400, 64, chord({60}), 120.0, {}, 2400);
    ASSERT_EQ(dsp->activeVoices().size(), 1u);
    EXPECT_NEAR(
        dsp->activeVoices()[0].voice->modSources().expression.getExpression(NoteExpressionVoice::kPan), pan,
        0.01);
    EXPECT_EQ(arp().patternPlayer().playingCount(), 1);
}

// In "Reverse" a step starts at its clip note's end, so its lists play from their end values
// backwards: a rising pan falls through the note.
TEST_F(ArpOutput, ReversedPatternNotesPlayTheirListsBackwards)
{
    setPattern({{0, 0.0, 1.0}}, 1.0);
    setPlain(ArpClipModule::kParamPlaybackMode, 1);
    stepNote(*slot().clip, 0).expressionEvents.edit(1) = {AutomationEvent{0.0, 0.0},
                                                          AutomationEvent{1.0, 1.0}};
    play(4800, 64, chord({60}));
    const auto on = std::find_if(raw.begin(), raw.end(),
                                 [](const auto& r) { return r.second.type == Event::kNoteOnEvent; });
    ASSERT_NE(on, raw.end());
    const auto pan = expressionsOf(raw, on->second.noteOn.noteId, 1);
    ASSERT_GE(pan.size(), 5u);
    EXPECT_EQ(pan.front(), (std::pair<int64_t, double>{on->first, 1.0}));
    for (size_t i = 1; i < pan.size(); ++i)
        EXPECT_NEAR(pan[i].second, 1.0 - static_cast<double>(pan[i].first - on->first) / 6000.0, 0.002) << i;
    ASSERT_EQ(dsp->activeVoices().size(), 1u);
    EXPECT_NEAR(
        dsp->activeVoices()[0].voice->modSources().expression.getExpression(NoteExpressionVoice::kPan),
        1.0 - static_cast<double>(4800 - on->first) / 6000.0, 0.02);
}

// A swing set while the transport stands takes effect at the start: the first off-beat is already
// late, beat-synced and free-running alike.
TEST_F(ArpOutput, SwingAppliesFromTheFirstOffBeatAfterAStart)
{
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync);
        restart();
        HostProcessData stopped{std::vector<int32>{}, std::vector<int32>{2}, 64};
        stopped.beginBlock(64);
        stopped.context().state = ProcessContext::kTempoValid;
        stopped.context().tempo = 120.0;
        stopped.data().processContext = &stopped.context();
        ASSERT_EQ(dsp->process(stopped.data()), kResultOk);
        dsp->setParamNormalized(NorvaDSP::kParamSwing, (66.0 - 12.5) / 75.0, 0);
        setPlain(ArpClipModule::kParamBeatSync, sync ? 1.0 : 0.0);
        // 1/16 at 120 BPM (6,000 samples) or 125 ms free steps: pairs of 12,000 samples.
        slot().setParamNormalized(ArpClipModule::kParamRate, sync ? 12.0 / 26.0 : 0.5, 0);
        const std::vector<Played> notes = play(24000, 64, chord({60, 64, 67}));
        ASSERT_GE(notes.size(), 3u);
        EXPECT_EQ(notes[0].start, 0);
        EXPECT_NEAR(static_cast<double>(notes[1].start), sync ? 7920.0 : 6336.0, 1.0);
        EXPECT_NEAR(static_cast<double>(notes[2].start), sync ? 12000.0 : 9600.0, 1.0);
        dsp->setParamNormalized(NorvaDSP::kParamSwing, 0.5, 0);
    }
}
