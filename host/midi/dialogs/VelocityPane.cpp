/*
 * Shows a velocity curve in a pane window and lets it be edited through a scaled spline control.
 * CVelocityPane makes that control on the first SetPoints call after its window exists, then
 * passes curves in and out of it; CMidiVelControl sets up the scale, grid and colours and adds
 * axis labels and a tooltip. The window owns the control, and control_ merely points to it.
 * Velocities count from 1 for the user but from 0 along the control's input axis, so inputs are
 * shifted by one and outputs are not.
 */
#include "host/midi/dialogs/VelocityPane.h"

#include "host/Pane/Graphics.h"

#include <algorithm>
#include <cstdio>

namespace Pane {

namespace {

// The margins leave room for the labels, which drawLabels places left of and below the curve area.
constexpr int kMarginX = 14;
constexpr int kMarginY = 9;
// These must stay equal to the grid positions set in the constructor, or the labels no longer
// stand at their lines.
constexpr int kGridVelocities[] = {31, 63, 95};

}  // namespace

CMidiVelControl::CMidiVelControl(Wnd* window, const CRect& rect, int id, const MidiVelColors& colors)
    : CScaledSplineControl(window, rect, id), colors_(colors)
{
    SetMargins(kMarginX, kMarginY);
    SetLogicalSize(CSize(kInputs, kOutputs));
    // Outputs move freely; inputs keep their order, as the filter reads the curve as a table.
    SetFreeAxes(false, true);
    // The integer division gives 63.
    SetSubdivisions(kInputs / 2);
    SetFineCurve(false);
    bgColor_ = static_cast<int>(colors_.background);
    SetMarginColor(colors_.background);
    SetCurveColor(static_cast<int>(colors_.curve));
    SetGridColor(static_cast<int>(colors_.grid));
    SetPointColors(colors_.straightPoint, colors_.splinePoint, RGB(0x00, 0x80, 0xFF));
    // Grid lines at velocities 31, 63 and 95 on both axes (inputs count from 1).
    SetGrid(3, {31, 63, 95}, {30, 62, 94});
    SetFont(GetCachedFont("Arial", 7, false, false, false));
}

// Velocity 64 reads table entry 63. A velocity outside the table comes back unchanged, and a table
// value is limited to 0 to 127.
int CMidiVelControl::OutputAt(int velocity) const
{
    const CSplinePointArray& table = GetCurveArray();
    if (GetPointArray().empty() || velocity < 1 || velocity > static_cast<int>(table.size()))
        return velocity;
    return std::clamp(table[static_cast<size_t>(velocity - 1)].y, 0, kOutputs - 1);
}

void CMidiVelControl::drawLabels(CDC* dc)
{
    // The font has to be selected before the texts are measured, since the centring below depends
    // on their size.
    if (GetFont() != nullptr)
        dc->SelectObject(GetFont());
    COLORREF oldColor = dc->SetTextColor(colors_.labels);
    int oldMode = dc->SetBkMode(TRANSPARENT);
    const CRect& area = GetArea();
    for (int velocity : kGridVelocities) {
        const std::string text = std::to_string(velocity);
        CSize size = dc->GetTextExtent(text);
        // Label 63 stands at position 62 on the input axis but at 63 on the output axis, as only
        // inputs count from 1.
        CPoint x = ToScreen(CPoint(velocity - 1, 0));
        dc->TextOut(x.x - size.cx / 2, area.bottom + 1, text);
        CPoint y = ToScreen(CPoint(0, velocity));
        dc->TextOut(area.left - size.cx - 2, y.y - size.cy / 2, text);
    }
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColor);
}

void CMidiVelControl::Draw(CDC* dc, CDC* memDC, const CRect& clip)
{
    drawLabels(dc);
    CScaledSplineControl::Draw(dc, memDC, clip);
}

bool CMidiVelControl::GetToolTipText(CPoint point, std::string& text)
{
    if (!GetArea().PtInRect(point))
        return CScaledSplineControl::GetToolTipText(point, text);
    // Position 63 in the area is velocity 64; the clamp keeps points at the edge within 1 to 127.
    const int velocity = std::clamp(ToArea(point).x + 1, 1, kInputs);
    const int output = OutputAt(velocity);
    char line[48];
    std::snprintf(line, sizeof line, "In: %d Out: %s", velocity,
                  output == 0 ? "Off" : std::to_string(output).c_str());
    text = line;
    return true;
}

CVelocityPane::CVelocityPane()
{
    // The static makes the registration happen once, with the first pane constructed. The factory
    // must not run during registration, because its constructor would enter this same
    // initialisation again.
    static const bool registered = [] {
        registerWindowClass(kClassName, [] { return new CVelocityPane; });
        return true;
    }();
    (void)registered;
}

void CVelocityPane::makeControl()
{
    // A window made again has no controls: the old control went with the old window.
    if (control_ != nullptr && std::find(Controls().begin(), Controls().end(), control_) == Controls().end())
        control_ = nullptr;
    // Without a window nothing is made and control_ stays null, so SetPoints drops its curve and
    // has to be called again later.
    if (control_ != nullptr || GetSafeHwnd() == 0)
        return;
    CRect client;
    GetClientRect(&client);
    control_ = new CMidiVelControl(this, client, 1);  // the window owns its controls
}

void CVelocityPane::SetPoints(const CSplinePointArray& points, int mode)
{
    makeControl();
    if (control_ == nullptr)
        return;
    // The first point decides for the whole curve: "1,1,1,..." counts as curved, "1,1,0,..." and
    // an empty curve as straight. Points added later get the same kind.
    const bool curved = !points.empty() && points.front().kind == 1;
    control_->SetNewPointsStraight(!curved);
    control_->SetPointArray(points, mode);
    if (curved != curved_) {
        // Lay the control out again for the other kind of drawing.
        curved_ = curved;
        control_->SetRect(control_->GetRect(), mode);
    }
    // A mode that only marks would not repaint the new curve, so it is raised to a redraw here.
    InvalidateControl(control_, mode == kMarkOnly ? kRedraw : mode);
}

// On false the caller's array is left as it was.
bool CVelocityPane::GetPoints(CSplinePointArray& points) const
{
    if (control_ == nullptr)
        return false;
    points = control_->GetPointArray();
    return true;
}

}  // namespace Pane
