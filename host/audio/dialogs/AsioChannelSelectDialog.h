// "ASIO Channel Selection": the pair of driver inputs and the pair of driver outputs the host
// opens, as positions in the two lists the caller fills.
#pragma once

#include "host/ui/Dialog.h"

#include <string>
#include <vector>

constexpr UINT IDD_ASIO_CHANNELS = 151;

enum : int
{
    IDC_ASIO_INPUT_CHANNELS = 1108,
    IDC_ASIO_OUTPUT_CHANNELS = 1109,
};

class CAsioChannelSelectDialog : public CDialog
{
public:
    explicit CAsioChannelSelectDialog(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    std::vector<std::string> outputEntries;
    std::vector<std::string> inputEntries;
    int inputSelection = -1;
    int outputSelection = -1;
};

// The lines of a channel list: "* No Channel Selection *", then "<name i> + <name i+1>" for each
// pair of channels.
std::vector<std::string> ChannelPairEntries(const std::vector<std::string>& channelNames);
// The position of the pair whose first channel is named `saved` (without regard to case), else 0.
int ChannelPairSelection(const std::vector<std::string>& channelNames, const std::string& saved);
