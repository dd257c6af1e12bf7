// The note grid at the centre of a piano roll: the notes of the current clip as rectangles on
// pitch rows over the shared time grid, their tuning curves, and the gestures that select, draw,
// move, resize and bend them. The view never edits notes itself: its note controller does, and
// the clip's own selection operations change what is selected.
#pragma once

#include "source/Controller/Clips/ClipEditSelection.h"
#include "source/GUI/PianoRoll/TimelineControlBase.h"
#include "source/Modules/Clips/TimeRange.h"

#include <array>
#include <cstdint>
#include <memory>

class INoteGridController;
struct MidiNote;

class NoteGrid : public TimelineControlBase
{
public:
    using NoteRef = std::shared_ptr<MidiNote>;

    // Gesture numbers (`editMode`).
    enum EditMode : int32_t
    {
        kNone = 0,
        kLasso = 1,
        kLassoExtend = 2,
        kZoomBox = 3,
        kResizeStart = 4,
        kResizeEnd = 5,
        kResizeStartAlt = 6,
        kResizeEndAlt = 7,
        kKeyResize = 8,
        kKeyResizeAlt = 9,
        kMove = 10,
        kKeyMove = 11,
        kDuplicate = 12,
        kPaint = 13,
        kErase = 14,
        kNewNoteMove = 15,
        kNewNoteResize = 16,
        kPitchInsert = 17,
        kPitchDrag = 18,
        kPitchCurve = 19,
    };

    // The colours a description may set, by their attribute names' order.
    enum Colour : int32_t
    {
        kBackgroundLines,
        kRowBlackKey,
        kRowNotInScale,
        kRowRootKey,
        kRowWhiteKey,
        kLassoSelectBorder,
        kLassoSelectFill,
        kLassoZoomBorder,
        kNoteActive,
        kNoteBase,
        kNoteGateShading,
        kNoteInsetAdditiveAmount,
        kNoteHighlightBorder,
        kNoteMuted,
        kNoteMutedFrame,
        kNoteSelectedBorder,
        kNoteSelectedFill,
        kNoteRecordingBorder,
        kNoteText,
        kPitchExpression,
        kPitchExpressionSelectedBorder,
        kPitchExpressionSelectedFill,
        kSwing,
        kVeloStalkInNoteBackground,
        kVeloStalkInNote,
        kNumColours,
    };
    // The attribute name and the skin colour read at construction (null: opaque white).
    struct ColourName
    {
        const char* attribute;
        const char* skin;
    };
    static const std::array<ColourName, kNumColours> kColourNames;

    static constexpr double kMinDrawnLength = 1.0 / 3840.0;
    static constexpr double kEdgeZone = 8.0;

    NoteGrid(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~NoteGrid() override;

    // TimelineControlBase.
    void setController(IPianoRollController* controller) override;
    void setFont(vgui::CFontDesc* font) override;
    void setGridDivision(int32_t division) override;
    void updateScale() override;
    void drawTimeGrid(vgui::CDrawContext* context) override;
    void draw(vgui::CDrawContext* context) override;
    void drawRect(vgui::CDrawContext* context, const vgui::CRect& updateRect) override;
    void invalidRect(const vgui::CRect& rect) override;
    bool removed(vgui::CView* parent) override;
    void setVisible(bool state) override;
    void setAlphaValue(float alpha) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event) override;

    // The operations the arpeggiator's grid changes.
    virtual void setPreviewNote(const NoteRef& note);
    virtual bool isRowHidden(int32_t noteNum) const { return false; }
    virtual void previewMoveDrag(const vgui::CPoint& where);
    virtual void moveSelectionPreview(double beats, int32_t rows, int32_t octaves, const NoteRef& anchor,
                                      bool fromKey);
    virtual int32_t yToRow(double y) const;
    // The note's rectangle in frame coordinates and whether it shows.
    virtual bool getNoteRect(const MidiNote& note, bool includeHidden, vgui::CRect& rect) const;
    virtual vgui::CRect getNoteArea() const { return getViewSize(); }
    virtual void clipToNoteArea(int32_t noteNum, vgui::CRect& rect) const;
    virtual double pitchPointY(const MidiNote& note, size_t point, const vgui::CRect& noteRect) const;
    virtual void drawRows(vgui::CDrawContext* context);
    virtual void drawNoteLabel(vgui::CDrawContext* context, const MidiNote& note, const vgui::CRect& rect,
                               const vgui::CRect& rounded, const vgui::CRect& inner, bool barShown);
    virtual int32_t labelNumber(const MidiNote& note) const;
    virtual void drawNoteExtras(vgui::CDrawContext*, const MidiNote&, const vgui::CRect&, const vgui::CRect&,
                                const vgui::CRect&)
    {}

    INoteGridController* getNoteController() const { return noteController_; }
    // The pitch of a row index; below the lowest pitch for none.
    int32_t rowToPitch(int32_t row) const;
    // The same for any pair of controllers (the keyboards beside the grid share the rule).
    static int32_t pitchOfRow(INoteGridController* notes, IPianoRollController* controller, int32_t row);
    int32_t pitchAtY(double y) const;
    // The note under a point (-1 for none) and its rectangle.
    int64_t noteIndexAt(const vgui::CPoint& where, vgui::CRect* rect = nullptr) const;
    double playheadX() const;
    double firstRow() const;
    double visibleRows() const;
    double rowFraction() const;
    double getRowHeight() const { return rowHeight; }

    // Tuning points: their place and whether they show.
    double pitchPointX(const MidiNote& note, size_t point) const;
    bool isPitchPointVisible(const MidiNote& note, size_t point) const;
    void hitTestPitchExpression(const vgui::CPoint& where);
    void resetHover();
    void updateCursor(const vgui::CPoint& where, const vgui::CButtonState& buttons);
    // The cursor shape last set (0 default, 2 horizontal size, 3 vertical size, 4 size all).
    int32_t getCursorShape() const { return cursorShape_; }

    // Gesture steps the controllers call.
    void autoScrollStep();
    void updateLassoSelection(const vgui::CRect& rect);
    void selectAutomationInTimeSelection();
    double moveDelta(double x) const;
    double resizeDelta(double x) const;
    double pitchDragDeltaBeats(double x) const;
    void dragSelectedPitchPoints(const vgui::CPoint& where, const vgui::CButtonState& buttons);
    // The note preview switch; off stops what sounds.
    void setPreviewEnabled(bool enabled);
    void setPitchExpressionMode(bool on);
    void markGridDirty() { setGridColour(&Colours::background, colours.background); }

    // A note's fill, border and label colours: selected, lassoed, muted, fading from the active
    // colour while it sounds, and with their alpha reduced in pitch-expression mode.
    struct NoteColours
    {
        vgui::CColor fill;
        vgui::CColor border;
        vgui::CColor text;
    };
    NoteColours noteColours(const MidiNote& note, bool selected, bool lassoed, bool sounding,
                            double playPosition) const;
    // Whether a note shows its label and how wide its velocity bar is (0: none), by the note's
    // width, the row height and the height of its drawn box.
    struct NoteDecoration
    {
        bool label = false;
        double barWidth = 0.0;
    };
    static NoteDecoration decorationOf(double noteWidth, double rowHeight, double boxHeight);

    vgui::CColor getColour(Colour which) const { return colourValues_[size_t(which)]; }
    void setColour(Colour which, vgui::CColor colour);

    // Fields the controllers read and set.
    ControllerClipBase* recordingClip = nullptr;
    bool showSwing = false;
    double swingLength = 0.5;
    double randomStepLength = 0.0;
    double newNoteLength = 0.25;
    double dragGridOffset = 0.0;
    int32_t rowAtPress = -1;
    NoteRef dragNote;
    TimeRange savedTimeRange;
    int32_t previewPitch = -1;
    NoteRef previewedNote;
    bool previewEnabled = false;
    int64_t lastClickTime = 0;
    int32_t editMode = kNone;
    vgui::CRect lassoRect;
    bool dragMoved = false;
    bool pitchDragMoved = false;
    int32_t vertScrollTicks = -1;
    bool horizScrolling = false;
    double scrollAccumX = 0.0;
    int32_t dragRowDelta = 0;
    double pitchScrollSteps = 0.0;
    double pitchExpressionNoteAlphaReduce = 0.5;
    bool pitchExpressionMode = false;
    int32_t hoverPitchNote = -1;
    int32_t hoverPitchPoint = -1;
    int32_t hoverSegmentStart = -1;
    int32_t hoverSegmentEnd = -1;
    double hoverValue = -1.0;
    double dragPointTime = -1.0;
    double rowHeight = 0.0;
    double maxNoteNameWidth = 0.0;
    double maxPitchClassWidth = 0.0;

    // The clock of the preview's hold: the run loop's milliseconds (the steady clock without one).
    void setClock(vgui::IRunLoopService* clock) { clock_ = clock; }
    int64_t nowMs() const;

protected:
    // The selected notes' span becomes the time selection at its next read (code 27).
    void markRangeDirty();

private:
    void drawNote(vgui::CDrawContext* context, const MidiNote& note, bool selected, bool lassoed);
    void drawRecordingNote(vgui::CDrawContext* context, const MidiNote& note);
    void drawLassoBox(vgui::CDrawContext* context);
    void drawStepLines(vgui::CDrawContext* context, const vgui::CRect& area);
    void drawSwingLines(vgui::CDrawContext* context, const vgui::CRect& area);
    void drawPitchExpressions(vgui::CDrawContext* context);
    void drawPitchCurve(vgui::CDrawContext* context, const MidiNote& note, const vgui::CRect& rect);
    void drawCurveSegment(vgui::CDrawContext* context, vgui::CPoint fullStart, vgui::CPoint fullEnd,
                          vgui::CPoint drawnStart, vgui::CPoint drawnEnd, double curve);
    void drawPitchMarker(vgui::CDrawContext* context, const vgui::CRect& box);
    void drawPitchPointMarkers(vgui::CDrawContext* context, const std::vector<ExpressionPointRef>& points);
    bool pitchPointBoxMeetsArea(double x, double y) const;

    // Pointer-down steps.
    bool pressOnTuning(vgui::MouseDownEvent& event, bool left, bool shift, bool alt);
    bool doubleClick(vgui::MouseDownEvent& event, bool shift, bool alt);
    void pressOnEmptySpace(const vgui::CPoint& where, bool left, bool right, bool shift, bool ctrl);
    void pressOnNote(int64_t index, const vgui::CRect& rect, const vgui::CPoint& where, bool left, bool shift,
                     bool ctrl, bool alt);
    void clearEverySelection();
    void gestureMoved(const vgui::CPoint& where, const vgui::CButtonState& buttons);
    void endGesture(const vgui::CPoint& where, const vgui::CButtonState& buttons);
    void setDraggedEdgeOffset(double edge);
    bool keyAction(const vgui::KeyboardEvent& event);
    bool arrowKey(int32_t key, bool shift, bool alt);

    INoteGridController* noteController_ = nullptr;
    vgui::IRunLoopService* clock_ = nullptr;
    std::array<vgui::CColor, kNumColours> colourValues_{};
    int32_t cursorShape_ = 0;
    // The area of a whole-view invalidation not drawn yet: one edit of many notes announces each
    // note, and asking the frame again for an area it will draw anyway costs more than the edit.
    vgui::CRect undrawnArea_;
    bool wholeViewUndrawn_ = false;
};
