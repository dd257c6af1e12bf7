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

TEST(DialogRequestQueue, TwoThreadsPassRequestsInOrder)
{
    constexpr int kCount = 100000;
    DialogRequestQueue queue;
    std::thread producer([&queue] {
        for (int n = 0; n < kCount; ++n)
            queue.push(numbered(n));
    });
    int expected = 0;
    bool inOrder = true;
    while (expected < kCount) {
        DialogRequest out;
        if (!queue.tryPop(out)) {
            std::this_thread::yield();
            continue;
        }
        inOrder = inOrder && out.title == std::to_string(expected);
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(queue.size(), 0u);
}
