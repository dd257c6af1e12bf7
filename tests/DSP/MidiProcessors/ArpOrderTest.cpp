// The arpeggiator's orders: every shape over four, two and one held notes, the random shapes, the
// shuffled once order, the transposition sequence and the strum order.
#include "source/DSP/MidiProcessors/ArpOrder.h"
#include "source/Modules/Clips/NotePlayback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Hands out the listed draws in turn, then repeats the last.
class ListedDraws final : public NoteDrawSource
{
public:
    explicit ListedDraws(std::vector<int32_t> values) : values_(std::move(values)) {}
    // The index stops at the final value while next_ keeps counting, so {5, 9} gives 5, 9, 9 and
    // so on. The list must not be empty, because size() - 1 would wrap round.
    int32_t draw() override { return values_[std::min(next_++, values_.size() - 1)]; }

private:
    std::vector<int32_t> values_;
    size_t next_ = 0;
};

// Plays one whole cycle and collects the index of each step; last carries over from step to step.
// It passes no once order, so it does not suit kArpRandOnce, which reads one.
std::vector<int32_t> cycleOf(int32_t shape, int32_t n)
{
    ListedDraws draws({0});
    int32_t last = -1;
    const int32_t cycle = arpCycleLength(shape, n);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < cycle; ++i)
        out.push_back(arpShapeIndex(shape, i, n, cycle, last, nullptr, draws));
    return out;
}

}  // namespace

TEST(ArpOrder, EveryShapeOverFourNotesVisitsItsOrder)
{
    // Orders hold positions among the held notes, not pitches. Comparing whole vectors checks the
    // cycle length too: kArpUpDown plays each end once and takes 6 steps, kArpUpAndDown repeats
    // them and takes 8.
    struct Row
    {
        int32_t shape;
        std::vector<int32_t> order;
    };
    const std::vector<Row> rows = {
        {kArpUp, {0, 1, 2, 3}},
        {kArpDown, {3, 2, 1, 0}},
        {kArpUpDown, {0, 1, 2, 3, 2, 1}},
        {kArpDownUp, {3, 2, 1, 0, 1, 2}},
        {kArpUpAndDown, {0, 1, 2, 3, 3, 2, 1, 0}},
        {kArpDownAndUp, {3, 2, 1, 0, 0, 1, 2, 3}},
        {kArpThumbUp, {0, 1, 0, 2, 0, 3}},
        {kArpThumbUD, {0, 1, 0, 2, 0, 3, 0, 2}},
        {kArpPinkyUp, {0, 3, 1, 3, 2, 3}},
        {kArpPinkyUD, {0, 3, 1, 3, 2, 3, 1, 3}},
        {kArpConverge, {0, 3, 1, 2}},
        {kArpDiverge, {2, 1, 3, 0}},
        {kArpConvAndDiv, {0, 3, 1, 2, 1, 3}},
        {kArpPlayed, {0, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape);
        EXPECT_EQ(cycleOf(row.shape, 4), row.order);
    }
    EXPECT_EQ(arpCycleLength(kArpChord, 4), 1);
    EXPECT_EQ(arpCycleLength(kArpRand, 4), 1);
    EXPECT_EQ(arpCycleLength(kArpRandDrift, 4), 1);
    EXPECT_EQ(arpCycleLength(kArpRandOnce, 4), 4);
    // With no notes held the cycle is still 1, not 0.
    EXPECT_EQ(arpCycleLength(kArpUp, 0), 1);
}

TEST(ArpOrder, OneAndTwoNotes)
{
    // The loop relies on the shape constants being consecutive. Each shape gets fresh draws and no
    // last pick, so none depends on the one before.
    for (int32_t shape = kArpUp; shape < kArpShapeCount; ++shape) {
        SCOPED_TRACE(shape);
        ListedDraws draws({5, 9});
        int32_t last = -1;
        const int32_t once[1] = {0};
        const int32_t cycle = arpCycleLength(shape, 1);
        EXPECT_LE(cycle, 2);
        for (int32_t i = 0; i < cycle; ++i)
            EXPECT_EQ(arpShapeIndex(shape, i, 1, cycle, last, once, draws), 0);
    }
    // Between two notes there is no inner note to play on the way back, so these cycles end after
    // 0, 1.
    EXPECT_EQ(cycleOf(kArpUpDown, 2), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(cycleOf(kArpThumbUD, 2), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(cycleOf(kArpPinkyUD, 2), (std::vector<int32_t>{0, 1}));
}

TEST(ArpOrder, RandomShapesDrawTheirWay)
{
    // No Dup draws again while it meets its last pick.
    ListedDraws draws({6, 6, 6, 7});
    int32_t last = 2;
    // Modulo 4, each 6 gives 2, the last pick, and is passed over; 7 gives 3. The accepted pick is
    // written back to last for the next call.
    EXPECT_EQ(arpShapeIndex(kArpRandNoDup, 0, 4, 4, last, nullptr, draws), 3);
    EXPECT_EQ(last, 3);
    // Drift from none goes to the top (a step down) or the bottom (a step up).
    for (const auto& [draw, expected] : {std::pair{0, 3}, std::pair{1, 0}}) {
        ListedDraws one({draw});
        int32_t none = -1;
        EXPECT_EQ(arpShapeIndex(kArpRandDrift, 0, 4, 1, none, nullptr, one), expected);
        EXPECT_EQ(none, expected);
    }
    ListedDraws up({1});
    int32_t top = 3;
    // A step up from the top index, 3, wraps to 0.
    EXPECT_EQ(arpShapeIndex(kArpRandDrift, 0, 4, 1, top, nullptr, up), 0);
    ListedDraws any({32767});
    // 32767 is 4 * 8191 + 3, which matches index 3.
    EXPECT_EQ(arpShapeIndex(kArpRand, 0, 4, 1, top, nullptr, any), 3);
}

TEST(ArpOrder, OnceOrderIsASeededPermutation)
{
    std::vector<int32_t> a(32);
    std::vector<int32_t> b(32);
    // Both arrays start as zeros, so the shuffle has to write the indexes itself, not just
    // rearrange what it finds.
    shuffleOnceOrder(a.data(), 32, 7);
    shuffleOnceOrder(b.data(), 32, 7);
    EXPECT_EQ(a, b);
    // Sorts a copy because the shuffled order in a is still needed below. Equality with 0 to 31
    // shows that no index is missing or doubled.
    std::vector<int32_t> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> identity(32);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(sorted, identity);
    EXPECT_NE(a, identity);
    shuffleOnceOrder(b.data(), 32, 8);
    EXPECT_NE(a, b);
    ListedDraws draws({0});
    int32_t last = -1;
    EXPECT_EQ(arpShapeIndex(kArpRandOnce, 5, 32, 32, last, a.data(), draws), a[5]);
}

TEST(ArpOrder, TransposeSequenceFollowsItsShape)
{
    ListedDraws draws({0});
    ArpTransposeSequence sequence;
    sequence.updateCycle(kArpUpDown, 2);
    // A range of 2 covers the indexes 0, 1 and 2, and up-down over three entries takes 4 steps: 0,
    // 1, 2, 1.
    EXPECT_EQ(sequence.cycle, 4);
    std::vector<int32_t> indexes;
    for (int32_t step = -1; step < 5; ++step) {
        sequence.setStep(step, kArpUpDown, 2, draws);
        indexes.push_back(sequence.index);
    }
    // Step -1 wraps back to the cycle's last entry, 1, and step 4 starts again at 0.
    EXPECT_EQ(indexes, (std::vector<int32_t>{1, 0, 1, 2, 1, 0}));
    sequence.updateCycle(kArpChord, 2);
    sequence.setStep(3, kArpChord, 2, draws);
    EXPECT_EQ(sequence.index, 0);
    // The step is kept as given, even though the index stays at 0.
    EXPECT_EQ(sequence.step, 3);
}

TEST(ArpOrder, StrumOrderBreaksTiesByCollectionIndex)
{
    struct Entry
    {
        int32_t pitch;
        int32_t index;
    };
    const std::vector<Entry> entries = {{64, 0}, {60, 1}, {64, 2}, {67, 3}};
    // Strum 1 goes up in pitch and strum 2 is its exact reverse, ties included: the two 64s come
    // as 0, 2 and then as 2, 0. std::sort keeps no order among equals, so the index must decide.
    for (const auto& [strum, expected] :
         {std::pair{1, std::vector<int32_t>{1, 0, 2, 3}}, std::pair{2, std::vector<int32_t>{3, 2, 0, 1}}}) {
        std::vector<Entry> sorted = entries;
        const ArpStrumOrder before{strum};
        std::sort(sorted.begin(), sorted.end(),
                  [&](const Entry& a, const Entry& b) { return before(a.pitch, a.index, b.pitch, b.index); });
        std::vector<int32_t> order;
        for (const Entry& e : sorted)
            order.push_back(e.index);
        EXPECT_EQ(order, expected) << strum;
    }
}
