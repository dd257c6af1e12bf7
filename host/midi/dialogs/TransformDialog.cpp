/*
 * Lets the user edit a velocity curve, a forced channel, a transposition and a set of toggling
 * notes in a modal dialog, and converts curves to and from comma-separated text. Curve text from a
 * file or from the built-in list goes through ParseCurveText into a point array, which showPoints
 * hands to the pane. From then on the pane holds the working curve, and curvePoints keeps its old
 * value until OnOK reads the pane back. The other values pass through DoDataExchange, which fills
 * the controls at the start and reads them on OK. The entries of predefined_ match the lines of
 * the curve list by index.
 */
#include "host/midi/dialogs/TransformDialog.h"

#include "host/midi/dialogs/DialogTemplates.h"
#include "host/midi/dialogs/FilterDialogs.h"
#include "host/midi/filters/MidiFilter.h"
#include "host/ui/CommonDialogs.h"
#include "host/ui/Resources.h"
#include "platform/ProfileDocument.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Section and key are shared by LoadCurveFile and SaveCurveFile; changing either one makes curve
// files already saved unreadable.
constexpr const char* kCurveSection = "Mapping";
constexpr const char* kCurveKey = "Velocity";
// A curve value longer than this is not one the dialog wrote; it loads nothing.
constexpr size_t kLongestCurveText = 2047;

// The lines of the predefined-curve list: a name, then "=" and the curve text.
const char* const kPredefinedCurves[] = {
    "** None **",
    "Fixed=63,100,0",
    "Linear=1,1,0,127,127,0",
    "Reverse Linear=1,127,0,127,1,0",
    "Centered=1,1,0,31,47,0,95,79,0,127,127,0",
    "Reverse Centered=1,127,0,31,79,0,95,47,0,127,1,0",
    "Hard 1=1,1,1,63,31,1,127,127,1",
    "Hard 2=1,1,1,95,47,1,127,127,1",
    "Soft 1=1,1,1,63,95,1,127,127,1",
    "Soft 2=1,1,1,31,79,1,127,127,1",
    "Narrow=1,1,1,31,47,1,95,79,1,127,127,1",
    "Wide=1,1,1,31,15,1,95,111,1,127,127,1",
    "Easy=1,1,1,31,47,1,63,63,1,95,111,1,127,127,1",
    "Heavy=1,1,1,31,15,1,63,63,1,95,79,1,127,127,1",
};

DialogTemplate transformTemplate()
{
    DialogTemplate made{"Transformations", {300, 176}, {}};
    auto& c = made.controls;
    // The window class named here is registered by the constructor of CVelocityPane. The member
    // pane_ is built with the dialog, so that has happened before DoModal creates the controls.
    c.push_back({ControlKind::Custom,
                 IDC_TRANSFORM_PANE,
                 "",
                 {7, 7, 200, 150},
                 WS_TABSTOP | Pane::kStyleNotifyParent,
                 Pane::CVelocityPane::kClassName});
    // The rectangle of a drop-down combo box includes its open list, which is why it reaches down
    // to 255 in a dialog only 176 high.
    c.push_back({ControlKind::ComboBox,
                 IDC_TRANSFORM_CURVES,
                 "",
                 {7, 155, 130, 255},
                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST});
    c.push_back({ControlKind::PushButton, IDC_TRANSFORM_LOAD, "&Load...", {134, 155, 165, 169}, WS_TABSTOP});
    c.push_back(
        {ControlKind::PushButton, IDC_TRANSFORM_SAVE, "Save &As...", {168, 155, 200, 169}, WS_TABSTOP});
    c.push_back({ControlKind::Text, -1, "Channel:", {207, 7, 293, 15}});
    c.push_back({ControlKind::ComboBox,
                 IDC_TRANSFORM_CHANNEL,
                 "",
                 {207, 17, 293, 140},
                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST});
    c.push_back({ControlKind::Text, -1, "Transpose:", {207, 36, 293, 44}});
    c.push_back({ControlKind::ComboBox,
                 IDC_TRANSFORM_TRANSPOSE,
                 "",
                 {207, 46, 293, 200},
                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST});
    c.push_back({ControlKind::ThreeState,
                 IDC_TRANSFORM_TOGGLE_ALL,
                 "All &Notes Toggle",
                 {207, 68, 276, 78},
                 WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDC_TRANSFORM_TOGGLE_SET, "...", {278, 67, 293, 79}, WS_TABSTOP});
    c.push_back({ControlKind::DefPushButton, IDOK, "OK", {207, 155, 248, 169}, WS_GROUP | WS_TABSTOP});
    c.push_back({ControlKind::PushButton, IDCANCEL, "Cancel", {252, 155, 293, 169}, WS_TABSTOP});
    return made;
}

// Accepts one whole integer with optional white space around it: " 12 " gives 12, while an empty
// token, "63x", "+5" or a number too large for int gives false. A refused token such as "63x" may
// still have changed value, so callers must test the result first.
bool readNumber(std::string_view token, int& value)
{
    while (!token.empty() && std::isspace(static_cast<unsigned char>(token.front())))
        token.remove_prefix(1);
    while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back())))
        token.remove_suffix(1);
    if (token.empty())
        return false;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return error == std::errc() && end == token.data() + token.size();
}

std::string curveFileFilter()
{
    return loadString(85);
}

}  // namespace

// Collects all numbers first, then checks them in threes and fills a local array that is moved out
// only when every point has passed, so a failure part way leaves points empty. Blank text is a
// valid curve without points and returns true. For example "1,1,0,127,127,0" gives two straight
// points at x 0 and x 126.
bool ParseCurveText(const std::string& text, CSplinePointArray& points)
{
    points.clear();
    std::vector<int> numbers;
    if (text.find_first_not_of(" \t") != std::string::npos) {
        std::string_view rest(text);
        for (;;) {
            // Without a further comma the search gives npos and substr takes all that is left,
            // which is the last number. A trailing comma leaves an empty token, which readNumber
            // refuses.
            const size_t comma = rest.find(',');
            int value = 0;
            if (!readNumber(rest.substr(0, comma), value) ||
                numbers.size() >= 3 * static_cast<size_t>(Pane::CMidiVelControl::kInputs))
                return false;
            // The test above runs before this append, so at most 3 * 127 = 381 numbers are kept,
            // however long the text is.
            numbers.push_back(value);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    if (numbers.size() % 3 != 0)
        return false;
    CSplinePointArray read;
    for (size_t i = 0; i < numbers.size(); i += 3) {
        const int input = numbers[i], output = numbers[i + 1], kind = numbers[i + 2];
        if (input < 1 || input > 127 || output < 0 || output > 127 || (kind != 0 && kind != 1))
            return false;
        // Inputs must rise strictly: a second point at input 64 gives 63 <= 63 and is refused.
        if (!read.empty() && input - 1 <= read.back().x)
            return false;
        // The text counts inputs from 1 but the spline control counts them from 0, hence the
        // shift; the output is stored as it is.
        read.push_back(CSplinePoint{input - 1, output, kind});
    }
    points = std::move(read);
    return true;
}

// SaveCurveFile writes this text and ParseCurveText reads it back, so a change to the format has
// to be made on both sides.
std::string FormatCurveText(const CSplinePointArray& points)
{
    return points.FormatString(',');
}

// A missing key, an overlong value, bad text and a valid but empty curve all return false, so true
// guarantees at least one point.
bool LoadCurveFile(const std::string& path, CSplinePointArray& points)
{
    points.clear();
    std::optional<std::string> text = platform::readPrivateProfileValue(path, kCurveSection, kCurveKey);
    // A full curve without spaces needs at most 127 points of 10 characters, such as "127,127,1,",
    // or 1270 in all, well below the limit.
    if (!text || text->size() > kLongestCurveText)
        return false;
    return ParseCurveText(*text, points) && !points.empty();
}

bool SaveCurveFile(const std::string& path, const CSplinePointArray& points)
{
    return platform::writePrivateProfileValue(path, kCurveSection, kCurveKey, FormatCurveText(points));
}

// Whole octaves are counted in octaves and everything else in semitones: -24 starts with "-2", 12
// with "+1", and 7 with " +7". The leading space sets the semitone lines in from the octave lines.
// The remainder test holds for negative values too, as -24 % 12 is 0.
std::string TranspositionText(int semitones)
{
    char line[64];
    if (semitones == 0)
        return loadString(600);
    if (semitones % 12 == 0) {
        const int octaves = semitones / 12;
        std::snprintf(line, sizeof line, "%+d %s", octaves,
                      loadString(octaves == 1 || octaves == -1 ? 86 : 87).c_str());
    } else {
        std::snprintf(line, sizeof line, " %+d %s", semitones,
                      loadString(semitones == 1 || semitones == -1 ? 88 : 89).c_str());
    }
    return line;
}

CMidiTransformDlg::CMidiTransformDlg(CWnd* parent)
    : CDialog(registeredTemplate(IDD_TRANSFORMATIONS, transformTemplate), parent)
{}

CMidiTransformDlg::~CMidiTransformDlg()
{
    // The dialog owns these arrays. The entry of a line without a curve is null, which delete
    // accepts.
    for (CSplinePointArray* points : predefined_)
        delete points;
}

// The order matters: the channel and transposition lists must be filled before the base call,
// because that call runs DoDataExchange, which selects their lines by item data. The curve can be
// shown only after it, once the pane is bound.
BOOL CMidiTransformDlg::OnInitDialog()
{
    allNotesToggle_ = (filterFlags & CMidiFilter::kAllNotesToggle) ? BST_CHECKED : BST_UNCHECKED;
    CComboBox* channels = control<CComboBox>(IDC_TRANSFORM_CHANNEL);
    channels->ResetContent();
    // The item data is the channel value itself, counted from 0, while the text counts from 1: the
    // line "10" carries 9, and this first line carries -1.
    AddComboItem(channels, loadString(202), -1);
    for (int n = 0; n < 16; ++n)
        AddComboItem(channels, std::to_string(n + 1), n);
    CComboBox* transpositions = control<CComboBox>(IDC_TRANSFORM_TRANSPOSE);
    transpositions->ResetContent();
    for (int semitones = -48; semitones <= 48; ++semitones)
        AddComboItem(transpositions, TranspositionText(semitones), semitones);
    CDialog::OnInitDialog();  // binds the pane and exchanges the values
    showPoints(curvePoints, Pane::kMarkOnly);

    CComboBox* curves = control<CComboBox>(IDC_TRANSFORM_CURVES);
    curves->ResetContent();
    for (const char* line : kPredefinedCurves) {
        const std::string text(line);
        const size_t equals = text.find('=');
        CSplinePointArray* points = nullptr;
        // "Fixed=63,100,0" splits at position 5 into the name "Fixed" and the curve "63,100,0". A
        // line without "=" keeps a null entry, so that list line and vector index still agree.
        if (equals != std::string::npos && equals >= 1) {
            points = new CSplinePointArray;
            ParseCurveText(text.substr(equals + 1), *points);
        }
        // The combo box is created without CBS_SORT, so lines stay in the order they are added;
        // sorting them would break the match with predefined_.
        curves->AddString(points != nullptr ? text.substr(0, equals) : text);
        predefined_.push_back(points);
    }
    // SetCurSel sends no CBN_SELCHANGE, so this does not replace the curve shown above.
    curves->SetCurSel(0);
    return TRUE;
}

// Works in both directions: the base OnInitDialog calls it to fill the controls, and
// UpdateData(TRUE) in OnOK calls it to read them.
void CMidiTransformDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_TRANSFORM_PANE, pane_);
    if (dx->m_bSaveAndValidate) {
        // An indeterminate box lets the set decide: all notes toggle is off.
        int box = BST_UNCHECKED;
        DDX_Check(dx, IDC_TRANSFORM_TOGGLE_ALL, box);
        allNotesToggle_ = box == BST_CHECKED;
        int value = GetComboItemData(control<CComboBox>(IDC_TRANSFORM_CHANNEL));
        // With no line selected the field keeps its value. Together with the -1 selection below, a
        // transposition of 60, which the list does not hold, survives OK unless the user picks a
        // line.
        if (control<CComboBox>(IDC_TRANSFORM_CHANNEL)->GetCurSel() >= 0)
            channel = value;
        value = GetComboItemData(control<CComboBox>(IDC_TRANSFORM_TRANSPOSE));
        if (control<CComboBox>(IDC_TRANSFORM_TRANSPOSE)->GetCurSel() >= 0)
            transposition = value;
        return;
    }
    if (SelectComboItemData(control<CComboBox>(IDC_TRANSFORM_CHANNEL), channel) == CB_ERR)
        control<CComboBox>(IDC_TRANSFORM_CHANNEL)->SetCurSel(-1);
    if (SelectComboItemData(control<CComboBox>(IDC_TRANSFORM_TRANSPOSE), transposition) == CB_ERR)
        control<CComboBox>(IDC_TRANSFORM_TRANSPOSE)->SetCurSel(-1);
    // The box shows three cases: checked when all notes toggle, indeterminate when the flag is off
    // but the set has notes, and unchecked when the flag is off and the set is empty.
    int box = allNotesToggle_ ? BST_CHECKED : BST_UNCHECKED;
    if (box == BST_UNCHECKED && !IsSetEmpty(toggleSet))
        box = BST_INDETERMINATE;
    DDX_Check(dx, IDC_TRANSFORM_TOGGLE_ALL, box);
}

void CMidiTransformDlg::showPoints(const CSplinePointArray& points, int mode)
{
    pane_.SetPoints(points, mode);
}

void CMidiTransformDlg::loadCurve()
{
    CFileDialog chooser(TRUE, "vstmap", nullptr, OFN_NOCHANGEDIR | OFN_ENABLESIZING | OFN_HIDEREADONLY,
                        curveFileFilter().c_str(), this);
    if (chooser.DoModal() != IDOK)
        return;
    CSplinePointArray points;
    // When the file gives no curve, the pane keeps the one it shows.
    if (LoadCurveFile(chooser.GetPathName(), points))
        showPoints(points, Pane::kRedraw);
}

void CMidiTransformDlg::saveCurve()
{
    CFileDialog chooser(FALSE, "vstmap", nullptr,
                        OFN_NOCHANGEDIR | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                        curveFileFilter().c_str(), this);
    if (chooser.DoModal() != IDOK)
        return;
    CSplinePointArray points;
    // Takes the curve from the pane, so the file gets the edits made so far, which curvePoints
    // does not have before OK.
    pane_.GetPoints(points);
    if (!SaveCurveFile(chooser.GetPathName(), points))
        MessageBox(this, "The curve could not be written to\n" + chooser.GetPathName(), "Save As",
                   MB_OK | MB_ICONWARNING);
}

void CMidiTransformDlg::editToggleSet()
{
    CFilterCtrlDlg editor(toggleSet, "Toggle Notes", true, this);
    if (editor.DoModal() != IDOK)
        return;
    CButton* box = control<CButton>(IDC_TRANSFORM_TOGGLE_ALL);
    // The box also tells whether the set is empty, so its state has to be worked out again after
    // an accepted edit.
    box->SetCheck(AdjustThreeStateToSet(box->GetCheck(), IsSetEmpty(toggleSet)));
}

BOOL CMidiTransformDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDC_TRANSFORM_CURVES && code == CBN_SELCHANGE) {
        const int line = control<CComboBox>(IDC_TRANSFORM_CURVES)->GetCurSel();
        // The range test also covers -1, the answer when no line is selected. That case and the
        // line with a null entry both show an empty curve.
        const CSplinePointArray* points = line >= 0 && line < static_cast<int>(predefined_.size())
                                              ? predefined_[static_cast<size_t>(line)]
                                              : nullptr;
        showPoints(points != nullptr ? *points : CSplinePointArray(), Pane::kRedraw);
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_TRANSFORM_LOAD:
            loadCurve();
            return TRUE;
        case IDC_TRANSFORM_SAVE:
            saveCurve();
            return TRUE;
        case IDC_TRANSFORM_TOGGLE_ALL: {
            CButton* box = control<CButton>(IDC_TRANSFORM_TOGGLE_ALL);
            // By the time the click is reported the box may have moved on to a state that does not
            // fit the set, so the state to show is chosen from both.
            box->SetCheck(SkipThreeStateAfterClick(box->GetCheck(), IsSetEmpty(toggleSet)));
            return TRUE;
        }
        case IDC_TRANSFORM_TOGGLE_SET:
            editToggleSet();
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CMidiTransformDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pane's modification notification needs no answer beyond 0.
    if (message == WM_NOTIFY && static_cast<int>(wParam) == IDC_TRANSFORM_PANE)
        return 0;
    return CDialog::WindowProc(message, wParam, lParam);
}

void CMidiTransformDlg::OnOK()
{
    // On failure the dialog stays open and neither curvePoints nor filterFlags has been touched.
    if (!UpdateData(TRUE))
        return;
    pane_.GetPoints(curvePoints);
    // Only the one flag is set or cleared; the other bits go back to the caller as they came.
    filterFlags = allNotesToggle_ ? (filterFlags | CMidiFilter::kAllNotesToggle)
                                  : (filterFlags & ~CMidiFilter::kAllNotesToggle);
    EndDialog(IDOK);
}
