#pragma once

// One ALSA PCM as a wave device: interleaved 16-bit PCM over N periods of one block, and a
// device thread that sleeps in poll() on the PCM and a wake-up event and hands each ready block
// to an overridable handler. An xrun is recovered (snd_pcm_recover) and counted. A PCM that never
// makes the thread wait (ALSA's "null") is served at its rate, a period at a time.

#include "host/audio/wave/PcmPace.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct SWaveFormat
{
    unsigned rate = 44100;
    int bits = 16;
    int channels = 2;
    int BlockAlign() const { return channels * ((bits + 7) / 8); }
};

class CWaveDevice
{
public:
    CWaveDevice() = default;
    virtual ~CWaveDevice();
    CWaveDevice(const CWaveDevice&) = delete;
    CWaveDevice& operator=(const CWaveDevice&) = delete;

    // Opens the PCM of that name; a null or empty name opens the first device of the direction's
    // list. Only 16-bit formats are taken. False (and closed) when the PCM is unknown or refuses
    // the format.
    bool OpenByName(const char* name, const SWaveFormat& format);
    virtual bool Close();
    bool IsOpen() const { return open_; }
    const std::string& Name() const { return name_; }
    const SWaveFormat& Format() const { return format_; }
    // The block align of the open device's format, else 0.
    int GetBlockAlign() const { return open_ ? format_.BlockAlign() : 0; }
    int64_t Xruns() const { return xruns_.load(std::memory_order_relaxed); }

    // Periods of the ALSA buffer and frames per period, asked for before opening.
    void SetBufferLayout(int count, int frames)
    {
        requestedCount_ = count;
        requestedFrames_ = frames;
    }
    int RequestedCount() const { return requestedCount_; }
    int RequestedFrames() const { return requestedFrames_; }

protected:
    virtual snd_pcm_stream_t Stream() const = 0;
    virtual snd_pcm_access_t Access() const { return SND_PCM_ACCESS_RW_INTERLEAVED; }
    // Whether the PCM starts by itself once a block is written (else Start starts it).
    virtual bool StartsOnWrite() const { return Stream() == SND_PCM_STREAM_PLAYBACK; }
    // After the PCM is set up, before the device thread starts; false fails the open.
    virtual bool OnOpened() { return true; }
    // On the device thread: the PCM is ready, or the thread was woken.
    virtual void OnDeviceEvent() = 0;
    // Whether the device thread waits for the PCM, not only for a wake-up.
    virtual bool WantsPcm() const = 0;

    void Wake();
    // Recovers the PCM from an error of a transfer; false when it stays broken.
    bool Recover(int error);
    snd_pcm_t* Pcm() const { return pcm_; }
    int PeriodFrames() const { return periodFrames_; }
    // On the device thread, around each transfer: whether it may start now, and the frames that
    // moved.
    bool PaceAllows() const;
    void Moved(int frames);

private:
    bool Configure();
    bool StartDeviceThread();
    void StopDeviceThread();
    void DeviceThreadLoop();

    snd_pcm_t* pcm_ = nullptr;
    bool open_ = false;
    SWaveFormat format_;
    std::string name_;
    int requestedCount_ = 10;
    int requestedFrames_ = 4410;
    int periodFrames_ = 0;
    CPcmPace pace_;  // the device thread's
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> xruns_{0};
};

// Capture: once started, every block read is handed to OnData with its frame count and a time
// stamp in milliseconds since the start.
class CWaveInDevice : public CWaveDevice
{
public:
    ~CWaveInDevice() override { CWaveInDevice::Close(); }
    bool Start();
    bool Stop();
    bool Close() override;
    bool IsStarted() const { return started_.load(std::memory_order_acquire); }

protected:
    snd_pcm_stream_t Stream() const override { return SND_PCM_STREAM_CAPTURE; }
    bool OnOpened() override;
    void OnDeviceEvent() override;
    bool WantsPcm() const override;
    virtual void OnData(const int16_t* samples, int frames, uint32_t timeStamp) = 0;

private:
    std::vector<int16_t> buffers_;  // N blocks, read in turn
    int nextBuffer_ = 0;
    int64_t framesRead_ = 0;
    std::atomic<bool> started_{false};
};

// Playback: blocks queued by Queue are written in order by the device thread; OnDone reports
// each block the PCM took.
class CWaveOutDevice : public CWaveDevice
{
public:
    static constexpr int kQueueSize = 1024;

    ~CWaveOutDevice() override { CWaveDevice::Close(); }

protected:
    snd_pcm_stream_t Stream() const override { return SND_PCM_STREAM_PLAYBACK; }
    void OnDeviceEvent() override;
    bool WantsPcm() const override;
    // From the thread that writes blocks: queues `frames` frames of buffer `index`.
    bool Queue(int index, const int16_t* samples, int frames);
    // Drops every queued block (each reported done).
    void Reset();
    virtual void OnDone(int index) = 0;

private:
    struct Block
    {
        int index;
        const int16_t* samples;
        int frames;
    };
    Block queue_[kQueueSize + 1] = {};
    std::atomic<int> head_{0};  // written by the device thread
    std::atomic<int> tail_{0};  // written by the queueing thread
    int written_ = 0;           // frames of the head block already written
    std::atomic<bool> dropping_{false};
};
