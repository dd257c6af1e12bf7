/*
 * Shows one mapping list as an editable table and writes edits straight into that list. Control
 * ids tie the two together: a row's group has id (row + 1) * 1000 and its cells add their column
 * kind, so a callback recovers row and column from the id alone. Setup fills the named item lists
 * and picks the columns, Rebuild creates or moves controls to match the list, and UpdateRow copies
 * one mapping into its cells. Edits come back through OnControlChanged as list indexes, typed text
 * being turned into an index first. The list and the row groups must stay in step, and the list
 * ends with an empty row for the next entry.
 */
#include "host/midi/dialogs/MidiParameterPane.h"

#include "host/Pane/Graphics.h"
#include "host/Pane/Text.h"
#include "host/midi/filters/MidiNote.h"
#include "host/ui/Resources.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

namespace Pane {

namespace {

constexpr UINT kAllText = 137, kLearnText = 637, kNoneText = 600;
constexpr UINT kTypeTextBase = 601, kModeTextBase = 650;

// One column of a layout: the cell kind that ends up in the control id, the string id of the
// heading, and the share of the client width. The shares of a layout add up to 100.
struct ColumnEntry
{
    int kind;
    UINT header;
    int percent;
};

// Layout for mode 0. Column order carries meaning: UpdateRow disables what stands right of kChain
// when a row is chained, here the parameter, mode, from and to cells.
constexpr ColumnEntry kMidiToParameterColumns[] = {
    {CMidiParameterPane::kType, 630, 12},      {CMidiParameterPane::kNumber, 631, 11},
    {CMidiParameterPane::kChannel, 636, 7},    {CMidiParameterPane::kLow, 632, 7},
    {CMidiParameterPane::kHigh, 633, 7},       {CMidiParameterPane::kBits, 638, 5},
    {CMidiParameterPane::kKill, 639, 4},       {CMidiParameterPane::kChain, 635, 3},
    {CMidiParameterPane::kParameter, 634, 22}, {CMidiParameterPane::kMode, 641, 8},
    {CMidiParameterPane::kFrom, 632, 7},       {CMidiParameterPane::kTo, 633, 7},
};
// Layout for the other mode. The parameter side stands left of kChain, so a chained row keeps it
// and loses the MIDI cells. There are no kKill and kMode columns, so Cell returns null for those
// kinds.
constexpr ColumnEntry kParameterToMidiColumns[] = {
    {CMidiParameterPane::kParameter, 634, 25}, {CMidiParameterPane::kFrom, 632, 8},
    {CMidiParameterPane::kTo, 633, 8},         {CMidiParameterPane::kChain, 635, 4},
    {CMidiParameterPane::kType, 630, 15},      {CMidiParameterPane::kNumber, 631, 11},
    {CMidiParameterPane::kChannel, 636, 8},    {CMidiParameterPane::kLow, 632, 8},
    {CMidiParameterPane::kHigh, 633, 8},       {CMidiParameterPane::kBits, 638, 5},
};

// These types share the "CC" number list and the rule that a fourteen-bit value needs a controller
// number from 0 to 31, since MIDI pairs those with 32 to 63 for the low part.
bool isControllerType(int type)
{
    return type == kMapCC || type == kMapCCRelative2C || type == kMapCCRelativeBin ||
           type == kMapCCRelativeSB;
}

// The families whose rows keep their number when the type changes within them.
int familyOf(int type)
{
    if (isControllerType(type))
        return 1;
    if (type == kMapNoteOnVelocity || type == kMapNoteOffVelocity || type == kMapNoteOnOffVelocity)
        return 2;
    if (type == kMapNoteOnKey || type == kMapNoteOffKey || type == kMapNoteOnOffKey)
        return 3;
    return -1 - type;  // a family of its own
}

// A negative min7 or min14 marks a width the type does not have; with neither, the low, high and
// width cells do not apply.
bool allowsWidth(const SMidiMapTypeInfo* info)
{
    return info != nullptr && (info->min7 >= 0 || info->min14 >= 0);
}

bool allowsBothWidths(const SMidiMapTypeInfo* info)
{
    return info != nullptr && info->min7 >= 0 && info->min14 >= 0;
}

// Numbers first..last as items, nested in submenus of 16, 256 and 4096 as the length needs.
void appendNumbers(StringList& items, int first, int last, const std::function<std::string(int)>& text)
{
    // Both ends are included. 128 numbers give eight submenus of 16; 16384 give four of 4096,
    // which the recursion splits into 256s and then 16s.
    const int count = last - first + 1;
    if (count <= 16) {
        for (int n = first; n <= last; ++n)
            items.push_back(text(n));
        return;
    }
    const int chunk = count <= 256 ? 16 : count <= 4096 ? 256 : 4096;
    for (int start = first; start <= last; start += chunk) {
        const int end = std::min(last, start + chunk - 1);
        // ">" opens a submenu and "<" closes it. Cells address these lists by number, so the
        // markers must not count as entries.
        items.push_back(">" + std::to_string(start) + "-" + std::to_string(end));
        appendNumbers(items, start, end, text);
        items.push_back("<");
    }
}

// Items grouped in submenus of `size` (and size², size³ as needed), titled by their indexes.
void appendGrouped(StringList& items, const StringList& source, size_t first, size_t last, size_t size)
{
    // Both ends are included, so the source must not be empty: the caller's size() - 1 would wrap
    // around.
    const size_t count = last - first + 1;
    if (count <= size) {
        items.insert(items.end(), source.begin() + static_cast<std::ptrdiff_t>(first),
                     source.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        return;
    }
    size_t chunk = size;
    // Finds the smallest chunk that leaves at most `size` submenus on this level. With size 30,
    // 100 items give 0-29, 30-59, 60-89 and 90-99; 1000 items give 0-899 and 900-999, which are
    // split again by 30.
    while (chunk * size < count)
        chunk *= size;
    for (size_t start = first; start <= last; start += chunk) {
        const size_t end = std::min(last, start + chunk - 1);
        items.push_back(">" + std::to_string(start) + "-" + std::to_string(end));
        appendGrouped(items, source, start, end, size);
        items.push_back("<");
    }
}

// An integer from typed text; false when the text holds none.
bool readInteger(const std::string& text, int& value)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    size_t end = text.find_last_not_of(" \t") + 1;
    long long wide = 0;
    auto [stop, error] = std::from_chars(text.data() + begin, text.data() + end, wide);
    // The whole trimmed text must be the number, so "12a" is refused. So is "+5", because
    // from_chars takes no plus sign.
    if (error != std::errc() || stop != text.data() + end)
        return false;
    // Values beyond int are pinned to its ends rather than refused, which lets the callers clamp
    // them to their own range.
    value = static_cast<int>(std::clamp<long long>(wide, INT32_MIN, INT32_MAX));
    return true;
}

// A decimal from typed text, commas read as points; false when the text holds none.
bool readDecimal(std::string text, double& value)
{
    std::replace(text.begin(), text.end(), ',', '.');
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    size_t end = text.find_last_not_of(" \t") + 1;
    auto [stop, error] = std::from_chars(text.data() + begin, text.data() + end, value);
    // from_chars also accepts "inf" and "nan", hence the finite test. "0,5" reads as 0.5, while
    // "1,000.5" becomes "1.000.5" and is refused. The value may be written even when the result is
    // false.
    return error == std::errc() && stop == text.data() + end && std::isfinite(value);
}

}  // namespace

// Row groups and cells.

CMidiParmGroup::CMidiParmGroup(CMidiParameterPane* pane, const CRect& rect, int id)
    : Group(pane, rect, id), pane_(pane)
{}

// Takes the row from the group's id, so the ids must be renumbered whenever rows change places.
int CMidiParmGroup::OnButtonDown(int, UINT, CPoint)
{
    pane_->SelectRow(GetId() / 1000 - 1);
    return 1;
}

// Moves the group and its cells to another row's id range and keeps the column kind in the last
// three digits: Renumber(2000) turns cell 3007 into 2007. It leaves the rectangles alone; Rebuild
// sets those.
void CMidiParmGroup::Renumber(int base)
{
    for (Control* cell : Children())
        cell->SetId(base + cell->GetId() % 1000);
    SetId(base);
}

CMidiParmUpDown::CMidiParmUpDown(CMidiParameterPane* pane, const CRect& rect, int id)
    : UpDown("", pane, rect, id), pane_(pane)
{
    SetBgColor(static_cast<int>(pane->colors.cell), kMarkOnly);
    SetDropColor(static_cast<int>(pane->colors.arrows), kMarkOnly);
    Place(rect);
}

CMidiParmCheck::CMidiParmCheck(CMidiParameterPane* pane, const CRect& rect, int id)
    : CMidiParmButton(pane, rect, id)
{
    // If the bitmap does not load, the cell has no face and UpdateRow writes a check mark as text
    // instead.
    if (Bitmap* frames = ::Pane::LoadBitmap(kBitmap)) {
        frames->frameRows = 2;
        SetFaceBitmap(frames, false, kMarkOnly);
        SetTransparentColor(RGB(255, 255, 255), kMarkOnly);
    }
}

// Use this instead of SetRect to move the cell, because the drop button has a rectangle of its own
// that must follow. The button sits one pixel inside the right edge, half the cell height wide: 8
// pixels for a height of 17.
void CMidiParmUpDown::Place(const CRect& rect)
{
    SetRect(rect, kMarkOnly);
    CRect inner = rect;
    inner.DeflateRect(1, 1);
    const int width = std::max(1, rect.Height() / 2);
    SetDropRect(CRect(inner.right - width, inner.top, inner.right, inner.bottom), true, kMarkOnly);
    LoadDropBitmap(kArrowBitmap);
}

int CMidiParmUpDown::OnButtonDown(int button, UINT flags, CPoint point)
{
    // The row is selected before anything else, so a click on a disabled cell still selects it.
    if (CMidiParmGroup* row = dynamic_cast<CMidiParmGroup*>(GetParent()))
        row->OnButtonDown(button, flags, point);
    if (button == kRightButton) {
        // UpdateRow turns listOnClick_ off for the from and to cells, where a right click
        // therefore does no more than select the row.
        if (listOnClick_ && IsEnabled())
            return TrackMenu(CPoint(rect_.left, rect_.bottom));
        return 1;
    }
    return IsEnabled() ? UpDown::OnButtonDown(button, flags, point) : 1;
}

void CMidiParmUpDown::Draw(CDC* dc, CDC* memDC, const CRect& clip)
{
    UpDown::Draw(dc, memDC, clip);
    // The frame goes on after the base class has painted, otherwise the face would cover it.
    CBrush frame(pane_->colors.frame);
    dc->FrameRect(&rect_, &frame);
}

CMidiParmButton::CMidiParmButton(CMidiParameterPane* pane, const CRect& rect, int id)
    : Button("", pane, rect, id, Button::Trigger), pane_(pane)
{
    SetTextColor(pane->colors.text, kMarkOnly);
    SetBgColor(static_cast<int>(pane->colors.cell), kMarkOnly);
}

int CMidiParmButton::OnButtonDown(int button, UINT flags, CPoint point)
{
    // As in the up-down cells, the row is selected even if the button itself is disabled and
    // ignores the press.
    if (CMidiParmGroup* row = dynamic_cast<CMidiParmGroup*>(GetParent()))
        row->OnButtonDown(button, flags, point);
    return IsEnabled() ? Button::OnButtonDown(button, flags, point) : 1;
}

void CMidiParmButton::Draw(CDC* dc, CDC* memDC, const CRect& clip)
{
    Button::Draw(dc, memDC, clip);
    CBrush frame(pane_->colors.frame);
    dc->FrameRect(&rect_, &frame);
}

// The table.

CMidiParameterPane::CMidiParameterPane() = default;

// The order matters: buildLists reads mode_, firstChannel_ and the loaded texts, and the cells
// made at the end need both the lists and the columns. Without a window Rebuild returns early, so
// it must run again once the window exists.
void CMidiParameterPane::Setup(CMidiParameterArray* list, int mode, int firstChannel,
                               const std::vector<std::string>& parameterNames)
{
    list_ = list;
    mode_ = mode;
    firstChannel_ = firstChannel;
    // Difference between a list index and the stored value. In mode 0 the number and channel lists
    // start with the "all" entry, which stands for -1, so index 0 is -1 and index 8 is 7. In the
    // other mode index and value are equal.
    listOffset_ = mode == 0 ? -1 : 0;
    SetAutoScroll(true);
    SetBkColor(static_cast<int>(colors.pane));
    StartTimer(100);
    if (all_.empty()) {
        all_ = loadString(kAllText);
        learn_ = loadString(kLearnText);
        none_ = loadString(kNoneText);
    }
    buildLists();
    setParameterNames(parameterNames);
    columns_.clear();
    if (mode == 0)
        for (const ColumnEntry& entry : kMidiToParameterColumns)
            columns_.push_back({entry.kind, entry.header, entry.percent});
    else
        for (const ColumnEntry& entry : kParameterToMidiColumns)
            columns_.push_back({entry.kind, entry.header, entry.percent});
    ClearAndRebuild();
}

// Refills the lists in place. Except for the range lists made by valueList, their contents depend
// on the mode, the first channel or string resources, so this runs on every Setup.
void CMidiParameterPane::buildLists()
{
    const bool withAll = mode_ == 0;
    auto numbers = [&](const char* name, int last) {
        StringList& items = lists_[name];
        items.clear();
        if (withAll)
            items.push_back(all_);
        appendNumbers(items, 0, last, [](int n) { return std::to_string(n); });
    };
    StringList& types = lists_["Types"];
    types.clear();
    // Whatever BeforeList puts ahead shifts the later entries; ListIndexFromValue and
    // ValueFromListIndex have to allow for it.
    BeforeList(kTypeList, mode_, types);
    types.push_back(learn_);
    for (int type = -1; type <= kMapKeyCode; ++type) {
        std::string text;
        const bool named = loadString(static_cast<UINT>(type < 0 ? kNoneText : kTypeTextBase + type), text);
        // A type that is not offered still takes its place as a hidden entry. Leaving it out would
        // shift the types after it, and their index would no longer be the type plus 2.
        const bool hidden = !named || (mode_ == 1 && type == kMapTimer);
        types.push_back(hidden ? "-H:" + text : text);
    }
    AfterList(kTypeList, mode_, types);
    StringList& channels = lists_["Channel"];
    channels.clear();
    if (withAll)
        channels.push_back(all_);
    // The labels start at firstChannel_, but the stored channel runs from 0 to 15: with a first
    // channel of 1, channel 0 is shown as "1".
    for (int n = 0; n < 16; ++n)
        channels.push_back(std::to_string(firstChannel_ + n));
    numbers("Velocity", 127);
    numbers("XRPN", 16383);
    numbers("HUIFader", 7);
    numbers("HUIEncoder", 13);
    numbers("HUISwitch", 239);
    numbers("Scancode", 255);
    StringList& notes = lists_["NoteNames"];
    notes.clear();
    if (withAll)
        notes.push_back(all_);
    CMidiNote names;
    // Eleven octave submenus; the last one holds just the notes 120 to 127, hence the limit of 128
    // in the inner loop.
    for (int octave = 0; octave * 12 < 128; ++octave) {
        notes.push_back(">" + loadString(138) + " " + std::to_string(names.GetOctave(octave * 12)));
        for (int note = octave * 12; note < std::min(128, octave * 12 + 12); ++note)
            notes.push_back(names.GetName(note, true));
        notes.push_back("<");
    }
    StringList& controllers = lists_["CC"];
    controllers.clear();
    if (withAll)
        controllers.push_back(all_);
    appendNumbers(controllers, 0, 127, [](int n) {
        std::string name;
        // A controller without a name in the resources is listed by its number alone.
        return loadString(static_cast<UINT>(300 + n), name) ? std::to_string(n) + " " + name
                                                            : std::to_string(n);
    });
    StringList& values = lists_["ParmValues"];
    values.clear();
    // 1001 entries from 0.000 to 1.000, so the index is the value times 1000. UpdateRow and
    // OnControlChanged convert with that factor.
    for (int n = 0; n <= 1000; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "%.3f", n / 1000.0);
        values.push_back(text);
    }
    lists_["7_14"] = {"7", "14"};
    StringList& modes = lists_["Modes"];
    modes.clear();
    for (UINT n = 0; n < 8; ++n)
        modes.push_back(loadString(kModeTextBase + n));
}

void CMidiParameterPane::setParameterNames(const std::vector<std::string>& names)
{
    const size_t count = names.size();
    // Digits needed for the highest index, so unnamed parameters line up: with 100 parameters,
    // index 7 becomes "#07". It is a minimum width, so larger indexes are not cut.
    const int digits = count <= 10 ? 1 : count <= 100 ? 2 : count <= 1000 ? 3 : 4;
    StringList shown;
    for (size_t index = 0; index < count; ++index) {
        std::string name = names[index];
        const size_t begin = name.find_first_not_of(" \t");
        name = begin == std::string::npos ? std::string()
                                          : name.substr(begin, name.find_last_not_of(" \t") - begin + 1);
        if (name.empty()) {
            char text[32];
            std::snprintf(text, sizeof text, "#%0*zu", digits, index);
            name = text;
        } else if (name[0] == '-' || name[0] == '<' || name[0] == '>') {
            // A leading "-", "<" or ">" would be read as a menu marker, so a space is put in front
            // of it.
            name = " " + name;
        }
        shown.push_back(name);
    }
    StringList& items = lists_["ParmNames"];
    items.clear();
    BeforeList(kParameterList, mode_, items);
    // Learn and none come before the first parameter. That is the 2 which UpdateRow adds to the
    // index and OnControlChanged takes off again.
    items.push_back(learn_);
    items.push_back(none_);
    if (!shown.empty())
        appendGrouped(items, shown, 0, shown.size() - 1, 30);
    AfterList(kParameterList, mode_, items);
}

void CMidiParameterPane::ReplaceParameterNames(const std::vector<std::string>& names)
{
    setParameterNames(names);
    ClearAndRebuild();
}

// Lists are made on first use and kept under a name such as "0to127". The text depends on nothing
// but the two ends, so Setup need not discard them.
const StringList& CMidiParameterPane::valueList(int first, int last)
{
    const std::string name = std::to_string(first) + "to" + std::to_string(last);
    auto found = lists_.find(name);
    if (found == lists_.end()) {
        StringList items;
        appendNumbers(items, first, last, [](int n) { return std::to_string(n); });
        found = lists_.emplace(name, std::move(items)).first;
    }
    return found->second;
}

const StringList* CMidiParameterPane::NamedList(const std::string& name) const
{
    auto found = lists_.find(name);
    return found == lists_.end() ? nullptr : &found->second;
}

// Gives the list for the number column, or null if the type has none, which disables the cell. For
// notes the number is the part that is not the value: the velocity types pick a note by name, the
// key types a plain number from 0 to 127.
const char* CMidiParameterPane::numberListName(int type) const
{
    switch (type) {
    case kMapCC:
    case kMapCCRelative2C:
    case kMapCCRelativeBin:
    case kMapCCRelativeSB:
        return "CC";
    case kMapRPN:
    case kMapNRPN:
        return "XRPN";
    case kMapNoteOnVelocity:
    case kMapNoteOffVelocity:
    case kMapPolyAftertouch:
    case kMapNoteOnOffVelocity:
        return "NoteNames";
    case kMapNoteOnKey:
    case kMapNoteOffKey:
    case kMapPolyAftertouchKey:
    case kMapNoteOnOffKey:
        return "Velocity";
    case kMapHuiFader:
        return "HUIFader";
    case kMapHuiEncoder:
        return "HUIEncoder";
    case kMapHuiSwitch:
        return "HUISwitch";
    case kMapKeyCode:
        return "Scancode";
    default:
        return nullptr;
    }
}

// Null for a row outside the list. Heading controls have ids below 1000 and so come out as row -1,
// which makes the callbacks ignore them.
CMidiParameter* CMidiParameterPane::rowAt(int row) const
{
    return list_ != nullptr && row >= 0 && row < list_->GetSize() ? list_->GetAt(row) : nullptr;
}

int CMidiParameterPane::rowHeight() const
{
    return GetFontCellSize(GetPointFont("MS Sans Serif", 8, false, false, false)).cy + 3;
}

// Needs a list; the callers check for it. The row object passes to the list.
void CMidiParameterPane::AddEmptyRow()
{
    auto row = std::make_unique<CMidiParameter>();
    row->SetParameter(list_->GetDefaultParameter());
    list_->Add(std::move(row));
}

// Finds a cell by the last three digits of its id. Null for a row without controls yet or a kind
// the current layout lacks.
Control* CMidiParameterPane::Cell(int row, int kind) const
{
    if (row < 0 || row >= RowCount())
        return nullptr;
    for (Control* cell : groups_[static_cast<size_t>(row)]->Children())
        if (cell->GetId() % 1000 == kind)
            return cell;
    return nullptr;
}

// Brings the controls in line with the list and reuses those that exist, so it may run from within
// a cell's own callback. It does not delete surplus groups: code that shortens the list must
// remove them first or call ClearAndRebuild.
void CMidiParameterPane::Rebuild()
{
    if (list_ == nullptr || GetSafeHwnd() == 0)
        return;
    // Keeps an empty row at the end. The size test comes first because an empty list has no last
    // row to ask.
    if (list_->GetSize() == 0 || list_->GetAt(list_->GetSize() - 1)->Type() != kMapNone)
        AddEmptyRow();
    CFont* font = GetPointFont("MS Sans Serif", 8, false, false, false);
    const int height = rowHeight();
    CRect client;
    GetClientRect(&client);
    const int rows = list_->GetSize();
    // One row height more than the list for the headings, and a pixel for the bottom edge.
    UpdateScrollRange(client.Width(), height * (rows + 1) + 1);
    // Column edges: each column its share of the width, the last one to the right edge.
    std::vector<int> edges{0};
    double sum = 0;
    for (size_t c = 0; c < columns_.size(); ++c) {
        sum += client.Width() * columns_[c].percent / 100.0;
        // Rounding the running sum instead of each width keeps errors from adding up. At a width
        // of 333, shares of 12 and 11 percent give edges at 39 and 76, and the last edge is pinned
        // to the full width.
        edges.push_back(c + 1 == columns_.size() ? client.Width() : static_cast<int>(std::floor(sum)));
    }
    for (size_t c = 0; c < columns_.size(); ++c) {
        const CRect rect(edges[c], 0, edges[c + 1], height);
        if (c < headers_.size()) {
            headers_[c]->SetRect(rect, kMarkOnly);
            continue;
        }
        auto* header = new BorderText(loadString(columns_[c].header), this, rect, static_cast<int>(c));
        header->SetFont(font);
        header->SetBgColor(static_cast<int>(colors.header), kMarkOnly);
        header->SetAttribute("align", "center", kMarkOnly);
        headers_.push_back(header);
    }
    for (int r = 0; r < rows; ++r) {
        const int top = height * (r + 1);
        const CRect rowRect(0, top, client.Width(), top + height);
        const int base = (r + 1) * 1000;
        if (r < RowCount()) {
            groups_[static_cast<size_t>(r)]->SetRect(rowRect, kMarkOnly);
        } else {
            auto* group = new CMidiParmGroup(this, rowRect, base);
            groups_.push_back(group);
        }
        CMidiParmGroup* group = groups_[static_cast<size_t>(r)];
        for (size_t c = 0; c < columns_.size(); ++c) {
            const int kind = columns_[c].kind;
            const CRect rect(edges[c], top, edges[c + 1], top + height);
            if (Control* cell = Cell(r, kind)) {
                // An up-down cell needs Place so that its drop button moves along.
                if (auto* upDown = dynamic_cast<CMidiParmUpDown*>(cell))
                    upDown->Place(rect);
                else
                    cell->SetRect(rect, kMarkOnly);
                continue;
            }
            Control* cell = nullptr;
            if (kind == kKill) {
                cell = new CMidiParmCheck(this, rect, base + kind);
            } else if (kind == kChain) {
                cell = new CMidiParmButton(this, rect, base + kind);
                cell->SetFont(font);
            } else {
                auto* upDown = new CMidiParmUpDown(this, rect, base + kind);
                upDown->SetFont(font);
                // Type, parameter and mode are chosen from their lists alone; OnControlTextChanged
                // has no case for them.
                upDown->SetInPlaceEdit(kind != kType && kind != kParameter && kind != kMode);
                cell = upDown;
            }
            group->AddControl(cell);
        }
    }
    for (int r = 0; r < rows; ++r)
        UpdateRow(r);
    UpdateScrollRange(client.Width(), height * (rows + 1) + 1);
    InvalidateArea(nullptr, kRedraw);
}

// Starts over with new controls, for when the rows, the columns or the lists were replaced. The
// two vectors hold pointers to the deleted controls and must be emptied before Rebuild looks at
// them. Row selection is lost. Do not call it from a cell's callback, as that cell would be
// deleted.
void CMidiParameterPane::ClearAndRebuild()
{
    DeleteControlsAt(0, Controls().size());
    groups_.clear();
    headers_.clear();
    Rebuild();
}

// Sets a cell's look without drawing; UpdateRow redraws the row once at the end. An up-down cell
// that does not apply loses its list and shows "--". For buttons the items and the index are
// ignored.
void CMidiParameterPane::setCell(Control* cell, const StringList* items, int item, bool enabled,
                                 COLORREF back, COLORREF text)
{
    if (cell == nullptr)
        return;
    cell->SetBgColor(static_cast<int>(back), kMarkOnly);
    if (auto* upDown = dynamic_cast<CMidiParmUpDown*>(cell)) {
        if (!enabled) {
            upDown->UseItems(nullptr);
            upDown->SetText("--", kMarkOnly);
            upDown->SetTextColor(colors.disabledText, kMarkOnly);
        } else {
            // The items must be set before the value, which is an index into them.
            upDown->UseItems(items);
            upDown->SetValue(item, kMarkOnly);
            upDown->SetTextColor(text, kMarkOnly);
        }
    } else {
        cell->SetTextColor(enabled ? text : colors.disabledText, kMarkOnly);
    }
    cell->SetEnabled(enabled, kMarkOnly);
}

void CMidiParameterPane::UpdateRow(int row)
{
    CMidiParameter* mapping = rowAt(row);
    if (mapping == nullptr || row >= RowCount())
        return;
    CMidiParmGroup* group = groups_[static_cast<size_t>(row)];
    const COLORREF back = group->Selected() ? colors.selectedCell : colors.cell;
    const COLORREF text = group->Selected() ? colors.selectedText : colors.text;
    const SMidiMapTypeInfo* info = MidiMapTypeInfo(mapping->Type());
    const int minimum = mapping->Minimum(), maximum = mapping->Maximum();
    bool chainSeen = false;
    for (const ColumnInfo& column : columns_) {
        Control* cell = Cell(row, column.kind);
        // Cells right of a set chain flag are disabled.
        const bool chained = chainSeen && mapping->Chain();
        switch (column.kind) {
        case kType:
            // The 2 skips the learn and none entries: type 0 is index 2, provided
            // ListIndexFromValue leaves the value as it is.
            setCell(cell, NamedList("Types"), ListIndexFromValue(kTypeList, mode_, mapping->Type()) + 2,
                    !chained, back, text);
            break;
        case kNumber: {
            const char* list = info != nullptr && info->hasNumber ? numberListName(mapping->Type()) : nullptr;
            setCell(cell, list ? NamedList(list) : nullptr, mapping->Number() - listOffset_,
                    list != nullptr && !chained, back, text);
            break;
        }
        case kChannel:
            setCell(cell, NamedList("Channel"), mapping->Channel() - listOffset_,
                    info != nullptr && info->hasChannel && mapping->Type() >= 0 && !chained, back, text);
            break;
        case kLow:
        case kHigh:
            // The low and high lists start at the type's minimum, so the index is the value less
            // the minimum. OnControlChanged adds it again.
            if (allowsWidth(info) && mapping->Type() >= 0 && maximum >= minimum)
                setCell(cell, &valueList(minimum, maximum),
                        (column.kind == kLow ? mapping->Low() : mapping->High()) - minimum, !chained, back,
                        text);
            else
                setCell(cell, nullptr, 0, false, back, text);
            break;
        case kBits: {
            bool enabled = allowsBothWidths(info) && !chained;
            // This also covers -1, the row that takes every controller number.
            if (isControllerType(mapping->Type()) && (mapping->Number() < 0 || mapping->Number() > 31))
                enabled = false;
            if (allowsWidth(info) && mapping->Type() >= 0) {
                // Passed as enabled first so that the width stays readable as 7 or 14; disabling
                // through setCell would replace it with "--".
                setCell(cell, NamedList("7_14"), mapping->Fourteen() ? 1 : 0, true, back, text);
                cell->SetEnabled(enabled, kMarkOnly);
                if (!enabled)
                    cell->SetTextColor(colors.disabledText, kMarkOnly);
            } else {
                setCell(cell, nullptr, 0, false, back, text);
                cell->SetText("-", kMarkOnly);
            }
            break;
        }
        case kParameter:
            setCell(cell, NamedList("ParmNames"),
                    ListIndexFromValue(kParameterList, mode_, mapping->Parameter()) + 2, !chained, back,
                    text);
            break;
        case kFrom:
        case kTo: {
            const double value = column.kind == kFrom ? mapping->From() : mapping->To();
            // Rounded, because the product can land just below the whole number and truncation
            // would show the entry before it.
            setCell(cell, NamedList("ParmValues"), static_cast<int>(std::lround(value * 1000)), !chained,
                    back, text);
            if (auto* upDown = dynamic_cast<CMidiParmUpDown*>(cell))
                upDown->SetListOnClick(false);
            break;
        }
        case kKill:
            if (cell != nullptr) {
                cell->SetValue(mapping->Kill() ? 1 : 0, kMarkOnly);
                // Without its bitmap the cell shows a check mark as text.
                if (static_cast<CMidiParmCheck*>(cell)->GetFaceBitmap() == nullptr)
                    cell->SetText(mapping->Kill() ? "\xE2\x9C\x93" : "", kMarkOnly);
                setCell(cell, nullptr, 0, !chained, back, text);
            }
            break;
        case kChain:
            if (cell != nullptr) {
                cell->SetText(mapping->Chain() ? "+" : "", kMarkOnly);
                // The chain cell stays enabled in a chained row, otherwise the flag could not be
                // cleared again.
                setCell(cell, nullptr, 0, true, back, text);
            }
            chainSeen = true;
            break;
        case kMode:
            setCell(cell, NamedList("Modes"), mapping->Mode(), !chained, back, text);
            break;
        default:
            break;
        }
    }
    group->Invalidate(kRedraw);
}

void CMidiParameterPane::notifyRowsChanged()
{
    // Posted, not sent: the parent reacts after the current click or edit has finished, when the
    // controls involved are no longer in use.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_COMMAND, MAKELPARAM(GetDlgCtrlID(), kRowsChanged),
                            static_cast<LPARAM>(GetSafeHwnd()));
}

void CMidiParameterPane::SelectRow(int row)
{
    bool selected = false;
    for (int r = 0; r < RowCount(); ++r) {
        CMidiParmGroup* group = groups_[static_cast<size_t>(r)];
        // Rows whose state stays the same are skipped, so clicking the selected row again redraws
        // nothing and sends no notice. A row of -1 clears the selection, also without notice.
        if (group->Selected() == (r == row))
            continue;
        group->SetSelected(r == row);
        selected = selected || r == row;
        UpdateRow(r);
    }
    if (selected)
        notifyRowsChanged();
}

int CMidiParameterPane::GetSelectedRow() const
{
    for (int r = 0; r < RowCount(); ++r)
        if (groups_[static_cast<size_t>(r)]->Selected())
            return r;
    return -1;
}

// Applies a new type and the settings that depend on it. SetType comes first so that the range
// reset already sees the new type.
void CMidiParameterPane::changeType(CMidiParameter& row, int rowIndex, int type)
{
    const int old = row.Type();
    row.SetType(type);
    // Going from note-on to note-off velocity keeps the note; going from a controller to a note
    // drops the number to -1, since it would mean something else.
    if (familyOf(old) != familyOf(type))
        row.SetNumber(-1);
    const SMidiMapTypeInfo* info = MidiMapTypeInfo(type);
    // In this mode the channel list has no "all" entry, so a channel of -1 would have nothing to
    // show.
    if (mode_ == 1 && row.Channel() < 0 && info != nullptr && info->hasChannel)
        row.SetChannel(0);
    if (!(IsRelativeMapType(old) && IsRelativeMapType(type)))
        row.ResetValueRange();
    UpdateRow(rowIndex);
    // Giving the last row a type uses up the empty one; Rebuild appends another.
    if (type != kMapNone && rowIndex == list_->GetSize() - 1)
        Rebuild();
}

// Translates a list index back into the stored value and applies it. Cases that affect other cells
// of the row end in UpdateRow.
void CMidiParameterPane::OnControlChanged(Control* control, double value)
{
    const int row = control->GetId() / 1000 - 1;
    CMidiParameter* mapping = rowAt(row);
    if (mapping == nullptr || !control->IsEnabled())
        return;  // a cell that does not apply takes nothing
    OnControlModified(control);
    const int b = static_cast<int>(value);
    switch (control->GetId() % 1000) {
    case kType:
        changeType(*mapping, row, ValueFromListIndex(kTypeList, mode_, b - 2));
        break;
    case kNumber: {
        const int number = b + listOffset_;
        // Such a number cannot carry fourteen bits, so the row falls back to seven and its range
        // is reset. Choosing controller 40 in a fourteen-bit row for controller 7 does this.
        if (isControllerType(mapping->Type()) && (number < 0 || number > 31) && mapping->Fourteen()) {
            mapping->SetBits(false);
            mapping->ResetValueRange();
        }
        mapping->SetNumber(number);
        UpdateRow(row);
        break;
    }
    case kChannel:
        mapping->SetChannel(b + listOffset_);
        break;
    case kLow:
        mapping->SetValueRange(b + mapping->Minimum(), mapping->High());
        break;
    case kHigh:
        mapping->SetValueRange(mapping->Low(), b + mapping->Minimum());
        break;
    case kBits:
        if (mapping->SetBits(b != 0))
            mapping->ResetValueRange();
        UpdateRow(row);
        break;
    case kParameter:
        mapping->SetParameter(ValueFromListIndex(kParameterList, mode_, b - 2));
        break;
    case kFrom:
        mapping->SetRange(value / 1000.0, mapping->To());
        break;
    case kTo:
        mapping->SetRange(mapping->From(), value / 1000.0);
        break;
    case kKill:
        // Kill and chain flip the stored flag and ignore the value passed in; UpdateRow then sets
        // the button to match.
        mapping->SetKill(!mapping->Kill());
        UpdateRow(row);
        break;
    case kChain:
        mapping->SetChain(!mapping->Chain());
        UpdateRow(row);
        break;
    case kMode:
        mapping->SetMode(b);
        if (b == kModeToggle) {
            // Toggle on a row without a type makes it a seven-bit controller row for number -1.
            // changeType may append a row here while mapping stays in use, so adding to the list
            // must not move existing rows.
            if (mapping->Type() == kMapNone || mapping->Type() == kMapLearn) {
                changeType(*mapping, row, kMapCC);
                mapping->SetBits(false);
                mapping->SetNumber(-1);
            }
            if (mapping->Type() == kMapCC)
                mapping->ResetValueRange();
        }
        UpdateRow(row);
        break;
    default:
        break;
    }
}

// Turns typed text into the list index that a menu choice would give and passes it to
// OnControlChanged. An item of -1 means the text was not usable, and the row is drawn again from
// the mapping.
void CMidiParameterPane::OnControlTextChanged(Control* control, const std::string& text)
{
    const int row = control->GetId() / 1000 - 1;
    CMidiParameter* mapping = rowAt(row);
    if (mapping == nullptr)
        return;
    const int kind = control->GetId() % 1000;
    int item = -1;
    int number = 0;
    double decimal = 0;
    switch (kind) {
    case kNumber: {
        const SMidiMapTypeInfo* info = MidiMapTypeInfo(mapping->Type());
        if (info == nullptr || !info->hasNumber || numberListName(mapping->Type()) == nullptr)
            break;
        const int type = mapping->Type();
        const bool noteType = type == kMapNoteOnVelocity || type == kMapNoteOffVelocity ||
                              type == kMapPolyAftertouch || type == kMapNoteOnOffVelocity;
        int parsed = noteType ? CMidiNote().ParseName(text) : -1;
        // A note may be typed by name or by number; the number is tried once the name has failed.
        if (noteType && parsed < 0 && !readInteger(text, parsed))
            break;
        if (!noteType && !readInteger(text, parsed))
            break;
        const int largest = type == kMapRPN || type == kMapNRPN ? 16383
                            : type == kMapHuiFader              ? 7
                            : type == kMapHuiEncoder            ? 13
                            : type == kMapHuiSwitch             ? 239
                            : type == kMapKeyCode               ? 255
                                                                : 127;
        // In mode 0 the lower limit is -1, so typing -1 gives index 0, the "all" entry, and 200
        // for a controller becomes 127, index 128. In the other mode the limit is 0.
        item = std::clamp(parsed, listOffset_, largest) - listOffset_;
        break;
    }
    case kChannel: {
        // A typed number selects the channel whose label it is; "*" or nothing "* All *".
        const std::string trimmed = text.substr(0, text.find_last_not_of(" \t") + 1);
        if (mode_ == 0 && (trimmed.find_first_not_of(" \t*") == std::string::npos))
            item = 0;
        else if (readInteger(text, number))
            item = std::clamp(number - firstChannel_, 0, 15) - listOffset_;
        break;
    }
    case kLow:
    case kHigh:
        if (readInteger(text, number))
            item = std::clamp(number, mapping->Minimum(), mapping->Maximum()) - mapping->Minimum();
        break;
    case kBits:
        if (readInteger(text, number))
            item = number > 7 ? 1 : 0;
        break;
    case kFrom:
    case kTo:
        if (readDecimal(text, decimal))
            item = static_cast<int>(std::lround(std::clamp(decimal, 0.0, 1.0) * 1000));
        break;
    default:
        break;
    }
    if (item < 0 || !control->SetValue(item, kRedraw))
        return UpdateRow(row);  // the cell keeps its value
    OnControlChanged(control, item);
}

void CMidiParameterPane::OnMidiEvent(const CMidiParmEvent& event)
{
    // Clock events would end learning at once while a clock is running. Key codes are taken in
    // mode 0 alone.
    if (list_ == nullptr || event.kind == kMapClock || (event.kind == kMapKeyCode && mode_ != 0))
        return;
    for (int r = list_->GetSize() - 1; r >= 0; --r) {
        CMidiParameter* row = list_->GetAt(r);
        // There is no break after a match: every learning row that OnLearnEvent accepts takes the
        // event.
        if (row->Type() != kMapLearn || !OnLearnEvent(event))
            continue;
        // The number and channel come with the event, so changeType and its resets are not used.
        // No Rebuild is needed either, as a learning row already has the empty row after it.
        row->SetType(event.kind);
        row->SetNumber(event.number);
        row->SetChannel(event.channel);
        row->ResetValueRange();
        UpdateRow(r);
    }
}

// Exchanges two rows in the list and their groups on screen, so the selection travels with its
// row. Both rows need a group already. The list gets new row objects, so pointers taken earlier
// must not be used, and the caller must run Rebuild to place the groups.
void CMidiParameterPane::exchangeRows(int a, int b)
{
    // The list hands out its rows only by index: fill it again with the two exchanged.
    std::vector<CMidiParameter> copies;
    for (int r = 0; r < list_->GetSize(); ++r)
        copies.push_back(*list_->GetAt(r));
    std::swap(copies[static_cast<size_t>(a)], copies[static_cast<size_t>(b)]);
    list_->RemoveAll();
    for (CMidiParameter& row : copies)
        list_->Add(std::make_unique<CMidiParameter>(row));
    std::swap(groups_[static_cast<size_t>(a)], groups_[static_cast<size_t>(b)]);
    groups_[static_cast<size_t>(a)]->Renumber((a + 1) * 1000);
    groups_[static_cast<size_t>(b)]->Renumber((b + 1) * 1000);
}

// A row of -1 means the selected one; with none selected it stays -1 and the move is refused. In a
// list of four rows the last is the empty one, so rows 0 to 2 can move among themselves.
bool CMidiParameterPane::moveRow(int row, int step)
{
    if (row == -1)
        row = GetSelectedRow();
    // The trailing empty row stays last.
    if (list_ == nullptr || row < 0 || row + step < 0 || row + step > list_->GetSize() - 2 ||
        row > list_->GetSize() - 2)
        return false;
    exchangeRows(row, row + step);
    Rebuild();
    notifyRowsChanged();
    return true;
}

bool CMidiParameterPane::MoveRowUp(int row)
{
    return moveRow(row, -1);
}

bool CMidiParameterPane::MoveRowDown(int row)
{
    return moveRow(row, 1);
}

// Inserts below the given or selected row, or at the top when there is none.
void CMidiParameterPane::InsertRow(int row)
{
    if (row == -1)
        row = GetSelectedRow();
    if (list_ == nullptr)
        return;
    AddEmptyRow();
    // The new row needs its group before exchangeRows can swap it.
    Rebuild();
    const int last = list_->GetSize() - 1;
    int target = std::clamp(row + 1, 0, last);
    // Walks the new row up by neighbour swaps, which keeps the others in order. With four rows and
    // row 1 selected, the new row starts at 4 and swaps with 3 and then 2.
    for (int r = last; r > target && r - 1 >= 0; --r)
        exchangeRows(r, r - 1);
    Rebuild();
    // Selecting the new row also posts the notice, so there is no separate call for it.
    SelectRow(target);
}

void CMidiParameterPane::RemoveRow(int row)
{
    if (row == -1)
        row = GetSelectedRow();
    if (rowAt(row) == nullptr)
        return;
    // The list entry and its group go together, and the groups below move up and are renumbered.
    // Missing one of these steps would send edits to the wrong row. If the empty last row was
    // removed, Rebuild adds another.
    list_->DeleteAt(row, 1);
    DeleteControl(groups_[static_cast<size_t>(row)]);
    groups_.erase(groups_.begin() + row);
    for (int r = row; r < RowCount(); ++r)
        groups_[static_cast<size_t>(r)]->Renumber((r + 1) * 1000);
    Rebuild();
    notifyRowsChanged();
}

void CMidiParameterPane::ResetRows()
{
    if (list_ == nullptr)
        return;
    list_->RemoveAll();
    // Deletes the old groups, which Rebuild alone would leave in place, and starts again with a
    // single empty row.
    ClearAndRebuild();
    notifyRowsChanged();
}

bool CMidiParameterPane::SaveMappings(const std::string& path, std::string* failure) const
{
    // The mode flag tells the writer which direction the rows map, and LoadMappings passes the
    // same flag. Without a list the result is false and failure stays untouched.
    return list_ != nullptr && SaveMidiParameterMap(path, *list_, mode_ == 0, failure);
}

bool CMidiParameterPane::LoadMappings(const std::string& path, std::string* failure)
{
    if (list_ == nullptr || !LoadMidiParameterMap(path, *list_, mode_ == 0, failure))
        return false;
    // The rows may have changed in number and content, so the controls are made anew.
    ClearAndRebuild();
    notifyRowsChanged();
    return true;
}

}  // namespace Pane
