// The page controller behind a piano roll's note grid: it turns the grid's gestures into edits
// of the current clip (each applied, announced and sent at once), answers the grid's questions
// (rows, key and scale, swing), keeps the grid bound to the clip and the page's switches, shows
// the hover text, and records each drag of the grid or key step as one undo step.
#pragma once

#include "source/GUI/PianoRoll/INoteGridController.h"
#include "source/GUI/PianoRoll/NoteGestureRecords.h"
#include "source/GUI/PianoRoll/PianoRollControllerBase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class NoteGrid;
class PianoRollInfoText;
class PianoRollKeyboard;

class NoteGridController : public INoteGridController, public virtual PianoRollControllerBase
{
public:
    static constexpr vst3::ParamID kSwingId = 14;
    static constexpr vst3::ParamID kSwingDivId = 15;
    static constexpr vst3::ParamID kShowSwingId = 459000008;
    static constexpr vst3::ParamID kScaleKeyId = 14000000;
    static constexpr vst3::ParamID kScaleId = 14000001;
    static constexpr double kMinResizedLength = 1.0 / 96.0;
    static constexpr float kDefaultVelocity = 100.0f / 127.0f;
    static constexpr int64_t kPreviewHoldNs = 1000000000;
    static constexpr int32_t kNoteFoldModifier = 64;

    NoteGridController();
    ~NoteGridController() override;

    // INoteGridController.
    const std::vector<int32_t>& getVisibleRows() override { return visibleRows_; }
    uint8_t getRowFlag(int32_t row) override;
    double getSwingAmount() override;
    bool isScaleActive() override { return getScaleKey() > 0; }
    int32_t getScaleKey() override;
    bool isNoteInScale(int32_t note) override;
    double scrollRowsTo(double row) override;
    void zoomRows(double delta, double anchor) override;
    void previewNote(int32_t noteNum, int32_t oldNoteNum) override;
    int32_t addNote(int32_t row, double time, double length, int32_t editOperation,
                    int32_t strumType) override;
    void eraseNote(uint64_t noteIndex, bool duringDrag) override;
    void resizeSelectedNoteEnds(double delta, const NoteRef& anchor, bool alternate) override;
    void resizeSelectedNoteStarts(double delta, const NoteRef& anchor, bool alternate) override;
    void moveSelectedNotes(double deltaTime, int32_t deltaRows, int32_t deltaOctaves,
                           const NoteRef& anchor) override;
    void setSpecialStepValue(int32_t) override {}
    void performSelectionAction(ControllerClipBase::SelectionAction action) override;
    void performSelectedNotesAction(ControllerClipBase::SelectedNotesAction action) override;
    void insertPitchExpressionEvent(uint64_t noteIndex, uint64_t pointIndex, double time,
                                    double value) override;
    void erasePitchExpressionEvent(uint64_t noteIndex, uint64_t pointIndex) override;
    void eraseSelectedPitchExpressionEvents() override;
    void moveSelectedPitchExpressionEvents(double deltaTime, double deltaValue,
                                           bool snapToSemitones) override;
    // The selected tuning points back to no bend (value and curve 0.5), as one undo step.
    void resetSelectedPitchExpressionEvents();
    void setPitchCurveOffset(uint64_t noteIndex, uint64_t pointIndex, double delta) override;
    void zoomToFit(bool horizontal, bool vertical) override;
    float getDefaultVelocity() override { return kDefaultVelocity; }
    void updateVisibleRows() override;
    void scrollToPitchValue(const NoteRef& note, double value) override;
    void refreshPlaybackMarkers() override {}
    bool canPaste() override;

    // A gesture of the grid: `op` is its edit operation; the tuning point a curve drag bends is
    // (pitchNote, pitchPoint). Begin takes the snapshot, end records one undo step when the
    // gesture changed something.
    void beginGesture(int32_t op, int32_t pitchNote = -1, int32_t pitchPoint = -1);
    void endGesture(int32_t op, int32_t pitchNote = -1, int32_t pitchPoint = -1);
    const NoteGestureRecords& gestureRecords() const { return records_; }

    // The hover text: the tuning value of a point as semitones ("+12.00 st"), else the clip's
    // selection range.
    static std::string pitchValueText(double value);
    std::string hoverText(bool* visible);

    // The lasso of a sibling page, in fractions of the grid counted from its bottom left.
    void lassoNoteGrid(double x, double width, double y, double height) override;

    NoteGrid* getGrid() const { return grid_; }
    PianoRollKeyboard* getKeyboard() const { return keyboard_; }
    PianoRollInfoText* getInfoText() const { return infoText_; }

    // NorvaSubController.
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    void viewTookFocus(vgui::CView* view) override;
    void viewLostFocus(vgui::CView* view) override;
    // The grid's right-click menu (NoteGridMenu.cpp); other views get the page's menu.
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;

    // The swing-division table: beats of one swing pair by the division's plain value 0..6.
    static double swingLengthOf(double plain);
    // The random-step spacing in beats for a playback mode and its time value (0 outside the
    // random modes 3..6).
    static double randomStepLengthOf(int32_t mode, int32_t time);

protected:
    // Called by the variants once the page base is built.
    void startListening();
    // The current clip's view of the gesture: its selected notes and the records.
    void restoreTrimmedLengths(ControllerClipBase& clip);
    void restoreUncoveredNotes(ControllerClipBase& clip);
    void resolveOverlaps(ControllerClipBase& clip);
    // The edits' common tail.
    void finishNoteEdit(ControllerClipBase& clip);
    // Both resizes: the length each selected note takes from its recorded length and the delta,
    // held by the other selected notes of its key, applied by `apply` (true when it changed).
    void resizeSelectedNotes(double delta, const NoteRef& anchor, bool fromStart,
                             const std::function<bool(MidiNote&, double)>& apply);
    // The time part of a move: each selected note from its recorded start by the delta, held
    // within the clip; answers how many selected notes the records cover.
    size_t moveSelectedNotesInTime(ControllerClipBase& clip, const std::vector<NoteRef>& selected,
                                   double deltaTime, const NoteRef& anchor);
    // The grid's random-step markers from the shown slot's playback mode and its time.
    void refreshRandomStepMarkers(vst3::ParamID modeId, vst3::ParamID timeId);
    int32_t rowPositionOf(int32_t noteNum) const;
    void setGridYOffsetOf(ControllerClipBase& clip, double rows);
    void storeGridHeight(ControllerClipBase& clip, double height);
    double contentEnd(const ControllerClipBase& clip) const;
    void fitHorizontally(ControllerClipBase& clip);
    // Files dropped on the grid: `load` puts the paths into the slots from the shown one on and
    // answers how many it loaded; the last one loaded is shown, fitted to its content. False when
    // the drop carries no path or nothing loaded; a drop elsewhere goes to the page.
    using SlotLoader = std::function<int32_t(const std::vector<std::string>& paths, int32_t slot)>;
    bool dropOnGrid(vgui::CView* view, vgui::DragEventData data, const SlotLoader& load);
    // The rows the vertical fit shows: every note's row with some margin.
    virtual void fitVertically(ControllerClipBase& clip);
    // Shows `height` rows (held to 8 .. the rows there are) from `bottom`.
    void fitRows(ControllerClipBase& clip, double bottom, double height);
    void setGridNoteLength(double length);
    double plainOf(vst3::ParamID id);
    bool isNoteGestureRunning() const;
    void applyPreviewSwitch(double normalized);
    void applyPitchExpressionSwitch(double normalized);

    NoteGrid* grid_ = nullptr;
    PianoRollKeyboard* keyboard_ = nullptr;
    PianoRollInfoText* infoText_ = nullptr;
    vgui::CView* focusOverlay_ = nullptr;
    std::vector<int32_t> visibleRows_;
    bool scaleActive_ = false;
    double playPosition_ = -1.0;
    NoteGestureRecords records_;

private:
    bool searchedInfoText_ = false;
};
