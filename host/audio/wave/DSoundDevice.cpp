/*
 * Moves audio in and out of an ALSA ring in place, one segment at a time. Opening checks the name
 * against the mmap device list and sets the ring layout before the base class opens the PCM. Start
 * prepares and starts the PCM and then sets the running flag, which lets OnDeviceEvent hand ready
 * segments to OnSegment. The handler calls ReadSegment or WriteSegment, and both go through
 * TransferSegment.
 */
#include "host/audio/wave/DSoundDevice.h"

#include "host/audio/wave/DSoundDeviceList.h"

#include <algorithm>
#include <cstring>

bool CDSoundDevice::OpenByName(const char* name, int frames, const SWaveFormat& format,
                               platform::SettingsStore* profile)
{
    if (IsOpen())
        Close();
    const std::string wanted = name != nullptr ? name : "";
    CDSoundDeviceList devices(Stream());
    devices.Enumerate(profile, false);
    bool listed = false;
    for (int i = 0; i < devices.GetSize() && !listed; ++i)
        listed = !wanted.empty() && devices.GetNameAt(i) == wanted;
    if (!listed)
        return false;
    SetBufferLayout(kSegments, frames);
    return CWaveDevice::OpenByName(wanted.c_str(), format);
}

bool CDSoundDevice::Close()
{
    running_.store(false, std::memory_order_release);
    return CWaveDevice::Close();
}

bool CDSoundDevice::Stop()
{
    if (!IsOpen())
        return false;
    // The flag drops before the PCM does, so the event loop starts no further segment on a stopped
    // stream.
    SetRunning(false);
    snd_pcm_drop(Pcm());
    return true;
}

void CDSoundDevice::SetRunning(bool running)
{
    running_.store(running, std::memory_order_release);
    Wake();
}

void CDSoundDevice::OnDeviceEvent()
{
    // At most one ring's worth per wake-up: a PCM that is always ready cannot hold the thread.
    for (int segment = 0; segment < kSegments && IsRunning(); ++segment) {
        const snd_pcm_sframes_t available = snd_pcm_avail_update(Pcm());
        if (available < 0) {
            // A negative count is an ALSA error code. After a successful recovery the PCM is
            // started explicitly, and segments wait for the next event.
            if (Recover(static_cast<int>(available)))
                snd_pcm_start(Pcm());
            return;
        }
        if (available < FramesPerSegment() || !PaceAllows())
            return;
        OnSegment();
    }
}

template <class Copy>
bool CDSoundDevice::TransferSegment(Copy copy)
{
    const int blockAlign = GetBlockAlign();
    int done = 0;
    while (done < FramesPerSegment()) {
        const snd_pcm_channel_area_t* areas = nullptr;
        snd_pcm_uframes_t offset = 0;
        // In and out: ALSA may shrink it to the part that is contiguous up to the ring's end,
        // hence the loop. With 256 frames wanted and 100 left before the end, the passes move 100
        // and then 156.
        snd_pcm_uframes_t frames = static_cast<snd_pcm_uframes_t>(FramesPerSegment() - done);
        if (snd_pcm_mmap_begin(Pcm(), &areas, &offset, &frames) < 0 || frames == 0)
            return false;
        // Interleaved channels share one area, so areas[0] serves them all. Its `first` is in bits
        // and `offset` in frames; at 4 bytes per frame, offset 256 lies 1024 bytes in.
        auto* ring = static_cast<uint8_t*>(areas[0].addr) + areas[0].first / 8 +
                     offset * static_cast<size_t>(blockAlign);
        copy(ring, static_cast<size_t>(done) * static_cast<size_t>(blockAlign),
             frames * static_cast<size_t>(blockAlign));
        const snd_pcm_sframes_t committed = snd_pcm_mmap_commit(Pcm(), offset, frames);
        if (committed < 0) {
            Recover(static_cast<int>(committed));
            return false;
        }
        // Counts what was committed, which may be less than was asked for; the next pass takes up
        // the rest.
        done += static_cast<int>(committed);
        Moved(static_cast<int>(committed));
    }
    return true;
}

bool CDSoundDevice::ReadSegment(int16_t* destination)
{
    return TransferSegment([&](const uint8_t* ring, size_t at, size_t bytes) {
        std::memcpy(reinterpret_cast<uint8_t*>(destination) + at, ring, bytes);
    });
}

bool CDSoundDevice::WriteSegment(const int16_t* source)
{
    return TransferSegment([&](uint8_t* ring, size_t at, size_t bytes) {
        if (source != nullptr)
            std::memcpy(ring, reinterpret_cast<const uint8_t*>(source) + at, bytes);
        else
            std::memset(ring, 0, bytes);
    });
}

bool CDSoundInDevice::Start()
{
    if (!IsOpen())
        return false;
    // Dropping first brings a PCM that is still running to a stop, from which it can be prepared
    // again.
    snd_pcm_drop(Pcm());
    if (snd_pcm_prepare(Pcm()) < 0 || snd_pcm_start(Pcm()) < 0)
        return false;
    SetRunning(true);
    return true;
}

bool CDSoundOutDevice::Start()
{
    if (!IsOpen())
        return false;
    snd_pcm_drop(Pcm());
    if (snd_pcm_prepare(Pcm()) < 0)
        return false;
    // Playback needs data in the ring before it starts. A failed write ends the filling early, and
    // the start is still tried.
    for (int segment = 0; segment < kSegments; ++segment)
        if (!WriteSegment(nullptr))
            break;
    if (snd_pcm_start(Pcm()) < 0)
        return false;
    SetRunning(true);
    return true;
}
