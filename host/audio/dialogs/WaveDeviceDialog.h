// "Select Wave Devices": the audio input and output, the sample rate and the buffer size of the
// standalone host, from the ALSA PCMs ("ALSA: "), the PCMs for memory-mapped transfer
// ("ALSA mmap: ") and, for the output, the JACK servers of the driver layer ("JACK: ").
#pragma once

#include "host/audio/wave/DSoundDeviceList.h"
#include "host/ui/Dialog.h"

#include <string>
#include <vector>

class CAsioHost;
namespace platform {
class SettingsStore;
}

constexpr UINT IDD_WAVE_DEVICES = 138;

enum : int
{
    IDC_WAVE_INPUT = 1006,
    IDC_WAVE_OUTPUT = 1019,
    IDC_WAVE_BUFFER_SIZE = 1023,
    IDC_WAVE_SAMPLE_RATE = 1163,
};

class CWaveDeviceDialog : public CDialog
{
public:
    static constexpr const char* kAlsaPrefix = "ALSA: ";
    static constexpr const char* kMmapPrefix = "ALSA mmap: ";
    static constexpr const char* kJackPrefix = "JACK: ";
    // Item data: -1 for "* No Wave *", else the kind in bits 12 and up and the list index below.
    static constexpr int kMmapKind = 0x1000;
    static constexpr int kJackKind = 0x2000;

    // Without a driver host there are no "JACK: " entries; `alsa` and `mmap` off leave out the
    // other kinds (the command line's switches).
    CWaveDeviceDialog(CWnd* parent, CAsioHost* asioHost, platform::SettingsStore* profile, bool alsa = true,
                      bool mmap = true);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Set before DoModal, read after OK.
    std::string inputName;
    std::string outputName;
    int bufferSize = 2205;
    int sampleRate = 44100;

    // The chosen rate, or -1 when the output offers none.
    int FillSampleRates();
    // The index of the selected buffer size, or -1 (the size then shows as nonstandard).
    int FillBufferSizes(int rate);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnOutputChanged();
    void OnSampleRateChanged();
    int SelectedOutputData() const;
    void FillDevices(int id, bool output, const std::string& name);

    CAsioHost* asioHost_;
    platform::SettingsStore* profile_;
    bool alsa_;
    bool mmap_;
    CDSoundInputList mmapInputs_;
    CDSoundOutputList mmapOutputs_;
};
