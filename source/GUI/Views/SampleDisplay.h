#pragma once

// The waveform view of a loaded sample with the markers an oscillator plays it by: start, end,
// loop start, loop end and the loop region, slices and the auto-slice threshold. It zooms and
// scrolls, snaps dragged positions, shows a playhead, modulation ranges and the loop crossfade,
// and takes dropped files and modulation sources. It knows no parameters: a drag is reported
// through the control protocol (begin, value, end with its drag target and value set) and the
// page pushes parameter values back through the setters.
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/SamplePeaks.h"
#include "source/GUI/Views/VellControl.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the page answers for drags over the display.
class SampleDisplayDragListener
{
public:
    // Copy when the first dragged file is of a kind the page loads.
    virtual vgui::DragOperation fileDragOperation(vgui::CControl* control, vgui::DragEventData data) = 0;
    // Copy when a modulation source may be dropped on the highlighted marker.
    virtual vgui::DragOperation modSourceDragOperation(vgui::CControl* control, vgui::DragEventData data) = 0;

protected:
    ~SampleDisplayDragListener() = default;
};

class SampleDisplay : public VellControl
{
public:
    // Drag and drop targets.
    static constexpr int32_t kNoTarget = -1;
    static constexpr int32_t kStart = 0;
    static constexpr int32_t kEnd = 1;
    static constexpr int32_t kLoopStart = 2;
    static constexpr int32_t kLoopEnd = 3;
    static constexpr int32_t kLoopRegion = 4;
    static constexpr int32_t kThreshold = 1000;
    // Snap modes.
    static constexpr int32_t kSnapOff = 0;
    static constexpr int32_t kSnapZero = 1;
    static constexpr int32_t kSnapBeats = 2;
    static constexpr int32_t kSnapLoop = 3;
    static constexpr int32_t kSnapSlices = 4;
    // Slice modes.
    static constexpr int32_t kSlicingOff = 0;
    static constexpr int32_t kSlicingAuto = 1;
    static constexpr int32_t kSlicingManual = 2;
    static constexpr double kMinZoomWidth = 1.0 / 4096.0;
    // The closest two slices come when one is dragged onto the other.
    static constexpr double kSliceGap = 0.001;
    // Drop states.
    static constexpr int32_t kDropNone = 0;
    static constexpr int32_t kDropModSource = 1;
    static constexpr int32_t kDropFiles = 2;

    // The frames the view draws and who keeps them alive: the view holds `owner` as long as it
    // reads the channels (a load may replace the record meanwhile). channel1 is null for mono.
    struct Audio
    {
        std::shared_ptr<const void> owner;
        const float* channel0 = nullptr;
        const float* channel1 = nullptr;
        int32_t frames = 0;
    };

    SampleDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~SampleDisplay() override;

    // The sample and its name; a change of the audio drops the cached waveform.
    void setSampleInfo(Audio audio, const std::string& name);
    void clearSampleInfo();
    void setMarkers(double start, double end, double loopStart, double loopEnd);
    // The playhead in frames; negative hides it.
    void setPlayhead(double frames);
    // Positions that are no number are left out, the others kept within 0..1 in ascending order.
    void setSlices(const std::vector<double>& positions);
    // Detects the onsets again at the threshold and keeps those within start..end.
    void recomputeAutoSlices();
    // Keeps the detected onsets within start..end as the slices; whether the slices changed.
    bool applyAutoSlices();
    // A position at x (fraction of the plot width) snapped by the snap mode; reference is the
    // opposite marker for the loop match.
    double snapPosition(double x, double reference);
    // The transform size of the loop match over a window of frames × zoomWidth frames.
    static int32_t loopMatchSize(int32_t frames, double zoomWidth);

    virtual int32_t hitTest(const vgui::CPoint& where, bool useShownPositions) const;
    virtual void drawWaveform(vgui::CDrawContext* context);
    virtual vgui::CRect getMarkerRect(int32_t target, bool useShownPositions) const;
    virtual vgui::CRect getPlotRect() const { return getViewSize(); }
    virtual void onSampleChanged() {}
    virtual void prepareDragValue();
    // The slice nearest a view point, -1 for none.
    int32_t nearestSlice(const vgui::CPoint& where) const;

    void draw(vgui::CDrawContext* context) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseEntered(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    vgui::SharedPointer<vgui::IDropTarget> getDropTarget() override;

    // The drop target's side (positions in the parent's coordinates).
    virtual vgui::DragOperation dragEnter(vgui::DragEventData data);
    virtual vgui::DragOperation dragMove(vgui::DragEventData data);
    virtual void dragLeave(vgui::DragEventData data);
    virtual bool drop(vgui::DragEventData data);
    // Whether a dragged modulation source may be dropped here (on a marker while they are shown).
    virtual bool acceptsModSourceDrops() const { return markersVisible_; }

    // Zooms by a factor about the point the gesture keeps fixed (see the wheel).
    void zoomBy(double factor, double mouseX);

    // Setters that redraw on a change.
    void setSnapMode(int32_t mode);
    void setSliceMode(int32_t mode);
    void setThreshold(double value);
    void setRootNote(int32_t note);
    // The loop mode; the loop markers are hit-tested for modes 1, 2 and 3.
    void setLoopMode(int32_t mode);
    void setLinks(bool loopStartLinked, bool loopLengthLinked);
    void setZoomToStartEnd(bool on);
    void setReversed(bool on);
    // On a change the shown positions return to the marker positions and nothing is animated.
    void setShowAnimation(bool on);
    void setLoopCrossfade(double amount);
    void setSampleRate(float rate);
    void setMarkersVisible(bool on);
    // One marker's modulated display: shown position, whether it moves, its range.
    void setMarkerAnimation(int32_t marker, double shown, bool isAnimated, double low, double high);
    void setDragTarget(int32_t target);
    // Moves the window (clamped); drops the cache when it moved.
    void setZoom(double start, double width);

    int32_t getSnapMode() const { return snapMode_; }
    int32_t getSliceMode() const { return sliceMode_; }
    double getThreshold() const { return threshold_; }
    int32_t getRootNote() const { return rootNote_; }
    int32_t getLoopMode() const { return loopMode_; }
    int32_t getHitCount() const { return hitCount_; }
    bool isLoopStartLinked() const { return loopStartLinked_; }
    bool isLoopLengthLinked() const { return loopLengthLinked_; }
    bool getZoomToStartEnd() const { return zoomToStartEnd_; }
    bool isReversed() const { return reversed_; }
    bool getShowAnimation() const { return showAnimation_; }
    double getLoopCrossfade() const { return loopCrossfade_; }
    float getSampleRate() const { return sampleRate_; }
    bool getMarkersVisible() const { return markersVisible_; }
    int32_t getDragTarget() const { return dragTarget_; }
    int32_t getDraggedSlice() const { return draggedSlice_; }
    int32_t getMarkerDropTarget() const { return dropTarget_; }
    int32_t getDropState() const { return dropState_; }
    // The position being dragged (the control value, without its float rounding).
    double getDragValue() const { return dragValue_; }
    double getZoomStart() const { return zoomStart_; }
    double getZoomWidth() const { return zoomWidth_; }
    double getPlayhead() const { return playhead_; }
    double getLoopLength() const { return loopLength_; }
    int32_t getFrameCount() const { return audio_.frames; }
    const Audio& getAudio() const { return audio_; }
    const std::string& getName() const { return name_; }
    // Markers beyond the loop end (those of derived views) have no position here.
    double markerPos(int32_t marker) const
    {
        return isOwnMarker(marker) ? markerPos_[static_cast<size_t>(marker)] : -1.0;
    }
    double shownPos(int32_t marker) const
    {
        return isOwnMarker(marker) ? shownPos_[static_cast<size_t>(marker)] : -1.0;
    }
    bool isAnimated(int32_t marker) const
    {
        return isOwnMarker(marker) && animated_[static_cast<size_t>(marker)];
    }
    // The range a marker's modulation sweeps (its own position when none).
    double rangeLow(int32_t marker) const
    {
        return isOwnMarker(marker) ? rangeLow_[static_cast<size_t>(marker)] : -1.0;
    }
    double rangeHigh(int32_t marker) const
    {
        return isOwnMarker(marker) ? rangeHigh_[static_cast<size_t>(marker)] : -1.0;
    }
    static bool isOwnMarker(int32_t marker) { return marker >= kStart && marker <= kLoopEnd; }
    const std::vector<double>& getSlices() const { return slices_; }
    const std::vector<double>& getDetectedOnsets() const { return detectedOnsets_; }
    bool isHovering() const { return hovering_; }
    bool hasWaveformCache() const { return waveformCache_ != nullptr; }
    vgui::CColor getCrossfadeColor() const { return crossfadeColor_; }
    void setCrossfadeColor(vgui::CColor colour) { crossfadeColor_ = colour; }
    vgui::CFontDesc* getNameFont() const { return font_.get(); }
    void setNameFont(vgui::CFontDesc* font) { font_ = vgui::shared(font); }

    // x of a marker position (markers) and of a slice position, in view coordinates.
    double markerX(double position) const;
    double sliceX(double position) const;
    // The position under a view x.
    double positionAt(double x) const;
    // The mean of both channels at a frame (0 outside the sample; NaN reads as 0).
    float frameValue(int64_t frame) const;

    // The last mouse point, relative to the view's top left corner.
    vgui::CPoint getMousePoint() const { return mousePos_; }

protected:
    vgui::CColor uiColor(const char* name, int32_t alpha = -1);
    void dropCache() { waveformCache_ = nullptr; }
    void setMousePoint(const vgui::CPoint& local) { mousePos_ = local; }
    void setDragValue(double value) { dragValue_ = value; }
    void setDraggedSlice(int32_t slice) { draggedSlice_ = slice; }
    void setMarkerDropTarget(int32_t target) { dropTarget_ = target; }
    void setDropState(int32_t state) { dropState_ = state; }

private:
    void drawCrossfadeZones(vgui::CDrawContext* context);
    void drawOverlays(vgui::CDrawContext* context);
    void drawSlices(vgui::CDrawContext* context);
    void drawMarkers(vgui::CDrawContext* context);
    void drawPlayhead(vgui::CDrawContext* context);
    void followZoomToStartEnd();
    double snapToLoop(double p, double reference) const;
    double snapToBeats(double p, int64_t windowEnd);
    double snapToZero(double p, int64_t windowEnd) const;
    double snapToSlices(double p) const;
    void dragTo(const vgui::CPoint& previous, const vgui::CPoint& now);
    void dragMarker(const vgui::CPoint& previous, const vgui::CPoint& now);
    void dragLinkedLoop(const vgui::CPoint& previous, const vgui::CPoint& now);
    void reportAs(int32_t target, double value);
    void report(double value);
    void followValue(double value);
    void editSliceAt(const vgui::CPoint& local);
    void resetLoop();
    void setFrameCursor(vgui::CCursorType cursor);
    std::vector<double> detect(float sensitivity) const;
    std::vector<int32_t> detectFrames(float sensitivity) const;

    Audio audio_;
    std::string name_;
    int32_t snapMode_ = 0;
    bool loopStartLinked_ = false;
    bool loopLengthLinked_ = false;
    bool markersVisible_ = false;
    bool showAnimation_ = false;
    bool zoomToStartEnd_ = false;
    int32_t dragTarget_ = kNoTarget;
    int32_t dropTarget_ = kNoTarget;
    double zoomStart_ = 0.0;
    double zoomWidth_ = 1.0;
    vgui::CPoint mousePos_;
    bool hovering_ = false;
    float sampleRate_ = 44100.f;
    int32_t rootNote_ = 36;
    double playhead_ = -1.0;
    double loopLength_ = 0.0;
    double threshold_ = 0.1;
    int32_t loopMode_ = 0;
    bool reversed_ = false;
    double loopCrossfade_ = 0.0;
    vgui::CColor crossfadeColor_ = vgui::kWhiteCColor;
    std::array<double, 4> markerPos_{-1.0, -1.0, -1.0, -1.0};
    std::array<double, 4> shownPos_{-1.0, -1.0, -1.0, -1.0};
    std::array<double, 4> rangeLow_{};
    std::array<double, 4> rangeHigh_{};
    std::array<bool, 4> animated_{};
    std::vector<double> slices_;
    std::vector<double> detectedOnsets_;
    // Beat candidates of the current sample (frames), found once per sample.
    std::vector<int32_t> beatCandidates_;
    bool beatsDetected_ = false;
    int32_t sliceMode_ = 0;
    int32_t hitCount_ = 4;
    int32_t draggedSlice_ = kNoTarget;
    int32_t dropState_ = kDropNone;
    double dragValue_ = 0.0;
    vgui::SharedPointer<vgui::CFontDesc> font_;
    vgui::SharedPointer<vgui::CBitmap> waveformCache_;
    SamplePeaks peaks_;
    vgui::SharedPointer<vgui::IDropTarget> target_;
};
