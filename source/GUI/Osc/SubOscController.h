#pragma once

#include "source/GUI/Osc/OscTypeController.h"
#include "source/GUI/Views/VellSwitches.h"

// A radio button that draws one cell of the six-shape bitmap: two columns of 36 and three rows of
// 34 pixels, the selected look 101 pixels lower.
class SubOscShapeRadioButton : public VellRadioButton
{
public:
    static constexpr double kCellWidth = 36.;
    static constexpr double kCellHeight = 34.;
    static constexpr double kSelectedOffset = 101.;

    SubOscShapeRadioButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // Where the cell of the button's shape lies in the bitmap, in its present state.
    vgui::CPoint cellOffset() const;
    void draw(vgui::CDrawContext* context) override;
};

// The page of the sub oscillator (slot 4): the initial phase is inert while contiguous phase is
// on, the phase control's menu offers "Contiguous" and "Wrap Phase", and the shape buttons show
// their shape's name. The sub oscillator has no content.
class SubOscController : public OscTypeController
{
public:
    static constexpr int32_t kShapeTag = 0;
    static constexpr int32_t kInitialPhaseTag = 1;
    static constexpr int32_t kContiguousPhaseTag = 2;
    static constexpr int32_t kWrapPhaseTag = 3;

    SubOscController(vgui::IController* parent, INorvaController* controller, int32_t slot,
                     const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* createView(const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    std::string getParamHintText(vgui::CControl* control) override;

    bool isContentEmbeddable() const override { return false; }
    bool isContentCustom() const override { return false; }
    bool isContentEmbedded() const override { return false; }
    bool checkContentFiles(bool) override { return false; }
    void createContentLabel() override {}

private:
    // The phase control while contiguous phase is on.
    bool isInertPhaseControl(vgui::CControl* control);
};
