/*
 * Runs the code that shortens automation point lists (trimming and thinning of a note's
 * expression, compaction of a clip's lane) and the evaluation of chance and random attributes at
 * playback. The list tests hold one reference to a list, overwrite it before a call and then read
 * the result through the same reference, so the calls have to work in place. Playback is made
 * predictable by handing it a scripted source of draws, which also counts how many were taken. The
 * tests share no state with one another apart from the thread's own generator, which is seeded
 * before it is read.
 */
#include "ClipTestSupport.h"

#include "source/Modules/Clips/NotePlayback.h"

#include <gtest/gtest.h>

#include <deque>

using namespace cliptest;

namespace {

// Reduces a list to its time stamps so that one comparison covers length, order and times. Values
// and flags are not compared this way and need checks of their own.
std::vector<double> timesOf(const AutomationPoints& points)
{
    std::vector<double> times;
    for (const AutomationEvent& p : points)
        times.push_back(p.timeStamp);
    return times;
}

// Draws given by the test, in order.
class ScriptedDraws : public NoteDrawSource
{
public:
    // The draws are copied into the deque, so the caller's list may end with the statement that
    // built it.
    explicit ScriptedDraws(std::initializer_list<int32_t> draws) : draws_(draws) {}
    int32_t draw() override
    {
        // Counting comes before the empty check, so a draw past the end of the script returns 0
        // but still shows up as a wrong `taken`.
        ++taken;
        if (draws_.empty())
            return 0;
        const int32_t d = draws_.front();
        draws_.pop_front();
        return d;
    }
    int taken = 0;

private:
    std::deque<int32_t> draws_;
};

}  // namespace

TEST(ClipThinning, TrimmingCutsTheListToTheNote)
{
    MidiNote note;
    note.length = 1.0;
    auto& list = note.expressionEvents.edit(0);
    // The line from (-0.5, 0.0) to (0.5, 1.0) crosses the note's start at 0.5, so the point before
    // the note is replaced by one at time 0 with that value. The later point lies inside the note
    // and stays.
    list = {{-0.5, 0.0, 0.5}, {0.5, 1.0, 0.5}};
    note.trimExpressionList(0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].timeStamp, 0.0);
    EXPECT_NEAR(list[0].value, 0.5, 1e-3);
    EXPECT_EQ(list[1].timeStamp, 0.5);

    // With every point before the start, nothing is left to interpolate towards: the last of them,
    // 0.4, is the value that holds at time 0.
    list = {{-0.5, 0.2, 0.5}, {-0.25, 0.4, 0.5}};
    note.trimExpressionList(0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].timeStamp, 0.0);
    EXPECT_EQ(list[0].value, 0.4);

    // The note ends at 1.0, inside the segment from (0.5, 0.5) to (2.0, 1.0). One third of that
    // segment has passed there, so the new end point has 0.5 + 0.5 / 3 = 0.667, and the points at
    // 2.0 and 3.0 go.
    list = {{0.0, 0.0, 0.5}, {0.5, 0.5, 0.5}, {2.0, 1.0, 0.5}, {3.0, 0.0, 0.5}};
    note.trimExpressionList(0);
    EXPECT_EQ(timesOf(list), (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_NEAR(list[2].value, 0.5 + 0.5 / 3.0, 1e-3);

    // The mirror case: the list starts only after the note has ended, so the first point's value
    // is kept, moved to the note's end at 1.0.
    list = {{1.5, 0.3, 0.5}, {2.0, 0.6, 0.5}};
    note.trimExpressionList(0);
    EXPECT_EQ(timesOf(list), (std::vector<double>{1.0}));
    EXPECT_EQ(list[0].value, 0.3);
}

TEST(ClipThinning, ThinningKeepsTheShape)
{
    MidiNote note;
    auto& list = note.expressionEvents.edit(1);
    // A single point has no neighbours to be judged against and must survive.
    list = {{0.2, 0.5, 0.5}};
    note.thinExpressionList(1);
    EXPECT_EQ(list.size(), 1u);

    // Times in 64ths are exact in binary, which is what lets the result be compared with ==.
    // Values rise by 0.01 a point, and the survivors 0, 11, 21 and 24 are 0.11, 0.10 and 0.03
    // apart: the last point stays however small its step is.
    list.clear();
    for (int i = 0; i < 25; ++i)
        list.push_back({i / 64.0, i / 100.0, 0.5, false});
    note.thinExpressionList(1);
    EXPECT_EQ(timesOf(list), (std::vector<double>{0.0, 11 / 64.0, 21 / 64.0, 24 / 64.0}));

    // Up, then down: the peak and a hold point at the next point's time with the peak's value.
    list = {{0.0, 0.1, 0.5}, {0.1, 0.5, 0.5}, {0.2, 0.9, 0.5}, {0.3, 0.4, 0.5}, {0.4, 0.2, 0.5}};
    note.thinExpressionList(1);
    ASSERT_GE(list.size(), 3u);
    bool peakKept = false;
    // Writing the bound as i + 1 < size keeps the unsigned index from wrapping on an empty list.
    // The input had 0.4 at time 0.3, so a 0.9 found there can only be the added hold point.
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i].timeStamp == 0.2 && list[i].value == 0.9 && list[i + 1].timeStamp == 0.3 &&
            list[i + 1].value == 0.9)
            peakKept = true;
    EXPECT_TRUE(peakKept);
    EXPECT_EQ(list.back().timeStamp, 0.4);

    // A first point after 0 is kept once.
    list = {{0.25, 0.1, 0.5}, {0.5, 0.3, 0.5}};
    note.thinExpressionList(1);
    EXPECT_EQ(timesOf(list), (std::vector<double>{0.25, 0.5}));
}

TEST(ClipThinning, CompactionKeepsThePrefixAndFlaggedPoints)
{
    MidiClip clip;
    AutomationPoints ramp;
    for (int i = 0; i < 25; ++i)
        ramp.push_back({i / 64.0, i / 100.0, 0.5, false});
    // The lane gets its own copy, so `ramp` can be changed and assigned again for the later steps.
    clip.lanes[130] = std::make_unique<AutomationPoints>(ramp);
    // The limit of 100.0 lies far behind the last point at 24/64, so the whole lane belongs to the
    // prefix and stays, although no point is flagged.
    compactAutomationLane(clip, 130, 100.0);
    EXPECT_EQ(clip.lanes[130]->size(), 25u);

    for (auto& p : ramp)
        p.selected = true;
    *clip.lanes[130] = ramp;
    // The limit of -1.0 lies before the first point, so no prefix protects the lane now, and it is
    // the flags alone that keep all 25 points.
    compactAutomationLane(clip, 130, -1.0);
    EXPECT_EQ(clip.lanes[130]->size(), 25u);

    // Flags remain on 0, 1, 2 and 4. Point 3 goes although its neighbours stay, and from 5 on the
    // run is thinned to 14 and 24, which are 0.10 apart in value.
    ramp[3].selected = false;
    for (size_t i = 5; i < ramp.size(); ++i)
        ramp[i].selected = false;
    *clip.lanes[130] = ramp;
    compactAutomationLane(clip, 130, -1.0);
    EXPECT_EQ(timesOf(*clip.lanes[130]),
              (std::vector<double>{0.0, 1 / 64.0, 2 / 64.0, 4 / 64.0, 14 / 64.0, 24 / 64.0}));

    compactAutomationLane(clip, 131, 0.0);  // a missing lane stays missing
    EXPECT_EQ(clip.lanes[131], nullptr);
}

TEST(NotePlayback, AttributesAndDraws)
{
    // One case: the attributes to set over the defaults, the draws to hand out, and what must come
    // back. `note` is checked for skipped notes too, because their number is still worked out.
    struct Row
    {
        const char* name;
        std::vector<std::pair<int, double>> attributes;
        // This only points at an array, which lives as long as `rows` because the rows are
        // initialised in place.
        std::initializer_list<int32_t> draws;
        bool randomOctave;
        bool plays;
        int32_t note;
        int taken;
    };
    // The notes start at 60, so eight octaves give 60 + 96 = 156. A chance of 1 passes for draw
    // 32766 but not for 32767. With random octaves the first draw decides the chance and the
    // second picks the shift, from 60 - 36 = 24 at draw 0 to 60 + 36 = 96 at draw 32767.
    const Row rows[] = {
        {"defaults take no draw", {}, {}, false, true, 60, 0},
        {"chance 0 plays only for draw 0", {{kAttrChance, 0.0}}, {0}, false, true, 60, 1},
        {"chance 0 skips for draw 1", {{kAttrChance, 0.0}}, {1}, false, false, 60, 1},
        {"a skipped note still takes later draws",
         {{kAttrChance, 0.0}, {kAttrSemiChance, 1.0}, {kAttrSemi, 1.0}},
         {5, 0},
         false,
         false,
         72,
         2},
        {"octave 1 with chance 1 adds 8 octaves",
         {{kAttrOctChance, 1.0}, {kAttrOctave, 1.0}},
         {32766},
         false,
         true,
         156,
         1},
        {"octave chance fails at draw 32767",
         {{kAttrOctChance, 1.0}, {kAttrOctave, 1.0}},
         {32767},
         false,
         true,
         60,
         1},
        {"semi 1 adds 12", {{kAttrSemiChance, 1.0}, {kAttrSemi, 1.0}}, {0}, false, true, 72, 1},
        {"semi fails at draw 32767", {{kAttrSemiChance, 1.0}, {kAttrSemi, 1.0}}, {32767}, false, true, 60, 1},
        {"random octave: lowest", {{kAttrOctChance, 1.0}, {kAttrOctave, 0.75}}, {0, 0}, true, true, 24, 2},
        {"random octave: highest",
         {{kAttrOctChance, 1.0}, {kAttrOctave, 0.75}},
         {0, 32767},
         true,
         true,
         96,
         2},
        {"random octave without its chance", {{kAttrOctave, 0.75}}, {0}, true, true, 60, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MidiNote note;
        for (auto [index, value] : row.attributes)
            note.attributes[static_cast<size_t>(index)] = value;
        ScriptedDraws draws(row.draws);
        int32_t number = 60;
        // Starting from 0 shows that the velocity is written in each case, skipped notes included,
        // as the expected 100/127 is the note's default.
        float velocity = 0.0f;
        EXPECT_EQ(evaluateNotePlayback(note, number, velocity, row.randomOctave, draws), row.plays);
        EXPECT_EQ(number, row.note);
        EXPECT_EQ(velocity, static_cast<float>(100.0 / 127.0));
        // The count fixes how far a note moves the random sequence on. A change here would alter
        // the draws that the following notes receive.
        EXPECT_EQ(draws.taken, row.taken);
    }

    MidiNote random;
    // A velocity near the top with full randomness is the case most likely to leave 0..1, and the
    // draws cover both ends and the middle of the range.
    random.attributes[kAttrVelocity] = 0.9;
    random.attributes[kAttrVelRand] = 1.0;
    for (int32_t draw : {0, 16383, 32767}) {
        ScriptedDraws draws({draw});
        int32_t number = 60;
        float velocity = 0.0f;
        evaluateNotePlayback(random, number, velocity, false, draws);
        EXPECT_GE(velocity, 0.0f);
        EXPECT_LE(velocity, 1.0f);
    }

    // The thread's generator is repeatable once seeded and stays within 0..32767.
    ThreadNoteDraws& thread = ThreadNoteDraws::current();
    thread.seed(99);
    const int32_t first = thread.draw();
    // Seeding again rewinds the sequence, so the next draw has to repeat the first one.
    thread.seed(99);
    EXPECT_EQ(thread.draw(), first);
    for (int i = 0; i < 1000; ++i) {
        const int32_t d = thread.draw();
        // Fatal checks stop at the first bad draw instead of reporting up to a thousand of them.
        ASSERT_GE(d, 0);
        ASSERT_LE(d, 32767);
    }
}
