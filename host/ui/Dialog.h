// Dialogs described in code: a template lists the controls (kind, id, text, place in dialog units,
// style); the dialog makes them, exchanges data with its members through DoDataExchange, and
// answers IDOK or IDCANCEL from DoModal. Property pages and sheets are dialogs too.
#pragma once

#include "host/ui/Controls.h"
#include "host/ui/DC.h"
#include "host/ui/DialogUnits.h"
#include "host/ui/Wnd.h"

#include <memory>
#include <string>
#include <vector>

enum class ControlKind
{
    PushButton,
    DefPushButton,
    CheckBox,     // automatic two-state
    ThreeState,   // automatic three-state
    RadioButton,  // automatic; WS_GROUP starts a group
    GroupBox,
    Text,  // static text; SS_CENTER / SS_RIGHT in the style
    Edit,
    ComboBox,  // drop-down list; CBS_DROPDOWN in the style makes it editable
    ListBox,
    Slider,
    Spin,    // up/down arrows for the number in the control made just before it
    Custom,  // a registered window class, named by className
};

struct DialogControl
{
    DialogControl(ControlKind kind_, int id_, std::string text_, CRect units_, DWORD style_ = 0,
                  std::string className_ = {})
        : kind(kind_), id(id_), text(std::move(text_)), units(units_), style(style_),
          className(std::move(className_))
    {}
    ControlKind kind;
    int id;
    std::string text;
    CRect units;  // left, top, right, bottom in dialog units
    DWORD style = 0;
    std::string className;  // for Custom
};

struct DialogTemplate
{
    std::string caption;
    CSize units;  // client size in dialog units
    std::vector<DialogControl> controls;
    std::string fontName = "MS Sans Serif";
    int pointSize = 8;
};

// Templates by resource id, so dialogs can be made by number.
void registerDialogTemplate(UINT id, DialogTemplate dialogTemplate);
const DialogTemplate* findDialogTemplate(UINT id);

class CDialog;

class CDataExchange
{
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate)
    {}
    // Marks the exchange failed (the control with the bad value gets the focus).
    void Fail(CWnd* control);
    bool failed() const { return failed_; }

    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;

private:
    bool failed_ = false;
};

// Exchanges between a dialog's controls and values; from the controls when saving.
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked button of the radio group that starts at id; -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
void DDX_CBString(CDataExchange* dx, int id, std::string& value);
void DDX_CBItemData(CDataExchange* dx, int id, int& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& value);
void DDX_LBString(CDataExchange* dx, int id, std::string& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);
// Binds a member window object to the dialog's control of that id (the member takes its place).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd
{
public:
    CDialog(UINT templateId, CWnd* parent = nullptr);
    CDialog(DialogTemplate dialogTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    // Shows the dialog modally: IDOK, IDCANCEL or what EndDialog was given; -1 when it could not
    // be made.
    virtual INT_PTR DoModal();
    // A modeless dialog (or a page) in a parent window.
    BOOL CreateModeless(CWnd* parent);
    void EndDialog(int result);

    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx) {}

    DialogBaseUnits baseUnits() const { return base_; }
    const DialogTemplate& dialogTemplate() const { return template_; }
    // The control made for an id, as its own type.
    template <typename T>
    T* control(int id) const
    {
        return dynamic_cast<T*>(GetDlgItem(id));
    }
    // Replaces the made control of an id by another window object (DDX_Control).
    bool rebindControl(int id, CWnd& replacement);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override { OnCancel(); }
    // Makes the template's controls in the dialog's client window.
    void buildControls();
    CWnd* ownerWindow_ = nullptr;

private:
    DialogTemplate template_;
    DialogBaseUnits base_;
    CFont dialogFont_;
    std::vector<std::unique_ptr<CWnd>> made_;
    int result_ = IDCANCEL;
    bool ended_ = false;
    bool modal_ = false;
};

// The base units of a dialog font.
DialogBaseUnits dialogBaseUnits(const std::string& fontName, int pointSize);

// Property pages and sheets: a sheet shows its pages in tabs with OK and Cancel; OK exchanges the
// data of every page that was made and answers IDOK.
class CPropertyPage : public CDialog
{
public:
    using CDialog::CDialog;
    virtual BOOL OnSetActive() { return TRUE; }
    virtual BOOL OnKillActive() { return UpdateData(TRUE); }
    void OnOK() override {}
    void OnCancel() override {}
    // The tab's text: the one set, else the template's caption.
    std::string title() const { return title_.empty() ? dialogTemplate().caption : title_; }
    void SetTitle(const std::string& title) { title_ = title; }

private:
    std::string title_;
};

class CPropertySheet : public CDialog
{
public:
    explicit CPropertySheet(const std::string& caption, CWnd* parent = nullptr, UINT selectPage = 0);
    void AddPage(CPropertyPage* page) { pages_.push_back(page); }
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* GetPage(int index) const { return pages_.at(index); }
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::vector<CPropertyPage*> pages_;
    UINT firstPage_;
    GtkWidget* notebook_ = nullptr;
};
