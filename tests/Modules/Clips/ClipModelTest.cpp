/*
 * Checks the clip model itself: the order of the timeline, the reading of lanes and note
 * expressions between and beyond their points, what copying, moving and clearing keep, and when
 * notes are freed. Most cases build a small clip with the shared helpers and compare exact values.
 * A note is shared by its on and off items, and the notes of a processor copy are also held by a
 * list, so they are freed by a sweep and not when the copy goes. The preferences and that list are
 * shared by the whole process.
 */
#include "ClipTestSupport.h"

#include "source/Core/Math/CurveShapeTable.h"
#include "source/Core/Prefs.h"
#include "source/Modules/Clips/LoadedNotes.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cliptest;

TEST(ClipModel, ANewClipIsEmptyWithDefaultRegionAndLanesReadTheirRestValue)
{
    const MidiClip clip;
    EXPECT_EQ(clip.regionStartBeats, 0.0);
    EXPECT_EQ(clip.regionEndBeats, 4.0);
    EXPECT_EQ(clip.regionOffsetBeats, 0.0);
    EXPECT_TRUE(clip.timeline.empty());
    // Lanes are made on demand, so code that walks them has to expect null.
    for (const auto& lane : clip.lanes)
        EXPECT_EQ(lane, nullptr);
    // Reading a lane that does not exist is allowed and gives its rest value: 0 for a controller,
    // the middle for pitch bend.
    EXPECT_EQ(clip.getAutomationValue(kAutoDest_CC0 + 7, 1.0, -1, false), 0.0);
    EXPECT_EQ(clip.getAutomationValue(kAutoDest_PitchBend, 1.0, -1, true), 0.5);
    EXPECT_EQ(clip.getContentEnd(), 0.0);
}

// Each row makes two notes tie in the earlier criteria and differ in the one named, so that this
// one alone decides.
TEST(ClipModel, TimelineOrder)
{
    struct Row
    {
        const char* name;
        std::shared_ptr<MidiNote> a, b;  // added b first; a must come first in the timeline
        const char* expected;
    };
    const Row rows[] = {
        {"the earlier start", makeNote(0.0, 1.0, 64), makeNote(0.5, 1.0, 60), "on64 on60 off64 off60"},
        {"a note-off before a note-on at the same time", makeNote(0.0, 1.0, 62), makeNote(1.0, 1.0, 62),
         "on62 off62 on62 off62"},
        {"the lower key", makeNote(0.0, 1.0, 60), makeNote(0.0, 1.0, 64), "on60 on64 off60 off64"},
        {"channel 0 before channel 1", makeNote(0.0, 1.0, 60, 0), makeNote(0.0, 1.0, 60, 1),
         "on60 on60 off60 off60"},
        {"the shorter note", makeNote(0.0, 0.5, 60), makeNote(0.0, 1.0, 60), "on60 on60 off60 off60"},
        {"the lower velocity", makeNote(0.0, 1.0, 60, 0, 0.2), makeNote(0.0, 1.0, 60, 0, 0.9),
         "on60 on60 off60 off60"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MidiClip clip;
        // The note that belongs second is added first, so plain insertion order would fail the
        // check.
        addNote(clip, row.b);
        addNote(clip, row.a);
        EXPECT_EQ(describeTimeline(clip), row.expected);
        // Where both notes have the same key the text reads the same either way, so the note
        // object itself is compared.
        EXPECT_EQ(clip.timeline.front().note, row.a);
    }
}

// The row number falls as the curve value rises: 1.0 uses row 0, 0.5 row 128 and 0.0 the last row,
// 255.
TEST(ClipModel, InterpolationFollowsTheCurveRowOfTheFirstPoint)
{
    const CurveShapeTable& table = CurveShapeTable::instance();
    struct Row
    {
        double curve;
        int row;
    };
    for (const Row& row : {Row{0.5, 128}, Row{1.0, 0}, Row{0.0, 255}, Row{0.75, 64}}) {
        SCOPED_TRACE(row.curve);
        const AutomationEvent first{0.0, 0.2, row.curve, false};
        const AutomationEvent second{1.0, 0.6, 0.5, false};
        for (int column : {0, 511, 1024, 2047}) {
            // Times are whole multiples of 1 / 2047, the column spacing, so each falls on a table
            // column and the result can be checked to 1e-12.
            const double time = column / 2047.0;
            // The table value is scaled by the distance between the points, 0.6 - 0.2 = 0.4, and
            // added to the first value.
            const double expected = table.value(row.row, column) * 0.4 + 0.2;
            EXPECT_NEAR(interpolateAutomation(first, second, time), expected, 1e-12);
        }
    }
    // A straight segment halfway up, and a result outside 0..1 limited.
    EXPECT_NEAR(interpolateAutomation({0, 0, 0.5, false}, {2, 1, 0.5, false}, 1.0), 0.5, 1e-3);
    // The end value of 1e9 is limited to 1.0.
    EXPECT_EQ(interpolateAutomation({0, 0.5, 0.5, false}, {1, 1e9, 0.5, false}, 1.0), 1.0);
    // NaN in a value or curve must not reach the caller; the result is 0.
    EXPECT_EQ(interpolateAutomation({0, NAN, 0.5, false}, {1, 1, NAN, false}, 0.5), 0.0);
}

TEST(ClipModel, LaneValues)
{
    MidiClip clip;
    // The second point's curve of 0.3 plays no part, because a segment is shaped by the point it
    // starts from.
    clip.lanes[7] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 0.2, 0.5}, {1.0, 0.6, 0.3}});
    struct Row
    {
        double time;
        int64_t hint;
        double expected;
    };
    const double middle = interpolateAutomation((*clip.lanes[7])[0], (*clip.lanes[7])[1], 0.5);
    // Before the first point and after the last one the nearest value holds. The hint must not
    // change the result: -1, the right index 0 and 5, which is past the two points, all give the
    // same middle value.
    for (const Row& row : {Row{-1.0, -1, 0.2}, Row{0.0, -1, 0.2}, Row{2.0, -1, 0.6}, Row{1.0, -1, 0.6},
                           Row{0.5, -1, middle}, Row{0.5, 0, middle}, Row{0.5, 5, middle}}) {
        SCOPED_TRACE(row.time);
        EXPECT_DOUBLE_EQ(clip.getAutomationValue(7, row.time, row.hint, false), row.expected);
    }
    // One point holds everywhere; equal neighbours do not interpolate; a lane past the last reads 0.
    clip.lanes[8] = std::make_unique<AutomationPoints>(AutomationPoints{{2.0, 0.7, 0.5}});
    EXPECT_EQ(clip.getAutomationValue(8, 0.0, -1, true), 0.7);
    // The first two points are equal, so 0.3 comes back exactly in spite of the curve of 0.1.
    // Going through the table could add rounding.
    clip.lanes[9] =
        std::make_unique<AutomationPoints>(AutomationPoints{{0, 0.3, 0.1}, {1, 0.3, 0.5}, {2, 1, 0.5}});
    EXPECT_EQ(clip.getAutomationValue(9, 0.5, -1, false), 0.3);
    EXPECT_EQ(clip.getAutomationValue(kNumAutomationDests, 0.5, -1, false), 0.0);
}

// With false the lookup gives the first point at or after the time, and with true the last point
// at or before it.
TEST(ClipModel, IndexLookups)
{
    const AutomationPoints none;
    // An empty list gives -1 for both kinds of lookup, not its size of 0.
    EXPECT_EQ(findAutomationEventIndex(none, 1.0, false), -1);
    EXPECT_EQ(findAutomationEventIndex(none, 1.0, true), -1);
    const AutomationPoints points{{0.0, 0, 0.5}, {1.0, 0, 0.5}, {2.0, 0, 0.5}};
    EXPECT_EQ(findAutomationEventIndex(points, 1.0, false), 1);
    EXPECT_EQ(findAutomationEventIndex(points, 1.5, false), 2);
    // Past the last point the result is 3, the size of the list, so a caller must check it before
    // using it as an index.
    EXPECT_EQ(findAutomationEventIndex(points, 2.5, false), 3);
    EXPECT_EQ(findAutomationEventIndex(points, 1.5, true), 1);
    EXPECT_EQ(findAutomationEventIndex(points, -0.5, true), -1);
    MidiClip clip;
    // A lane that was never made answers like an empty list.
    EXPECT_EQ(clip.findLaneEventIndex(3, 0.0, false), -1);
    clip.lanes[3] = std::make_unique<AutomationPoints>(points);
    EXPECT_EQ(clip.findLaneEventIndex(3, 0.5, false), 1);
}

TEST(ClipModel, ExpressionValuesWithoutPointsAndAtTheNoteEdges)
{
    const testsupport::TempHome home;  // the preferences file goes there, not to the real home
    Prefs& prefs = Prefs::instance();
    // The preferences object outlives this test, so the old value is kept and put back before the
    // later checks.
    const bool saved = prefs.getBool(Prefs::Bool::ExprYActsBiDirectional);
    MidiNote note;
    note.length = 1.0;
    EXPECT_EQ(note.getExpressionStartValue(static_cast<int>(NoteExpression::Volume)), 0.25);
    EXPECT_EQ(note.getExpressionEndValue(static_cast<int>(NoteExpression::Pan)), 0.5);
    EXPECT_EQ(note.getExpressionStartValue(static_cast<int>(NoteExpression::Pressure)), 0.0);
    prefs.setBool(Prefs::Bool::ExprYActsBiDirectional, true);
    // Without points, brightness rests in the middle when the setting is on and at 0 when it is
    // off. The setting is looked up on each call, so a change shows at once on the same note.
    EXPECT_EQ(note.getExpressionStartValue(static_cast<int>(NoteExpression::Brightness)), 0.5);
    prefs.setBool(Prefs::Bool::ExprYActsBiDirectional, false);
    EXPECT_EQ(note.getExpressionStartValue(static_cast<int>(NoteExpression::Brightness)), 0.0);
    prefs.setBool(Prefs::Bool::ExprYActsBiDirectional, saved);

    auto& volume = note.expressionEvents.edit(0);
    // Point times count from the start of the note and may lie outside it. The start is read at 0,
    // halfway between -0.5 and 0.5, and the end at the length of 1.0, between the second and third
    // points.
    volume = {{-0.5, 0.0, 0.5}, {0.5, 1.0, 0.5}, {2.0, 0.2, 0.5}};
    EXPECT_DOUBLE_EQ(note.getExpressionStartValue(0), interpolateAutomation(volume[0], volume[1], 0.0));
    EXPECT_NEAR(note.getExpressionStartValue(0), 0.5, 1e-3);
    EXPECT_DOUBLE_EQ(note.getExpressionEndValue(0), interpolateAutomation(volume[1], volume[2], 1.0));
    // Both points come before the note, so the last value holds at either edge.
    volume = {{-0.5, 0.1, 0.5}, {-0.25, 0.3, 0.5}};
    EXPECT_EQ(note.getExpressionStartValue(0), 0.3);
    EXPECT_EQ(note.getExpressionEndValue(0), 0.3);
    // Both points come after the note's end, so the first value holds at either edge.
    volume = {{1.5, 0.4, 0.5}, {2.5, 0.9, 0.5}};
    EXPECT_EQ(note.getExpressionStartValue(0), 0.4);
    EXPECT_EQ(note.getExpressionEndValue(0), 0.4);
}

TEST(ClipModel, CopyMakesNewNotesWithoutSelectionAndKeepsRoom)
{
    MidiClip source;
    source.regionStartBeats = 1.0;
    auto note = makeNote(1.0, 0.5, 67);
    note->selected = true;
    // The fourth field marks the point as selected; a copy must drop it.
    note->expressionEvents.edit(2) = {{0.1, 0.3, 0.5, true}};
    note->expressionEvents.edit(2).reserve(40);
    addNote(source, note);
    addNote(source, makeNote(0.0, 2.0, 60));
    source.lanes[64] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 1.0, 0.5, true}});
    source.lanes[64]->reserve(50);
    source.timeline.reserve(500);

    // Runs the same checks on copy construction and on assignment. The assigned clip starts with a
    // lane 3 that the source lacks, to show that assignment removes what it does not replace.
    for (const MidiClip& copy : {MidiClip(source), [&] {
                                     MidiClip assigned;
                                     assigned.lanes[3] = std::make_unique<AutomationPoints>();
                                     assigned = source;
                                     return assigned;
                                 }()}) {
        // Equal JSON although the selection differs, so selection is not part of the written form.
        EXPECT_EQ(jsonOf(copy), jsonOf(source));
        ASSERT_EQ(copy.timeline.size(), 4u);
        // A copy must not share notes with its source, or an edit of one clip would show in the
        // other.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NE(copy.timeline[i].note, source.timeline[i].note);
        EXPECT_EQ(describeTimeline(copy), "on60 on67 off67 off60");
        // Inside a copy the on and off items of a note still point to one shared object. Key 60
        // spans 0 to 2 around key 67, which pairs the items 0 with 3 and 1 with 2.
        EXPECT_EQ(copy.timeline[0].note, copy.timeline[3].note);
        EXPECT_EQ(copy.timeline[1].note, copy.timeline[2].note);
        const MidiNote& copied = *copy.timeline[1].note;
        EXPECT_EQ(copied.noteNum, 67);
        EXPECT_FALSE(copied.selected);
        EXPECT_FALSE(copied.expressionEvents[2][0].selected);
        // The reserved room is carried over along with the contents, here and for lanes and
        // timeline below, so adding up to that many entries needs no new allocation.
        EXPECT_GE(copied.expressionEvents[2].capacity(), 40u);
        for (size_t list = 0; list < kNumNoteExpressions; ++list)
            EXPECT_EQ(copied.expressionEvents.made(list), list == 2) << "a list without room is not made";
        EXPECT_FALSE((*copy.lanes[64])[0].selected);
        EXPECT_GE(copy.lanes[64]->capacity(), 50u);
        EXPECT_GE(copy.timeline.capacity(), 500u);
        EXPECT_EQ(copy.lanes[3], nullptr);
    }
    // The source keeps its own flags.
    EXPECT_TRUE(note->selected);

    MidiClip moved(std::move(source));
    EXPECT_EQ(moved.timeline.size(), 4u);
    EXPECT_NE(moved.lanes[64], nullptr);
    // A moved-from clip is left empty with null lanes, which these tests rely on.
    EXPECT_TRUE(source.timeline.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.lanes[64], nullptr);
    // Unlike a copy, a move clears the selection on the source's own note object, so others who
    // hold that note see the change.
    EXPECT_FALSE(note->selected);
}

// With both flags false the region stays and the lanes are emptied but not removed. With both true
// the region returns to 0..4 and the lanes become null again.
TEST(ClipModel, ClearKeepsOrResetsRegionAndLanes)
{
    const auto filled = [] {
        MidiClip clip;
        clip.regionStartBeats = 1.0;
        clip.regionEndBeats = 8.0;
        addNote(clip, makeNote(0.0, 1.0));
        clip.lanes[5] = std::make_unique<AutomationPoints>(AutomationPoints{{0.0, 1.0, 0.5}});
        return clip;
    };
    MidiClip keep = filled();
    keep.clear(false, false);
    EXPECT_TRUE(keep.timeline.empty());
    EXPECT_EQ(keep.regionStartBeats, 1.0);
    ASSERT_NE(keep.lanes[5], nullptr);
    EXPECT_TRUE(keep.lanes[5]->empty());

    MidiClip reset = filled();
    reset.clear(true, true);
    EXPECT_EQ(reset.regionStartBeats, 0.0);
    EXPECT_EQ(reset.regionEndBeats, 4.0);
    EXPECT_EQ(reset.lanes[5], nullptr);
}

TEST(ClipModel, ContentEndIsTheLastNoteEndOrLanePoint)
{
    MidiClip clip;
    addNote(clip, makeNote(1.0, 2.0));
    EXPECT_EQ(clip.getContentEnd(), 3.0);
    // The note ends at 1 + 2 = 3, so a lane point at 5 moves the content end even though nothing
    // sounds there.
    clip.lanes[1] = std::make_unique<AutomationPoints>(AutomationPoints{{5.0, 1.0, 0.5}});
    EXPECT_EQ(clip.getContentEnd(), 5.0);
}

TEST(ClipModel, TheSweepFreesOnlyNotesThatNoClipHolds)
{
    LoadedNotes list;
    auto kept = makeNote(0.0, 1.0);
    // The lambda's own pointer is gone once it returns, which leaves the list as the sole owner.
    // The weak pointer watches the note without keeping it alive.
    std::weak_ptr<MidiNote> dropped = [&] {
        auto note = makeNote(1.0, 1.0);
        list.add(note);
        return note;
    }();
    list.add(kept);
    // The sweep returns how many notes it freed. The other note is still held by kept, so one goes
    // now and the second after kept is reset.
    EXPECT_EQ(list.sweep(), 1u);
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(list.size(), 1u);
    kept.reset();
    EXPECT_EQ(list.sweep(), 1u);
    EXPECT_EQ(list.size(), 0u);

    // The processor's copy of a clip: its notes outlive the copy until the sweep.
    MidiClip clip;
    addNote(clip, makeNote(0.0, 1.0));
    auto copy = makeProcessorCopy(clip);
    std::weak_ptr<MidiNote> copied = copy->timeline[0].note;
    EXPECT_NE(copied.lock(), clip.timeline[0].note);
    copy.reset();
    // The copy is gone but the shared list still owns its notes, so destroying a copy does not
    // free them on the spot.
    EXPECT_FALSE(copied.expired());
    loadedNotes().sweep();
    EXPECT_TRUE(copied.expired());
}

TEST(ClipModel, TheSweepBeforeEachMessageFreesWhatAHolderLetGoAndTheRestInTurn)
{
    // Destroying the processor's copy of a clip says so: the next sweep frees all its notes.
    MidiClip clip;
    for (int i = 0; i < 100; ++i)
        addNote(clip, makeNote(i, 1.0, 60 + i % 12));
    auto copy = makeProcessorCopy(clip);
    std::weak_ptr<MidiNote> first = copy->timeline.front().note;
    std::weak_ptr<MidiNote> last = copy->timeline.back().note;
    // The copy is still alive, so this sweep must leave its notes alone.
    loadedNotes().sweepIfLetGo();
    EXPECT_FALSE(first.expired());
    copy.reset();
    loadedNotes().sweepIfLetGo();
    // First and last note are both checked because one call has to cover all the copy's notes, not
    // just a few in turn.
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(last.expired());

    // A note dropped by a holder that does not say so is still freed, a few notes a sweep.
    std::weak_ptr<MidiNote> silent;
    {
        auto note = makeNote(0.0, 1.0);
        silent = note;
        loadedNotes().add(note);
        // The note is still held here and so survives this sweep. Leaving the scope then drops it
        // without telling the list.
        loadedNotes().sweepIfLetGo();
    }
    // The number of sweeps needed to go once round the list, with the division rounded up by the
    // added 1: a list of 10 looked at 4 at a time takes 10 / 4 + 1 = 3. The loop ends early once
    // the note is gone.
    const size_t turns = loadedNotes().size() / LoadedNotes::kNotesLookedAtInTurn + 1;
    for (size_t i = 0; i < turns && !silent.expired(); ++i)
        loadedNotes().sweepIfLetGo();
    EXPECT_TRUE(silent.expired());
}
