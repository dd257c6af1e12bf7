/*
 * Lets the user pick a stereo pair of input and output channels from two drop-down lists. The
 * caller fills the entries, with ChannelPairEntries building such a list and ChannelPairSelection
 * finding the index of a saved pair in it. The selections are indices into those lists.
 */
#include "host/audio/dialogs/AsioChannelSelectDialog.h"

#include "host/midi/dialogs/DialogTemplates.h"
#include "host/ui/Resources.h"

#include <strings.h>

namespace {

DialogTemplate channelsTemplate()
{
    DialogTemplate made{"ASIO Channel Selection", {244, 68}, {}};
    auto& c = made.controls;
    c.push_back({ControlKind::Text, -1, "&Input Channels:", {7, 7, 177, 15}});
    c.push_back({ControlKind::ComboBox,
                 IDC_ASIO_INPUT_CHANNELS,
                 "",
                 {7, 18, 177, 116},
                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST});
    c.push_back({ControlKind::Text, -1, "&Output Channels:", {7, 36, 177, 44}});
    c.push_back({ControlKind::ComboBox,
                 IDC_ASIO_OUTPUT_CHANNELS,
                 "",
                 {7, 48, 177, 146},
                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST});
    c.push_back({ControlKind::DefPushButton, IDOK, "OK", {187, 7, 237, 21}, WS_GROUP | WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDCANCEL, "Abbrechen", {187, 24, 237, 38}, WS_TABSTOP});
    return made;
}

}  // namespace

CAsioChannelSelectDialog::CAsioChannelSelectDialog(CWnd* parent)
    : CDialog(registeredTemplate(IDD_ASIO_CHANNELS, channelsTemplate), parent)
{}

BOOL CAsioChannelSelectDialog::OnInitDialog()
{
    CComboBox* inputs = control<CComboBox>(IDC_ASIO_INPUT_CHANNELS);
    for (const std::string& entry : inputEntries)
        inputs->AddString(entry);
    CComboBox* outputs = control<CComboBox>(IDC_ASIO_OUTPUT_CHANNELS);
    for (const std::string& entry : outputEntries)
        outputs->AddString(entry);
    // The base call comes last because it runs the data exchange that selects the stored indices,
    // and an index can only be selected once its entry exists.
    CDialog::OnInitDialog();
    return TRUE;
}

void CAsioChannelSelectDialog::DoDataExchange(CDataExchange* dx)
{
    DDX_CBIndex(dx, IDC_ASIO_INPUT_CHANNELS, inputSelection);
    DDX_CBIndex(dx, IDC_ASIO_OUTPUT_CHANNELS, outputSelection);
}

std::vector<std::string> ChannelPairEntries(const std::vector<std::string>& channelNames)
{
    // The first entry stands for no pair, so pairs start at index 1. Channels A, B, C, D, E give
    // this entry, "A + B" and "C + D"; the unpaired E is left out.
    std::vector<std::string> entries{loadString(202)};
    for (size_t i = 0; i + 1 < channelNames.size(); i += 2)
        entries.push_back(channelNames[i] + " + " + channelNames[i + 1]);
    return entries;
}

int ChannelPairSelection(const std::vector<std::string>& channelNames, const std::string& saved)
{
    // Compares only the first name of each pair, ignoring case. For A, B, C, D a saved "c" matches
    // at i = 2 and gives 2 / 2 + 1 = 2, the index of "C + D"; "D" or an unknown name gives 0.
    // Writing i + 1 < size avoids the wrap-around of size - 1 on an empty list.
    for (size_t i = 0; i + 1 < channelNames.size(); i += 2)
        if (strcasecmp(channelNames[i].c_str(), saved.c_str()) == 0)
            return static_cast<int>(i / 2 + 1);
    return 0;
}
