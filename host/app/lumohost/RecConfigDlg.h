// "Wave Recorder Configuration": channels, bits and float format of recordings, and the levels of
// the player (winding, playback) and the recorder in whole decibels.
#pragma once

#include "host/ui/Dialog.h"

class CRecConfigDlg : public CDialog
{
public:
    static constexpr UINT kDialogId = 158;
    static constexpr int kChannels = 1159;
    static constexpr int kBits = 1160;
    static constexpr int kFloatingPoint = 1161;
    static constexpr int kWindingDb = 1162;
    static constexpr int kPlaybackDb = 1179;
    static constexpr int kRecordingDb = 1180;

    explicit CRecConfigDlg(CWnd* parent = nullptr);

    int floatingPoint = 0;
    int channels = 2;
    int bits = 16;
    int windingDb = -30;
    int playbackDb = 0;
    int recordingDb = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnFloatingPoint();
};
