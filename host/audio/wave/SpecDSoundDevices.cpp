/*
 * Joins the mmap devices to the engine. On capture, a segment is read into staging_, spread into
 * float channels and run through the worker. On playback, WriteOutput fills the slot at writeSlot_
 * and OnSegment empties the one at readSlot_. Both sides change filled_, and each moves only its
 * own slot index, so the ring holds for one writer and one device thread.
 */
#include "host/audio/wave/SpecDSoundDevices.h"

#include "host/audio/WorkThread.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/wave/SampleConversion.h"

#include <algorithm>
#include <cfenv>
#include <new>

bool CSpecDSoundInDevice::OnOpened()
{
    const int channels = Format().channels;
    try {
        staging_.assign(static_cast<size_t>(FramesPerSegment()) * static_cast<size_t>(channels), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    segments_ = 0;
    return engineInput_.Allocate(channels, FramesPerSegment());
}

void CSpecDSoundInDevice::OnSegment()
{
    if (CSEHandler::TranslationEnabled())
        fedisableexcept(FE_ALL_EXCEPT);
    // While the worker is busy the segment waits in the ring for the next wake-up.
    if (worker_ == nullptr || worker_->IsBusy() || !ReadSegment(staging_.data()))
        return;
    const int frames = FramesPerSegment();
    const int channels = Format().channels;
    DeinterleaveInt16(staging_.data(), channels, frames, engineInput_.FloatPointers());
    // Start of the segment in microseconds, from the segments already handed on: 10 segments of
    // 441 frames at 44100 Hz give 100000.
    const auto stamp =
        static_cast<int32_t>(segments_ * static_cast<uint64_t>(frames) * 1000000 / Format().rate);
    ++segments_;
    worker_->ProcessDirect(engineInput_.FloatPointers(), frames, channels, stamp);
}

bool CSpecDSoundOutDevice::OnOpened()
{
    samplesPerSlot_ = FramesPerSegment() * Format().channels;
    try {
        ring_.assign(static_cast<size_t>(kSlots) * static_cast<size_t>(samplesPerSlot_), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    readSlot_ = writeSlot_ = 0;
    filled_.store(0, std::memory_order_release);
    return true;
}

void CSpecDSoundOutDevice::WriteOutput(int channels, float* const* samples, int frames)
{
    // A full ring drops the new block and keeps the older ones.
    if (!IsRunning() || ring_.empty() || Filled() >= kSlots)
        return;
    const int k = std::min(frames, FramesPerSegment());
    int16_t* slot = ring_.data() + static_cast<ptrdiff_t>(writeSlot_) * samplesPerSlot_;
    InterleaveToInt16(channels, samples, 0, k, Format().channels, slot);
    std::fill(slot + static_cast<ptrdiff_t>(k) * Format().channels, slot + samplesPerSlot_, int16_t{0});
    writeSlot_ = (writeSlot_ + 1) % kSlots;
    // Counted only after the samples are in place, so the device thread never plays a half-written
    // slot.
    filled_.fetch_add(1, std::memory_order_acq_rel);
}

void CSpecDSoundOutDevice::OnSegment()
{
    if (Filled() == 0) {
        WriteSegment(nullptr);
        return;
    }
    WriteSegment(ring_.data() + static_cast<ptrdiff_t>(readSlot_) * samplesPerSlot_);
    readSlot_ = (readSlot_ + 1) % kSlots;
    // The slot is given back last; earlier, WriteOutput could refill it while WriteSegment still
    // reads it.
    filled_.fetch_sub(1, std::memory_order_acq_rel);
}
