// "Select MIDI Devices": the four input ports, the output port and whether input passes through
// to the output, chosen from the device lists of the system's MIDI backends.
#pragma once

#include "host/midi/devices/MidiDeviceList.h"
#include "host/ui/Dialog.h"

#include <array>
#include <string>
#include <vector>

constexpr UINT IDD_MIDI_DEVICES = 137;

enum : int
{
    IDC_MIDI_INPUT_1 = 1006,  // to 1009 for input 4
    IDC_MIDI_PASS_THROUGH = 1017,
    IDC_MIDI_OUTPUT = 1019,
};

class CMidiDeviceDialog : public CDialog
{
public:
    explicit CMidiDeviceDialog(CWnd* parent = nullptr, IMidiBackend& backend = SystemMidiBackend(),
                               platform::SettingsStore* profile = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    // Set before DoModal, read after OK. A port left at "* No MIDI *" gets that text.
    int passThrough = 0;
    std::array<std::string, 4> inputNames;
    std::string outputName;

private:
    // Fills a list with "* No MIDI *" and the devices, and selects the first line that begins
    // with the name (without regard to case). A name that no port of the backend begins with (the
    // port is away) is added and selected; else the first line.
    void fillList(int id, const CMidiDeviceList& devices, const std::vector<SMidiPortInfo>& ports,
                  const std::string& name);

    IMidiBackend& backend_;
    platform::SettingsStore* profile_;
};
