/*
 * Moves audio between the wave devices and the engine. A captured block is spread into
 * engineInput_ and processed before OnData returns. Output is cut into pieces of at most frames_
 * frames, each converted into a free buffer and queued without a further copy. A buffer's bit in
 * busy_ and its share of pending_ are set before queueing and cleared by OnDone, so the bit tells
 * who may touch the buffer.
 */
#include "host/audio/wave/SpecWaveDevices.h"

#include "host/audio/WorkThread.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/wave/SampleConversion.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

void CSpecWaveInDevice::OnData(const int16_t* samples, int frames, uint32_t timeStamp)
{
    if (CSEHandler::TranslationEnabled())
        fedisableexcept(FE_ALL_EXCEPT);
    // A block that arrives while the worker is busy is dropped, not kept for later.
    if (worker_ == nullptr || worker_->IsBusy() || !IsOpen() || GetBlockAlign() == 0)
        return;
    // The engine buffer grows only with the first block larger than every one before.
    if (frames > previousFrames_)
        engineInput_.Allocate(2, frames);
    if (engineInput_.Channels() == 0)
        return;
    previousFrames_ = std::max(previousFrames_, frames);
    DeinterleaveInt16(samples, std::min(Format().channels, 2), frames, engineInput_.FloatPointers());
    worker_->ProcessDirect(engineInput_.FloatPointers(), frames, 2, static_cast<int32_t>(timeStamp));
}

CSpecWaveOutDevice::~CSpecWaveOutDevice()
{
    // Closed here because the device thread may still call OnDone, which the base class leaves
    // pure.
    CSpecWaveOutDevice::Close();
}

bool CSpecWaveOutDevice::Close()
{
    if (!IsOpen())
        return false;
    // Reset makes the device thread give up its queue; the wait for the last OnDone is bounded at
    // 21 * 50 ms, about a second.
    Reset();
    for (int step = 0; step < 21 && pending_.load(std::memory_order_acquire) != 0; ++step)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return CWaveOutDevice::Close();
}

bool CSpecWaveOutDevice::AllocateBuffers(int frames)
{
    // Queued blocks point into these buffers, so call this only when nothing is queued.
    buffers_.clear();
    count_ = frames_ = 0;
    for (auto& word : busy_)
        word.store(0, std::memory_order_relaxed);
    pending_.store(0, std::memory_order_relaxed);
    if (frames <= 0)
        return true;
    const unsigned rate = Format().rate;
    // Rounded up to cover a full second: at 44100 Hz, 1000 frames give 45 buffers, while 32 frames
    // would give 1379 and are held to 1024.
    const int count =
        std::min(static_cast<int>((rate + static_cast<unsigned>(frames) - 1) / static_cast<unsigned>(frames)),
                 kMaxBuffers);
    try {
        buffers_.assign(static_cast<size_t>(count), std::vector<int16_t>(static_cast<size_t>(frames) * 2));
    } catch (const std::bad_alloc&) {
        buffers_.clear();
        return false;
    }
    count_ = count;
    frames_ = frames;
    return true;
}

bool CSpecWaveOutDevice::IsBusy(int index) const
{
    // One bit per buffer in 64-bit words: index 70 is bit 6 of word 1.
    return (busy_[static_cast<size_t>(index / 64)].load(std::memory_order_acquire) >> (index % 64) & 1) != 0;
}

int CSpecWaveOutDevice::FirstFreeBuffer() const
{
    for (int index = 0; index < count_; ++index)
        if (!IsBusy(index))
            return index;
    return -1;
}

void CSpecWaveOutDevice::WriteOutput(int channels, float* const* samples, int frames)
{
    if (!IsOpen() || count_ == 0)
        return;
    int done = 0;
    while (done < frames) {
        const int k = std::min(frames - done, frames_);
        const int index = FirstFreeBuffer();
        if (index < 0)
            return;
        int16_t* out = buffers_[static_cast<size_t>(index)].data();
        InterleaveToInt16(std::min(channels, 2), samples, done, k, 2, out);
        // Marked before queueing, since the device thread may report the block done before Queue
        // returns; a refused block is unmarked through OnDone.
        busy_[static_cast<size_t>(index / 64)].fetch_or(uint64_t{1} << (index % 64),
                                                        std::memory_order_acq_rel);
        pending_.fetch_add(1, std::memory_order_acq_rel);
        if (!Queue(index, out, k)) {
            OnDone(index);
            return;
        }
        done += k;
    }
}

void CSpecWaveOutDevice::OnDone(int index)
{
    busy_[static_cast<size_t>(index / 64)].fetch_and(~(uint64_t{1} << (index % 64)),
                                                     std::memory_order_acq_rel);
    int pending = pending_.load(std::memory_order_relaxed);
    // A failed exchange reloads the count, and the test keeps it from falling below zero.
    while (pending > 0 && !pending_.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel)) {
    }
}
