// "Set Program Name": the current program's name to edit.
#pragma once

#include "host/ui/Dialog.h"

#include <string>

class CProgNameDlg : public CDialog
{
public:
    static constexpr UINT kDialogId = 132;
    static constexpr int kName = 1005;

    explicit CProgNameDlg(CWnd* parent = nullptr);
    std::string name;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
