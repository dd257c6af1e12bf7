#pragma once

// The ALSA PCMs offered as wave devices: "default" first (in the wave mapper's place, id -1)
// when it opens, then the PCMs ALSA's hints name for the direction, each with its description
// as the long name. Devices named in the profile section of the list's kind are left out.

#include <alsa/asoundlib.h>

#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}

struct SWaveDevListData
{
    std::string name;      // the PCM name
    int deviceId = 0;      // -1 for "default"
    std::string longName;  // the hint's description, its lines joined
};

class CWaveDeviceList
{
public:
    // `ignoreSection` names the profile section that hides devices ("MMEIgnore"); its debug
    // twin ("MMEIgnoreDebug") counts only under a debugger.
    CWaveDeviceList(snd_pcm_stream_t stream, std::string ignoreSection);
    virtual ~CWaveDeviceList() = default;

    void Enumerate(platform::SettingsStore* profile);
    int GetSize() const { return static_cast<int>(entries_.size()); }
    // Empty outside the list.
    std::string GetName(int index) const;
    std::string GetLongName(int index) const;
    int GetDeviceId(int index) const;
    int IndexOfDevice(int deviceId) const;
    // Whether the device takes interleaved PCM of that rate, width and channel count.
    bool CanOpen(int index, unsigned rate, int bits, int channels) const;
    void RemoveAll() { entries_.clear(); }
    snd_pcm_stream_t Stream() const { return stream_; }

    // The hinted PCM names of one direction with their descriptions, "default" left out.
    static std::vector<SWaveDevListData> HintedDevices(snd_pcm_stream_t stream);
    static bool CanOpenPcm(const std::string& name, snd_pcm_stream_t stream, unsigned rate, int bits,
                           int channels);

private:
    snd_pcm_stream_t stream_;
    std::string ignoreSection_;
    std::vector<SWaveDevListData> entries_;
};

class CWaveInDeviceList : public CWaveDeviceList
{
public:
    explicit CWaveInDeviceList(const char* ignoreSection = "MMEIgnore")
        : CWaveDeviceList(SND_PCM_STREAM_CAPTURE, ignoreSection)
    {}
};

class CWaveOutDeviceList : public CWaveDeviceList
{
public:
    explicit CWaveOutDeviceList(const char* ignoreSection = "MMEIgnore")
        : CWaveDeviceList(SND_PCM_STREAM_PLAYBACK, ignoreSection)
    {}
};
