#pragma once

// The ALSA PCMs offered for memory-mapped transfer ("ALSA mmap: " devices): the hinted PCMs of a
// direction, without those the profile's "DSoundIgnore" section names, each with the rates of
// 44100, 48000 and 96000 Hz it takes as mmap-interleaved 16-bit stereo.

#include <alsa/asoundlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}

struct CDSoundDeviceCaps
{
    std::string moduleName;   // the PCM name
    std::string description;  // the hint's description
    std::vector<uint32_t> sampleRates;
    bool queried = false;
};

class CDSoundDeviceList
{
public:
    static constexpr uint32_t kQueriedRates[] = {44100, 48000, 96000};

    explicit CDSoundDeviceList(snd_pcm_stream_t stream) : stream_(stream) {}
    virtual ~CDSoundDeviceList() = default;

    // With `query` each device's rates are read at once and a device without any is left out.
    bool Enumerate(platform::SettingsStore* profile, bool query);
    bool QueryCaps(CDSoundDeviceCaps& caps) const;
    int GetSize() const { return static_cast<int>(devices_.size()); }
    // The PCM name; empty outside the list.
    std::string GetNameAt(int index) const;
    std::string GetDeviceName(int index) const { return GetNameAt(index); }
    // Whether the device takes the rate (its rates are read on first use).
    bool HasRate(int index, uint32_t rate);
    const CDSoundDeviceCaps* At(int index) const;

private:
    snd_pcm_stream_t stream_;
    std::vector<CDSoundDeviceCaps> devices_;
};

class CDSoundInputList : public CDSoundDeviceList
{
public:
    CDSoundInputList() : CDSoundDeviceList(SND_PCM_STREAM_CAPTURE) {}
};

class CDSoundOutputList : public CDSoundDeviceList
{
public:
    CDSoundOutputList() : CDSoundDeviceList(SND_PCM_STREAM_PLAYBACK) {}
};
