// The velocity curve editor: a pane window holding one scaled spline control of 127 input
// velocities (1 to 127) by 128 outputs (0 to 127), whose curve is the velocity map the MIDI
// filter computes from the same points.
#pragma once

#include "host/Pane/SplineControl.h"
#include "host/Pane/Wnd.h"

namespace Pane {

// The colours the velocity control is drawn in.
struct MidiVelColors
{
    COLORREF background = RGB(0x20, 0x20, 0x20);     // colour 22
    COLORREF grid = RGB(0x50, 0x50, 0x50);           // colour 23
    COLORREF curve = RGB(0x00, 0xC0, 0x00);          // colour 24
    COLORREF labels = RGB(0xA0, 0xA0, 0xA0);         // colour 25
    COLORREF straightPoint = RGB(0xFF, 0xFF, 0xFF);  // colour 26
    COLORREF splinePoint = RGB(0xFF, 0xC0, 0x40);    // colour 27
};

class CMidiVelControl : public CScaledSplineControl
{
public:
    static constexpr int kInputs = 127;
    static constexpr int kOutputs = 128;

    CMidiVelControl(Wnd* window, const CRect& rect, int id, const MidiVelColors& colors = MidiVelColors());

    // The output for an input velocity (1 to 127) on the curve as drawn: the velocity itself
    // without points.
    int OutputAt(int velocity) const;

    void Draw(CDC* dc, CDC* memDC, const CRect& clip) override;
    bool GetToolTipText(CPoint point, std::string& text) override;
    const char* GetTypeName() const override { return "MidiVelocity"; }
    std::string GetTypeDescription() const override { return "MIDI Velocity Control"; }

private:
    void drawLabels(CDC* dc);

    MidiVelColors colors_;
};

class CVelocityPane : public Wnd
{
public:
    static constexpr const char* kClassName = "VelocityPane";

    CVelocityPane();

    // Gives the control a curve (mode: the repaint mode); the control is made over the whole
    // client area the first time.
    void SetPoints(const CSplinePointArray& points, int mode);
    // Copies the curve out; false when there is no control yet.
    bool GetPoints(CSplinePointArray& points) const;
    CMidiVelControl* Control() const { return control_; }

    const char* GetTypeName() const override { return kClassName; }
    std::string GetTypeDescription() const override { return "Velocity Pane"; }

private:
    void makeControl();

    CMidiVelControl* control_ = nullptr;
    bool curved_ = false;
};

}  // namespace Pane
