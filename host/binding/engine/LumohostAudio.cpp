/*
 * Carries a block from a device callback or a clock tick through the engine to the output device,
 * and measures the time this takes. Process opens the timing if its caller has not, runs the
 * engine and passes the resulting buffers to WriteOutputs, which routes them and closes the
 * timing. Every entry needs one leave, so paths that do not reach WriteOutputs leave by
 * themselves. Routes and time totals are atomics, because they are exchanged between threads while
 * blocks run.
 */
#include "host/binding/engine/LumohostAudio.h"

#include "host/audio/EngineOutput.h"
#include "host/audio/WorkThread.h"
#include "host/audio/threads/AudioThreadRecords.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/ui/Message.h"

#include <algorithm>
#include <cfenv>

CLumohostAudio::CLumohostAudio(CSpecPlugInHost& engine) : engine_(engine)
{
    scratch_.Allocate(kScratchChannels, kScratchFrames);
    // Idle time is counted from construction until the first callback.
    lastLeave_ = CHRClock::GetTime();
    // Identity routes until a map is published; zero-initialized entries would send every engine
    // output to device output 0.
    for (int n = 0; n < kMaxOutputs; ++n)
        outputRoute_[static_cast<size_t>(n)].store(n, std::memory_order_relaxed);
}

CLumohostAudio::~CLumohostAudio() = default;

void CLumohostAudio::SetClockBlock(int frames, double startTime)
{
    // Bounded by the scratch buffer, because OnClockTick clears this many frames in two of its
    // channels.
    clockFrames_ = std::clamp(frames, 0, scratch_.Frames());
    startTime_ = startTime;
}

int CLumohostAudio::DeviceOutputCount() const
{
    const IEngineOutput* output = Output();
    if (!output || !output->TakesOutput())
        return 2;
    return std::clamp(output->OutputChannelCount(), 0, kMaxOutputs);
}

void CLumohostAudio::PublishOutputMap(std::vector<uint32_t>& map)
{
    const int devices = DeviceOutputCount();
    while (static_cast<int>(map.size()) < devices)
        map.push_back(static_cast<uint32_t>(map.size()));
    for (int n = 0; n < kMaxOutputs; ++n) {
        // An entry of kMaxOutputs or more mutes its output (-1), and outputs past the map's end
        // keep their own number. The map {1, 0, 300} gives the routes 1, 0, -1, 3, 4 and so on.
        const bool given = n < static_cast<int>(map.size()) && map[static_cast<size_t>(n)] < kMaxOutputs;
        outputRoute_[static_cast<size_t>(n)].store(given ? static_cast<int32_t>(map[static_cast<size_t>(n)])
                                                         : (n < static_cast<int>(map.size()) ? -1 : n),
                                                   std::memory_order_relaxed);
    }
}

void CLumohostAudio::EnterAudioCallback()
{
    // Only the outermost entry, which finds the count at 0, ends an idle period.
    if (callbackNesting_.fetch_add(1, std::memory_order_acq_rel) == 0) {
        const double now = CHRClock::GetTime();
        lastEnter_ = now;
        idleTotal_.fetch_add(now - lastLeave_, std::memory_order_relaxed);
    }
}

void CLumohostAudio::LeaveAudioCallback()
{
    int nesting = callbackNesting_.load(std::memory_order_acquire);
    // The count never drops below 0, so a surplus leave changes nothing. After the loop `nesting`
    // holds the value before the decrement, and 1 marks the outermost leave.
    while (nesting > 0 &&
           !callbackNesting_.compare_exchange_weak(nesting, nesting - 1, std::memory_order_acq_rel)) {
    }
    if (nesting == 1) {
        const double now = CHRClock::GetTime();
        lastLeave_ = now;
        busyTotal_.fetch_add(now - lastEnter_, std::memory_order_relaxed);
    }
}

float CLumohostAudio::GetCpuLoad()
{
    // Reading also resets both totals. 2000 busy and 8000 idle microseconds give 20 percent; no
    // time at all gives 0 instead of a division by zero.
    const double busy = busyTotal_.exchange(0, std::memory_order_relaxed);
    const double idle = idleTotal_.exchange(0, std::memory_order_relaxed);
    const double total = busy + idle;
    return total > 0 ? static_cast<float>(busy / total * 100.0) : 0.0f;
}

void CLumohostAudio::WriteOutputs(float* const* buffers, int count, int frames)
{
    IEngineOutput* output = Output();
    const int devices = DeviceOutputCount();
    const int routed = std::clamp(std::min(devices, count), 0, kMaxOutputs);
    // Cleared for each block, so that a device output without a source stays null rather than
    // pointing to an earlier block's buffer.
    std::fill_n(outputPointers_.begin(), devices, nullptr);
    lastDeviceOutputs_ = devices;
    for (int i = 0; i < routed; ++i) {
        const int32_t target = outputRoute_[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        // Targets outside the routed channels are dropped; if two engine outputs name the same
        // target, the later one replaces the earlier.
        if (target >= 0 && target < routed)
            outputPointers_[static_cast<size_t>(target)] = buffers[i];
    }
    if (output && output->TakesOutput())
        output->WriteOutput(routed, outputPointers_.data(), frames);
    std::feclearexcept(FE_ALL_EXCEPT);
    // Comes last, so that the device write counts as busy time.
    LeaveAudioCallback();
}

float* CLumohostAudio::RoutedOutput(int device) const
{
    return device >= 0 && device < lastDeviceOutputs_ ? outputPointers_[static_cast<size_t>(device)]
                                                      : nullptr;
}

int CLumohostAudio::GetProcessLevel()
{
    if (isUiThread())
        return 1;
    return IsRecordedAudioThread() ? 2 : 0;
}

double CLumohostAudio::TakeOutputPeak()
{
    return engine_.TakeOutputPeak();
}

void CLumohostAudio::Process(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp)
{
    // Device callbacks that do not time themselves are timed from here.
    if (callbackNesting_.load(std::memory_order_acquire) == 0)
        EnterAudioCallback();
    engine_.Process(inputs, frames, channels, timeStamp);
    auto* plugIF = static_cast<CSpecPlugIF*>(engine_.GetAt(0));
    if (plugIF != nullptr)
        WriteOutputs(plugIF->Outputs().FloatPointers(),
                     std::min(plugIF->GetNumOutputs(), plugIF->Outputs().Channels()), frames);
    else
        LeaveAudioCallback();
}

void CLumohostAudio::OnClockTick(int)
{
    EnterAudioCallback();
    const double now = CHRClock::GetTime();
    // The worker reads the channel pointers after this call returns: they live in the object.
    clockInputs_ = {scratch_.FloatChannel(2), scratch_.FloatChannel(3)};
    std::fill_n(clockInputs_[0], clockFrames_, 0.0f);
    std::fill_n(clockInputs_[1], clockFrames_, 0.0f);
    // The clock time is passed on in milliseconds since the start. If no worker takes the block,
    // the entry is closed here; otherwise it stays open, and Process sees the count above 0 and
    // does not enter again.
    if (!worker_ || !worker_->ProcessAsync(clockInputs_.data(), clockFrames_, 2,
                                           static_cast<int32_t>((now - startTime_) / 1000)))
        LeaveAudioCallback();
}
