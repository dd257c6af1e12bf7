// The narrow view beside the piano roll's lanes that labels the value axis of the clip's selected
// lane in its own units, and lassoes the handles of that lane whose values lie in a band dragged
// over it with Shift.
#pragma once

#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/views/CView.h"

#include <cstdint>
#include <string>
#include <vector>

class ControllerClipBase;
class IPianoRollController;
class IVellControlListener;

class AutomationLaneRuler : public vgui::CView
{
public:
    // The value range of a lane and how many labels it takes at most.
    struct Scale
    {
        enum Kind : int32_t
        {
            kPlain,
            kPitchBend,
            kDecibels,
            kMidiVelocity,
        };
        double min = 0.0;
        double max = 127.0;
        int32_t maxLabels = 17;
        Kind kind = kPlain;
    };

    AutomationLaneRuler(const vgui::CRect& size, IVellControlListener* listener);
    ~AutomationLaneRuler() override;

    void setController(IPianoRollController* controller) { controller_ = controller; }
    IPianoRollController* getController() const { return controller_; }
    void setClip(ControllerClipBase* clip) { clip_ = clip; }
    ControllerClipBase* getClip() const { return clip_; }
    void setFont(vgui::CFontDesc* font);
    vgui::CFontDesc* getFont() const { return font_; }
    void setRulerOffset(const vgui::CPoint& offset);
    const vgui::CPoint& getRulerOffset() const { return rulerOffset_; }
    const vgui::CRect& getTextArea() const { return textArea_; }

    // The scale of the selected lane (0..127 without a controller).
    Scale currentScale() const;
    // How many labels a text area of `height` pixels shows at most `maxLabels`.
    static int32_t labelCount(double height, int32_t maxLabels);
    // The labels from the bottom up, as drawn.
    std::vector<std::string> labelTexts() const;

    vgui::CColor backgroundColour;
    vgui::CColor textColour;

    void draw(vgui::CDrawContext* context) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;

private:
    void updateLayout();
    double fontSize() const;
    bool isAttributeLaneSelected() const;

    IPianoRollController* controller_ = nullptr;
    ControllerClipBase* clip_ = nullptr;
    vgui::CFontDesc* font_ = nullptr;
    vgui::CPoint dragStart_{-1.0, -1.0};
    bool dragging_ = false;
    vgui::CPoint rulerOffset_{0.0, 0.0};
    vgui::CRect textArea_;
};
