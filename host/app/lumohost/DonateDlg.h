// "Please contribute!": the host's request for a voluntary contribution, in its plain-text form
// (text resource 67) in a read-only text box.
#pragma once

#include "host/ui/Dialog.h"

class CDonateDlg : public CDialog
{
public:
    static constexpr UINT kDialogId = 166;
    static constexpr int kText = 1188;
    static constexpr int kStatus = 1190;
    static constexpr int kAddress = 1191;

    explicit CDonateDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
