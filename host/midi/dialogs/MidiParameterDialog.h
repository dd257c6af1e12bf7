// The mapping dialog: the table of one mapping list of the loaded plug-in with the buttons that
// insert, remove, move, reset, load and save rows. Edits act on the list at once; OK keeps the
// complete rows, Cancel restores the rows the dialog opened with.
#pragma once

#include "host/midi/dialogs/MidiParameterPane.h"
#include "host/ui/Dialog.h"

#include <memory>
#include <string>
#include <vector>

constexpr UINT IDD_MIDI_PARAMETERS = 167;

enum : int
{
    IDC_MAPPING_TABLE = 1150,
    IDC_MAPPING_INSERT = 1192,
    IDC_MAPPING_REMOVE = 1193,
    IDC_MAPPING_UP = 1194,
    IDC_MAPPING_DOWN = 1195,
    IDC_MAPPING_LOAD = 1182,
    IDC_MAPPING_SAVE = 1183,
    IDC_MAPPING_RESET = 1118,
};

class CMidiParameterDlg : public CDialog
{
public:
    explicit CMidiParameterDlg(CWnd* parent = nullptr);
    ~CMidiParameterDlg() override;

    // list: the plug-in's list (not owned); parameterNames: the plug-in's parameter names;
    // moduleName: the file name the file dialogs suggest.
    virtual void SetData(CMidiParameterArray* list, int mode, int firstChannel, const std::string& title,
                         std::vector<std::string> parameterNames, std::string moduleName = {});
    // With a list: edits that one from now on (a new cancel copy); without: restores the current
    // list from the cancel copy. The table is built again.
    virtual void SetList(CMidiParameterArray* list);
    // Opens the dialog without running it modally (a dialog made with new): OK and Cancel then close
    // its window, and it deletes itself once the window is gone.
    virtual BOOL Create(CWnd* parent);
    virtual void TakeCancelCopy();
    virtual void RestoreFromCancelCopy();

    Pane::CMidiParameterPane& Pane() { return pane_; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // OK and Cancel of a dialog that is not modal: the window goes now, the object at the next
    // pass of the main loop (outside the handler that asked).
    void closeModeless();
    void updateButtons();
    void loadMappings();
    void saveMappings();

    CMidiParameterArray* list_ = nullptr;
    int mode_ = 1;
    int firstChannel_ = 0;
    std::string title_;
    std::vector<std::string> parameterNames_;
    std::string moduleName_;
    std::unique_ptr<CMidiParameterArray> cancelCopy_;
    Pane::CMidiParameterPane pane_;
    bool modeless_ = false;
};
