// The per-block paths of the host's audio side, run in their steady state under a counting
// global operator new: none may allocate or free.
#include "DSP/AllocationCounter.h"

#include "host/audio/AudioBlockEngine.h"
#include "host/audio/WorkThread.h"
#include "host/audio/converters/ConverterTable.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/threads/AutoResetEvent.h"
#include "host/audio/threads/CritSec.h"
#include "host/audio/threads/CriticalSectionSpin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Runs converter slots, block hand-over, locks and the wake event inside EXPECT_NO_HEAP_CALLS,
// which counts heap use while its lambda runs. Whatever may allocate, such as the vectors, the
// worker and the first guard, is set up before the counted part, so only the steady state is
// measured. runEverySlot takes any ConverterTable and is given the scalar one and one with the SSE
// and SSE2 versions laid over it. Its buffers are reused from slot to slot and the results are not
// checked, only the heap.
void runEverySlot(const ConverterTable& t, int n)
{
    std::vector<float> f(n, 0.25f), f2(n, 0.5f);
    std::vector<double> d(n, 0.25), d2(n, 0.5);
    std::vector<int16_t> s(n);
    std::vector<int32_t> w(n);
    // 24-bit samples are packed at three bytes each, so 67 samples need 201 bytes.
    std::vector<uint8_t> b(3 * n);
    // The fade slots take the gain by address, so the four calls share this one variable, which
    // has to live outside them.
    double gain = 1.0;
    EXPECT_NO_HEAP_CALLS([&] {
        t.SwapBytes16(s.data(), n);
        t.SwapBytes24(b.data(), n);
        t.SwapBytes32(w.data(), n);
        t.SwapBytes64(d2.data(), n);
        t.Int16ToFloat(s.data(), f2.data(), n);
        t.Int16ToDbl(s.data(), d2.data(), n);
        t.FloatToInt16(f.data(), s.data(), n);
        t.DoubleToInt16(d.data(), s.data(), n);
        t.Int24ToFloat(b.data(), f2.data(), n);
        t.Int24ToDbl(b.data(), d2.data(), n);
        t.FloatToInt24(f.data(), b.data(), n);
        t.DoubleToInt24(d.data(), b.data(), n);
        t.Int32ToFloat(w.data(), f2.data(), n);
        t.Int32ToDbl(w.data(), d2.data(), n);
        // The Bits slots take the bit depth before the sample count. Both are plain integers, so
        // swapping them would compile and run past the buffers whenever the depth is larger than
        // n.
        t.Int32BitsToFloat(w.data(), f2.data(), 24, n);
        t.Int32BitsToDbl(w.data(), d2.data(), 24, n);
        t.FloatToInt32(f.data(), w.data(), n);
        t.DoubleToInt32(d.data(), w.data(), n);
        t.FloatToInt32Bits(f.data(), w.data(), 20, n);
        t.DoubleToInt32Bits(d.data(), w.data(), 20, n);
        t.DoubleToFloat(d.data(), f2.data(), n);
        t.FloatToDbl(f.data(), d2.data(), n);
        t.AddConstFloat(f2.data(), n, 0.1f);
        t.AddConstDouble(d2.data(), n, 0.1);
        t.AddConstCopyFloat(f.data(), f2.data(), n, 0.1f);
        t.AddConstCopyDouble(d.data(), d2.data(), n, 0.1);
        t.AddFloat(f.data(), f2.data(), n);
        t.AddDouble(d.data(), d2.data(), n);
        t.ScaleFloat(f2.data(), n, 0.5f);
        t.ScaleDouble(d2.data(), n, 0.5);
        t.ScaleCopyFloat(f.data(), f2.data(), n, 0.5f);
        t.ScaleCopyDouble(d.data(), d2.data(), n, 0.5);
        t.MultiplyFloat(f.data(), f2.data(), n);
        t.MultiplyDouble(d.data(), d2.data(), n);
        t.LinearRampFloat(f2.data(), n, 1.0f, -0.001f);
        t.LinearRampDouble(d2.data(), n, 1.0, -0.001);
        t.LinearRampCopyFloat(f.data(), f2.data(), n, 1.0f, -0.001f);
        t.LinearRampCopyDouble(d.data(), d2.data(), n, 1.0, -0.001);
        t.ExpRampFloat(f2.data(), n, 1.0f, 0.999f);
        t.ExpRampDouble(d2.data(), n, 1.0, 0.999);
        t.ExpRampCopyFloat(f.data(), f2.data(), n, 1.0f, 0.999f);
        t.ExpRampCopyDouble(d.data(), d2.data(), n, 1.0, 0.999);
        t.MultiplyAddFloat(f.data(), f2.data(), n, 0.5f);
        t.MultiplyAddDouble(d.data(), d2.data(), n, 0.5);
        t.GainRampFloat(f2.data(), n, 0.0f, 1.0f);
        t.GainRampDouble(d2.data(), n, 0.0, 1.0);
        t.GainRampCopyFloat(f.data(), f2.data(), n, 0.0f, 1.0f);
        t.GainRampCopyDouble(d.data(), d2.data(), n, 0.0, 1.0);
        t.FadeFloat(f2.data(), n, &gain, 0.999);
        t.FadeDouble(d2.data(), n, &gain, 0.999);
        t.FadeCopyFloat(f.data(), f2.data(), n, &gain, 0.999);
        t.FadeCopyDouble(d.data(), d2.data(), n, &gain, 0.999);
        t.SoftClipFloat(f2.data(), n);
        t.SoftClipDouble(d2.data(), n);
        t.SoftClipCopyFloat(f.data(), f2.data(), n);
        t.SoftClipCopyDouble(d.data(), d2.data(), n);
        (void)t.PeakFloat(f.data(), n);
        (void)t.PeakDouble(d.data(), n);
        (void)t.RmsFloat(f.data(), n);
        (void)t.RmsDouble(d.data(), n);
        (void)t.SanitizeFloat(f2.data(), n);
        (void)t.SanitizeDouble(d2.data(), n);
    });
}

TEST(HostRealtimeAllocation, EveryConverterSlotPortableAndSimd)
{
    // 67 is no multiple of 2, 4, 8 or 16, for example 4 * 16 + 3, so loops that handle several
    // samples at a time also have a remainder to finish.
    runEverySlot(ScalarConverters(), 67);
    // The tables are built from the inside out: the scalar table first, then SSE over it, then
    // SSE2 over both.
    runEverySlot(WithSse2Converters(WithSseConverters(ScalarConverters())), 67);
}

// Does nothing but count, so a heap call seen in the test comes from the worker or the guard and
// not from the engine. The count is atomic because both the test's thread and the worker call
// Process.
class SilentEngine : public IAudioBlockEngine
{
public:
    void Process(float**, int32_t, int32_t, int32_t) override { ++blocks; }
    std::atomic<int> blocks{0};
};

TEST(HostRealtimeAllocation, HandingBlocksToTheWorkerAndRunningThemDirectly)
{
    SilentEngine engine;
    CWorkThread worker(&engine, {5, false});
    float* channels[2] = {};
    // Preparing the thread and running one direct block come before the counted part, so one-time
    // setup is not charged to the steady state.
    CSEHandler::PrepareThread();
    ASSERT_TRUE(worker.ProcessDirect(channels, 64, 2, 0));  // the first guard installs the handlers
    // ASSERT_TRUE returns only from the lambda, so after a failure here the test still goes on to
    // the second part.
    EXPECT_NO_HEAP_CALLS([&] {
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(worker.ProcessDirect(channels, 64, 2, i));
    });
    EXPECT_NO_HEAP_CALLS([&] {
        for (int i = 0; i < 100; ++i) {
            // A block is refused while the one before it is in flight, so the loop yields and
            // tries again until it is taken. This way 100 blocks are really handed over, and the
            // refusals are measured as well.
            while (!worker.ProcessAsync(channels, 64, 2, i))
                std::this_thread::yield();
        }
    });
}

TEST(HostRealtimeAllocation, LocksAndTheWakeEvent)
{
    // Only this thread uses the locks, so what is measured is entering and leaving without
    // contention.
    CCritSec critSec(1000);
    CCriticalSectionSpin spin(500);
    AutoResetEvent event;
    EXPECT_NO_HEAP_CALLS([&] {
        for (int i = 0; i < 100; ++i) {
            critSec.Enter();
            critSec.Leave();
            spin.Lock(1);
            spin.Unlock();
            // Set comes before Wait, so the wait with a timeout of 0 finds the event signalled and
            // resets it for the next round.
            event.Set();
            event.Wait(0);
        }
    });
}

}  // namespace
