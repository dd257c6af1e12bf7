/*
 * Lists the PCMs fit for memory-mapped transfer and finds out which rates they take. Enumerate
 * filters the hinted devices by the profile and either probes each at once or leaves that to the
 * first HasRate call. Probing opens the PCM for a short time and keeps the result in the device's
 * entry.
 */
#include "host/audio/wave/DSoundDeviceList.h"

#include "host/audio/wave/WaveDeviceList.h"
#include "host/midi/devices/MidiDeviceList.h"
#include "platform/SettingsStore.h"

#include <algorithm>

namespace {

// Takes the place of ALSA's handler that prints to stderr, since probing devices that can't be
// opened is routine here.
void quietErrors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

bool CDSoundDeviceList::Enumerate(platform::SettingsStore* profile, bool query)
{
    devices_.clear();
    const bool debugged = CMidiDeviceList::DebuggerAttached();
    for (const SWaveDevListData& hinted : CWaveDeviceList::HintedDevices(stream_)) {
        if (profile != nullptr && (profile->getInt("DSoundIgnore", hinted.name, 0) != 0 ||
                                   (debugged && profile->getInt("DSoundIgnoreDebug", hinted.name, 0) != 0)))
            continue;
        CDSoundDeviceCaps caps{hinted.name, hinted.longName, {}, false};
        // QueryCaps answers true even when the PCM can't be opened, so it is the empty rate list
        // that drops such a device.
        if (query && (!QueryCaps(caps) || caps.sampleRates.empty()))
            continue;
        devices_.push_back(std::move(caps));
    }
    return true;
}

bool CDSoundDeviceList::QueryCaps(CDSoundDeviceCaps& caps) const
{
    caps.sampleRates.clear();
    // Set before the open, so HasRate doesn't probe a failing device again on each call.
    caps.queried = true;
    snd_lib_error_set_handler(quietErrors);
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so a PCM in use fails at once instead of holding up the listing.
    if (snd_pcm_open(&pcm, caps.moduleName.c_str(), stream_, SND_PCM_NONBLOCK) < 0)
        return true;
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    if (snd_pcm_hw_params_any(pcm, params) >= 0 &&
        snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_MMAP_INTERLEAVED) >= 0 &&
        snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16_LE) >= 0 &&
        snd_pcm_hw_params_set_channels(pcm, params, 2) >= 0) {
        // Testing a rate doesn't narrow the parameters, so each is checked against the same
        // access, format and channel choice.
        for (uint32_t rate : kQueriedRates)
            if (snd_pcm_hw_params_test_rate(pcm, params, rate, 0) == 0)
                caps.sampleRates.push_back(rate);
    }
    snd_pcm_close(pcm);
    return true;
}

std::string CDSoundDeviceList::GetNameAt(int index) const
{
    const CDSoundDeviceCaps* caps = At(index);
    return caps != nullptr ? caps->moduleName : std::string();
}

const CDSoundDeviceCaps* CDSoundDeviceList::At(int index) const
{
    // The pointer is into the vector and lasts only until the next Enumerate.
    return index >= 0 && index < GetSize() ? &devices_[static_cast<size_t>(index)] : nullptr;
}

bool CDSoundDeviceList::HasRate(int index, uint32_t rate)
{
    if (index < 0 || index >= GetSize())
        return false;
    CDSoundDeviceCaps& caps = devices_[static_cast<size_t>(index)];
    if (!caps.queried)
        QueryCaps(caps);
    return std::find(caps.sampleRates.begin(), caps.sampleRates.end(), rate) != caps.sampleRates.end();
}
