/*
 * Writes clips and notes to JSON, reads them back and compares values, timeline order and errors.
 * Writing leaves out what is at its default, so reading has to fill the gaps with the same
 * defaults. Reading is lenient with unknown names and values that are not finite, but a wrong type
 * throws and leaves the clip empty. Notes read from JSON are also held by the list from
 * loadedNotes(), which all tests in the process share.
 */
#include "ClipTestSupport.h"

#include "source/Modules/Clips/LoadedNotes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cliptest;
using nlohmann::json;

TEST(ClipJson, WritingLeavesOutDefaults)
{
    EXPECT_EQ(jsonOf(MidiClip()), json::object());

    MidiClip clip;
    clip.regionStartBeats = 1.0;
    EXPECT_EQ(jsonOf(clip), json::parse(R"({"regionStartBeats": 1.0})"));

    addNote(clip, makeNote(0.5, 1.0, 62, 3));
    // The attributes are missing because all are at their defaults. The five expression lists are
    // written even though none has a point, each as null.
    json expected = json::parse(R"({"regionStartBeats": 1.0, "notes": [{"channel": 3, "noteNum": 62,
        "timeStamp": 0.5, "length": 1.0, "expressionEvents": [null, null, null, null, null]}]})");
    EXPECT_EQ(jsonOf(clip), expected);

    // One attribute off its default writes all eight; muted and strum only when set.
    MidiNote note;
    // This is slot 7 of the eight. Slot 0 is checked below to show that the untouched ones are
    // written with their defaults, here 100 / 127.
    note.attributes[kAttrRelVelo] = 0.25;
    note.muted = true;
    note.strumType = MidiNote::Down;
    note.expressionEvents.edit(1) = {{0.0, 0.5, 0.5}, {0.5, 1.0, 0.2}};
    json out;
    MidiNote::toJson(note, out);
    EXPECT_EQ(out["attributes"].size(), 8u);
    EXPECT_EQ(out["attributes"][7], 0.25);
    EXPECT_EQ(out["attributes"][0], 100.0 / 127.0);
    EXPECT_EQ(out["muted"], true);
    EXPECT_EQ(out["strumType"], "Down");
    EXPECT_EQ(out["expressionEvents"][1], json::parse(R"({"timeStamps": [0.0, 0.5], "values": [0.5, 1.0],
        "curves": [0.5, 0.2]})"));

    // A lane of straight points writes no curves; lanes go in lane order by name.
    MidiClip lanes;
    lanes.lanes[kAutoDest_PitchBend] = std::make_unique<AutomationPoints>(AutomationPoints{{1.0, 0.5, 0.5}});
    lanes.lanes[1] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.1, 0.5}, {2.0, 0.9, 0.5}});
    // An empty lane is left out just like a missing one, so it would be null after reading.
    lanes.lanes[2] = std::make_unique<AutomationPoints>();
    EXPECT_EQ(jsonOf(lanes), json::parse(R"({"automation": [
        {"dest": "kAutoDest_CC1", "timeStamps": [0.0, 2.0], "values": [0.1, 0.9]},
        {"dest": "kAutoDest_PitchBend", "timeStamps": [1.0], "values": [0.5]}]})"));
}

TEST(ClipJson, ARoundTripKeepsEverythingStored)
{
    MidiClip clip;
    clip.regionEndBeats = 16.0;
    clip.regionOffsetBeats = 2.0;
    auto note = makeNote(3.0, 0.5, 48, 2, 0.5);
    note->strumType = MidiNote::Up;
    note->expressionEvents.edit(4) = {{0.0, 0.2, 0.7}, {0.25, 0.8, 0.5}};
    note->recordState = 2;
    addNote(clip, note);
    // Added second but starting first, so the timeline is on60 at 0.0, on48 at 3.0, off48 at 3.5
    // and off60 at 4.0. Item 1 below is therefore the note that had a record state.
    addNote(clip, makeNote(0.0, 4.0));
    clip.lanes[kAutoDest_Scale] = std::make_unique<AutomationPoints>(AutomationPoints{{0.5, 0.3, 0.9}});

    MidiClip read;
    read.fromJson(jsonOf(clip));
    EXPECT_EQ(jsonOf(read), jsonOf(clip));
    EXPECT_EQ(read.timeline[1].note->recordState, 0);  // not stored
    EXPECT_EQ(describeTimeline(read), "on60 on48 off48 off60");
}

TEST(ClipJson, ReadingNotes)
{
    struct Row
    {
        const char* name;
        const char* note;
        bool kept;
    };
    // The limit itself is allowed: 3995 + 1 = 3996 is kept, while 3995.5 + 1 = 3996.5 is dropped.
    // A dropped note is skipped without an error, and a kept one adds two timeline items.
    const Row rows[] = {
        {"too short", R"({"length": 0.0002})", false},
        {"ends after 3996", R"({"timeStamp": 3995.5, "length": 1})", false},
        {"ends at 3996", R"({"timeStamp": 3995, "length": 1})", true},
        {"negative start", R"({"timeStamp": -0.5})", false},
        {"not an object: a default note", "7", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MidiClip clip;
        clip.fromJson(json::parse(std::string(R"({"notes": [)") + row.note + "]}"));
        EXPECT_EQ(clip.timeline.size(), row.kept ? 2u : 0u);
    }

    struct StrumRow
    {
        const char* value;
        int32_t expected;
    };
    // An unknown name or a number gives 0 instead of an error. The name kCount is accepted, but
    // gives 2, the same as Down.
    for (const StrumRow& row : {StrumRow{R"("Down")", 2}, StrumRow{R"("Sideways")", 0}, StrumRow{"1", 0},
                                StrumRow{R"("kCount")", 2}}) {
        SCOPED_TRACE(row.value);
        MidiNote note;
        MidiNote::fromJson(note, json::parse(std::string(R"({"strumType": )") + row.value + "}"));
        EXPECT_EQ(note.strumType, row.expected);
    }

    MidiNote four;
    // Filled first, to show that it gets cleared. An array of four lists instead of five is not
    // read in part: even the point in its first list is ignored, and all lists end up empty.
    four.expressionEvents.edit(0) = {{0.0, 1.0, 0.5}};
    MidiNote::fromJson(four,
                       json::parse(R"({"expressionEvents": [[{"localTimeStamp": 1}], null, null, null]})"));
    for (const AutomationPoints& list : four.expressionEvents)
        EXPECT_TRUE(list.empty());

    MidiNote older;
    MidiNote::fromJson(older,
                       json::parse(
                           R"({"expressionEvents": [[{"localTimeStamp": 0.25, "value": 1}, 3], null, null,
                                       {"timeStamps": [0.5], "values": [0.75]}, null]})"));
    // A list may be an array of point objects or an object of columns, and one note can mix both.
    // The 3 is no object, yet it counts as a point with default values.
    ASSERT_EQ(older.expressionEvents[0].size(), 2u);
    EXPECT_EQ(older.expressionEvents[0][0].timeStamp, 0.25);
    EXPECT_EQ(older.expressionEvents[0][0].value, 1.0);
    EXPECT_EQ(older.expressionEvents[0][0].curve, 0.5);
    EXPECT_EQ(older.expressionEvents[0][1].timeStamp, 0.0);
    ASSERT_EQ(older.expressionEvents[3].size(), 1u);
    EXPECT_EQ(older.expressionEvents[3][0].value, 0.75);

    // Channels outside MIDI's sixteen are limited; integers given as numbers are truncated.
    MidiNote channel;
    MidiNote::fromJson(channel, json::parse(R"({"channel": 99, "noteNum": 61.7})"));
    EXPECT_EQ(channel.channel, 15);
    EXPECT_EQ(channel.noteNum, 61);
}

TEST(ClipJson, ReadingLanes)
{
    MidiClip clip;
    // The first two elements show the two forms a lane can have. The last five have an unknown
    // name, the name of the count, a number as name, no points at all, or are no object; they are
    // skipped and make no lane.
    clip.fromJson(json::parse(R"({"automation": [
        {"dest": "kAutoDest_CC1", "events": [{"timeStamp": 1, "value": 0.5}]},
        {"dest": "kAutoDest_CC2", "timeStamps": [0, 1], "values": [0.25, 1]},
        {"dest": "kAutoDest_CC2", "timeStamps": [3], "values": [0.5], "curves": [0.1]},
        {"dest": "kAutoDest_Nowhere", "timeStamps": [3], "values": [0.5]},
        {"dest": "kNumMidiAutomationDests", "timeStamps": [3], "values": [0.5]},
        {"dest": 7, "timeStamps": [3], "values": [0.5]},
        {"dest": "kAutoDest_CC3"},
        "text"]})"));
    ASSERT_NE(clip.lanes[1], nullptr);
    ASSERT_EQ(clip.lanes[1]->size(), 1u);
    EXPECT_EQ((*clip.lanes[1])[0].timeStamp, 1.0);
    EXPECT_EQ((*clip.lanes[1])[0].value, 0.5);
    EXPECT_EQ((*clip.lanes[1])[0].curve, 0.5);
    ASSERT_NE(clip.lanes[2], nullptr);  // the later element replaces the earlier one
    ASSERT_EQ(clip.lanes[2]->size(), 1u);
    EXPECT_EQ((*clip.lanes[2])[0].curve, 0.1);
    for (int lane = 3; lane < kNumAutomationDests; ++lane)
        EXPECT_EQ(clip.lanes[lane], nullptr) << lane;
}

TEST(ClipJson, NonFiniteValuesCountAsMissing)
{
    // Built in code, because JSON text has no way to write NAN or INFINITY.
    json in = json::object();
    in["regionEndBeats"] = INFINITY;
    json note = {{"timeStamp", NAN}, {"length", 1.0}, {"attributes", {NAN, 1, 0, 0.5, 0, 0.5, 0, 0.5}}};
    in["notes"] = json::array({note});
    in["automation"] =
        json::array({{{"dest", "kAutoDest_CC4"}, {"timeStamps", {NAN}}, {"values", {INFINITY}}}});
    MidiClip clip;
    clip.fromJson(in);
    EXPECT_EQ(clip.regionEndBeats, 4.0);
    ASSERT_EQ(clip.timeline.size(), 2u);
    EXPECT_EQ(clip.timeline[0].note->timeStamp, 0.0);
    EXPECT_EQ(clip.timeline[0].note->attributes[0], MidiNote::kDefaultAttributes[0]);
    EXPECT_EQ((*clip.lanes[4])[0].timeStamp, 0.0);
    EXPECT_EQ((*clip.lanes[4])[0].value, 0.0);
}

TEST(ClipJson, TypeErrorsReachTheCallerAndLeaveTheClipEmpty)
{
    struct Row
    {
        const char* json;
        int id;  // the JSON library's error id
    };
    // Error 302 is a wrong type and 401 an index out of range. Three attributes give 401, as the
    // reader expects eight. Columns of unequal length count as a type error, and so does an empty
    // curves array beside one point.
    const Row rows[] = {
        {R"({"regionStartBeats": "1"})", 302},
        {R"({"notes": [{"noteNum": 60}, {"channel": "one"}]})", 302},
        {R"({"notes": [{"muted": 1}]})", 302},
        {R"({"notes": [{"attributes": 0.5}]})", 302},
        {R"({"notes": [{"attributes": [1, 1, 1]}]})", 401},
        {R"({"notes": [{"expressionEvents": [1, null, null, null, null]}]})", 302},
        {R"({"notes": [{"expressionEvents": [{"timeStamps": [0, 1], "values": [1]}, null, null, null, null]}]})",
         302},
        {R"({"notes": {"a": 1}})", 302},
        {R"({"automation": [{"dest": "kAutoDest_CC1", "timeStamps": [0, 1], "values": [0.5]}]})", 302},
        {R"({"automation": [{"dest": "kAutoDest_CC1", "timeStamps": [0], "values": [0.5], "curves": []}]})",
         302},
        {R"({"automation": [{"dest": "kAutoDest_CC1", "events": {"timeStamp": 1}}]})", 302},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        MidiClip clip;
        // Old contents that must be gone after the error. The second row also has a good note
        // before the bad one, which may not stay behind either.
        clip.regionEndBeats = 9.0;
        addNote(clip, makeNote(0.0, 1.0));
        try {
            clip.fromJson(json::parse(row.json));
            ADD_FAILURE() << "no error";
        } catch (const json::exception& e) {
            EXPECT_EQ(e.id, row.id) << e.what();
        }
        EXPECT_TRUE(clip.timeline.empty());
        EXPECT_EQ(clip.regionEndBeats, 4.0);
        EXPECT_EQ(jsonOf(clip), json::object());
    }
}

TEST(ClipJson, LoadedNotesJoinTheSweptList)
{
    MidiClip clip;
    clip.fromJson(json::parse(R"({"notes": [{"timeStamp": 0}, {"timeStamp": 1}]})"));
    // Not an exact count, since notes loaded by other tests in this process may still be in the
    // list.
    EXPECT_GE(loadedNotes().size(), 2u);
    std::weak_ptr<MidiNote> note = clip.timeline[0].note;
    // Drops the clip's references. Because the list has one too, clearing a clip does not free a
    // loaded note; that waits for sweep, which lets go of notes nobody else holds.
    clip.clear(true, true);
    EXPECT_FALSE(note.expired());  // the list still holds it
    loadedNotes().sweep();
    EXPECT_TRUE(note.expired());
}
