// The mapping table: one row per mapping of a list, one drop-down or button cell per field, a
// header row above, and a trailing empty row where the next mapping is chosen. Rows learn their
// event from incoming MIDI, and can be inserted, removed, moved, loaded and saved.
#pragma once

#include "host/Pane/Button.h"
#include "host/Pane/DropDownMenu.h"
#include "host/Pane/Wnd.h"
#include "host/midi/mapping/MidiLearner.h"
#include "host/midi/mapping/MidiParameterArray.h"

#include <map>
#include <string>
#include <vector>

namespace Pane {

class CMidiParameterPane;

// The cell colours by the table's colour indexes.
struct MidiParmColors
{
    COLORREF pane = GetSysColor(COLOR_WINDOW);            // 1
    COLORREF cell = GetSysColor(COLOR_WINDOW);            // 2
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);        // 3
    COLORREF selectedCell = RGB(0x33, 0x66, 0xCC);        // 4
    COLORREF selectedText = RGB(0xFF, 0xFF, 0xFF);        // 5
    COLORREF disabledText = GetSysColor(COLOR_GRAYTEXT);  // 6
    COLORREF arrows = GetSysColor(COLOR_BTNTEXT);         // 9
    COLORREF frame = GetSysColor(COLOR_BTNSHADOW);        // 10
    COLORREF header = GetSysColor(COLOR_BTNFACE);         // 11
};

// One row: selecting it is a press anywhere in it.
class CMidiParmGroup : public Group
{
public:
    CMidiParmGroup(CMidiParameterPane* pane, const CRect& rect, int id);
    int OnButtonDown(int button, UINT flags, CPoint point) override;
    bool Selected() const { return selected_; }
    void SetSelected(bool selected) { selected_ = selected; }
    // Moves the group and its cells to the identifiers base + column kind.
    virtual void Renumber(int base);

private:
    CMidiParameterPane* pane_;
    bool selected_ = false;
};

// A drop-down cell: arrows at its right end; a right click opens its list.
class CMidiParmUpDown : public UpDown
{
public:
    static constexpr int kArrowBitmap = 168;
    CMidiParmUpDown(CMidiParameterPane* pane, const CRect& rect, int id);
    int OnButtonDown(int button, UINT flags, CPoint point) override;
    void Draw(CDC* dc, CDC* memDC, const CRect& clip) override;
    void SetListOnClick(bool on) { listOnClick_ = on; }
    // Places the cell with its arrow area at the right end.
    void Place(const CRect& rect);
    const char* GetTypeName() const override { return "ParmUpDown"; }
    std::string GetTypeDescription() const override { return "MIDI Parameter Up/Down Control"; }

private:
    CMidiParameterPane* pane_;
    bool listOnClick_ = true;
};

class CMidiParmButton : public Button
{
public:
    CMidiParmButton(CMidiParameterPane* pane, const CRect& rect, int id);
    int OnButtonDown(int button, UINT flags, CPoint point) override;
    void Draw(CDC* dc, CDC* memDC, const CRect& clip) override;

protected:
    CMidiParameterPane* pane_;
};

// The kill cell: the two frames of bitmap 169, unchecked and checked, on the cell's colour.
class CMidiParmCheck : public CMidiParmButton
{
public:
    static constexpr int kBitmap = 169;
    CMidiParmCheck(CMidiParameterPane* pane, const CRect& rect, int id);
};

class CMidiParameterPane : public Wnd, public IMidiLearner
{
public:
    // Column kinds.
    enum Column : int
    {
        kType,
        kNumber,
        kChannel,
        kLow,
        kHigh,
        kBits,
        kParameter,
        kFrom,
        kTo,
        kKill,
        kChain,
        kMode,
        kColumnKinds,
    };
    // The notification the pane posts its parent when the selection or the rows changed.
    static constexpr int kRowsChanged = 1;

    CMidiParameterPane();

    // list: the edited rows (not owned); mode 0 MIDI to parameter, 1 parameter to MIDI;
    // parameterNames: the plug-in's parameter names by index.
    void Setup(CMidiParameterArray* list, int mode, int firstChannel,
               const std::vector<std::string>& parameterNames);
    void SetList(CMidiParameterArray* list) { list_ = list; }
    CMidiParameterArray* List() const { return list_; }
    int Mode() const { return mode_; }

    void Rebuild();
    void ClearAndRebuild();
    void UpdateRow(int row);
    void SelectRow(int row);
    int GetSelectedRow() const;
    void AddEmptyRow();
    void ResetRows();
    bool MoveRowUp(int row);
    bool MoveRowDown(int row);
    void InsertRow(int row);
    void RemoveRow(int row);
    void ReplaceParameterNames(const std::vector<std::string>& names);
    // A decoded incoming event: the learning rows take it.
    void OnMidiEvent(const CMidiParmEvent& event) override;
    // False when the file could not be written, with the reason in `failure` when given.
    bool SaveMappings(const std::string& path, std::string* failure = nullptr) const;
    bool LoadMappings(const std::string& path, std::string* failure = nullptr);

    // The cell of a row and column kind, or null.
    Control* Cell(int row, int kind) const;
    int RowCount() const { return static_cast<int>(groups_.size()); }
    // A named text list ("Types", "CC", "ParmNames", "0to127" ...), or null.
    const StringList* NamedList(const std::string& name) const;

    void OnControlChanged(Control* control, double value) override;
    void OnControlTextChanged(Control* control, const std::string& text) override;
    void OnContextMenuDefault(CWnd*, Control*, CPoint) override {}
    const char* GetTypeName() const override { return "MidiParmPane"; }
    std::string GetTypeDescription() const override { return "MIDI Parameter Pane"; }

    MidiParmColors colors;

    // Kinds of the lists the hooks below are asked about.
    static constexpr int kTypeList = 0;
    static constexpr int kParameterList = 6;

protected:
    // Hooks for a table of another kind; this one leaves everything as it is. A row learns an
    // event only when OnLearnEvent answers true. BeforeList and AfterList run around the building
    // of the type and parameter lists. ValueFromListIndex and ListIndexFromValue convert between
    // an item of those lists and a row's value, before the callers apply their offset of 2.
    virtual bool OnLearnEvent(const CMidiParmEvent&) { return true; }
    virtual void BeforeList(int /*listKind*/, int /*mode*/, StringList& /*items*/) {}
    virtual void AfterList(int /*listKind*/, int /*mode*/, StringList& /*items*/) {}
    virtual int ValueFromListIndex(int /*listKind*/, int /*mode*/, int index) { return index; }
    virtual int ListIndexFromValue(int /*listKind*/, int /*mode*/, int value) { return value; }

private:
    struct ColumnInfo
    {
        int kind;
        UINT header;
        int percent;
    };
    void buildLists();
    void setParameterNames(const std::vector<std::string>& names);
    const StringList& valueList(int first, int last);
    const char* numberListName(int type) const;
    CMidiParameter* rowAt(int row) const;
    void notifyRowsChanged();
    void setCell(Control* cell, const StringList* items, int item, bool enabled, COLORREF back,
                 COLORREF text);
    void changeType(CMidiParameter& row, int rowIndex, int type);
    void exchangeRows(int a, int b);
    bool moveRow(int row, int step);
    int rowHeight() const;

    CMidiParameterArray* list_ = nullptr;
    int mode_ = 1;
    int firstChannel_ = 0;
    int listOffset_ = 0;
    std::vector<ColumnInfo> columns_;
    std::vector<CMidiParmGroup*> groups_;
    std::vector<Control*> headers_;
    std::map<std::string, StringList> lists_;
    std::string all_, learn_, none_;
};

}  // namespace Pane
