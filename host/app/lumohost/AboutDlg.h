// The about box: the program's name and version as a link to its maker, and the maker's notice.
#pragma once

#include "host/app/lumohost/HyperStatic.h"
#include "host/ui/Dialog.h"

class CAboutDlg : public CDialog
{
public:
    static constexpr UINT kDialogId = 100;
    static constexpr int kLinkText = 1165;

    explicit CAboutDlg(CWnd* parent = nullptr);

    CHyperStatic& linkText() { return links_; }

protected:
    BOOL OnInitDialog() override;

private:
    CRect clientRectOf(CWnd* child) const;
    CHyperStatic links_;
};
