/*
 * Builds the list of PCMs a user can choose from and tests whether one takes a format. Enumerate
 * puts the default device first, adds the devices ALSA's hints name for the direction and leaves
 * out those the settings ignore. The getters and CanOpen work by position in the filtered list,
 * which can differ from the device id that was given before filtering.
 */
#include "host/audio/wave/WaveDeviceList.h"

#include "host/midi/devices/MidiDeviceList.h"
#include "platform/SettingsStore.h"

#include <cstdlib>
#include <memory>

namespace {

// ALSA hands out hint strings allocated with malloc, so they are released with free, not delete.
struct HintText
{
    void operator()(char* text) const { std::free(text); }
};

std::string hintValue(const void* hint, const char* id)
{
    std::unique_ptr<char, HintText> text(snd_device_name_get_hint(hint, id));
    // A hint that lacks the value yields an empty string.
    return text ? std::string(text.get()) : std::string();
}

void quietErrors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

CWaveDeviceList::CWaveDeviceList(snd_pcm_stream_t stream, std::string ignoreSection)
    : stream_(stream), ignoreSection_(std::move(ignoreSection))
{}

std::vector<SWaveDevListData> CWaveDeviceList::HintedDevices(snd_pcm_stream_t stream)
{
    std::vector<SWaveDevListData> devices;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) != 0)
        return devices;
    const char* wanted = stream == SND_PCM_STREAM_CAPTURE ? "Input" : "Output";
    for (void** hint = hints; *hint != nullptr; ++hint) {
        const std::string name = hintValue(*hint, "NAME");
        const std::string direction = hintValue(*hint, "IOID");
        // A hint without a direction serves both capture and playback, so it is kept for either.
        // The default device is skipped because Enumerate adds it itself.
        if (name.empty() || name == "default" || (!direction.empty() && direction != wanted))
            continue;
        std::string description = hintValue(*hint, "DESC");
        // Descriptions may span several lines; each becomes a single line.
        for (char& c : description)
            if (c == '\n')
                c = ' ';
        // The id is the place among the kept hints, counted from 0, so it depends on the direction
        // and on the devices present.
        devices.push_back(SWaveDevListData{name, static_cast<int>(devices.size()), description});
    }
    snd_device_name_free_hint(hints);
    return devices;
}

bool CWaveDeviceList::CanOpenPcm(const std::string& name, snd_pcm_stream_t stream, unsigned rate, int bits,
                                 int channels)
{
    snd_lib_error_set_handler(quietErrors);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0)
        return false;
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    // Sizes other than 16 bits map to the unknown format, which is refused below.
    const snd_pcm_format_t format = bits == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_UNKNOWN;
    // Each property is tested on its own against the full configuration space; nothing is set on
    // the PCM, and the rate must match exactly.
    const bool accepted =
        snd_pcm_hw_params_any(pcm, params) >= 0 && format != SND_PCM_FORMAT_UNKNOWN &&
        snd_pcm_hw_params_test_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
        snd_pcm_hw_params_test_format(pcm, params, format) == 0 &&
        snd_pcm_hw_params_test_channels(pcm, params, static_cast<unsigned>(channels)) == 0 &&
        snd_pcm_hw_params_test_rate(pcm, params, rate, 0) == 0;
    snd_pcm_close(pcm);
    return accepted;
}

void CWaveDeviceList::Enumerate(platform::SettingsStore* profile)
{
    RemoveAll();
    snd_lib_error_set_handler(quietErrors);
    std::vector<SWaveDevListData> found;
    snd_pcm_t* pcm = nullptr;
    // The default device is listed only if it opens right now, and gets the id -1, which no hinted
    // device has.
    if (snd_pcm_open(&pcm, "default", stream_, SND_PCM_NONBLOCK) >= 0) {
        snd_pcm_close(pcm);
        found.push_back(SWaveDevListData{"default", -1, "The system's default device"});
    }
    for (SWaveDevListData& device : HintedDevices(stream_))
        found.push_back(std::move(device));
    const bool debugged = CMidiDeviceList::DebuggerAttached();
    for (SWaveDevListData& device : found) {
        // A nonzero value under the device's name hides it. Under a debugger a second section
        // counts too: for a section "Wave" that is "WaveDebug". Without a profile nothing is
        // hidden.
        if (profile != nullptr &&
            (profile->getInt(ignoreSection_, device.name, 0) != 0 ||
             (debugged && profile->getInt(ignoreSection_ + "Debug", device.name, 0) != 0)))
            continue;
        entries_.push_back(std::move(device));
    }
}

std::string CWaveDeviceList::GetName(int index) const
{
    return index >= 0 && index < GetSize() ? entries_[static_cast<size_t>(index)].name : std::string();
}

std::string CWaveDeviceList::GetLongName(int index) const
{
    return index >= 0 && index < GetSize() ? entries_[static_cast<size_t>(index)].longName : std::string();
}

int CWaveDeviceList::GetDeviceId(int index) const
{
    // An invalid position gives -2, since -1 is the default device's id.
    return index >= 0 && index < GetSize() ? entries_[static_cast<size_t>(index)].deviceId : -2;
}

int CWaveDeviceList::IndexOfDevice(int deviceId) const
{
    for (int i = 0; i < GetSize(); ++i)
        if (entries_[static_cast<size_t>(i)].deviceId == deviceId)
            return i;
    // Here -1 is a position and means not found; asking for id -1 finds the default device if it
    // is listed.
    return -1;
}

bool CWaveDeviceList::CanOpen(int index, unsigned rate, int bits, int channels) const
{
    return index >= 0 && index < GetSize() &&
           CanOpenPcm(entries_[static_cast<size_t>(index)].name, stream_, rate, bits, channels);
}
