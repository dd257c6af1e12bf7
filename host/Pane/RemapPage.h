// The property page of a channel assignment: the remap grid filling the page.
#pragma once

#include "host/Pane/RemapPane.h"
#include "host/ui/Dialog.h"

// The dialog template of the page and the id of its grid; a template may also hold the row count
// controls (caption, count and its spin control).
constexpr UINT IDD_REMAP = 163;
constexpr int IDC_REMAP_GRID = 1150;
constexpr int IDC_REMAP_CAPTION = 1175;
constexpr int IDC_REMAP_COUNT = 1176;
constexpr int IDC_REMAP_SPIN = 1177;

class CRemapPage : public CPropertyPage
{
public:
    // The timer that applies a typed row count a second after the last key.
    static constexpr UINT_PTR kCountTimer = 10;

    CRemapPage();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    Pane::CRemapPane& Grid() { return grid_; }
    int defaultCount = -1;
    // The row count controls, where the template has them: shown only with editing on.
    bool rowCountEditing = false;
    std::string caption;
    int rowCount = -1;
    int lowestCount = -1;
    int highestCount = 32;

protected:
    // A page on a template of its own (one with the row count controls).
    explicit CRemapPage(const DialogTemplate& page);
    void OnTimer(UINT_PTR id) override;

private:
    // The typed count, limited (and shown limited); a negative count is the default one.
    void applyRowCount();

    Pane::CRemapPane grid_;
    bool countChangePending_ = false;
};
