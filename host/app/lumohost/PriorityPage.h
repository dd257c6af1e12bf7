// The "Priority" page of the engine configuration: the process level, the levels of the
// user-interface and audio threads, and whether the worker joins the real-time scheduler (offered
// only where the process may use SCHED_FIFO).
#pragma once

#include "host/ui/Dialog.h"

class CPriorityPage : public CPropertyPage
{
public:
    static constexpr UINT kDialogId = 164;
    static constexpr int kProcessIdle = 1100;  // first of four radio buttons
    static constexpr int kUiIdle = 1110;       // first of seven
    static constexpr int kAudioIdle = 1120;    // first of seven
    static constexpr int kUseMmcss = 1130;

    CPriorityPage();

    // -1 selects no button; set before the sheet opens, read after OK.
    int processLevel = -1;
    int uiLevel = -1;
    int audioLevel = -1;
    int useMmcss = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
