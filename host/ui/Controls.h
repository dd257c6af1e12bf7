// The standard controls of the host's dialogs over GTK widgets: buttons (push, check, three-state,
// radio, group box), static text, edits, combo boxes, list boxes and sliders. Each tells its
// parent through WM_COMMAND notifications (sliders through WM_HSCROLL / WM_VSCROLL).
#pragma once

#include "host/ui/Wnd.h"

#include <string>
#include <vector>

typedef struct _GtkListStore GtkListStore;

using DWORD_PTR = std::uintptr_t;
constexpr int CB_ERR = -1;
constexpr int LB_ERR = -1;

// Control styles of the templates.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_NOTIFY = 0x100;
constexpr DWORD SS_CENTERIMAGE = 0x200;
constexpr DWORD ES_CENTER = 0x1;
constexpr DWORD ES_RIGHT = 0x2;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_PASSWORD = 0x20;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr DWORD CBS_DROPDOWN = 0x2;
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_SORT = 0x100;
constexpr DWORD LBS_NOTIFY = 0x1;
constexpr DWORD LBS_SORT = 0x2;
constexpr DWORD LBS_MULTIPLESEL = 0x8;  // a click toggles a line's selection
constexpr DWORD LBS_EXTENDEDSEL = 0x800;
constexpr DWORD TBS_VERT = 0x2;

class CControl : public CWnd
{
public:
    // Makes the widget of this control and places it in the parent.
    virtual BOOL CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                               UINT id) = 0;

protected:
    void notifyParent(int code);
    void applyFont() override;
    // While true, widget changes made by the program send no notification.
    bool quiet_ = false;
};

class CButton : public CControl
{
public:
    ~CButton() override;
    BOOL CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                       UINT id) override;
    BOOL Create(const std::string& text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
    {
        return CreateControl(text, style, rect, parent, id);
    }
    int GetCheck() const { return check_; }
    void SetCheck(int check);
    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() const override;
    UINT kind() const { return style_ & BS_TYPEMASK; }

private:
    static void clicked(GtkWidget*, void* data);
    void showCheck();
    int check_ = BST_UNCHECKED;
    GtkWidget* radioPartner_ = nullptr;
};

class CStatic : public CControl
{
public:
    BOOL CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                       UINT id) override;
    void SetWindowText(const std::string& text) override;

protected:
    GtkWidget* labelWidget() const { return label_; }

private:
    GtkWidget* label_ = nullptr;
};

class CEdit : public CControl
{
public:
    BOOL CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                       UINT id) override;
    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() const override;
    void SetSel(int start, int end);
    void SetLimitText(UINT max);
    void SetReadOnly(BOOL readOnly = TRUE);

private:
    GtkWidget* editable_ = nullptr;  // the entry, or the text view of a multi-line edit
};

// The item list that combo and list boxes share: texts with item data, kept in step with the
// widget's rows, sorted on adding when the style asks for it.
class CItemControl : public CControl
{
public:
    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const { return static_cast<int>(items_.size()); }
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    // The first item after startAfter (-1: from the start) whose text equals text without case.
    int FindStringExact(int startAfter, const std::string& text) const;
    virtual int GetCurSel() const = 0;
    virtual int SetCurSel(int index) = 0;

protected:
    std::string textAt(int index) const;
    int findFrom(int startAfter, const std::string& text, bool prefixOnly) const;
    virtual bool sorted() const = 0;
    virtual void insertRow(int index, const std::string& text) = 0;
    virtual void removeRow(int index) = 0;
    virtual void clearRows() = 0;

private:
    struct Item
    {
        std::string text;
        DWORD_PTR data = 0;
    };
    std::vector<Item> items_;
};

class CComboBox : public CItemControl
{
public:
    BOOL CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                       UINT id) override;
    int GetCurSel() const override;
    int SetCurSel(int index) override;
    void GetLBText(int index, std::string& text) const { text = textAt(index); }
    int SelectString(int startAfter, const std::string& text);
    // The text of an editable combo's entry, else the selected item's.
    std::string GetWindowText() const override;
    void SetWindowText(const std::string& text) override;

protected:
    bool sorted() const override { return (style_ & CBS_SORT) != 0; }
    void insertRow(int index, const std::string& text) override;
    void removeRow(int index) override;
    void clearRows() override;
};

class CListBox : public CItemControl
{
public:
    BOOL CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                       UINT id) override;
    int GetCurSel() const override;
    int SetCurSel(int index) override;
    void GetText(int index, std::string& text) const { text = textAt(index); }
    // Lines of a multiple-selection list: whether one is selected, and selecting one (-1: all).
    int GetSel(int index) const;
    int SetSel(int index, BOOL select = TRUE);
    int GetSelCount() const;

protected:
    bool sorted() const override { return (style_ & LBS_SORT) != 0; }
    void insertRow(int index, const std::string& text) override;
    void removeRow(int index) override;
    void clearRows() override;

private:
    GtkWidget* view_ = nullptr;
    GtkListStore* store_ = nullptr;
};

class CSliderCtrl : public CControl
{
public:
    BOOL CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                       UINT id) override;
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    void GetRange(int& minimum, int& maximum) const;
    void SetPos(int position);
    int GetPos() const;
    void SetPageSize(int size);
    void SetTicFreq(int) {}

private:
    GtkWidget* scale_ = nullptr;
};

// Up/down arrows beside a number field (its buddy: the control made just before it in the same
// parent): each arrow steps the buddy's number by one within the range, and the buddy tells its
// parent as typing does.
class CSpinButtonCtrl : public CControl
{
public:
    BOOL CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                       UINT id) override;
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    CWnd* GetBuddy() const;
    // The buddy's number within the range (a text that is no number counts as 0).
    int GetPos() const;
    void SetPos(int position);
    // One step up (+1) or down (-1), as the arrows do.
    void Step(int delta);

private:
    int lower_ = 0;
    int upper_ = 100;
    HWND buddy_ = 0;
};

// Combo boxes by item data.
int GetComboItemData(CComboBox* combo);
int SelectComboItemData(CComboBox* combo, int value);
int AddComboItem(CComboBox* combo, const std::string& text, int data);
