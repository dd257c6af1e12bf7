// The property page of a channel assignment: the remap grid filling the page.
#pragma once

#include "host/Pane/RemapPane.h"
#include "host/ui/Dialog.h"

// The dialog template of the page and the id of its grid.
constexpr UINT IDD_REMAP = 163;
constexpr int IDC_REMAP_GRID = 1150;

class CRemapPage : public CPropertyPage
{
public:
    CRemapPage();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    Pane::CRemapPane& Grid() { return grid_; }
    std::string title;
    int defaultCount = -1;

private:
    Pane::CRemapPane grid_;
};
