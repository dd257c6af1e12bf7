/*
 * Applies edit records to small clips and compares the notes, lanes, timeline order and JSON that
 * result. A record is both input and output: applyEditAction writes the places it found back into
 * it and leaves removed notes or replaced lists there, so the tests read the same Action again
 * after the call. forProcessor comes after that, when the places are known. Growth::Refused means
 * that no list may allocate. A record that is turned down has to leave the clip as it was.
 */
#include "ClipTestSupport.h"

#include "source/Modules/Clips/ClipEditAction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace cliptest;
using Action = ClipEditAction;
using Growth = MidiClip::Growth;

namespace {

// As a new index this asks the clip to search for the place. As the index of an existing item it
// is just a number past the end.
constexpr uint64_t kFind = Action::kFindIndex;

// A clip with notes C (0-1), E (1-2) and G (0.5-3).
MidiClip threeNotes()
{
    // The indexes used across the tests follow from this order: on60 is 0, on67 is 1, off60 is 2,
    // on64 is 3, off64 is 4 and off67 is 5. At beat 1.0 the note-off of 60 comes before the
    // note-on of 64.
    MidiClip clip;
    addNote(clip, makeNote(0.0, 1.0, 60));
    addNote(clip, makeNote(1.0, 1.0, 64));
    addNote(clip, makeNote(0.5, 2.5, 67));
    return clip;  // on60 on67 off60 on64 off64 off67
}

// Finds the first item of a key, where kind 0 is the note-on and 1 the note-off. The result kFind
// is no valid index, so index the timeline with it only when the key is known to be there.
size_t indexOf(const MidiClip& clip, int key, int kind)
{
    for (size_t i = 0; i < clip.timeline.size(); ++i)
        if (clip.timeline[i].note->noteNum == key && clip.timeline[i].kind == kind)
            return i;
    return kFind;
}

// Compares each item with the one before it. Only a pair that is the wrong way round fails, so
// items that tie pass in either order.
bool timelineInOrder(const MidiClip& clip)
{
    for (size_t i = 1; i < clip.timeline.size(); ++i)
        if (MidiClip::isOrderedBefore(clip.timeline[i], clip.timeline[i - 1]))
            return false;
    return true;
}

}  // namespace

TEST(ClipEdit, InsertingFindsPlacesWritesThemBackAndTheRecordReplays)
{
    MidiClip clip;
    Action insert = Action::insertNote(makeNote(1.0, 1.0));
    ASSERT_TRUE(clip.applyEditAction(insert, Growth::Allowed));
    EXPECT_EQ(insert.newIndex, 0u);
    EXPECT_EQ(insert.newOffIndex, 1u);
    // The note has moved into the clip, while the emptied holder stays with the record.
    EXPECT_EQ(insert.holder->note, nullptr);

    // A note that ends where the new one starts: the new note-on goes after its note-off.
    MidiClip other;
    addNote(other, makeNote(0.0, 1.0, 60));
    // At beat 1.0 off60 already has index 1, so on55 gets index 2 and off55, at 1.5, gets 3.
    Action after = Action::insertNote(makeNote(1.0, 0.5, 55));
    ASSERT_TRUE(other.applyEditAction(after, Growth::Allowed));
    EXPECT_EQ(after.newIndex, 2u);
    EXPECT_EQ(describeTimeline(other), "on60 off60 on55 off55");

    // The written-back record gives an identical second copy, also without room to spare.
    MidiClip copy(threeNotes());
    MidiClip original(threeNotes());
    Action first = Action::insertNote(makeNote(0.75, 0.25, 50));
    ASSERT_TRUE(original.applyEditAction(first, Growth::Allowed));
    // The record's own note now belongs to original, so the replay needs another one, which the
    // last check confirms by address. If the clips shared a note, an edit in one would show in the
    // other.
    Action replay = first.forProcessor(original);
    EXPECT_NE(replay.newIndex, kFind);
    // This works with growth refused because copy still has room for two items. The table of
    // refused records shrinks the timeline first, and there an insertion fails.
    ASSERT_TRUE(copy.applyEditAction(replay, Growth::Refused));
    EXPECT_EQ(jsonOf(copy), jsonOf(original));
    EXPECT_EQ(describeTimeline(copy), describeTimeline(original));
    EXPECT_NE(copy.timeline[indexOf(copy, 50, 0)].note, original.timeline[indexOf(original, 50, 0)].note);
}

TEST(ClipEdit, RemovingLeavesTheNoteInTheHolder)
{
    MidiClip clip = threeNotes();
    std::weak_ptr<MidiNote> removed = clip.timeline[1].note;
    // Set to something other than -1 first, so that the reset checked below can be seen.
    clip.timeline[1].note->onItemIndex = 1;
    Action remove = Action::removeNote(1, 5, true);
    ASSERT_TRUE(clip.applyEditAction(remove, Growth::Refused));
    EXPECT_EQ(describeTimeline(clip), "on60 off60 on64 off64");
    ASSERT_FALSE(removed.expired());
    EXPECT_EQ(remove.holder->note->noteNum, 67);
    EXPECT_EQ(remove.holder->note->onItemIndex, -1);
    EXPECT_EQ(remove.holder->note->offItemIndex, -1);
    EXPECT_EQ(remove.holder->note->noteIndex, -1);
    // Replacing the record destroys the holder, the note's last owner. A removed note thus lives
    // as long as its record, and whoever drops the record frees the memory.
    remove = Action();
    EXPECT_TRUE(removed.expired());
}

TEST(ClipEdit, NoteFieldEdits)
{
    MidiClip clip = threeNotes();
    const size_t g = indexOf(clip, 67, 0);
    Action mute = Action::mute(g, true);
    Action record = Action::recordState(g, 3);
    // This record names the note by its note-off, item 5, while the others use the note-on, item
    // 1. Either item leads to the same note.
    Action attribute = Action::attribute(indexOf(clip, 67, 1), kAttrSemi, 0.75);
    Action strum = Action::strumType(g, MidiNote::Down);
    for (Action* a : {&mute, &record, &attribute, &strum})
        ASSERT_TRUE(clip.applyEditAction(*a, Growth::Refused));
    const MidiNote& note = *clip.timeline[g].note;
    EXPECT_TRUE(note.muted);
    EXPECT_EQ(note.recordState, 3);
    EXPECT_EQ(note.attributes[kAttrSemi], 0.75);
    EXPECT_EQ(note.strumType, MidiNote::Down);
}

TEST(ClipEdit, Resizing)
{
    struct Row
    {
        const char* name;
        int kind;  // the item resized
        double length;
        bool scale;
        double start, pointTime;
    };
    // The note runs from 1.0 to 2.0 with a point at 0.25. Resizing from the start to 1.5 keeps the
    // end, so the start becomes 0.5. The unscaled point then moves to 0.75 and stays at beat 1.25,
    // while the scaled one goes to 0.25 * 1.5 = 0.375. Resizing from the end to 0.5 keeps the
    // start, so the point stays at 0.25 or goes to 0.25 * 0.5 = 0.125.
    const Row rows[] = {
        {"from the start", MidiClip::kNoteOnItem, 1.5, false, 0.5, 0.75},
        {"from the start, scaled", MidiClip::kNoteOnItem, 1.5, true, 0.5, 0.375},
        {"from the end", MidiClip::kNoteOffItem, 0.5, false, 1.0, 0.25},
        {"from the end, scaled", MidiClip::kNoteOffItem, 0.5, true, 1.0, 0.125},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MidiClip clip;
        auto note = makeNote(1.0, 1.0, 60);
        note->expressionEvents.edit(0) = {{0.25, 1.0, 0.5}};
        addNote(clip, note);
        // These neighbours force items to change places. A start at 0.5 takes on60 from index 2
        // past both items of 70 to index 0, and an end at 1.5 takes off60 from index 5 past off72
        // to 4.
        addNote(clip, makeNote(0.6, 0.2, 70));  // on70 0.6, off70 0.8
        addNote(clip, makeNote(1.2, 0.5, 72));  // on72 1.2, off72 1.7
        Action resize = Action::resize(indexOf(clip, 60, row.kind), row.length, row.scale);
        ASSERT_TRUE(clip.applyEditAction(resize, Growth::Refused));
        EXPECT_EQ(note->timeStamp, row.start);
        EXPECT_EQ(note->length, row.length);
        EXPECT_DOUBLE_EQ(note->expressionEvents[0][0].timeStamp, row.pointTime);
        EXPECT_TRUE(timelineInOrder(clip)) << describeTimeline(clip);
        EXPECT_EQ(resize.newIndex, indexOf(clip, 60, row.kind));
    }
}

TEST(ClipEdit, MovingKeepsTheTimelineInOrder)
{
    struct Row
    {
        const char* name;
        double start;
        int key;
        const char* expected;
    };
    // The length stays 2.5, so the note-off follows the start: a start at 2.5 ends at 5.0, and one
    // at 0.0 ends at 2.5, still after off64 at 2.0. In both rows that start at 0.0, on60 stays in
    // front.
    const Row rows[] = {
        {"later", 2.5, 67, "on60 off60 on64 off64 on67 off67"},
        {"earlier", 0.0, 67, "on60 on67 off60 on64 off64 off67"},
        {"same start, lower key: the note-on moves first", 0.5, 59, "on60 on59 off60 on64 off64 off59"},
        {"same start, higher key", 0.0, 62, "on60 on62 off60 on64 off64 off62"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MidiClip clip = threeNotes();
        MidiClip replayed = threeNotes();
        Action move = Action::move(indexOf(clip, 67, 0), indexOf(clip, 67, 1), row.start, row.key);
        ASSERT_TRUE(clip.applyEditAction(move, Growth::Allowed));
        EXPECT_EQ(describeTimeline(clip), row.expected);
        EXPECT_TRUE(timelineInOrder(clip));
        // The indexes given to the move are out of date by now, so the items are found through the
        // ones written back.
        const MidiNote& note = *clip.timeline[move.newIndex].note;
        EXPECT_EQ(note.noteNum, row.key);
        EXPECT_EQ(note.timeStamp, row.start);
        EXPECT_EQ(note.length, 2.5);
        EXPECT_EQ(clip.timeline[move.newOffIndex].note.get(), &note);
        Action replay = move.forProcessor(clip);
        ASSERT_TRUE(replayed.applyEditAction(replay, Growth::Refused));
        EXPECT_EQ(jsonOf(replayed), jsonOf(clip));
    }
}

TEST(ClipEdit, ExpressionAndLanePoints)
{
    MidiClip clip = threeNotes();
    // An insertion with growth refused needs room in the list beforehand. Without this reserve the
    // first edit below would be turned down.
    clip.timeline[0].note->expressionEvents.edit(1).reserve(4);
    const AutomationEvent point{0.5, 0.25, 0.4, false};
    Action insert = Action::expressionPoint(Action::kInsertPoint, 0, 1, 0, point);
    Action set = Action::expressionPoint(Action::kSetPoint, 0, 1, 0, {0.6, 0.5, 0.5, false});
    ASSERT_TRUE(clip.applyEditAction(insert, Growth::Refused));
    // The set record carries selected as false. The point has to stay selected all the same, so a
    // set changes the point's values but not its selection.
    clip.timeline[0].note->expressionEvents.edit(1)[0].selected = true;
    ASSERT_TRUE(clip.applyEditAction(set, Growth::Refused));
    const AutomationEvent& got = clip.timeline[0].note->expressionEvents[1][0];
    EXPECT_EQ(got.timeStamp, 0.6);
    EXPECT_TRUE(got.selected);
    Action remove = Action::expressionPoint(Action::kRemovePoint, 0, 1, 0, {});
    ASSERT_TRUE(clip.applyEditAction(remove, Growth::Refused));
    EXPECT_TRUE(clip.timeline[0].note->expressionEvents[1].empty());

    Action lanePoint = Action::automationPoint(Action::kInsertPoint, kAutoDest_Key, 0, point);
    ASSERT_TRUE(clip.applyEditAction(lanePoint, Growth::Allowed));  // creates the lane
    ASSERT_NE(clip.lanes[kAutoDest_Key], nullptr);
    EXPECT_EQ((*clip.lanes[kAutoDest_Key])[0].curve, 0.4);
    Action laneSet = Action::automationPoint(Action::kSetPoint, kAutoDest_Key, 0, {1.0, 1.0, 0.5, false});
    ASSERT_TRUE(clip.applyEditAction(laneSet, Growth::Refused));
    EXPECT_EQ((*clip.lanes[kAutoDest_Key])[0].value, 1.0);
    Action laneRemove = Action::automationPoint(Action::kRemovePoint, kAutoDest_Key, 0, {});
    ASSERT_TRUE(clip.applyEditAction(laneRemove, Growth::Refused));
    // Removing the last point leaves an empty lane, not a null one.
    EXPECT_TRUE(clip.lanes[kAutoDest_Key]->empty());
}

TEST(ClipEdit, WholeListsAreExchangedWithTheRecord)
{
    MidiClip clip = threeNotes();
    clip.timeline[2].note->expressionEvents.edit(4) = {{0.0, 0.1, 0.5}};
    Action list =
        Action::expressionList(2, 4, std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.9, 0.5}}));
    ASSERT_TRUE(clip.applyEditAction(list, Growth::Refused));
    EXPECT_EQ(clip.timeline[2].note->expressionEvents[4][0].value, 0.9);
    EXPECT_EQ((*list.points)[0].value, 0.1);

    // A note without the list takes the record's without allocating; with growth allowed the
    // record keeps an empty list, the list the note had, for its undo. An unmade list takes no
    // point where nothing may grow.
    for (const Growth growth : {Growth::Refused, Growth::Allowed}) {
        // Each pass takes another note, first 60 and then 67, because a pass gives its note list 3
        // and the check below needs a note without it.
        const uint64_t item = growth == Growth::Refused ? 0 : 1;
        MidiNote& note = *clip.timeline[item].note;
        ASSERT_FALSE(note.expressionEvents.made(3));
        Action insert = Action::expressionPoint(Action::kInsertPoint, item, 3, 0, {0.0, 0.5, 0.5, false});
        EXPECT_FALSE(clip.applyEditAction(insert, Growth::Refused));
        auto points = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.7, 0.5}});
        // Kept to show that the note takes over this very list and not a copy.
        const AutomationPoints* given = points.get();
        Action adopted = Action::expressionList(item, 3, std::move(points));
        ASSERT_TRUE(clip.applyEditAction(adopted, growth));
        EXPECT_EQ(&note.expressionEvents[3], given);
        if (growth == Growth::Refused) {
            EXPECT_EQ(adopted.points, nullptr);
        } else {
            ASSERT_NE(adopted.points, nullptr);
            EXPECT_TRUE(adopted.points->empty());
            ASSERT_TRUE(clip.applyEditAction(adopted, growth));
            EXPECT_TRUE(note.expressionEvents[3].empty());
        }
    }

    // Lane: null payload on a null lane changes nothing; on a lane, the record takes the lane.
    Action nothing = Action::automationLane(9, nullptr);
    ASSERT_TRUE(clip.applyEditAction(nothing, Growth::Refused));
    EXPECT_EQ(clip.lanes[9], nullptr);
    Action install =
        Action::automationLane(9, std::make_unique<AutomationPoints>(AutomationPoints{{1, 1, 0.5}}));
    const AutomationPoints* installed = install.points.get();
    ASSERT_TRUE(clip.applyEditAction(install, Growth::Refused));
    EXPECT_EQ(clip.lanes[9].get(), installed);
    EXPECT_EQ(install.points, nullptr);
    // Here the lane object stays and only its contents trade places with the record's list. So
    // lanes[9] still has the address in installed, although it is empty now, and the last lane
    // record below hands that address back.
    Action exchange = Action::automationLane(9, std::make_unique<AutomationPoints>());
    ASSERT_TRUE(clip.applyEditAction(exchange, Growth::Refused));
    EXPECT_TRUE(clip.lanes[9]->empty());
    EXPECT_EQ(exchange.points->size(), 1u);
    Action takeAway = Action::automationLane(9, nullptr);
    ASSERT_TRUE(clip.applyEditAction(takeAway, Growth::Refused));
    EXPECT_EQ(clip.lanes[9], nullptr);
    EXPECT_EQ(takeAway.points.get(), installed);

    Action region = Action::region(1.0, 3.0, 0.5);
    ASSERT_TRUE(clip.applyEditAction(region, Growth::Refused));
    EXPECT_EQ(clip.regionStartBeats, 1.0);
    EXPECT_EQ(clip.regionEndBeats, 3.0);
    EXPECT_EQ(clip.regionOffsetBeats, 0.5);
}

TEST(ClipEdit, RecordsThatDoNotFitAreRefusedUntouched)
{
    struct Row
    {
        const char* name;
        std::function<Action()> make;
        // Rows set Allowed where a lack of room would otherwise be reason enough to refuse and
        // hide the one being tested.
        Growth growth = Growth::Refused;
    };
    const AutomationEvent point{0.0, 0.5, 0.5, false};
    const Row rows[] = {
        {"unknown kind",
         [] {
             Action a;
             // The kinds run from 0 to 12, so 13 is the first number past them.
             a.kind = 13;
             return a;
         }},
        {"negative kind",
         [] {
             Action a;
             a.kind = -1;
             return a;
         }},
        {"region not finite", [] { return Action::region(NAN, 4, 0); }},
        {"insert without a note",
         [] {
             Action a = Action::insertNote(nullptr);
             return a;
         }},
        {"insert off before on",
         [] {
             Action a = Action::insertNote(makeNote(0, 1));
             a.newIndex = 2;
             a.newOffIndex = 1;
             return a;
         }},
        {"insert without room", [] { return Action::insertNote(makeNote(0, 1)); }},
        {"remove: an off item as the on index", [] { return Action::removeNote(2, 5, true); }},
        {"remove: items of two notes", [] { return Action::removeNote(0, 5, true); }},
        {"remove: past the end", [] { return Action::removeNote(0, kFind, true); }},
        {"remove without a holder on the audio thread", [] { return Action::removeNote(0, 2, false); }},
        {"mute past the end", [] { return Action::mute(6, true); }},
        {"attribute 8", [] { return Action::attribute(0, 8, 0.5); }},
        {"attribute -1", [] { return Action::attribute(0, -1, 0.5); }},
        {"attribute not finite", [] { return Action::attribute(0, 0, INFINITY); }},
        {"resize past the end", [] { return Action::resize(kFind, 1.0, false); }},
        {"resize to a new index past the end",
         [] {
             Action a = Action::resize(0, 1.0, false);
             // The six items have indexes 0 to 5, so 6 is past the end even though the item to
             // resize exists.
             a.newIndex = 6;
             return a;
         }},
        {"resize not finite", [] { return Action::resize(0, NAN, false); }},
        {"move: two notes", [] { return Action::move(0, 4, 1.0, 60); }},
        {"move: not finite", [] { return Action::move(0, 2, INFINITY, 60); }},
        {"move: new index past the end",
         [] {
             Action a = Action::move(0, 2, 1.0, 60);
             a.newOffIndex = 7;
             return a;
         }},
        {"expression list 5", [] { return Action::expressionPoint(Action::kInsertPoint, 0, 5, 0, {}); }},
        {"expression operation 3",
         [] {
             Action a = Action::expressionPoint(Action::kSetPoint, 0, 0, 0, {});
             a.operation = 3;
             return a;
         }},
        {"expression point past the end",
         [] { return Action::expressionPoint(Action::kRemovePoint, 0, 0, 0, {}); }},
        {"expression insert without room",
         [] { return Action::expressionPoint(Action::kInsertPoint, 0, 0, 0, {}); }},
        {"expression list without a list", [] { return Action::expressionList(0, 0, nullptr); }},
        {"expression list of item past the end",
         [] { return Action::expressionList(9, 0, std::make_unique<AutomationPoints>()); }},
        {"lane 141", [] { return Action::automationLane(141, std::make_unique<AutomationPoints>()); }},
        {"lane point 141", [&] { return Action::automationPoint(Action::kInsertPoint, 141, 0, point); }},
        {"lane point on a missing lane on the audio thread",
         [&] { return Action::automationPoint(Action::kInsertPoint, 3, 0, point); }},
        {"lane point set on a missing lane",
         [&] { return Action::automationPoint(Action::kSetPoint, 3, 0, point); }, Growth::Allowed},
        {"lane point at 1 into a missing lane",
         [&] { return Action::automationPoint(Action::kInsertPoint, 3, 1, point); }, Growth::Allowed},
        {"lane point not finite",
         [&] {
             // With growth allowed this insertion could make lane 3, so the time that is not a
             // number is the only reason left to refuse it.
             return Action::automationPoint(Action::kInsertPoint, 3, 0, {NAN, 0, 0.5, false});
         },
         Growth::Allowed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MidiClip clip = threeNotes();
        // Takes away the spare room, so that two more items would need a new allocation.
        clip.timeline.shrink_to_fit();
        const nlohmann::json before = jsonOf(clip);
        const std::string order = describeTimeline(clip);
        Action action = row.make();
        // applyEditAction writes found places into the record, so an unchanged index shows that a
        // refusal came before anything was written back.
        const uint64_t newIndex = action.newIndex;
        EXPECT_FALSE(clip.applyEditAction(action, row.growth));
        EXPECT_EQ(jsonOf(clip), before);
        EXPECT_EQ(describeTimeline(clip), order);
        EXPECT_EQ(action.newIndex, newIndex);
    }
}
