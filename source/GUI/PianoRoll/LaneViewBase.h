// What the three lanes under the note grid share: their edit controller (found from the piano
// roll's controller), the handle and lasso colours, the value axis (5 pixels inset at the top and
// bottom), handles, curved segments, the lasso box, the magnetic snap of a point drag and the time
// selection that follows a lasso.
#pragma once

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/GUI/PianoRoll/TimelineControlBase.h"
#include "source/Modules/Clips/TimeRange.h"

#include <array>
#include <cstdint>
#include <vector>

class IAutomationLaneController;

class LaneViewBase : public TimelineControlBase
{
public:
    // The colours a description may set, in the order of their attribute names.
    enum Colour : int32_t
    {
        kHandle,
        kHandleHighlight,
        kHandleSelected,
        kHandleSelectedFill,
        kLassoBorder,
        kLassoFill,
        kNoteActive,
        kNoteBase,
        kNumColours,
    };
    struct ColourName
    {
        const char* attribute;
        const char* skin;
    };
    static const std::array<ColourName, kNumColours> kColourNames;
    static constexpr double kHandleHalf = 5.0;
    static constexpr double kGrabHalf = 9.0;
    static constexpr double kCurveTolerance = 4.0;
    static constexpr double kMagnetPixels = 8.0;
    static constexpr double kLassoGrow = 5.0;

    LaneViewBase(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void setController(IPianoRollController* controller) override;
    IAutomationLaneController* laneController = nullptr;

    // The lasso in frame coordinates; empty when left >= right or top >= bottom.
    vgui::CRect lassoRect;

    vgui::CColor getColour(Colour which) const { return colours_[size_t(which)]; }
    void setColour(Colour which, vgui::CColor colour)
    {
        colours_[size_t(which)] = colour;
        setDirty();
    }

    // The value axis of the point lanes: 1 at 5 pixels below the top, 0 at 5 above the bottom.
    double valueToY(double value) const;
    double yToValue(double y) const;
    static double roundPixel(double v) { return std::floor(v + 0.5); }
    static bool isLassoEmpty(const vgui::CRect& r) { return r.left >= r.right || r.top >= r.bottom; }
    // The rectangle with the two points as opposite corners.
    static vgui::CRect rectBetween(const vgui::CPoint& a, const vgui::CPoint& b);

    // The gesture in progress (0: none); each lane numbers its own, and the controller reads it
    // at the begin and end of an edit.
    int32_t editMode = 0;
    bool isGestureRunning() const { return editMode != 0; }
    // The wheel scrolls and zooms between gestures and is ignored during one.
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;

protected:
    // The pointer moved by a drag step's time delta: with snap on, a grid line within 8 pixels
    // of the pointer catches `anchorTime`; otherwise the unsnapped beats since the press.
    double magneticTimeDelta(const vgui::CPoint& where, double anchorTime) const;
    // The time range a lasso from the press to `where` covers, each end held to the clip's
    // display length, widened to `saved` when `extend` and it is valid.
    TimeRange lassoTimeRange(const vgui::CPoint& where, const TimeRange& saved, bool extend) const;
    // The curves and handles of one colour, gathered and drawn at once: the curve as one stroked
    // path, then the handles over it.
    // Handle pictures drawn once per colour pair and per eighth of a device pixel a centre falls
    // on, then copied where the handles go: a copy costs far less than filling and stroking an
    // anti-aliased ellipse.
    class HandleStamps
    {
    public:
        // Draws the handles centred on `centres` in the context's fill and frame colours; false
        // (nothing drawn) when the context is turned, faded or not anti-aliased.
        bool draw(vgui::CDrawContext& context, const std::vector<vgui::CPoint>& centres);

    private:
        static constexpr int32_t kSteps = 8;
        vgui::CBitmap* stamp(double scale, int32_t stepX, int32_t stepY);

        vgui::CColor fill_;
        vgui::CColor frame_;
        double scale_ = 0.0;
        int32_t pad_ = 0;
        int32_t pixels_ = 0;
        std::array<vgui::SharedPointer<vgui::CBitmap>, size_t(kSteps* kSteps)> stamps_;
    };
    class Strokes
    {
    public:
        // With `stamps`, the handles are copied from their pictures.
        explicit Strokes(vgui::CDrawContext* context, HandleStamps* stamps = nullptr);
        // A segment shaped by `curve` (0.5 straight), one vertex per pixel column, its ends
        // rounded; it continues the line when it starts where the last one ended.
        void segment(double x0, double y0, double x1, double y1, double curve);
        // A 10-pixel handle centred on (x, y), filled and outlined.
        void handle(double x, double y);
        // The lines stroked, then the handles filled and outlined, in the context's colours.
        void draw();

    private:
        void lineTo(const vgui::CPoint& from, const vgui::CPoint& to);

        vgui::CDrawContext* context_;
        HandleStamps* stamps_;
        vgui::SharedPointer<vgui::CGraphicsPath> lines_;
        std::vector<vgui::CPoint> handles_;
        vgui::CPoint end_{-1.0e9, -1.0e9};
        bool hasLines_ = false;
    };
    void drawLasso(vgui::CDrawContext* context);
    // The hover glow behind a point.
    static void drawGlow(vgui::CDrawContext* context, double x, double y);
    // The anti-aliased, solid, 1-pixel state every lane draws in, over the time grid.
    void beginLaneDraw(vgui::CDrawContext* context);
    // Region shade, the time selection (when `showSelection`), the lasso and the playhead.
    void endLaneDraw(vgui::CDrawContext* context, bool showSelection);
    void setCursorShape(vgui::CCursorType cursor);
    // Whether a press is the lane's: a clip, both controllers, the left or right button without
    // the middle one, and not the pan or zoom combination.
    bool isLanePress(const vgui::MouseDownEvent& event) const;
    // Hands a press the lane does not take to the pan and zoom of the base.
    void passPress(vgui::MouseDownEvent& event);
    // The shortcut preference is on and the event is a key-down.
    static bool shortcutsActive(const vgui::KeyboardEvent& event);
    // A key step as a gesture of its own: `mode` between begin and end edit around `edit`.
    template <class Edit>
    void keyStep(int32_t mode, Edit edit)
    {
        editMode = mode;
        beginEdit();
        edit();
        endEdit();
        editMode = 0;
    }
    // Stores the lasso box (normalised) and redraws; false when nothing more is to be done (no
    // clip, no controller or an empty box).
    bool takeLassoRect(const vgui::CRect& rect);

private:
    std::array<vgui::CColor, kNumColours> colours_;
};
