/*
 * Fills four linked combo boxes and turns the choices back into the public fields. The selected
 * output's item data drives the rest: its kind and list index decide which rates FillSampleRates
 * offers, and the rate stored in sampleRate then feeds FillBufferSizes, so the order is devices,
 * rates, sizes. A new output repeats both later steps, a new rate just the last. sampleRate
 * follows the lists at once, while the names and bufferSize are written in OnOK.
 */
#include "host/audio/dialogs/WaveDeviceDialog.h"

#include "host/audio/asio/AsioHost.h"
#include "host/audio/wave/WaveDeviceList.h"
#include "host/midi/dialogs/DialogTemplates.h"
#include "host/ui/Resources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Rates to probe on an ALSA output. The ascending order matters: FillSampleRates searches from the
// end, so a tie goes to the higher rate.
constexpr uint32_t kAlsaRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
constexpr uint32_t kMmapRates[] = {44100, 48000, 88200, 96000};

DialogTemplate waveTemplate()
{
    // Rectangles are left, top, right, bottom. A combo box's bottom includes its drop-down list,
    // so one may reach 147 in a dialog 93 high.
    DialogTemplate made{"Select Wave Devices", {219, 93}, {}};
    auto& c = made.controls;
    c.push_back({ControlKind::Text, -1, "&Input port: ", {7, 9, 55, 17}});
    c.push_back({ControlKind::ComboBox,
                 IDC_WAVE_INPUT,
                 "",
                 {55, 7, 212, 93},
                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST});
    c.push_back({ControlKind::Text, -1, "&Output Port:", {7, 25, 55, 33}});
    c.push_back({ControlKind::ComboBox,
                 IDC_WAVE_OUTPUT,
                 "",
                 {55, 23, 212, 91},
                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST});
    c.push_back({ControlKind::Text, -1, "&Sample Rate:", {7, 42, 55, 50}});
    c.push_back({ControlKind::ComboBox,
                 IDC_WAVE_SAMPLE_RATE,
                 "",
                 {55, 39, 212, 122},
                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST});
    c.push_back({ControlKind::Text, -1, "&Buffer Size:", {7, 57, 41, 65}});
    // CBS_DROPDOWN gives an edit field, so a size outside the list can be typed or shown.
    c.push_back({ControlKind::ComboBox,
                 IDC_WAVE_BUFFER_SIZE,
                 "",
                 {55, 55, 212, 147},
                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN});
    c.push_back({ControlKind::DefPushButton, IDOK, "OK", {103, 72, 153, 86}, WS_GROUP | WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDCANCEL, "Cancel", {162, 72, 212, 86}, WS_TABSTOP});
    return made;
}

// The format must take an int, then one or two strings; snprintf ignores a surplus argument. Text
// past 127 characters is cut.
std::string formatted(const char* format, int a, const std::string& b, const std::string& c = {})
{
    char text[128];
    std::snprintf(text, sizeof(text), format, a, b.c_str(), c.c_str());
    return text;
}

}  // namespace

// Both pointers are kept without ownership and must stay valid while the dialog is in use.
// asioHost may be null.
CWaveDeviceDialog::CWaveDeviceDialog(CWnd* parent, CAsioHost* asioHost, platform::SettingsStore* profile,
                                     bool alsa, bool mmap)
    : CDialog(registeredTemplate(IDD_WAVE_DEVICES, waveTemplate), parent), asioHost_(asioHost),
      profile_(profile), alsa_(alsa), mmap_(mmap)
{}

// The second mmap PCM gets item data 0x1001, read back as kind 0x1001 >> 12 = 1 and index 0x1001 &
// 0xFFF = 1. An index must stay below 0x1000, or it would run into the next kind.
void CWaveDeviceDialog::FillDevices(int id, bool output, const std::string& name)
{
    CComboBox* combo = control<CComboBox>(id);
    combo->ResetContent();
    combo->SetItemData(combo->AddString(loadString(201)), static_cast<DWORD_PTR>(-1));
    if (alsa_) {
        std::unique_ptr<CWaveDeviceList> devices;
        if (output)
            devices = std::make_unique<CWaveOutDeviceList>();
        else
            devices = std::make_unique<CWaveInDeviceList>();
        devices->Enumerate(profile_);
        for (int i = 0; i < devices->GetSize(); ++i)
            combo->SetItemData(combo->AddString(kAlsaPrefix + devices->GetName(i)),
                               static_cast<DWORD_PTR>(i));
    }
    if (mmap_) {
        // These lists are members because FillSampleRates later asks mmapOutputs_ about the stored
        // index without enumerating again; the ALSA list above is local and is enumerated anew
        // there.
        CDSoundDeviceList& devices = output ? static_cast<CDSoundDeviceList&>(mmapOutputs_) : mmapInputs_;
        devices.Enumerate(profile_, false);
        for (int i = 0; i < devices.GetSize(); ++i)
            combo->SetItemData(combo->AddString(kMmapPrefix + devices.GetNameAt(i)),
                               static_cast<DWORD_PTR>(kMmapKind + i));
    }
    if (output && asioHost_ != nullptr) {
        asioHost_->LoadDriverList(false);
        const auto& drivers = asioHost_->DriverInfos();
        for (size_t i = 0; i < drivers.size(); ++i)
            combo->SetItemData(combo->AddString(kJackPrefix + drivers[i]->name),
                               static_cast<DWORD_PTR>(kJackKind + static_cast<int>(i)));
    }
    if (name.empty() || combo->SelectString(-1, name) == CB_ERR)
        combo->SetCurSel(0);
}

BOOL CWaveDeviceDialog::OnInitDialog()
{
    FillDevices(IDC_WAVE_INPUT, false, inputName);
    FillDevices(IDC_WAVE_OUTPUT, true, outputName);
    // Needs the output list filled and selected, since rates and sizes derive from its item data.
    OnOutputChanged();
    return CDialog::OnInitDialog();
}

BOOL CWaveDeviceDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == CBN_SELCHANGE) {
        if (LOWORD(wParam) == IDC_WAVE_OUTPUT) {
            OnOutputChanged();
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_WAVE_SAMPLE_RATE) {
            OnSampleRateChanged();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// No selection gives the same -1 as "* No Wave *"; shifted right by 12 that is 0xFFFFF, which
// matches no kind.
int CWaveDeviceDialog::SelectedOutputData() const
{
    CComboBox* combo = control<CComboBox>(IDC_WAVE_OUTPUT);
    const int line = combo != nullptr ? combo->GetCurSel() : -1;
    return line >= 0 ? static_cast<int>(combo->GetItemData(line)) : -1;
}

void CWaveDeviceDialog::OnOutputChanged()
{
    const int data = SelectedOutputData();
    // A JACK output drives its own inputs.
    control<CComboBox>(IDC_WAVE_INPUT)->EnableWindow(!(data >= kJackKind && data <= kJackKind + 0xFFF));
    // Rates come first: this call may move sampleRate to one the new output has, and the sizes are
    // computed from it. If no rate is offered, sampleRate keeps its old value.
    FillSampleRates();
    FillBufferSizes(sampleRate);
}

void CWaveDeviceDialog::OnSampleRateChanged()
{
    CComboBox* rates = control<CComboBox>(IDC_WAVE_SAMPLE_RATE);
    const int line = rates->GetCurSel();
    if (line >= 0)
        sampleRate = static_cast<int>(rates->GetItemData(line));
    FillBufferSizes(sampleRate);
}

int CWaveDeviceDialog::FillSampleRates()
{
    const int data = SelectedOutputData();
    const uint32_t kind = static_cast<uint32_t>(data) >> 12;
    const int index = data & 0xFFF;
    std::vector<uint32_t> candidates;
    bool listed = false;
    if (kind == 0 && alsa_) {
        CWaveOutDeviceList devices;
        devices.Enumerate(profile_);
        if (index < devices.GetSize()) {
            listed = true;
            for (uint32_t rate : kAlsaRates)
                if (devices.CanOpen(index, rate, 16, 2))
                    candidates.push_back(rate);
        }
    } else if (kind == 1 && index < mmapOutputs_.GetSize()) {
        listed = true;
        for (uint32_t rate : kMmapRates)
            if (mmapOutputs_.HasRate(index, rate))
                candidates.push_back(rate);
    } else if (kind == 2 && asioHost_ != nullptr &&
               index < static_cast<int>(asioHost_->DriverInfos().size())) {
        listed = true;
        AsioDriverInfo* info = asioHost_->DriverInfos()[static_cast<size_t>(index)].get();
        asioHost_->DetectDriverProperties(info);
        candidates = info->sampleRates;
    }
    // "* No Wave *", and an entry whose device has left the list since.
    if (!listed)
        candidates = {44100};

    CComboBox* rates = control<CComboBox>(IDC_WAVE_SAMPLE_RATE);
    rates->ResetContent();
    // Reached with an empty list when a listed output accepts no rate; the 44100 fallback covers
    // unlisted ones.
    if (candidates.empty())
        return -1;
    // Keeps the rate nearest to the previous one: with 44100 and 96000 on offer, 48000 becomes
    // 44100 (3900 away against 48000). The signed 64-bit difference matters, as 44100 - 48000
    // would wrap in uint32_t.
    uint32_t chosen = candidates.back();
    int64_t nearest = std::llabs(static_cast<int64_t>(chosen) - sampleRate);
    for (size_t i = candidates.size(); i-- > 0;) {
        const int64_t distance = std::llabs(static_cast<int64_t>(candidates[i]) - sampleRate);
        if (distance < nearest) {
            nearest = distance;
            chosen = candidates[i];
        }
    }
    sampleRate = static_cast<int>(chosen);
    for (uint32_t rate : candidates) {
        const int line = rates->AddString(std::to_string(rate));
        rates->SetItemData(line, rate);
        if (rate == chosen)
            rates->SetCurSel(line);
    }
    return sampleRate;
}

int CWaveDeviceDialog::FillBufferSizes(int rate)
{
    const std::string samples = loadString(93);
    const std::string fixed = loadString(94);
    const std::string perSecond = loadString(95);
    const std::string nonstandard = loadString(96);
    CComboBox* sizes = control<CComboBox>(IDC_WAVE_BUFFER_SIZE);
    sizes->ResetContent();
    std::vector<std::pair<int, std::string>> entries;
    const int data = SelectedOutputData();
    const uint32_t kind = static_cast<uint32_t>(data) >> 12;
    const int index = data & 0xFFF;
    if (kind == 2) {
        AsioDriverInfo* info =
            asioHost_ != nullptr && index < static_cast<int>(asioHost_->DriverInfos().size())
                ? asioHost_->DriverInfos()[static_cast<size_t>(index)].get()
                : nullptr;
        if (info != nullptr && asioHost_->DetectDriverProperties(info)) {
            const int minimum = info->minimumSize;
            const int maximum = info->maximumSize;
            const int granularity = info->granularity;
            if (granularity == -1) {
                // Halves down from the maximum: 1024 with minimum 64 gives 1024, 512, 256, 128,
                // 64. The size > 0 test ends the loop when the minimum is 0.
                for (int size = maximum; size >= minimum && size > 0; size /= 2)
                    entries.emplace_back(size, formatted("%d %s", size, samples));
            } else if (granularity == 0) {
                entries.emplace_back(info->preferredSize,
                                     formatted("%d %s (%s)", info->preferredSize, samples, fixed));
            } else if (granularity > 0) {
                // Starts at the highest size that is a whole number of steps above the minimum:
                // for 64 to 1000 in steps of 128, 936 % 128 = 40, so the list runs from 960 down
                // to 64.
                for (int size = maximum - (maximum - minimum) % granularity; size >= minimum;
                     size -= granularity)
                    entries.emplace_back(size, formatted("%d %s", size, samples));
            }
        }
    } else if (rate / 4 > 63) {
        // Lists the sizes that divide the rate evenly, from a quarter second down to 64 samples:
        // 44100 starts at 11025 (4 per second) and ends at 70 (630 per second). Rates below 256
        // give no entries.
        for (int size = rate / 4; size >= 64; --size)
            if (rate % size == 0) {
                char text[128];
                std::snprintf(text, sizeof(text), "%d %s    (%d %s)", size, samples.c_str(), rate / size,
                              perSecond.c_str());
                entries.emplace_back(size, text);
            }
    }
    int selected = -1;
    for (const auto& [size, text] : entries) {
        const int line = sizes->AddString(text);
        if (size == bufferSize && selected < 0)
            selected = line;
    }
    if (selected >= 0) {
        sizes->SetCurSel(selected);
        return selected;
    }
    sizes->SetWindowText(formatted("%d %s (%s)", bufferSize, samples, nonstandard));
    return -1;
}

void CWaveDeviceDialog::OnOK()
{
    inputName = control<CComboBox>(IDC_WAVE_INPUT)->GetWindowText();
    outputName = control<CComboBox>(IDC_WAVE_OUTPUT)->GetWindowText();
    const int typed = std::atoi(control<CComboBox>(IDC_WAVE_BUFFER_SIZE)->GetWindowText().c_str());
    // atoi reads the leading number of a list line or typed text, and gives 0 for text without
    // one. The result is held between 16 and a quarter second: at 44100, 0 becomes 16 and 20000
    // becomes 11025.
    bufferSize = typed <= 15 ? 16 : typed > sampleRate / 4 ? sampleRate / 4 : typed;
    CDialog::OnOK();
}
