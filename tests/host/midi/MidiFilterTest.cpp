// The MIDI filter, its transformations, the velocity curve and note names.
#include "host/midi/filters/MidiFilter.h"
#include "host/midi/filters/MidiNote.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Bytes = std::array<uint8_t, 3>;

// Filter, then transform what passed; the bytes as delivered, or nothing when dropped.
std::optional<Bytes> pass(CMidiFilter& filter, Bytes bytes)
{
    // The filter sees the bytes as they came in, before any transposition or channel change. The
    // array is passed by value, so the caller's bytes stay as they are.
    if (filter.FilterBytes(bytes.data(), 3))
        return std::nullopt;
    filter.TransformBytes(bytes.data(), 3);
    return bytes;
}

TEST(MidiFilter, DropsByChannelKindSetAndSystemMask)
{
    CMidiFilter filter;
    // The low bits of the flags stand for channels, so bit 3 drops whatever carries channel nibble
    // 3, such as the B3 controller below; the kinds have bits of their own.
    filter.SetFlags(CMidiFilter::kDropNoteOff | (1u << 3));
    uint8_t zeroVelocity[3] = {0x90, 60, 0};
    EXPECT_TRUE(filter.FilterBytes(zeroVelocity, 3));  // a note-on of velocity 0 is a note-off
    uint8_t noteOn[3] = {0x90, 60, 1};
    EXPECT_FALSE(filter.FilterBytes(noteOn, 3));
    uint8_t channel3[3] = {0xB3, 1, 1};
    EXPECT_TRUE(filter.FilterBytes(channel3, 3));

    uint8_t notes[16] = {};
    // Sets hold one bit per key: key 60 is bit 4 of byte 7, as 60 = 7 × 8 + 4. A set bit means
    // that the key is dropped.
    notes[60 / 8] = 1 << (60 % 8);
    filter.SetFlags(0);
    filter.SetNoteFilter(notes);
    EXPECT_TRUE(filter.GetFlags() & CMidiFilter::kNoteSetInUse);
    EXPECT_TRUE(filter.FilterBytes(noteOn, 3));
    uint8_t otherNote[3] = {0x90, 61, 1};
    EXPECT_FALSE(filter.FilterBytes(otherNote, 3));
    uint8_t all[16];
    std::fill(std::begin(all), std::end(all), 0xFF);
    // A set with every bit on is turned into the flag that drops the whole kind, and an empty set
    // clears the in-use flag.
    filter.SetNoteFilter(all);
    EXPECT_TRUE(filter.GetFlags() & CMidiFilter::kDropNoteOn);
    filter.SetControllerFilter(all);
    EXPECT_TRUE(filter.GetFlags() & CMidiFilter::kDropControlChange);
    std::fill(std::begin(all), std::end(all), 0);
    filter.SetNoteFilter(all);
    EXPECT_FALSE(filter.GetFlags() & CMidiFilter::kNoteSetInUse);

    uint8_t sensing[1] = {0xFE};
    uint8_t sysex[3] = {0xF0, 0x7E, 0xF7};
    uint8_t continuation[2] = {0x11, 0xF7};
    EXPECT_TRUE(filter.FilterBytes(sensing, 1));  // the initial mask drops active sensing
    EXPECT_FALSE(filter.FilterBytes(sysex, 3));
    // Bit 0 of the mask stands for F0. Bytes that start without a status count as the rest of a
    // dump, so the continuation is dropped along with it.
    filter.SetSystemMask(1);
    EXPECT_TRUE(filter.FilterBytes(sysex, 3));
    EXPECT_TRUE(filter.FilterBytes(continuation, 2));
    filter.SetSystemMask(0);
    EXPECT_FALSE(filter.FilterBytes(sensing, 1));
    EXPECT_FALSE(filter.FilterBytes(nullptr, 0));
}

// What a note-on was changed into is remembered by its incoming channel and key. Its note-off and
// aftertouch get the same change, even if the settings have moved on, or the note would hang.
TEST(MidiFilterTrans, TransposeChannelAndNoteOffsFollowTheirNoteOn)
{
    CMidiFilterTrans up;
    up.SetTranspose(12);
    EXPECT_EQ(pass(up, {0x90, 120, 100}), std::nullopt);  // 132 is out of range
    // 115 + 12 = 127 is just in range. After the change to -12 the note-off of 115 still leaves as
    // 127, not as 103.
    EXPECT_EQ(pass(up, {0x90, 115, 100}), (Bytes{0x90, 127, 100}));
    up.SetTranspose(-12);
    EXPECT_EQ(pass(up, {0x90, 5, 100}), std::nullopt);
    // The sounding note keeps its transposition and passes although -12 would drop it.
    EXPECT_EQ(pass(up, {0x80, 115, 64}), (Bytes{0x80, 127, 64}));

    CMidiFilterTrans moved;
    moved.SetChannel(3);
    EXPECT_EQ(pass(moved, {0x90, 60, 100}), (Bytes{0x93, 60, 100}));
    moved.SetChannel(5);
    // The channel is 5 by now, but the note began on 3, so its aftertouch goes to 3. The note-off
    // then clears the remembered state.
    EXPECT_EQ(pass(moved, {0xA0, 60, 10}), (Bytes{0xA3, 60, 10}));
    EXPECT_EQ(pass(moved, {0x80, 60, 0}), (Bytes{0x83, 60, 0}));
    EXPECT_EQ(moved.NoteState(0, 60), 0);

    CMidiFilterTrans kept;
    EXPECT_EQ(pass(kept, {0x90, 60, 100}), (Bytes{0x90, 60, 100}));
    kept.SetChannel(5);
    EXPECT_EQ(pass(kept, {0x90, 60, 0}),
              (Bytes{0x80, 60, 0}));  // a note-on of velocity 0 leaves as a note-off on 0
}

// For keys in the set each press switches the note and each release is dropped: the first press
// sounds it, the second leaves as a note-off with the velocity of the press.
TEST(MidiFilterTrans, TogglesAndVelocityMap)
{
    CMidiFilterTrans toggle;
    uint8_t set[16] = {};
    set[60 / 8] = 1 << (60 % 8);
    toggle.SetToggleSet(set);
    EXPECT_EQ(pass(toggle, {0x90, 60, 100}), (Bytes{0x90, 60, 100}));
    EXPECT_EQ(pass(toggle, {0x80, 60, 0}), std::nullopt);
    EXPECT_EQ(pass(toggle, {0x90, 60, 90}), (Bytes{0x80, 60, 90}));
    EXPECT_EQ(pass(toggle, {0x80, 60, 0}), std::nullopt);
    EXPECT_EQ(pass(toggle, {0x90, 60, 80}), (Bytes{0x90, 60, 80}));  // sounds again

    CMidiFilterTrans quiet;
    uint8_t map[128];
    for (int v = 0; v < 128; ++v)
        map[v] = static_cast<uint8_t>(v < 20 ? 0 : v);
    quiet.SetVelocityMap(map);
    // The map turns velocity 10 into 0, and a note-on that would end up at 0 is dropped. Note-offs
    // do not go through the map.
    EXPECT_EQ(pass(quiet, {0x90, 60, 10}), std::nullopt);
    EXPECT_EQ(pass(quiet, {0x80, 60, 10}), (Bytes{0x80, 60, 10}));
    quiet.ResetTransform();
    EXPECT_EQ(pass(quiet, {0x90, 60, 10}), (Bytes{0x90, 60, 10}));

    // A note without its velocity byte is left alone and reported as not transformed.
    uint8_t truncated[2] = {0x90, 60};
    EXPECT_FALSE(quiet.TransformBytes(truncated, 2));
}

TEST(SpecMidiFilter, VelocityCurveMakesTheMap)
{
    CSpecMidiFilter filter;
    CSplinePointArray straight;
    ASSERT_TRUE(straight.ParseString("1,1,0,127,127,0", -1, ','));
    filter.SetVelocityCurve(straight);
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ(filter.VelocityMap()[v], v);

    CSplinePointArray flat;
    ASSERT_TRUE(flat.ParseString("63,100,0", -1, ','));
    filter.SetVelocityCurve(flat);
    // A single point gives a constant curve. Entry 0 stays 0 all the same, so velocity 0 keeps its
    // meaning of note-off.
    EXPECT_EQ(filter.VelocityMap()[0], 0);
    for (int v = 1; v < 128; ++v)
        EXPECT_EQ(filter.VelocityMap()[v], 100);

    // The points count from 0 while velocities count from 1: x = 63 is velocity 64, and x = 126 is
    // velocity 127.
    CSplinePointArray soft{{0, 1, 1}, {63, 30, 1}, {126, 127, 1}};
    filter.SetVelocityCurve(soft);
    EXPECT_EQ(filter.VelocityMap()[1], 1);
    EXPECT_NEAR(filter.VelocityMap()[64], 30, 1);
    EXPECT_EQ(filter.VelocityMap()[127], 127);
    for (int v = 2; v < 128; ++v)
        EXPECT_GE(filter.VelocityMap()[v], filter.VelocityMap()[v - 1]) << v;

    // A curve stored with a point twice is drawn straight through its points.
    CSplinePointArray repeated{{0, 1, 1}, {0, 1, 1}, {126, 127, 1}};
    filter.SetVelocityCurve(repeated);
    // The line from (0, 1) to (126, 127) gives y = x + 1, which is the velocity itself.
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ(filter.VelocityMap()[v], v) << v;

    CSplinePointArray wild{{-50, 400, 1}, {300, -20, 1}};
    // Points far outside the range are accepted, but each entry is held to at most 127; an empty
    // curve gives the unchanged velocities.
    filter.SetVelocityCurve(wild);
    for (int v = 0; v < 128; ++v)
        EXPECT_LE(filter.VelocityMap()[v], 127);
    filter.SetVelocityCurve({});
    EXPECT_EQ(filter.VelocityMap()[77], 77);
}

// The octave is the number divided by 12, less 2: 60 / 12 - 2 = 3, so 60 is C3. Numbers below 0
// are treated as 0.
TEST(MidiNote, NamesAndParsing)
{
    CMidiNote note;
    EXPECT_EQ(note.GetName(0, true), "C-2");
    EXPECT_EQ(note.GetName(60, true), "C3");
    EXPECT_EQ(note.GetName(61, true), "C#3");
    EXPECT_EQ(note.GetName(61, false), "Db3");
    EXPECT_EQ(note.GetName(127, true), "G8");
    EXPECT_EQ(note.GetName(-5, true), "C-2");
    EXPECT_EQ(note.GetOctave(-5), -2);
    // H is read as the German B: (-1 + 2) × 12 + 11 = 23. Results out of range are held to 0 or
    // 127, as C-3 would be -12, while text that is no note gives -1.
    const std::vector<std::pair<const char*, int>> rows = {
        {"  c#3 ", 61}, {"H-1", 23}, {"60", 60},  {"200", 127}, {"X4", -1},
        {"C-3", 0},     {"Db3", 61}, {"DB3", 61}, {"", -1},     {"C99999999999", 127},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(note.ParseName(text), expected) << text;
}

}  // namespace
