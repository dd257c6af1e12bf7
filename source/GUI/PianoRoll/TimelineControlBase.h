// The base of the piano roll's views laid out along a clip's time axis: the mapping between
// pixels and beats of the clip's view window, the time grid (bar, beat and step lines with
// alternating shading) cached in a bitmap of twice the view's resolution, the region shading,
// the time selection and the playhead, and the pan, zoom, wheel and grid-key gestures they share.
#pragma once

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/VellControl.h"

#include <cstdint>

class ControllerClipBase;
class IPianoRollController;

class TimelineControlBase : public VellControl
{
public:
    static constexpr int32_t kMaxGridDivision = 3840;
    static constexpr double kMinVisibleLength = 0.03125;
    // Without a clip: 4 beats from 0.
    static constexpr double kDefaultVisibleLength = 4.0;

    // The colours of the time grid and of what is drawn over it.
    struct Colours
    {
        vgui::CColor background;
        vgui::CColor barLine;
        vgui::CColor beatLine;
        vgui::CColor stepLine;
        vgui::CColor shade;
        vgui::CColor playhead;
        vgui::CColor pastRegion;
        vgui::CColor selectionFill;
    };

    TimelineControlBase(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~TimelineControlBase() override;

    virtual void setFont(vgui::CFontDesc* font);
    vgui::CFontDesc* getFont() const { return font_; }
    virtual void setClip(ControllerClipBase* clip);
    ControllerClipBase* getClip() const { return clip_; }
    virtual void setController(IPianoRollController* controller) { controller_ = controller; }
    IPianoRollController* getController() const { return controller_; }
    virtual void setGridDivision(int32_t division);
    virtual void updateScale();
    virtual void updateBarOffset();
    virtual void drawTimeGrid(vgui::CDrawContext* context);

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;

    // Pixels from the clip's start to beats (floored to grid steps with `snap`); no lower clamp.
    double xToBeats(double x, bool snap) const;
    // Relative to the view's left, over the window the drag began with; snapped only with `snap`
    // and the clip's snap; never below 0.
    double xToBeatsFromDragStart(double x, bool snap) const;
    double firstBarOffset() const;
    void zoomByDrag(double amount);
    void beginPointerDrag(const vgui::CPoint& point);
    void drawBackground(vgui::CDrawContext* context);
    void drawRegionShading(vgui::CDrawContext* context);
    void drawTimeSelection(vgui::CDrawContext* context);
    void drawPlayhead(vgui::CDrawContext* context);

    // The clip's window (4 beats from 0 without a clip) and whether it snaps.
    double visibleLength() const;
    double viewStart() const;
    double clipLength() const;
    bool snaps() const;
    // The view start moved by `pixels`, held to 0 .. clip length - visible length.
    void panByPixels(double pixels);
    // The x of a beat position.
    double beatToX(double beats) const;

    int32_t getGridDivision() const { return gridDivision_; }
    double getStepLength() const { return stepLength_; }
    double getPixelsPerBar() const { return pixelsPerBar_; }
    double getPixelsPerBeat() const { return pixelsPerBeat_; }
    double getPixelsPerStep() const { return pixelsPerStep_; }
    double getBarOffset() const { return barOffset_; }
    double getBeatsPerBar() const { return beatsPerBar_; }
    double getAnchorBeat() const { return anchorBeat_; }
    double getAnchorBeatUnsnapped() const { return anchorBeatUnsnapped_; }
    double getDragViewStart() const { return dragViewStart_; }
    double getDragViewLength() const { return dragViewLength_; }
    const vgui::CPoint& getDownPoint() const { return downPoint_; }
    const vgui::CPoint& getLastPoint() const { return lastPoint_; }
    bool isGridDirty() const { return gridDirty_; }
    // How often the cached grid was rendered.
    int32_t getGridRenderCount() const { return gridRenders_; }

    Colours colours;
    // Setters of the colours that the cached grid shows mark it stale.
    void setGridColour(vgui::CColor Colours::*member, vgui::CColor colour);

protected:
    // The drag fields back to their idle values.
    void resetPointerDrag();
    void setLastPoint(const vgui::CPoint& point) { lastPoint_ = point; }
    void setDragWindow(double start, double length)
    {
        dragViewStart_ = start;
        dragViewLength_ = length;
    }
    // The beat under a position of the view (snapped when the clip snaps).
    double beatAt(const vgui::CPoint& where, bool snap) const;

    double anchorBeat_ = -1.0;

private:
    void drawGridLines(vgui::CDrawContext* context, const vgui::CRect& rect);
    void drawBeatShading(vgui::CDrawContext* context, const vgui::CRect& rect);

    ControllerClipBase* clip_ = nullptr;
    IPianoRollController* controller_ = nullptr;
    double beatsPerBar_ = 4.0;
    int32_t gridDivision_ = 4;
    double stepLength_ = 0.25;
    double anchorBeatUnsnapped_ = -1.0;
    double dragViewStart_ = 0.0;
    double dragViewLength_ = 0.0;
    vgui::CPoint downPoint_{0., 0.};
    vgui::CPoint lastPoint_{-1., -1.};
    bool gridDirty_ = true;
    vgui::CFontDesc* font_ = nullptr;
    vgui::SharedPointer<vgui::CBitmap> background_;
    double pixelsPerBar_ = 0.0;
    double pixelsPerBeat_ = 0.0;
    double pixelsPerStep_ = 0.0;
    double barOffset_ = 0.0;
    int32_t gridRenders_ = 0;
};
