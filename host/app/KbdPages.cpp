/*
 * Builds three property pages from code and moves values between their controls and a settings
 * record, which each page holds by pointer and which must outlive it. Lists and ranges are filled
 * before the base OnInitDialog, since in MFC that call runs the first load exchange.
 * DoDataExchange then loads or saves according to m_bSaveAndValidate. The first two pages write
 * the record only in a save exchange, while the colour page writes through pointers as soon as a
 * colour is chosen. Between exchanges, the OnCommand handlers keep dependent controls in step.
 */
#include "host/app/KbdPages.h"

#include "host/app/ColorWnd.h"
#include "host/app/KnobWnd.h"
#include "host/app/MidiKeyWnd.h"
#include "host/midi/KbdSettings.h"
#include "host/midi/dialogs/DialogTemplates.h"
#include "host/midi/filters/MidiNote.h"
#include "host/midi/mapping/Controllers.h"
#include "host/ui/CommonDialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kKnobFace = 146;
// A COLORREF holds blue in its high byte and red in its low one (0x00BBGGRR), the reverse of the
// usual web order.
constexpr COLORREF kBluePointer = 0xFF0000;
constexpr COLORREF kRedPointer = 0x0000FF;

// An editable combo box's text: the item it names exactly, else the typed text.
void exchangeComboText(CDataExchange* dx, int id, std::string& text)
{
    auto* combo = dynamic_cast<CComboBox*>(dx->m_pDlgWnd->GetDlgItem(id));
    if (combo == nullptr)
        return;
    // Saving takes whatever the box shows, so a typed value that is not in the list gets through;
    // the caller has to parse and limit it.
    if (dx->m_bSaveAndValidate) {
        text = combo->GetWindowText();
    } else {
        const int item = combo->FindStringExact(-1, text);
        // With the key counts, 61 is a list item and gets selected, while 60 is not listed and
        // goes in as plain text.
        if (item != CB_ERR)
            combo->SetCurSel(item);
        else
            combo->SetWindowText(text);
    }
}

CButton* button(CDialog& dialog, int id)
{
    return dialog.control<CButton>(id);
}

// Rectangles are left, top, right, bottom. A combo box's rectangle includes its dropped list,
// which is why the layout box runs from 7 down to 107.
DialogTemplate keyboardTemplate()
{
    using K = CKbdConfigPage;
    DialogTemplate made{"Keyboard", {236, 150}, {}};
    auto& c = made.controls;
    c.push_back({ControlKind::Text, -1, "La&yout:", {7, 9, 40, 17}});
    c.push_back(
        {ControlKind::ComboBox, K::IDC_LAYOUT, "", {42, 7, 80, 107}, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN});
    c.push_back({ControlKind::Text, -1, "keys starting at", {84, 9, 140, 17}});
    c.push_back({ControlKind::ComboBox,
                 K::IDC_FIRST_KEY,
                 "",
                 {142, 7, 184, 107},
                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN});
    c.push_back({ControlKind::Text, -1, "&Channel", {7, 26, 57, 34}, SS_CENTER});
    c.push_back({ControlKind::Custom,
                 K::IDC_CHANNEL,
                 "",
                 {12, 36, 52, 80},
                 WS_TABSTOP | CKnobWnd::kValueStyle | CKnobWnd::kFocusStyle,
                 "Knob"});
    c.push_back({ControlKind::Text, -1, "&Velocity", {62, 26, 112, 34}, SS_CENTER});
    c.push_back({ControlKind::Custom,
                 K::IDC_VELOCITY,
                 "",
                 {67, 36, 107, 80},
                 WS_TABSTOP | CKnobWnd::kValueStyle | CKnobWnd::kFocusStyle,
                 "Knob"});
    c.push_back({ControlKind::CheckBox,
                 K::IDC_OCTAVE_INDICATORS,
                 "Oc&tave Indicators",
                 {124, 28, 230, 38},
                 WS_TABSTOP});
    c.push_back({ControlKind::CheckBox, K::IDC_KEY_LABELS, "Key &Labels", {124, 42, 230, 52}, WS_TABSTOP});
    c.push_back(
        {ControlKind::CheckBox, K::IDC_SEND_AFTERTOUCH, "Send &Aftertouch", {124, 56, 230, 66}, WS_TABSTOP});
    c.push_back({ControlKind::CheckBox,
                 K::IDC_SEND_PRESSURE,
                 "Send C&hannel Pressure",
                 {124, 70, 230, 80},
                 WS_TABSTOP});
    c.push_back(
        {ControlKind::CheckBox, K::IDC_MONOPHONIC, "&Monophonic Keyboard:", {7, 90, 120, 100}, WS_TABSTOP});
    const char* modes[4] = {"Lowest", "Highest", "Last", "None"};
    // The ids run on from IDC_LOWEST in the order of the names, so the index of a button is also
    // the stored mode. Only the first starts a group, and nothing follows the last, so the four
    // act as one radio group. Button 2, "Last", spans 17 + 104 = 121 to 171.
    for (int i = 0; i < 4; ++i)
        c.push_back({ControlKind::RadioButton,
                     K::IDC_LOWEST + i,
                     modes[i],
                     {17 + 52 * i, 104, 67 + 52 * i, 114},
                     i == 0 ? WS_GROUP | WS_TABSTOP : 0});
    return made;
}

}  // namespace

// "Keyboard" page.

CKbdConfigPage::CKbdConfigPage(SKbdSettings* settings)
    : CPropertyPage(registeredTemplate(kDialogId, keyboardTemplate)), settings_(settings)
{}

BOOL CKbdConfigPage::OnInitDialog()
{
    struct KnobSetup
    {
        int id, minimum, maximum;
        COLORREF pointer;
    };
    // The channel knob counts from 1 as musicians do; DoDataExchange converts to the stored
    // 0-based channel.
    for (const KnobSetup& setup :
         {KnobSetup{IDC_CHANNEL, 1, 16, kBluePointer}, {IDC_VELOCITY, 1, 127, kRedPointer}})
        if (auto* knob = control<CKnobWnd>(setup.id)) {
            knob->SetRange(setup.minimum, setup.maximum);
            knob->SetColor(setup.pointer);
            knob->SetBitmap(kKnobFace);
        }
    if (auto* layout = control<CComboBox>(IDC_LAYOUT))
        for (const char* count : {"37", "49", "61", "73", "88", "97", "128"})
            layout->AddString(count);
    // Offers every twelfth note from 0 to 120, eleven names in all. Other notes can be typed,
    // because the box is editable.
    if (auto* first = control<CComboBox>(IDC_FIRST_KEY)) {
        CMidiNote names;
        for (int note = 0; note < 128; note += 12)
            first->AddString(names.GetName(note, true));
    }
    const BOOL result = CPropertyPage::OnInitDialog();
    // Has to follow the base call: it reads the Monophonic check box, which holds the stored value
    // only once the load exchange has run.
    enableModes();
    return result;
}

// Serves both directions. The two combo boxes go through text members, converted from numbers
// before the exchange when loading and back to numbers after it when saving.
void CKbdConfigPage::DoDataExchange(CDataExchange* dx)
{
    SKbdSettings& s = *settings_;
    CMidiNote names;
    if (!dx->m_bSaveAndValidate) {
        keyCountText_ = std::to_string(s.keyCount);
        firstKeyText_ = names.GetName(s.firstKey, true);
    }
    exchangeComboText(dx, IDC_LAYOUT, keyCountText_);
    exchangeComboText(dx, IDC_FIRST_KEY, firstKeyText_);
    if (dx->m_bSaveAndValidate) {
        // A count that is not a number is 0 keys and a name that is no note is -1; the keyboard
        // keeps its range within what it can show.
        s.keyCount = static_cast<uint8_t>(std::clamp(std::atoi(keyCountText_.c_str()), 0, 255));
        s.firstKey = static_cast<uint8_t>(names.ParseName(firstKeyText_));
    }
    // The knob shows 1 to 16 and the record holds 0 to 15, so a stored 9 appears as 10. The clamp
    // keeps the saved value in range whatever the knob returns.
    if (auto* channel = control<CKnobWnd>(IDC_CHANNEL)) {
        if (dx->m_bSaveAndValidate)
            s.channel = static_cast<uint8_t>(std::clamp(channel->GetValue() - 1, 0, 15));
        else
            channel->SetValue(s.channel + 1);
    }
    DDX_KnobByte(dx, IDC_VELOCITY, s.velocity);
    DDX_Check(dx, IDC_OCTAVE_INDICATORS, s.octaveIndicators);
    DDX_Check(dx, IDC_KEY_LABELS, s.keyLabels);
    DDX_Check(dx, IDC_MONOPHONIC, s.monophonic);
    DDX_Check(dx, IDC_SEND_AFTERTOUCH, s.sendPolyAftertouch);
    DDX_Check(dx, IDC_SEND_PRESSURE, s.sendChannelPressure);
    // The exchange needs an int, because MFC's DDX_Radio reports -1 when no button of the group is
    // checked. The maximum below turns that into 0, "Lowest".
    int mode = s.monophonicMode;
    DDX_Radio(dx, IDC_LOWEST, mode);
    if (dx->m_bSaveAndValidate)
        s.monophonicMode = static_cast<uint8_t>(std::max(0, mode));
}

// Takes its state from the check box and not from the record, so it is right even before a click
// has been saved. Disabling the radio buttons leaves their selection alone, so the mode returns
// when Monophonic is checked again.
void CKbdConfigPage::enableModes()
{
    const bool on =
        button(*this, IDC_MONOPHONIC) != nullptr && button(*this, IDC_MONOPHONIC)->GetCheck() != 0;
    for (int id = IDC_LOWEST; id <= IDC_NONE; ++id)
        if (CWnd* mode = GetDlgItem(id))
            mode->EnableWindow(on);
}

BOOL CKbdConfigPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_MONOPHONIC && HIWORD(wParam) == BN_CLICKED) {
        enableModes();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// "Wheels" page.

namespace {

// Lays out three identical columns. A control's id is its column 0 id plus the column number,
// which the rest of the page relies on to find it.
DialogTemplate wheelsTemplate()
{
    using W = CKbdWheelPage;
    DialogTemplate made{"Wheels", {236, 190}, {}};
    auto& c = made.controls;
    for (int col = 0; col < 3; ++col) {
        // Columns are 70 wide with a gap of 6: column 1 spans 83 to 153 and column 2 spans 159 to
        // 229, inside the page width of 236.
        const int x = 7 + 76 * col;
        const int r = x + 70;
        c.push_back(
            {ControlKind::ComboBox, W::IDC_KIND + col, "", {x, 7, r, 80}, WS_TABSTOP | CBS_DROPDOWNLIST});
        c.push_back({ControlKind::Edit, W::IDC_LABEL + col, "", {x, 23, r, 35}, WS_TABSTOP | ES_AUTOHSCROLL});
        c.push_back({ControlKind::ComboBox,
                     W::IDC_BUTTONS + col,
                     "",
                     {x, 39, r, 110},
                     WS_TABSTOP | CBS_DROPDOWNLIST});
        c.push_back({ControlKind::CheckBox, W::IDC_REVERSE + col, "Reverse", {x, 55, r, 65}, WS_TABSTOP});
        c.push_back({ControlKind::CheckBox, W::IDC_TOP + col, "Top", {x, 68, r, 78}, WS_TABSTOP});
        c.push_back({ControlKind::CheckBox, W::IDC_MID + col, "Mid", {x, 80, r, 90}, WS_TABSTOP});
        c.push_back({ControlKind::CheckBox, W::IDC_BOT + col, "Bot", {x, 92, r, 102}, WS_TABSTOP});
        c.push_back({ControlKind::ComboBox,
                     W::IDC_CONTROLLER + col,
                     "",
                     {x, 106, r, 200},
                     WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST});
        c.push_back({ControlKind::CheckBox, W::IDC_14BIT + col, "14-bit", {x, 122, r, 132}, WS_TABSTOP});
        c.push_back({ControlKind::Text, -1, "NRPN " + std::to_string(col + 1), {x, 136, r, 144}, SS_CENTER});
        c.push_back({ControlKind::Custom,
                     W::IDC_PARAMETER + col,
                     "",
                     {x + 15, 146, r - 15, 186},
                     WS_TABSTOP | CKnobWnd::kValueStyle | CKnobWnd::kFocusStyle,
                     "Knob"});
    }
    return made;
}

// These two controllers take a parameter number. They alone show the parameter knob, and they keep
// their 14-bit choice in value32 instead of secondKind.
bool isParameterController(int controller)
{
    return controller == 99 || controller == 101;
}

}  // namespace

CKbdWheelPage::CKbdWheelPage(SKbdSettings* settings)
    : CPropertyPage(registeredTemplate(kDialogId, wheelsTemplate)), settings_(settings)
{}

DWORD CKbdWheelPage::ButtonFlags(int index)
{
    // Bit 0x02 means there are buttons, 0x04 puts them above, 0x08 means both places and 0x10
    // means horizontal. The order must match the strings added in OnInitDialog, since the list
    // position is the index here.
    constexpr DWORD flags[6] = {0, 0x06, 0x16, 0x02, 0x12, 0x0A};
    return index >= 0 && index < 6 ? flags[index] : 0;
}

// Inverse of ButtonFlags. It tests only the button bits, so load() can pass the whole layout word.
int CKbdWheelPage::ButtonIndex(DWORD flags)
{
    if (!(flags & 0x02))
        return 0;
    if (flags & 0x08)
        return 5;
    // For 0x12, bit 0x04 is clear and 0x10 is set, which gives 3 + 1 = 4, "Buttons below hor.".
    return ((flags & 0x04) ? 1 : 3) + ((flags & 0x10) ? 1 : 0);
}

BOOL CKbdWheelPage::OnInitDialog()
{
    // Keeps OnCommand from treating notifications raised while the lists are filled as choices of
    // the user.
    exchanging_ = true;
    for (int col = 0; col < 3; ++col) {
        // The strings follow the order of the Kind enum, because the selected position is used as
        // the kind itself.
        if (auto* kind = control<CComboBox>(IDC_KIND + col))
            for (const char* text : {"(n/a)", "Pitch Wheel", "Modulation Wheel", "Velocity Wheel"})
                kind->AddString(text);
        if (auto* buttons = control<CComboBox>(IDC_BUTTONS + col))
            for (const char* text : {"No buttons", "Buttons above vert.", "Buttons above hor.",
                                     "Buttons below vert.", "Buttons below hor.", "Buttons both "})
                buttons->AddString(text);
        // Each item carries its controller number as item data, since the list begins at -1 and
        // position and number differ by one.
        if (auto* controllers = control<CComboBox>(IDC_CONTROLLER + col))
            for (int n = -1; n < 128; ++n)
                AddComboItem(controllers, CControllers::GetControllerText(n), n);
        if (auto* knob = control<CKnobWnd>(IDC_PARAMETER + col)) {
            // -1 stands for no parameter, as in a fresh Column; the rest is the 14-bit range.
            knob->SetRange(-1, 16383);
            knob->SetColor(kBluePointer);
            knob->SetBitmap(kKnobFace);
        }
    }
    exchanging_ = false;
    return CPropertyPage::OnInitDialog();
}

void CKbdWheelPage::load()
{
    int inUse = 0;
    // Counts the used wheels and then reads that many from the front of the array. This is right
    // only while used entries come first, the order store() produces.
    for (const SKbdWheel& wheel : settings_->wheels)
        inUse += wheel.kind != SKbdSettings::kNoWheel;
    for (int col = 0; col < 3; ++col) {
        Column& column = columns_[col];
        // Starting from defaults keeps values of an earlier load out of columns that are no longer
        // used.
        column = Column{};
        if (col >= inUse)
            continue;
        const SKbdWheel& wheel = settings_->wheels[col];
        // 253 to 255 are special kinds; any other value is the number of the controller that the
        // wheel sends.
        column.kind = wheel.kind == 253   ? KindVelocity
                      : wheel.kind == 254 ? KindPitch
                      : wheel.kind == 255 ? KindNone
                                          : KindController;
        // The length is bounded by the field, so a label that fills it without a terminator is
        // still read correctly.
        column.label.assign(wheel.label, strnlen(wheel.label, sizeof wheel.label));
        const DWORD flags = static_cast<DWORD>(wheel.layout);
        // Bits 0x180 form one two-bit field: 0x100 is top, 0x80 mid, 0x180 bottom and 0 none. Both
        // bits must be compared, or bottom would also read as top and mid.
        column.top = (flags & 0x180) == 0x100;
        column.mid = (flags & 0x180) == 0x80;
        column.bot = (flags & 0x180) == 0x180;
        // The stored bit has the opposite sense: 0x40 set means not reversed.
        column.reverse = !(flags & 0x40);
        column.buttons = ButtonIndex(flags);
        if (column.kind == KindController) {
            column.controller = wheel.kind;
            column.fourteenBit =
                isParameterController(wheel.kind) ? wheel.value32 != 0 : wheel.secondKind != 255;
            // The signed cast brings a stored 0xFFFF back as -1.
            column.parameter = static_cast<int16_t>(wheel.value16);
        }
    }
}

// Packs the used columns to the front, as load() expects. With column 0 at "(n/a)" and columns 1
// and 2 in use, they go to wheels 0 and 1, and appear one column further left at the next load.
void CKbdWheelPage::store()
{
    int next = 0;
    for (const Column& column : columns_) {
        if (column.kind == KindNone)
            continue;
        SKbdWheel& wheel = settings_->wheels[next++];
        wheel.kind = column.kind == KindPitch ? 254 : column.kind == KindVelocity ? 253 : column.controller;
        const std::string label = column.label.substr(0, 19);
        // Clearing the whole field first leaves no tail of a longer old label behind the new one.
        std::memset(wheel.label, 0, sizeof wheel.label);
        std::memcpy(wheel.label, label.data(), label.size());
        // The layout word is built from nothing, so bits that this page does not know are not
        // carried over.
        DWORD flags = ButtonFlags(column.buttons);
        if (!label.empty())
            flags |= 0x01;
        // The handlers keep these three exclusive; should several be set, top wins over mid and
        // mid over bottom.
        flags |= column.top ? 0x100 : column.mid ? 0x80 : column.bot ? 0x180 : 0;
        if (!column.reverse)
            flags |= 0x40;
        wheel.layout = static_cast<int32_t>(flags);
        // These values mean no second controller and no parameter. They are written for every used
        // wheel, so a change from controller to pitch leaves nothing stale.
        wheel.secondKind = 255;
        wheel.value16 = 0xFFFF;
        wheel.value32 = 0;
        if (column.kind == KindController) {
            wheel.value16 = static_cast<uint16_t>(column.parameter);
            // An ordinary controller below 32 gets its partner 32 higher, so controller 1 pairs
            // with 33. From 32 up no partner is stored, and the 14-bit box comes back clear at the
            // next load.
            if (isParameterController(column.controller))
                wheel.value32 = column.fourteenBit ? 1 : 0;
            else if (column.fourteenBit && column.controller >= 0 && column.controller < 32)
                wheel.secondKind = static_cast<uint8_t>(column.controller + 32);
        }
    }
    // Only the kind is reset in the spare entries, which is enough for load() to pass over them.
    for (; next < 3; ++next)
        settings_->wheels[next].kind = SKbdSettings::kNoWheel;
}

// Loading fills columns_ from the record before the controls are set; saving reads all three
// columns before store() packs them. The flag is raised throughout, so OnCommand ignores
// notifications caused by the exchange.
void CKbdWheelPage::DoDataExchange(CDataExchange* dx)
{
    exchanging_ = true;
    if (!dx->m_bSaveAndValidate)
        load();
    for (int col = 0; col < 3; ++col) {
        Column& column = columns_[col];
        DDX_CBIndex(dx, IDC_KIND + col, column.kind);
        DDX_Text(dx, IDC_LABEL + col, column.label);
        DDX_CBIndex(dx, IDC_BUTTONS + col, column.buttons);
        DDX_Check(dx, IDC_REVERSE + col, column.reverse);
        DDX_Check(dx, IDC_14BIT + col, column.fourteenBit);
        DDX_Check(dx, IDC_TOP + col, column.top);
        DDX_Check(dx, IDC_MID + col, column.mid);
        DDX_Check(dx, IDC_BOT + col, column.bot);
        DDX_CBItemData(dx, IDC_CONTROLLER + col, column.controller);
        if (auto* knob = control<CKnobWnd>(IDC_PARAMETER + col)) {
            if (dx->m_bSaveAndValidate)
                column.parameter = knob->GetValue();
            else
                knob->SetValue(column.parameter);
        }
        // A combo box without a selection reports -1, which becomes "(n/a)" or "No buttons".
        column.kind = std::max(0, column.kind);
        column.buttons = std::max(0, column.buttons);
        showColumn(col);
    }
    if (dx->m_bSaveAndValidate)
        store();
    exchanging_ = false;
}

// Decides from the controls and not from columns_, which is stale between exchanges. The kind must
// therefore be in its box before this runs.
void CKbdWheelPage::showColumn(int col)
{
    auto* kindBox = control<CComboBox>(IDC_KIND + col);
    auto* controllers = control<CComboBox>(IDC_CONTROLLER + col);
    const int kind = kindBox != nullptr ? kindBox->GetCurSel() : KindNone;
    const bool used = kind > KindNone;
    const bool controller = kind == KindController;
    // The parameter knob needs both a controller wheel and one of the two parameter controllers
    // selected.
    const bool parameter =
        controller && controllers != nullptr && isParameterController(GetComboItemData(controllers));
    auto show = [&](int id, bool on) {
        if (CWnd* item = GetDlgItem(id + col))
            item->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    for (int id : {IDC_LABEL, IDC_BUTTONS, IDC_REVERSE, IDC_TOP, IDC_MID, IDC_BOT})
        show(id, used);
    show(IDC_CONTROLLER, controller);
    show(IDC_14BIT, controller);
    show(IDC_PARAMETER, parameter);
}

// Gives the column fresh settings for its new kind: empty label, no reverse, and mid checked for a
// pitch wheel only. The buttons choice and the 14-bit box keep their state.
void CKbdWheelPage::kindChanged(int col)
{
    auto* kindBox = control<CComboBox>(IDC_KIND + col);
    const int kind = kindBox != nullptr ? kindBox->GetCurSel() : KindNone;
    if (CWnd* label = GetDlgItem(IDC_LABEL + col))
        label->SetWindowText("");
    // Must precede showColumn(), which reads the selected controller to decide on the parameter
    // knob.
    if (kind == KindController)
        if (auto* controllers = control<CComboBox>(IDC_CONTROLLER + col))
            SelectComboItemData(controllers, 1);
    for (int id : {IDC_REVERSE, IDC_TOP, IDC_BOT})
        if (CButton* box = button(*this, id + col))
            box->SetCheck(BST_UNCHECKED);
    if (CButton* mid = button(*this, IDC_MID + col))
        mid->SetCheck(kind == KindPitch ? BST_CHECKED : BST_UNCHECKED);
    showColumn(col);
}

BOOL CKbdWheelPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Turns an id into a column number, or -1 if it is outside the group. With first = 1050, id
    // 1051 gives 1 and id 1053 gives -1.
    auto columnOf = [&](int first) { return id >= first && id < first + 3 ? id - first : -1; };
    if (!exchanging_) {
        if (int col = columnOf(IDC_KIND); col >= 0 && code == CBN_SELCHANGE) {
            kindChanged(col);
            return TRUE;
        }
        if (int col = columnOf(IDC_CONTROLLER); col >= 0 && code == CBN_SELCHANGE) {
            auto* controllers = control<CComboBox>(id);
            if (controllers != nullptr && isParameterController(GetComboItemData(controllers)))
                if (auto* knob = control<CKnobWnd>(IDC_PARAMETER + col))
                    knob->SetValue(0);
            showColumn(col);
            return TRUE;
        }
        // Top, Mid and Bot of a column exclude each other.
        for (int first : {IDC_TOP, IDC_MID, IDC_BOT}) {
            const int col = columnOf(first);
            if (col < 0 || code != BN_CLICKED)
                continue;
            // Only checking a box clears its neighbours; unchecking one leaves all three clear,
            // which is stored as 0. For id 1114, Mid of column 1, the boxes cleared are 1111 and
            // 1117.
            if (button(*this, id)->GetCheck() != 0)
                for (int other : {IDC_TOP, IDC_MID, IDC_BOT})
                    if (other != first)
                        button(*this, other + col)->SetCheck(BST_UNCHECKED);
            return TRUE;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// "Colors" page.

const COLORREF CKbdColorPage::kSwatchColors[16] = {0x000000, 0xFF0000, 0xFFFF00, 0x800000, 0x808000, 0x008000,
                                                   0x800080, 0x808080, 0x000080, 0x00FF00, 0x008080, 0xC0C0C0,
                                                   0xFF00FF, 0x0000FF, 0xFFFFFF, 0x00FFFF};

namespace {

DialogTemplate colorsTemplate()
{
    using P = CKbdColorPage;
    DialogTemplate made{"Colors", {236, 150}, {}};
    auto& c = made.controls;
    c.push_back({ControlKind::Text, -1, "&Color for:", {7, 9, 50, 17}});
    c.push_back(
        {ControlKind::ComboBox, P::IDC_COLOR_FOR, "", {52, 7, 140, 60}, WS_TABSTOP | CBS_DROPDOWNLIST});
    for (int i = 0; i < 16; ++i) {
        // Two rows of eight: swatch 9 is at column 1, row 1, so x = 25 and y = 42.
        const int x = 7 + 18 * (i % 8), y = 26 + 16 * (i / 8);
        c.push_back(
            {ControlKind::Custom, P::IDC_FIRST_SWATCH + i, "", {x, y, x + 16, y + 14}, WS_TABSTOP, "Color"});
    }
    c.push_back(
        {ControlKind::PushButton, P::IDC_OTHER_COLOR, "&Other Color...", {156, 26, 229, 40}, WS_TABSTOP});
    c.push_back({ControlKind::PushButton, P::IDC_RESET, "&Reset", {156, 44, 229, 58}, WS_TABSTOP});
    c.push_back({ControlKind::Custom, P::IDC_PREVIEW, "", {7, 66, 229, 143}, 0, "MidiKeyb"});
    return made;
}

}  // namespace

CKbdColorPage::CKbdColorPage(SKbdSettings* settings)
    : CPropertyPage(registeredTemplate(kDialogId, colorsTemplate)),
      settings_(settings), colors_{&settings->keyColors[0], &settings->keyColors[1],
                                   reinterpret_cast<COLORREF*>(&settings->wheelBackground)}
{}

// Returns a reference into the settings record, so assigning to it changes the record at once. The
// clamp keeps the index within the three pointers.
COLORREF& CKbdColorPage::current()
{
    return *colors_[std::clamp(editing_, 0, 2)];
}

BOOL CKbdColorPage::OnInitDialog()
{
    if (auto* colorFor = control<CComboBox>(IDC_COLOR_FOR))
        for (const char* text : {"Black Keys", "White Keys", "Wheel Background"})
            colorFor->AddString(text);
    for (int i = 0; i < 16; ++i)
        if (auto* swatch = control<CColorWnd>(IDC_FIRST_SWATCH + i))
            swatch->color = kSwatchColors[i];
    if (auto* preview = control<CMidiKeyWnd>(IDC_PREVIEW)) {
        preview->SetKeyRange(25, 0);
        preview->SetWheelCount(1);
        preview->SetWheelHeight(90);
        preview->SetWheelLayout(0, 0xC0);
    }
    const BOOL result = CPropertyPage::OnInitDialog();
    // Comes after the base call so that the swatch marks and the preview match the colour choice
    // set by the exchange.
    refresh();
    return result;
}

void CKbdColorPage::DoDataExchange(CDataExchange* dx)
{
    DDX_CBIndex(dx, IDC_COLOR_FOR, editing_);
    // No selection arrives as -1 and becomes 0, black keys. OnCommand indexes its defaults with
    // this member directly and depends on the range.
    editing_ = std::clamp(editing_, 0, 2);
}

// Brings the preview and the swatch marks in line with the record; to be called after any change
// to a colour or to the choice of which one is edited.
void CKbdColorPage::refresh()
{
    if (auto* preview = control<CMidiKeyWnd>(IDC_PREVIEW)) {
        preview->SetWheelBackground(*colors_[2]);
        preview->SetColors(*colors_[0], *colors_[1]);
    }
    CWnd* focus = nullptr;
    for (int i = 0; i < 16; ++i)
        if (auto* swatch = control<CColorWnd>(IDC_FIRST_SWATCH + i)) {
            const bool match = swatch->color == current();
            // Called for swatches that do not match as well, since that is what removes the
            // previous mark.
            swatch->SetSelected(match);
            if (match && focus == nullptr)
                focus = swatch;
        }
    // A custom colour matches no swatch, so the focus goes to the button that chose it.
    if (focus == nullptr)
        focus = GetDlgItem(IDC_OTHER_COLOR);
    // A hidden page must not take the focus, for example while it is still being set up.
    if (focus != nullptr && IsWindowVisible())
        focus->SetFocus();
}

BOOL CKbdColorPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // The notification code is not tested, as a swatch reports nothing but a press.
    if (id >= IDC_FIRST_SWATCH && id <= IDC_LAST_SWATCH) {
        current() = kSwatchColors[id - IDC_FIRST_SWATCH];
        refresh();
        return TRUE;
    }
    if (id == IDC_COLOR_FOR && code == CBN_SELCHANGE) {
        // The save exchange updates editing_, which refresh() then uses through current().
        UpdateData(TRUE);
        refresh();
        return TRUE;
    }
    if (id == IDC_OTHER_COLOR && code == BN_CLICKED) {
        CColorDialog chooser(current(), 0, this);
        if (chooser.DoModal() == IDOK) {
            current() = chooser.GetColor();
            refresh();
        }
        return TRUE;
    }
    if (id == IDC_RESET && code == BN_CLICKED) {
        // The wheel background's default is -1, all bits set. It equals no palette entry, so after
        // a reset no swatch is marked, not even white.
        const COLORREF defaults[3] = {0x000000, 0xFFFFFF, static_cast<COLORREF>(-1)};
        current() = defaults[editing_];
        refresh();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}
