#pragma once

// ALSA PCMs in memory-mapped transfer: a ring of eight segments of one block each, a device
// thread woken once per segment, and a handler that moves each ready segment in place.
// Only PCMs the direction's mmap device list holds open by name ("DSoundIgnore" hides them).

#include "host/audio/wave/WaveDevice.h"

namespace platform {
class SettingsStore;
}

class CDSoundDevice : public CWaveDevice
{
public:
    static constexpr int kSegments = 8;

    bool OpenByName(const char* name, int frames, const SWaveFormat& format,
                    platform::SettingsStore* profile = nullptr);
    bool Close() override;
    virtual bool Start() = 0;
    virtual bool Stop();
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    int FramesPerSegment() const { return RequestedFrames(); }

protected:
    snd_pcm_access_t Access() const override { return SND_PCM_ACCESS_MMAP_INTERLEAVED; }
    bool StartsOnWrite() const override { return false; }
    bool WantsPcm() const override { return IsRunning(); }
    void OnDeviceEvent() override;
    // On the device thread, for each whole segment the PCM has ready.
    virtual void OnSegment() = 0;
    // Copies one segment out of the ring (capture) or into it (playback; null writes silence).
    bool ReadSegment(int16_t* destination);
    bool WriteSegment(const int16_t* source);
    void SetRunning(bool running);

private:
    template <class Copy>
    bool TransferSegment(Copy copy);

    std::atomic<bool> running_{false};
};

class CDSoundInDevice : public CDSoundDevice
{
public:
    ~CDSoundInDevice() override { CWaveDevice::Close(); }
    bool Start() override;

protected:
    snd_pcm_stream_t Stream() const override { return SND_PCM_STREAM_CAPTURE; }
};

class CDSoundOutDevice : public CDSoundDevice
{
public:
    ~CDSoundOutDevice() override { CWaveDevice::Close(); }
    // Fills the ring with silence and starts playing it.
    bool Start() override;

protected:
    snd_pcm_stream_t Stream() const override { return SND_PCM_STREAM_PLAYBACK; }
};
