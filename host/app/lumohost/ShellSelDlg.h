// "Select Plugin...": the classes a module of several plug-ins offers; the user picks one.
#pragma once

#include "host/ui/Dialog.h"

#include <string>
#include <vector>

class CShellSelDlg : public CDialog
{
public:
    static constexpr UINT kDialogId = 157;
    static constexpr int kList = 1158;

    explicit CShellSelDlg(CWnd* parent = nullptr);

    std::vector<std::string> names;
    int chosenIndex = -1;
    std::string chosenName;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void enableOk();
};
