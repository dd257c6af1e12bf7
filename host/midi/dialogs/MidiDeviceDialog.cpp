/*
 * Lets the user choose four input ports, an output port and pass-through. OnInitDialog fills each
 * list through fillList and selects the stored name, and OnOK copies the texts of the chosen lines
 * back, so the public fields are both input and result and stay untouched on Cancel. The device
 * lists supply what is offered, while the backend's own port lists tell a port that is away from
 * one that is present but not offered.
 */
#include "host/midi/dialogs/MidiDeviceDialog.h"

#include "host/midi/dialogs/DialogTemplates.h"
#include "host/ui/Resources.h"
#include "platform/ProfileFile.h"

#include <algorithm>
#include <string_view>

namespace {

DialogTemplate devicesTemplate()
{
    DialogTemplate made{"Select MIDI Devices", {220, 124}, {}};
    auto& c = made.controls;
    for (int port = 0; port < 4; ++port) {
        const int top = 7 + 16 * port;
        c.push_back({ControlKind::Text,
                     -1,
                     "Input Port &" + std::to_string(port + 1) + ":",
                     {7, top + 2, 62, top + 10}});
        // The 100 units of height cover the opened list, not just the closed box.
        c.push_back({ControlKind::ComboBox,
                     IDC_MIDI_INPUT_1 + port,
                     "",
                     {65, top, 213, top + 100},
                     WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST});
    }
    c.push_back({ControlKind::CheckBox,
                 IDC_MIDI_PASS_THROUGH,
                 "&Pass Through to Output",
                 {7, 72, 150, 82},
                 WS_TABSTOP});
    c.push_back({ControlKind::Text, -1, "&Output Port:", {7, 89, 62, 97}});
    c.push_back({ControlKind::ComboBox,
                 IDC_MIDI_OUTPUT,
                 "",
                 {65, 87, 213, 187},
                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST});
    c.push_back({ControlKind::DefPushButton, IDOK, "OK", {109, 104, 159, 118}, WS_GROUP | WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDCANCEL, "Cancel", {163, 104, 213, 118}, WS_TABSTOP});
    return made;
}

}  // namespace

CMidiDeviceDialog::CMidiDeviceDialog(CWnd* parent, IMidiBackend& backend, platform::SettingsStore* profile)
    : CDialog(registeredTemplate(IDD_MIDI_DEVICES, devicesTemplate), parent), backend_(backend),
      profile_(profile)
{}

void CMidiDeviceDialog::fillList(int id, const CMidiDeviceList& devices,
                                 const std::vector<SMidiPortInfo>& ports, const std::string& name)
{
    CComboBox* list = control<CComboBox>(id);
    list->ResetContent();
    list->AddString(loadString(200));
    for (int index = 0; index < devices.GetSize(); ++index)
        list->AddString(devices.GetName(index));
    // Matches by prefix: a stored "Synth" selects the line "Synth A", and OK then stores the full
    // name.
    if (!name.empty() && list->SelectString(-1, name) != CB_ERR)
        return;
    // A stored port that is away (its server stopped, its program not started yet) stays chosen,
    // so that OK keeps it and it is opened again when it returns; an ignored one is not offered.
    const auto present = std::any_of(ports.begin(), ports.end(), [&](const SMidiPortInfo& port) {
        return port.name.size() >= name.size() &&
               platform::equalsIgnoringCase(std::string_view(port.name).substr(0, name.size()), name);
    });
    list->SetCurSel(name.empty() || present || name == loadString(200) ? 0 : list->AddString(name));
}

BOOL CMidiDeviceDialog::OnInitDialog()
{
    CMidiInDeviceList inputs(backend_, profile_);
    CMidiOutDeviceList outputs(backend_, profile_);
    inputs.Fill();
    outputs.Fill();
    // Asked for once, since all four input lists are compared with the same ports.
    const std::vector<SMidiPortInfo> inputPorts = backend_.InputPorts();
    for (int port = 0; port < 4; ++port)
        fillList(IDC_MIDI_INPUT_1 + port, inputs, inputPorts, inputNames[static_cast<size_t>(port)]);
    fillList(IDC_MIDI_OUTPUT, outputs, backend_.OutputPorts(), outputName);
    // The base call runs DoDataExchange, which sets the pass-through box.
    return CDialog::OnInitDialog();
}

void CMidiDeviceDialog::DoDataExchange(CDataExchange* dx)
{
    DDX_Check(dx, IDC_MIDI_PASS_THROUGH, passThrough);
}

void CMidiDeviceDialog::OnOK()
{
    // The texts are read while the controls still exist, before the base class stores the
    // pass-through box and ends the dialog.
    for (int port = 0; port < 4; ++port)
        inputNames[static_cast<size_t>(port)] = control<CComboBox>(IDC_MIDI_INPUT_1 + port)->GetWindowText();
    outputName = control<CComboBox>(IDC_MIDI_OUTPUT)->GetWindowText();
    CDialog::OnOK();
}
