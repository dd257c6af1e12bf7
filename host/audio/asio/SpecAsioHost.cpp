/*
 * Moves audio between the driver's double buffers and the engine's float buffers. A buffer switch
 * records which half is current, converts the inputs and gives them to the worker; the engine's
 * outputs return through SetOutputBuffers and are converted into that recorded half. Without a
 * worker the inputs are played straight to the outputs. The engine buffers are sized after the
 * base class has created the driver's, and the driver's requests for a reset or resync are passed
 * to the application as posted commands.
 */
#include "host/audio/asio/SpecAsioHost.h"

#include "host/audio/HostAppLink.h"
#include "host/audio/WorkThread.h"
#include "host/audio/asio/AsioSampleConversion.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/threads/AudioThreadRecords.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <vector>

namespace {

// The time of the last reset post, process-wide, in milliseconds of the steady clock.
std::atomic<int64_t> lastResetPost{0};

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CSpecAsioHost::CSpecAsioHost(IAsioDriverRegistry& registry, platform::SettingsStore* profile)
    : CAsioHost(registry, profile)
{}

CSpecAsioHost::~CSpecAsioHost()
{
    // Buffers still created are disposed here, while the engine buffers exist. Virtual dispatch in
    // a destructor goes no further than this class, as the qualified name shows.
    if (BuffersCreated())
        CSpecAsioHost::DisposeBuffers();
    FreeBuffers();
}

bool CSpecAsioHost::CreateBuffers(int32_t bufferSize, const uint8_t* inputMask, const uint8_t* outputMask)
{
    // Freed first, so that a failed creation in the base leaves zero counts and no engine buffers
    // from an earlier setup.
    FreeBuffers();
    if (!CAsioHost::CreateBuffers(bufferSize, inputMask, outputMask))
        return false;
    return AllocateBuffers(CreatedInputs(), CreatedOutputs(), bufferSize);
}

bool CSpecAsioHost::DisposeBuffers()
{
    const bool disposed = CAsioHost::DisposeBuffers();
    FreeBuffers();
    return disposed;
}

bool CSpecAsioHost::AllocateBuffers(int32_t inputs, int32_t outputs, int32_t blockSize)
{
    // The channel counts must match exactly, but a larger block is kept: with 512 frames
    // allocated, 256 reuses the buffers and 1024 allocates anew.
    if (inputs == engineInputs_ && outputs == engineOutputs_ && allocatedBlockSize_ >= blockSize)
        return true;
    FreeBuffers();
    if (inputs <= 0 && outputs <= 0)
        return true;
    if (outputs > 0) {
        // make_unique sets the pointers to null, and ConvertOutputs skips null entries until a
        // block fills them.
        outputPointers_ = std::make_unique<float*[]>(static_cast<size_t>(outputs));
        engineOutputs_ = outputs;
    }
    if (inputs > 0 && !inputBuffers_.Allocate(inputs, blockSize)) {
        FreeBuffers();
        return false;
    }
    engineInputs_ = std::max(inputs, 0);
    allocatedBlockSize_ = blockSize;
    return true;
}

// The zeroed counts also empty the channel loops of the buffer switch and of ConvertOutputs, so
// neither touches the freed memory.
void CSpecAsioHost::FreeBuffers()
{
    inputBuffers_.Free();
    outputPointers_.reset();
    engineInputs_ = engineOutputs_ = allocatedBlockSize_ = 0;
}

void CSpecAsioHost::ClearOutputBuffers()
{
    const int frames = BlockSize();
    if (frames <= 0)
        return;
    std::vector<float> silence(static_cast<size_t>(frames), 0.0f);
    for (int i = 0; i < CreatedOutputs(); ++i) {
        // Records hold the created inputs first, then the outputs: with 2 inputs, output 0 is
        // record 2. Silence goes through the converter to suit each channel's sample format, and
        // into both halves.
        const AsioBufferInfo& buffer = BufferRecord(CreatedInputs() + i);
        const int32_t type = ChannelRecord(CreatedInputs() + i).type;
        for (void* half : buffer.buffers)
            ConvertToDriver(type, silence.data(), half, frames);
    }
}

void CSpecAsioHost::SetOutputBuffers(int32_t count, float* const* outputs)
{
    // Only pointers are stored. Entries from count on keep what the buffer switch or an earlier
    // call put there.
    if (outputPointers_ && outputs != nullptr)
        for (int i = 0; i < std::min(count, engineOutputs_); ++i)
            outputPointers_[static_cast<size_t>(i)] = outputs[i];
    ConvertOutputs();
}

void CSpecAsioHost::ConvertOutputs()
{
    const int frames = std::min(BlockSize(), allocatedBlockSize_);
    const int count = std::min(engineOutputs_, CreatedOutputs());
    for (int i = 0; i < count; ++i) {
        const float* source = outputPointers_[static_cast<size_t>(i)];
        if (source == nullptr)
            continue;
        const int record = CreatedInputs() + i;
        ConvertToDriver(ChannelRecord(record).type, source, BufferRecord(record).buffers[bufferIndex_ & 1],
                        frames);
    }
    // Signalled only after all channels are written, because it tells the driver that this half is
    // ready.
    if (UsesOutputReady())
        OutputReady();
}

AsioTime* CSpecAsioHost::BufferSwitchTimeInfo(AsioTime* time, int32_t bufferIndex, int32_t directProcess)
{
    FillAudioThreadRecord(kDeviceThreadRecord, nullptr, 0, false);
    // Floating-point traps are a per-thread setting, so they are masked on the thread that runs
    // the switch; an invalid operation then yields NaN instead of a signal.
    if (CSEHandler::TranslationEnabled())
        fedisableexcept(FE_ALL_EXCEPT);
    CAsioHost::BufferSwitchTimeInfo(time, bufferIndex, directProcess);
    // A busy worker makes this switch give up its block before the index or the input buffers
    // change, since the worker was handed pointers into those buffers.
    if (worker_ != nullptr && worker_->IsBusy())
        return nullptr;
    bufferIndex_ = bufferIndex & 1;
    const int frames = std::min(BlockSize(), allocatedBlockSize_);
    int j = 0;
    for (; j < std::min(CreatedInputs(), engineInputs_); ++j)
        ConvertFromDriver(ChannelRecord(j).type, BufferRecord(j).buffers[bufferIndex_],
                          inputBuffers_.FloatChannel(j), frames);
    // BufferSizeChange allocates by other counts than the created ones, so engine inputs without a
    // driver buffer get silence.
    for (; j < engineInputs_; ++j)
        std::fill_n(inputBuffers_.FloatChannel(j), frames, 0.0f);
    // Default routing: with 2 inputs and 4 outputs, outputs 0 and 1 point at the inputs and 2 and
    // 3 are null.
    for (int i = 0; i < engineOutputs_; ++i)
        outputPointers_[static_cast<size_t>(i)] = i < engineInputs_ ? inputBuffers_.FloatChannel(i) : nullptr;
    if (worker_ != nullptr) {
        // The cast through uint32_t keeps the low 32 bits, so the stamp wraps: 3000000000 becomes
        // -1294967296.
        const auto stamp =
            static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(BlockTime() / 1000)));
        float** inputs = engineInputs_ > 0 ? inputBuffers_.FloatPointers() : nullptr;
        if (directProcess == 1)
            worker_->ProcessDirect(inputs, frames, engineInputs_, stamp);
        else
            worker_->ProcessAsync(inputs, frames, engineInputs_, stamp);
        return nullptr;
    }
    ConvertOutputs();
    return nullptr;
}

// Drivers may ask repeatedly, so requests are thinned across all instances: after a post at 1000
// ms, one at 1100 is dropped and one at 1101 is posted. The compare-exchange lets just one of
// several simultaneous callers through. The answer is 1 even when nothing is posted.
int32_t CSpecAsioHost::ResetRequest()
{
    const int64_t now = nowMs();
    int64_t last = lastResetPost.load(std::memory_order_relaxed);
    if (now > last + kResetIntervalMs && lastResetPost.compare_exchange_strong(last, now)) {
        if (IHostAppLink* link = HostAppLink())
            link->PostCommand(kResetCommand);
    }
    return 1;
}

int32_t CSpecAsioHost::ResyncRequest()
{
    if (IHostAppLink* link = HostAppLink())
        link->PostCommand(kRestartEngineCommand);
    return 1;
}

int32_t CSpecAsioHost::BufferSizeChange(int32_t newSize)
{
    return AllocateBuffers(Inputs(), Outputs(), newSize) ? 1 : 0;
}
