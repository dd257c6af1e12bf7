/*
 * Exercises the queue through its push and pop sides, using each request's title as a sequence
 * number so that order and loss can be read from what comes out. The single-threaded tests cover
 * growth, emptying and the limit on stored requests, and the last test runs a producer thread
 * against a consumer. Callbacks attached here only record that they ran, because neither
 * discarding nor dropping a request may answer it.
 */
#include "source/Controller/DialogRequestQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

DialogRequest numbered(int n)
{
    DialogRequest request;
    request.title = std::to_string(n);
    return request;
}

// Both ends are included, so 0 to 32 takes 33 requests. A failed pop leaves this helper only; the
// calling test goes on.
void expectPopsInOrder(DialogRequestQueue& queue, int first, int last)
{
    for (int n = first; n <= last; ++n) {
        DialogRequest out;
        ASSERT_TRUE(queue.tryPop(out)) << n;
        EXPECT_EQ(out.title, std::to_string(n));
    }
}

}  // namespace

TEST(DialogRequestQueue, GrowsInStepsOf32AndKeepsTheOrder)
{
    DialogRequestQueue queue;
    for (int n = 0; n < 33; ++n)
        queue.push(numbered(n));
    EXPECT_EQ(queue.capacity(), 64u);
    expectPopsInOrder(queue, 0, 32);

    // Wrapped contents keep their order across a growth.
    DialogRequestQueue wrapped;
    // Pushing 20 and popping 15 leaves 5, and 27 more make 32. The queue is then exactly full at
    // its first capacity with its contents wrapped, so request 47 forces the growth.
    int next = 0;
    for (; next < 20; ++next)
        EXPECT_EQ(wrapped.push(numbered(next)), static_cast<uint32_t>(next + 1));
    expectPopsInOrder(wrapped, 0, 14);
    for (; next < 47; ++next)
        wrapped.push(numbered(next));
    EXPECT_EQ(wrapped.size(), 32u);
    EXPECT_EQ(wrapped.capacity(), 32u);
    wrapped.push(numbered(next++));
    EXPECT_EQ(wrapped.capacity(), 64u);
    expectPopsInOrder(wrapped, 15, next - 1);
}

TEST(DialogRequestQueue, EmptyPopLeavesTheRequestAndDiscardRunsNoCallback)
{
    DialogRequestQueue queue;
    DialogRequest out;
    out.title = "kept";
    EXPECT_FALSE(queue.tryPop(out));
    EXPECT_EQ(out.title, "kept");

    bool ran = false;
    DialogRequest question;
    question.style = DialogRequest::kQuestion;
    question.callback = [&ran](DialogButton, const std::string&) { ran = true; };
    queue.push(std::move(question));
    queue.push(numbered(1));
    queue.discardAll();
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_FALSE(queue.tryPop(out));
    EXPECT_FALSE(ran);
}

TEST(DialogRequestQueue, ANeglectedQueueKeepsItsNewestRequestsAndCountsTheDropped)
{
    constexpr int kPushed = 100;
    constexpr int kMax = static_cast<int>(DialogRequestQueue::kMaxRequests);
    DialogRequestQueue queue;
    int ran = 0;
    for (int n = 0; n < kPushed; ++n) {
        DialogRequest request = numbered(n);
        request.callback = [&ran](DialogButton, const std::string&) { ++ran; };
        queue.push(std::move(request));
    }
    EXPECT_EQ(queue.size(), DialogRequestQueue::kMaxRequests);
    EXPECT_EQ(queue.capacity(), DialogRequestQueue::kMaxRequests);
    EXPECT_EQ(queue.droppedCount(), static_cast<uint64_t>(kPushed - kMax));
    EXPECT_EQ(ran, 0) << "a dropped question is not answered";
    expectPopsInOrder(queue, kPushed - kMax, kPushed - 1);
    DialogRequest none;
    EXPECT_FALSE(queue.tryPop(none));
}

TEST(DialogRequestQueue, TwoThreadsPassRequestsInOrder)
{
    // A producer that outruns the consumer loses the oldest requests, never the order.
    constexpr int kCount = 100000;
    DialogRequestQueue queue;
    std::atomic<bool> done{false};
    std::thread producer([&queue, &done] {
        for (int n = 0; n < kCount; ++n)
            queue.push(numbered(n));
        done.store(true);
    });
    int popped = 0;
    int last = -1;
    bool inOrder = true;
    for (;;) {
        // Read before the pop: if it were read after a failed pop, the producer could push its
        // last requests and finish in between, and the loop would leave them behind.
        const bool finished = done.load();
        DialogRequest out;
        if (!queue.tryPop(out)) {
            if (finished)
                break;
            std::this_thread::yield();
            continue;
        }
        const int n = std::stoi(out.title);
        // Dropped requests leave gaps, so numbers need only rise, not follow one another.
        inOrder = inOrder && n > last;
        last = n;
        ++popped;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(last, kCount - 1);
    EXPECT_EQ(popped + static_cast<int>(queue.droppedCount()), kCount);
    EXPECT_EQ(queue.size(), 0u);
}
