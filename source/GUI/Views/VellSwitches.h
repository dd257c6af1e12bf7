#pragma once

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CRockerSwitch.h"
#include "sdk/gui/controls/CSwitch.h"
#include "source/GUI/Views/IControlUsesPlainValues.h"
#include "source/GUI/Views/VellControlBase.h"

// A two-state bitmap button that sets one chosen plain value ("clickValue"); with a toggle value
// a second click sets that instead. The bitmap holds the unselected state above the selected one.
class VellRadioButton : public vgui::COnOffButton, public VellControlBase, public IControlUsesPlainValues
{
public:
    // How near the value must be to the click value to count as selected.
    static constexpr float kTolerance = 0.001f;

    VellRadioButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    float getClickValue() const { return clickValue_; }
    void setClickValue(float value) { clickValue_ = value; }
    // -1 for none.
    float getToggleValue() const { return toggleValue_; }
    void setToggleValue(float value) { toggleValue_ = value; }
    bool isSelected() const;

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

private:
    float clickValue_ = -1.f;
    float toggleValue_ = -1.f;
};

// The film-strip switches; a press first asks the page to show the value tooltip.
class VellVerticalSwitch : public vgui::CVerticalSwitch, public VellControlBase
{
public:
    VellVerticalSwitch(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
};

class VellHorizontalSwitch : public vgui::CHorizontalSwitch, public VellControlBase
{
public:
    VellHorizontalSwitch(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
};

// A rocker of three images (-1, 0, 1) that never returns to a default value. A wheel step pushes
// it to -1 (up) or 1 (down) inside one edit that ends when it springs back, 200 ms after the last
// step.
class VellRockerSwitch : public vgui::CRockerSwitch, public VellControlBase
{
public:
    VellRockerSwitch(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~VellRockerSwitch() override;

    bool isVertical() const { return getStyle() & kVertical; }
    void setVertical(bool state) { setStyle(state ? kVertical : kHorizontal); }

    // Clamped to -1 .. 1.
    void setValue(float value) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    bool removed(vgui::CView* parent) override;

private:
    void springBack();

    vgui::SharedPointer<vgui::CVSTGUITimer> returnTimer_;
};

// A momentary rocker: held on one half it goes to that end, and the release sends that end and
// then the middle. Dragged off both halves it returns to where it was pressed.
class COneShotRockerSwitch : public VellRockerSwitch
{
public:
    COneShotRockerSwitch(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseCancel() override;

private:
    float pressValue_ = 0.f;
};

// A grid of cells of which one is selected, holding the selected cell's index as its plain value
// (row by row). Its bitmap, twice the view's height, holds every cell unselected above and
// selected below.
class GridSwitch : public vgui::CHorizontalSwitch, public VellControlBase, public IControlUsesPlainValues
{
public:
    GridSwitch(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // Columns and rows, each at least 1.
    vgui::CPoint getGridSize() const { return gridSize_; }
    void setGridSize(const vgui::CPoint& size);
    // The cell under a point of the view (may lie outside the grid for points outside the view).
    int32_t cellAt(const vgui::CPoint& where) const;

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseCancel() override;
    void looseFocus() override;

private:
    vgui::CPoint gridSize_{1., 1.};
    float pressValue_ = 0.f;
};

// A vertical switch whose background shows every choice as a row of text; its value is the row's
// index (the page gives it plain values). The chosen row is framed, and a drag over the rows
// chooses the row under the pointer.
class TextVerticalSwitch : public VellVerticalSwitch, public IControlUsesPlainValues
{
public:
    TextVerticalSwitch(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    int32_t rowCount() const;
    // The row of a point's height, clamped to the rows.
    int32_t rowAt(const vgui::CPoint& where) const;

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

private:
    int32_t lastRow_ = -1;
};
