/*
 * Checks how one writer hands whole arrays to one reader, and that a channel buffer clears
 * completely. The writer fills what beginWrite returns and publishes it; the reader's takeNewest
 * then succeeds once for the newest publication, and readBuffer shows it. One test steps through
 * this on a single thread, the other runs both sides at once.
 */
#include "source/DSP/MultiChannelBuffer.h"
#include "source/DSP/Realtime/PointerSwapArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

TEST(PointerSwapArray, ReaderRetriesUntilTheWriterPublishes)
{
    PointerSwapArray<int, 32> swap;
    EXPECT_FALSE(swap.takeNewest());  // nothing published yet

    int* buffer = swap.beginWrite();
    std::fill_n(buffer, 32, 5);
    EXPECT_FALSE(swap.takeNewest());  // the writer is between taking and publishing
    swap.publish();
    ASSERT_TRUE(swap.takeNewest());
    EXPECT_EQ(swap.readBuffer()[31], 5);
    EXPECT_FALSE(swap.takeNewest());  // nothing newer

    // The writer continues in the zeroed spare the reader left behind.
    int* next = swap.beginWrite();
    EXPECT_NE(next, buffer);
    EXPECT_EQ(next[0], 0);
    next[0] = 9;
    swap.publish();
    ASSERT_TRUE(swap.takeNewest());
    EXPECT_EQ(swap.readBuffer()[0], 9);
    EXPECT_EQ(swap.readBuffer()[1], 0);

    // Several publications between reads: the reader sees the newest.
    for (int round = 1; round <= 3; ++round) {
        std::fill_n(swap.beginWrite(), 32, round);
        swap.publish();
    }
    ASSERT_TRUE(swap.takeNewest());
    EXPECT_EQ(swap.readBuffer()[17], 3);
}

TEST(PointerSwapArray, SnapshotsAreNeverTorn)
{
    PointerSwapArray<int, 128> swap;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 1; round <= 50000; ++round) {
            std::fill_n(swap.beginWrite(), 128, round);
            swap.publish();
        }
        done = true;
    });
    bool whole = true;
    int last = 0, taken = 0;
    for (;;) {
        // The flag is read before the take. Read after a failed take, it could already cover a
        // last publication that came in between, and the loop would end without it.
        const bool finished = done.load();
        if (!swap.takeNewest()) {
            if (finished)
                break;
            continue;
        }
        const int* snapshot = swap.readBuffer();
        whole = whole && std::all_of(snapshot, snapshot + 128, [&](int v) { return v == snapshot[0]; });
        // Rounds start at 1 and last at 0, so a snapshot seen twice or out of order fails here.
        whole = whole && snapshot[0] > last;
        last = snapshot[0];
        ++taken;
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_GT(taken, 0);
}

TEST(MultiChannelBuffer, ChannelsStartSilentAndClear)
{
    MultiChannelBuffer buffer(2, 5);
    ASSERT_EQ(buffer.channelCount(), 2);
    ASSERT_EQ(buffer.frameCount(), 5);
    EXPECT_EQ(buffer.channelPointers()[1], buffer.channel(1));
    // The last frame of one channel and the first of the other, so a clear that misses either end
    // is noticed.
    buffer.channel(0)[4] = 1.0f;
    buffer.channel(1)[0] = -1.0f;
    buffer.clear();
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(std::all_of(buffer.channel(c), buffer.channel(c) + 5, [](float v) { return v == 0.0f; }));
}
