#include "source/DSP/MidiProcessors/SoundingNoteList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ListedNote = SoundingNoteList::Note;

ListedNote listedNote(int32_t i)
{
    return {i % 16, i % 128, i};
}

// Notes come and go in a list smaller than their number: the oldest-first order, the drops when
// the list is full of sounding notes, the room the ended ones leave, and a clear of a few notes
// and of a full list leave an index that finds exactly the sounding notes.
TEST(SoundingNoteList, FindsExactlyTheSoundingNotesThroughFillsEndsAndClears)
{
    SoundingNoteList list(64);
    for (int32_t i = 0; i < 80; ++i)
        EXPECT_EQ(list.add(listedNote(i)), i < 64) << i;
    EXPECT_EQ(list.dropped(), 16u);
    EXPECT_FALSE(list.add(listedNote(3)));  // already sounding
    for (int32_t i = 0; i < 64; i += 2)
        EXPECT_TRUE(list.remove(listedNote(i)));
    EXPECT_FALSE(list.remove(listedNote(0)));
    // The list is full of entries: the ended ones make room for these.
    for (int32_t i = 100; i < 132; ++i)
        EXPECT_TRUE(list.add(listedNote(i))) << i;
    std::vector<ListedNote> expected;
    for (int32_t i = 1; i < 64; i += 2)
        expected.push_back(listedNote(i));
    for (int32_t i = 100; i < 132; ++i)
        expected.push_back(listedNote(i));
    EXPECT_EQ(list.toVector(), expected);
    for (int32_t i = 0; i < 140; ++i)
        EXPECT_EQ(list.contains(listedNote(i)), (i % 2 == 1 && i < 64) || (i >= 100 && i < 132)) << i;

    list.clear();  // a full list
    EXPECT_TRUE(list.empty());
    for (int32_t i = 0; i < 140; ++i)
        EXPECT_FALSE(list.contains(listedNote(i))) << i;
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(list.add(listedNote(i)));
    list.clear();  // a few notes
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_TRUE(list.add(listedNote(i))) << i;
    EXPECT_EQ(list.size(), 64u);
}

}  // namespace
