#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/DSP/Realtime/EventPool.h"
#include "source/DSP/Resampling/HalfbandUpsampler.h"
#include "source/DSP/Resampling/LatencyDelay.h"
#include "source/DSP/Realtime/PointerSwapArray.h"
#include "source/DSP/Realtime/SpinLockedQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace {

// The reference for the ring: a textbook single-producer single-consumer ring of fixed power-of-
// two capacity, its two indices on their own cache lines, published with release stores and read
// with acquire loads.
template <class T, uint32_t Capacity>
class TextbookRing
{
    static_assert((Capacity & (Capacity - 1)) == 0);

public:
    bool tryPush(const T& element)
    {
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == Capacity)
            return false;
        slots_[tail & (Capacity - 1)] = element;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    bool pop(T& out)
    {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return false;
        out = slots_[head & (Capacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    alignas(64) std::atomic<uint32_t> head_{0};
    alignas(64) std::atomic<uint32_t> tail_{0};
    alignas(64) T slots_[Capacity]{};
};

// One push and one pop on the same thread: the cost of the two atomic operations and the copies.
void BM_RingPushPop(benchmark::State& state)
{
    SpinLockedQueue<NoteStateEntry> queue(128);
    NoteStateEntry out;
    int32_t note = 0;
    for (auto _ : state) {
        queue.push({note++ & 127, 1});
        queue.pop(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingPushPop);

void BM_TextbookRingPushPop(benchmark::State& state)
{
    TextbookRing<NoteStateEntry, 128> ring;
    NoteStateEntry out;
    int32_t note = 0;
    for (auto _ : state) {
        ring.tryPush({note++ & 127, 1});
        ring.pop(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextbookRingPushPop);

// One producer (the audio thread's real-time push) and one consumer popping without the flag, on
// two threads, ours and the textbook ring at the same capacity: each iteration moves 64 elements
// across, each side waiting while the ring is full or empty.
template <class Ring>
void ringAcrossThreadsNoGrowth(benchmark::State& state, Ring& ring)
{
    constexpr int kPerIteration = 64;
    int64_t sum = 0;
    NoteStateEntry out;
    for (auto _ : state) {
        if (state.thread_index() == 0) {
            for (int i = 0; i < kPerIteration; ++i)
                while (!ring.tryPush({i, 1}))
                    SpinFlag::pause();
        } else {
            for (int i = 0; i < kPerIteration; ++i) {
                while (!ring.pop(out))
                    SpinFlag::pause();
                sum += out.state;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    if (state.thread_index() == 1)
        state.SetItemsProcessed(state.iterations() * kPerIteration);
}

void BM_RingAcrossThreadsNoGrowth(benchmark::State& state)
{
    static SpinLockedQueue<NoteStateEntry> ring(128);
    ringAcrossThreadsNoGrowth(state, ring);
}
BENCHMARK(BM_RingAcrossThreadsNoGrowth)->Threads(2)->UseRealTime();

void BM_TextbookRingAcrossThreads(benchmark::State& state)
{
    static TextbookRing<NoteStateEntry, 128> ring;
    ringAcrossThreadsNoGrowth(state, ring);
}
BENCHMARK(BM_TextbookRingAcrossThreads)->Threads(2)->UseRealTime();

// A block's worth of real-time pushes, then one drain through the local batch.
void BM_RingTryPushThenDrain(benchmark::State& state)
{
    const int perBlock = static_cast<int>(state.range(0));
    SpinLockedQueue<NoteStateEntry> queue(128);
    int64_t handled = 0;
    for (auto _ : state) {
        for (int i = 0; i < perBlock; ++i)
            queue.tryPush({i, 1});
        queue.drain([&](NoteStateEntry& e) { handled += e.state; });
    }
    benchmark::DoNotOptimize(handled);
    state.SetItemsProcessed(state.iterations() * perBlock);
}
BENCHMARK(BM_RingTryPushThenDrain)->Arg(8)->Arg(64);

// Producer and consumer on two threads, the ring growing as needed.
void BM_RingAcrossThreads(benchmark::State& state)
{
    static SpinLockedQueue<int64_t> queue(32);
    int64_t sum = 0;
    for (auto _ : state) {
        if (state.thread_index() == 0)
            queue.push(1);
        else
            queue.drain([&](int64_t& e) { sum += e; });
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingAcrossThreads)->Threads(2)->UseRealTime();

// Taking a node and giving it back through its handle.
void BM_EventPoolAllocateRelease(benchmark::State& state)
{
    EventPool pool;
    const vst3::Event event = makeControllerEvent(7, 0.5, 0, 0.0, 0);
    for (auto _ : state) {
        PoolEventRef ref = pool.allocate(event);
        benchmark::DoNotOptimize(ref.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventPoolAllocateRelease);

// A block's events: copied into nodes, listed as pending, then all released.
void BM_EventPoolBlockOfEvents(benchmark::State& state)
{
    const int perBlock = static_cast<int>(state.range(0));
    EventPool pool;
    for (auto _ : state) {
        for (int i = 0; i < perBlock; ++i)
            pool.pendingEvents.append(pool.allocate(makeControllerEvent(7, 0.5, i, 0.0, 0)));
        pool.pendingEvents.clear();
    }
    state.SetItemsProcessed(state.iterations() * perBlock);
}
BENCHMARK(BM_EventPoolBlockOfEvents)->Arg(16)->Arg(512);

void BM_PointerSwapPublishAndTake(benchmark::State& state)
{
    PointerSwapArray<bool, 128> swap;
    for (auto _ : state) {
        bool* notes = swap.beginWrite();
        notes[60] = !notes[60];
        swap.publish();
        benchmark::DoNotOptimize(swap.takeNewest());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerSwapPublishAndTake);

void BM_HalfbandUpsample(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<float> in(static_cast<size_t>(count)), out(static_cast<size_t>(2 * count));
    for (int i = 0; i < count; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>((i * 7919) % 200 - 100) * 0.01f;
    HalfbandUpsampler upsampler;
    for (auto _ : state) {
        upsampler.process(out.data(), in.data(), count);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_HalfbandUpsample)->Arg(64)->Arg(512);

// The same filter with its state read and written through members every sample, as a reference
// for what keeping the state in locals saves (the output stores may alias the members).
class MemberStateUpsampler
{
public:
    [[gnu::noinline]] void process(float* output, const float* input, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            const __m128 lanes = _mm_shuffle_ps(_mm_set1_ps(input[i]), y3_, _MM_SHUFFLE(1, 0, 1, 0));
            const __m128 out1 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(lanes, y1_), a1_), x_);
            const __m128 out2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(out1, y2_), a2_), y1_);
            const __m128 out3 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(out2, y3_), a3_), y2_);
            x_ = lanes;
            y1_ = out1;
            y2_ = out2;
            y3_ = out3;
            alignas(16) float out[4];
            _mm_store_ps(out, out3);
            output[2 * i] = out[3];
            output[2 * i + 1] = out[2];
        }
    }

private:
    __m128 x_ = _mm_setzero_ps(), y1_ = _mm_setzero_ps(), y2_ = _mm_setzero_ps(), y3_ = _mm_setzero_ps();
    __m128 a1_ = _mm_setr_ps(0.105583f, 0.027841f, 0.348039f, 0.218370f);
    __m128 a2_ = _mm_setr_ps(0.600053f, 0.478741f, 0.800759f, 0.707369f);
    __m128 a3_ = _mm_setr_ps(0.961010f, 0.883496f, 0.0f, 0.0f);
};

void BM_HalfbandUpsampleMemberState(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<float> in(static_cast<size_t>(count)), out(static_cast<size_t>(2 * count));
    for (int i = 0; i < count; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>((i * 7919) % 200 - 100) * 0.01f;
    MemberStateUpsampler upsampler;
    for (auto _ : state) {
        upsampler.process(out.data(), in.data(), count);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_HalfbandUpsampleMemberState)->Arg(64)->Arg(512);

void BM_LatencyDelay(benchmark::State& state)
{
    LatencyDelay line;
    line.setDelay(517);
    float left = 0.25f, right = -0.25f;
    for (auto _ : state) {
        line.process(left, right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LatencyDelay);

}  // namespace
