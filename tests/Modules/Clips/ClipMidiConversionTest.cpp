/*
 * Checks the conversion between MIDI tracks and clips in both directions. The import cases build a
 * one-track file in memory, pair its notes, load it into a clip and read back the timeline, the
 * lanes and the region end. The export cases write single timeline items or lanes into a track and
 * compare raw bytes and ticks. The last case writes a clip to disk, reads the file again and
 * expects the same notes and lanes, apart from what the export leaves out or rounds.
 */
#include "ClipTestSupport.h"

#include "MidiBytes.h"

#include "source/Core/Math/Midi7Bit.h"
#include "source/Modules/Clips/ClipMidiConversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace cliptest;

namespace {

// A one-track file of (tick, message) events, its notes paired.
MidiFile trackOf(std::initializer_list<std::pair<int32_t, std::vector<uint8_t>>> events,
                 int32_t division = 480)
{
    MidiFile file;
    file.ticksPerQuarterNote = division;
    // Ticks are absolute positions, not distances from the previous event: 480 and 960 are beats 1
    // and 2 at the default division.
    for (const auto& [tick, bytes] : events)
        file.track(0).append(bytes, tick);
    // Pairing runs after the last append, so that both halves of each note are in the track by
    // then.
    file.track(0).pairNotes();
    return file;
}

MidiClip imported(const MidiFile& file)
{
    MidiClip clip;
    // The last argument is the length of one tick in beats, so at 480 ticks a quarter note tick
    // 2400 lands on beat 5.
    clip.fromMidiTrack(file, 0, 1.0 / file.ticksPerQuarterNote);
    return clip;
}

}  // namespace

TEST(ClipMidiImport, Notes)
{
    // The low half of the status byte is the channel, so 0x92 starts a note on channel 2. A
    // note-on with velocity 0 counts as a note-off.
    const MidiClip clip = imported(trackOf({{0, {0x92, 60, 127}},
                                            {480, {0x82, 60, 64}},
                                            {960, {0x90, 62, 0}},
                                            {960, {0x90, 64, 50}},
                                            {1920, {0x90, 65, 90}},
                                            {2400, {0x80, 65, 0}}}));
    ASSERT_EQ(clip.noteCount(), 2u);  // the unpaired E and the velocity-0 note-on play nothing
    const MidiNote& c = *clip.timeline[0].note;
    EXPECT_EQ(c.timeStamp, 0.0);
    EXPECT_EQ(c.length, 1.0);
    EXPECT_EQ(c.channel, 2);
    EXPECT_EQ(c.attributes[kAttrVelocity], 1.0);
    EXPECT_DOUBLE_EQ(c.attributes[kAttrRelVelo], 64.0 / 127.0);
    // Index 1 holds the first note's off item, so the second note starts at index 2.
    EXPECT_EQ(clip.timeline[2].note->noteNum, 65);
    EXPECT_EQ(clip.timeline[2].note->attributes[kAttrRelVelo], 0.0);
    // The region ends with the last note: 2400 / 480 = 5.
    EXPECT_EQ(clip.regionEndBeats, 5.0);

    // Cut to end by beat 3996; dropped from beat 3996.
    const int32_t tpq = 480;
    const MidiClip late = imported(trackOf({{int32_t(3995.5 * tpq), {0x90, 60, 100}},
                                            {int32_t(3997.5 * tpq), {0x80, 60, 0}},
                                            {3996 * tpq, {0x90, 61, 100}},
                                            {3997 * tpq, {0x80, 61, 0}}}));
    // The first note would run from 3995.5 to 3997.5; cut at 3996 it keeps 0.5 beats. The second
    // starts exactly on the limit and is dropped.
    ASSERT_EQ(late.noteCount(), 1u);
    EXPECT_EQ(late.timeline[0].note->length, 0.5);

    // A zero-length note gets the finest step.
    const MidiClip tiny = imported(trackOf({{10, {0x90, 60, 100}}, {10, {0x80, 60, 0}}}));
    EXPECT_EQ(tiny.timeline[0].note->length, MidiClip::kMinNoteLength);

    // A program change alone makes no note and no lane, and the region keeps its default end of 4
    // beats.
    const MidiClip empty = imported(trackOf({{0, {0xC0, 5}}}));
    EXPECT_TRUE(empty.timeline.empty());
    EXPECT_EQ(empty.regionEndBeats, 4.0);
    for (const auto& lane : empty.lanes)
        EXPECT_EQ(lane, nullptr);
}

TEST(ClipMidiImport, ControllersPressureAndBend)
{
    // Controller 7 on channels 0 and 3 goes into the same lane. The jump at beat 1 gets an extra
    // point that holds the old value, so three messages make four points.
    const MidiClip steps =
        imported(trackOf({{0, {0xB0, 7, 100}}, {480, {0xB3, 7, 50}}, {528, {0xB0, 7, 60}}}));
    const AutomationPoints& seven = *steps.lanes[7];
    ASSERT_EQ(seven.size(), 4u);
    // Values above 64 map to 0.5 + (v - 64) / 126 and lower ones to v / 128. That puts 64 exactly
    // on 0.5 and 127 exactly on 1.0; here 100 gives 0.5 + 36 / 126.
    EXPECT_DOUBLE_EQ(seven[0].value, 0.5 + 36.0 / 126.0);
    EXPECT_EQ(seven[1].timeStamp, 1.0);
    EXPECT_DOUBLE_EQ(seven[1].value, 0.5 + 36.0 / 126.0);
    EXPECT_EQ(seven[2].value, 50.0 / 128.0);
    EXPECT_EQ(seven[3].timeStamp, 1.1);  // 0.1 beat later: no hold point
    EXPECT_EQ(steps.regionEndBeats, 1.1);

    // The messages are 40 ticks apart, less than the 0.1 beat that needed no hold point in lane 7,
    // yet the pedal gets one before its release.
    const MidiClip pedal = imported(trackOf({{960, {0xB0, 64, 127}}, {1000, {0xB0, 64, 0}}}));
    const AutomationPoints& sustain = *pedal.lanes[64];
    ASSERT_EQ(sustain.size(), 4u);  // released until the first press, and always a step
    EXPECT_EQ(sustain[0].timeStamp, 2.0);
    EXPECT_EQ(sustain[0].value, 0.0);
    EXPECT_EQ(sustain[1].value, 1.0);
    EXPECT_EQ(sustain[2].value, 1.0);
    EXPECT_EQ(sustain[3].value, 0.0);

    struct Row
    {
        uint8_t low, high;
        double value;
    };
    // The low seven bits come first: 0 and 64 make 64 * 128 = 8192, the middle of the bend range,
    // and 127 and 127 make 16383, its top.
    for (const Row& row : {Row{0, 64, 0.5}, Row{127, 127, 1.0}, Row{0, 0, 0.0}}) {
        const MidiClip bend = imported(trackOf({{0, {0xE5, row.low, row.high}}}));
        EXPECT_DOUBLE_EQ((*bend.lanes[kAutoDest_PitchBend])[0].value, row.value);
    }
    // The second pressure message lies on beat 3996, where lane points are dropped just as notes
    // are.
    const MidiClip pressure = imported(trackOf({{0, {0xD0, 64}}, {480 * 3996, {0xD0, 1}}}));
    EXPECT_EQ(pressure.lanes[kAutoDest_ChanPressure]->size(), 1u);
}

TEST(ClipMidiExport, NotesAndLanes)
{
    MidiClip clip;
    addNote(clip, makeNote(0.0, 1.0, 60, 1, 1.0));
    MidiFile file;
    for (const auto& item : clip.timeline)
        writeTimelineItemToMidi(item, file, 0, 0.5, 0.5);
    ASSERT_EQ(file.track(0).size(), 2u);
    EXPECT_EQ(file.track(0)[0].bytes, (std::vector<uint8_t>{0x91, 60, 127}));
    EXPECT_EQ(file.track(0)[1].bytes, (std::vector<uint8_t>{0x81, 60, 127}));
    // Exported ticks run at 3840 a beat, so the end at beat 1 is tick 3840.
    EXPECT_EQ(file.track(0)[1].tick, 3840);

    // Swung: the note's end at 0.25 with swing 0.75 over 0.5 beats sounds at 0.375.
    MidiFile swung;
    // Swing 0.75 moves the middle of each 0.5 beat span to three quarters of it: 0.25 becomes
    // 0.375, and 0.375 * 3840 = 1440.
    writeTimelineItemToMidi({MidiClip::kNoteOffItem, makeNote(0.0, 0.25)}, swung, 0, 0.75, 0.5);
    EXPECT_EQ(swung.track(0)[0].tick, 1440);

    clip.lanes[kAutoDest_PitchBend] = std::make_unique<AutomationPoints>(AutomationPoints{{2.0, 0.5, 0.5}});
    MidiFile bend;
    clip.writeAutomationLaneToMidi(bend, 0, kAutoDest_PitchBend, kAutoDest_PitchBend, 0.5, 0.5);
    // The lane's one point is at beat 2, but the export also writes its value at tick 0, so that
    // the controller starts out right. Hence two events, at 0 and 2 * 3840 = 7680.
    ASSERT_EQ(bend.track(0).size(), 2u);
    EXPECT_EQ(bend.track(0)[0].bytes, (std::vector<uint8_t>{0xE0, 0, 64}));
    EXPECT_EQ(bend.track(0)[0].tick, 0);
    EXPECT_EQ(bend.track(0)[1].tick, 7680);

    clip.lanes[1] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.0, 0.5}, {1.0, 1.0, 0.5}});
    MidiFile ramp;
    clip.writeAutomationLaneToMidi(ramp, 0, 1, 1, 0.5, 0.5);
    const MidiFile::Track& events = ramp.track(0);
    // A ramp over one beat is sampled each eighth of a beat, 480 ticks: seven steps between the
    // two points make nine events.
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].bytes[2], 0);
    for (size_t i = 1; i < 8; ++i) {
        EXPECT_EQ(events[i].tick, static_cast<int32_t>(480 * i));
        EXPECT_EQ(events[i].bytes[2], unitTo7Bit(clip.getAutomationValue(1, i / 8.0, 0, false)));
    }
    EXPECT_EQ(events[8].tick, 3840);
    EXPECT_EQ(events[8].bytes, (std::vector<uint8_t>{0xB0, 1, 127}));

    EXPECT_EQ(laneEventMessage(kAutoDest_ChanPressure, 1.0), (std::vector<uint8_t>{0xD0, 127}));
    EXPECT_EQ(laneEventMessage(kAutoDest_PitchBend, 1.0), (std::vector<uint8_t>{0xE0, 127, 127}));
    // A controller number is cut to seven bits to stay a valid data byte: 200 & 0x7F is 72.
    EXPECT_EQ(laneEventMessage(200, 0.5), (std::vector<uint8_t>{0xB0, 200 & 0x7F, 64}));
}

TEST(ClipMidiExport, ImportGivesTheExportedClipBack)
{
    MidiClip clip;
    addNote(clip, makeNote(0.5, 1.25, 64, 3, 90.0 / 127.0));
    addNote(clip, makeNote(2.0, 0.5, 67, 0, 30.0 / 127.0));
    auto muted = makeNote(3.0, 0.5, 70);
    muted->muted = true;
    addNote(clip, muted);
    // The points are 0.0625 beats apart, 240 ticks. That is less than one ramp step on export and
    // too close for a hold point on import, so the second point is still at index 1 afterwards.
    clip.lanes[74] =
        std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.25, 0.5}, {0.0625, 0.75, 0.5}});
    clip.lanes[kAutoDest_Macro0 + 2] = std::make_unique<AutomationPoints>(AutomationPoints{{1.0, 0.5, 0.5}});
    ClipExportSettings settings;
    // Sends the lane of macro index 2 out as controller 20, where the import finds it.
    settings.parameterControllers[2] = 20;
    const std::string path = ::testing::TempDir() + "norva-clip-export.mid";
    ASSERT_TRUE(exportClipToMidi(clip, path, settings));

    MidiFile file;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(file.readSmf(in));
    ASSERT_EQ(file.trackCount(), 2u);
    EXPECT_EQ(file.ticksPerQuarterNote, 3840);
    file.track(1).pairNotes();
    MidiClip back;
    back.fromMidiTrack(file, 1, 1.0 / 3840);
    // The muted note 70 was not exported, so two of the three notes come back.
    EXPECT_EQ(describeTimeline(back), "on64 off64 on67 off67");
    EXPECT_EQ(back.timeline[0].note->channel, 3);
    EXPECT_DOUBLE_EQ(back.timeline[0].note->attributes[kAttrVelocity], 90.0 / 127.0);
    EXPECT_EQ(back.timeline[1].note->endTime(), 1.75);
    ASSERT_NE(back.lanes[74], nullptr);
    // 0.75 is not a whole 7-bit step, so the expected value takes the same rounding as the file.
    EXPECT_DOUBLE_EQ((*back.lanes[74])[1].value, midi7BitToUnit(unitTo7Bit(0.75)));
    ASSERT_NE(back.lanes[20], nullptr);  // the macro lane under its controller
    // The macro point was at beat 1; the first point read back is the start value written at tick
    // 0.
    EXPECT_EQ((*back.lanes[20])[0].timeStamp, 0.0);
    EXPECT_EQ((*back.lanes[20])[0].value, 0.5);
    std::remove(path.c_str());
}
