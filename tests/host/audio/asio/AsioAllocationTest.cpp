// The buffer switch of the engine binding, in its steady state under a counting global operator
// new: it may neither allocate nor free.
#include "DSP/AllocationCounter.h"

#include "host/audio/AudioBlockEngine.h"
#include "host/audio/WorkThread.h"
#include "host/audio/asio/SpecAsioHost.h"
#include "host/audio/guard/SEHandler.h"

#include "AsioDriverDouble.h"

#include <gtest/gtest.h>

namespace asioallocationtest {

// Only counts its blocks, so the engine itself adds no heap calls to the switch being measured.
class SilentEngine : public IAudioBlockEngine
{
public:
    void Process(float**, int32_t, int32_t, int32_t) override { ++blocks; }
    int blocks = 0;
};

}  // namespace asioallocationtest

TEST(AsioAllocation, TheBufferSwitchAndTheOutputsAllocateNothing)
{
    CSEHandler::PrepareThread();
    for (const int32_t type : {kAsioFloat32Lsb, kAsioInt24Msb, kAsioInt32Lsb20, kAsioFloat64Msb}) {
        asiotest::ScriptedRegistry registry;
        asiotest::DriverScript script;
        script.sampleType = type;
        registry.Add("Card", script);
        CSpecAsioHost host(registry, nullptr);
        int32_t size = 256;
        int32_t rate = 48000;
        ASSERT_TRUE(host.Open("Card", &size, &rate, nullptr, nullptr, true));
        const AsioCallbacks* callbacks = registry.Log("Card").callbacks;
        ASSERT_NE(callbacks, nullptr);
        asioallocationtest::SilentEngine engine;
        CWorkThread worker(&engine);
        float* outputs[] = {host.InputBuffers().FloatChannel(0), host.InputBuffers().FloatChannel(1)};
        callbacks->bufferSwitch(0, 0);  // warm up: the first block of the worker's thread
        host.SetWorker(&worker);
        // The first block with a worker also runs ahead of the counted section; with the direct
        // flag at 1 the engine runs inside this call.
        callbacks->bufferSwitch(0, 1);
        EXPECT_NO_HEAP_CALLS([&] {
            callbacks->bufferSwitch(1, 1);
            host.SetOutputBuffers(2, outputs);
            // Also covers the path without a worker, and detaches the worker before it is
            // destroyed, which happens ahead of the host because it was declared later.
            host.SetWorker(nullptr);
            callbacks->bufferSwitch(0, 1);
            callbacks->asioMessage(kAsioSelectorSupported, kAsioResetRequest, nullptr, nullptr);
        });
        // One block from the switch before the counted section and one from inside it; the two
        // switches made without a worker do not reach the engine.
        EXPECT_EQ(engine.blocks, 2) << "type " << type;
    }
}
