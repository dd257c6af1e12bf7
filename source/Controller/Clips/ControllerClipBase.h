// The edit controller's own copy of one clip: the clip itself, the slot it belongs to, its name,
// the file it was loaded from or saved to, whether it was edited since, and how the piano roll
// shows it. Dependents hear every change through `changed` with the codes below. Whole clips go
// to the processor as "ClipLoadData"; nothing is sent while no message sender is set.
//
// User-interface thread only.
#pragma once

#include "sdk/vst3/fobject.h"
#include "source/Controller/Clips/ClipEditSelection.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Parameters/ParamIds.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vst3 {
class Parameter;
}
class ClipboardClipBase;
class DSPMessageSender;
class INorvaController;
class LassoSelection;
class UndoManager;
struct ControllerContext;
class ReflectiveEnum;
struct ModuleParamSpec;

class ControllerClipBase : public MidiClip, public vst3::FObject, public ClipEditSelection
{
    VST3_CLASS_ID("ControllerClipBase", vst3::FObject)
public:
    // Change codes beyond the SDK's own (0..3).
    enum ChangeCode : int32_t
    {
        kClipNameChanged = 4,
        kNotesChanged = 5,
        kNoteSetChanged = 6,
        kNoteAttributeChanged = 7,
        kNoteExpressionsChanged = 8,
        kPitchExpressionChanged = 9,
        kAutomationChanged = 10,
        kLanesChanged = 11,
        kSelectedLaneChanged = 12,
        kRegionChanged = 13,
        kClipLoaded = 14,
        kPlayStateChanged = 15,
        kGridXOffsetChanged = 16,
        kGridWidthChanged = 17,
        kGridYOffsetChanged = 18,
        kGridHeightChanged = 19,
        kDisplayLengthChanged = 20,
        kNoteFoldModeChanged = 21,
        kGridDivisionChanged = 22,
        kSnapChanged = 23,
        kAutoAdjustGridChanged = 24,
        kClipFileDropped = 25,
        kNoteSelectionChanged = 26,
        kSelectedNotesEdited = 27,
        kExpressionSelectionChanged = 28,
        kPitchExpressionSelectionChanged = 29,
        kAutomationSelectionChanged = 30,
        kTimeSelectionChanged = 31,
        kBecameModified = 32,
        kContentModified = 33,
        kFileStateChanged = 34,
    };

    enum class LaneKind : int32_t
    {
        Attribute = 0,
        Automation = 1,
        Expression = 2,
    };
    struct LaneTab
    {
        LaneKind kind = LaneKind::Attribute;
        int32_t index = 0;
        bool operator==(const LaneTab&) const = default;
    };

    enum class NoteFoldMode : int32_t
    {
        Off = 0,
        NotesUsed = 1,
        AllNotesInKey = 2,
    };

    // The whole-clip operations of the piano roll's menus.
    enum class EntireClipAction : int32_t
    {
        DoubleEntireClip = 0,
        ScaleEntireClip200 = 1,
        ScaleEntireClip50 = 2,
    };

    // The note grid's actions on the selected notes.
    enum class SelectedNotesAction : int32_t
    {
        SelectAll = 0,
        Quantize = 1,
        Chop = 2,
        Legato = 3,
        ConformToScale = 4,
        Mute = 5,
    };

    // The clip editor's clipboard and arrangement actions on the selection.
    enum class SelectionAction : int32_t
    {
        Copy = 0,
        Duplicate = 1,
        Delete = 2,
        Paste = 3,
        Reverse = 4,
        ScaleTime200 = 5,
        ScaleTime50 = 6,
        SplitNotes = 7,
    };

    // The time selection with what it covers, as an action saves and restores it.
    struct TimeSelectionState
    {
        TimeRange range;
        bool includesNotes = false;
        bool includesLane = false;
        int32_t lane = kNumAutomationDests;
        std::array<bool, ClipEditSelection::kNumMacroLanes> macroFlags{};
        bool active = false;
    };

    // An edit made and the way back: what an editor records as one undo step.
    struct UndoFuncs
    {
        std::function<void()> undo;
        std::function<void()> redo;
    };

    using NoteRef = std::shared_ptr<MidiNote>;

    // The slot parameters of a clip kind: how many, their ids and their names in the JSON.
    struct SlotParams
    {
        int32_t count = 0;
        ParamID (*idOf)(int32_t slot, int32_t index) = nullptr;
        const ReflectiveEnum* names = nullptr;
        const std::vector<ModuleParamSpec>* specs = nullptr;
    };

    ControllerClipBase(const char* kindName, double rowCount, int32_t slotIndex);
    // Tells the dependents (3) before any member is freed.
    ~ControllerClipBase() override;

    const std::string& kindName() const { return kindName_; }
    int32_t slotIndex() const { return slotIndex_; }
    double rowCount() const { return rowCount_; }

    void setLinks(INorvaController* controller, const DSPMessageSender* sender)
    {
        controller_ = controller;
        sender_ = sender;
    }

    // The name shown for the clip ("Clip 1" etc. while it has none) and its short form.
    const std::string& name() const { return name_; }
    virtual std::string displayName() const;
    virtual std::string shortName() const;
    // Renames the clip (code 4); forgetting the file also clears the path and both flags (34).
    void setName(const std::string& name, bool forgetFile);

    const std::string& filePath() const { return filePath_; }
    bool isModified() const { return modified_; }
    bool isViewEdited() const { return viewEdited_; }
    // After the clip was written to `path`: it takes the file's name and path and both flags clear.
    void tookFile(const std::string& path);
    // The clip's file, its modified and view-edited flags (34).
    void takeFileState(const std::string& path, bool modified, bool viewEdited);
    // Content, view settings and file state of a clipboard copy; the processor's copy takes the
    // clip with the clipboard's parameter values (the controller's parameters stay).
    void loadFromClipboard(const ClipboardClipBase& clipboard);
    // A note's recording state as one edit, sent; no code. False for an index outside the list or
    // the state it has.
    bool setNoteRecordState(int64_t noteIndex, int32_t state);

    // Tells the dependents; a content code first marks the clip modified (32) and announces 33,
    // a view code on a clip with a file marks the view edited.
    void changed(vst3::int32 message) override;
    // Marks the clip modified without a content code: 32 when it was not yet, then 33. An edit of
    // one of the slot's parameters that ends with a changed value does so.
    void markModified();

    // The slot's member of a clip or bank file: "plainParams" (the slot parameters that differ
    // from their defaults, "default" when none does), "clip" and the view settings, under the kind
    // name (`single`) or the kind name followed by the slot number.
    void parametersToJson(nlohmann::json& out, bool single) const;
    void viewSettingsToJson(nlohmann::json& out, bool single) const;
    std::string memberKey(bool single) const;
    // The clip's member of a document: under the kind name followed by the slot number, else
    // under the bare kind name; null when neither holds an object.
    const nlohmann::json* findMember(const nlohmann::json& document) const;

    // The member's "clip" replaces the clip's content (dependents hear 5, 10, 13 and 14); the clip
    // then has no file and is not modified (34). Nothing is sent. False, with the clip as it was,
    // when the document has no member, the member no "clip" object, or that object does not read.
    bool clipFromJson(const nlohmann::json& document);
    // Overwrites `values` (normalized, by slot parameter index) with the member's "parameters"
    // (normalized) and then its "plainParams" (plain values, or the names of named values);
    // values the member does not name stay. Conversions follow the slot's parameter table;
    // parameters without an id for this slot, and members of other types, are skipped.
    void parametersFromJson(const nlohmann::json& document, std::span<double> values) const;
    // The member's name and view settings; the keys it lacks take their defaults ("_PPQ" lengths
    // of older files win over "_Beats"). Values of another type count as missing; values outside
    // their ranges are held to them. The view is no longer edited afterwards.
    void viewSettingsFromJson(const nlohmann::json& document);
    // Numbers the notes in timeline order, each with the places of its two items.
    void rebuildNoteList();

    // The clip becomes empty: no notes, no lanes, the region 0..4 beats, no name, no file and not
    // modified (dependents hear 5, 10, 13 when the region moved, 4, 11 and 34); `resetView` also
    // brings the view settings back to their defaults. With `send` the processor's copy of the
    // slot becomes the empty clip with the slot parameters at their defaults.
    virtual void clearClip(bool resetView, bool send);

    // The clip's content replaced by `other`'s (moved over), with its name, view and file state;
    // the processor's copy follows.
    void replaceWith(ControllerClipBase& other);
    // Reads this clip's member of a clip or bank document (content, view, and the slot parameters
    // it names over their defaults); the processor's copy takes the clip and those values. False,
    // with the clip as it was, when the member has no clip that reads.
    virtual bool loadFromJson(const nlohmann::json& document);
    // Reads a container file of the expected file type (any with null) into the clip, which then
    // has that file and is not modified. False, with nothing changed, for a file that is missing,
    // not a container, of another type, or without a readable clip member.
    bool loadFromFile(const std::string& path, const char* fileType);
    // The slot's span keyboard mode 0..3; 0 without a controller or slot.
    int32_t getClipSlotMode() const;
    // The slot's playback mode 0 ("Normal") .. 8 ("Static"); 0 without a controller or slot.
    int32_t getPlaybackMode() const;
    void setLaneTabs(const std::vector<LaneTab>& tabs, bool announce);
    // Adds copies of the other clip's notes and merges its lanes (a lane that covers this one's
    // first or last point is put in among its points unless `replaceLanes`); the region grows to
    // cover both; sent whole, with the other's region when `useNewRegion`.
    void mergeNotesFrom(const MidiClip& other, bool replaceLanes, bool useNewRegion);
    // The same for a clip about to go: its notes move over instead of being copied.
    void mergeClipFrom(MidiClip& other);
    // mergeClipFrom for several clips at once, sorting and sending once.
    void mergeClipsFrom(std::span<MidiClip> others);
    // The note list in note order (time, key, channel, length, velocity), renumbered.
    void sortNoteList();
    // After the note at `noteIndex` changed its start or key: moves it to its place in note order
    // (the notes between shift by one and are numbered again); answers its new index.
    int64_t repositionNote(int64_t noteIndex, double oldTime, double newTime, int32_t oldNote,
                           int32_t newNote);
    // Sends the whole clip to the processor with the slot parameters' current values.
    void sendClipLoadData(bool applyParameters, bool ownRegion) const;

    using SlotValues = std::array<double, ClipLoadData::kMaxParameters>;
    // The normalized values of the slot parameters; the defaults where the controller has none.
    void slotValues(SlotValues& values) const;
    // The slot parameters' default normalized values.
    void defaultSlotValues(SlotValues& values) const;

    // --- the note list -----------------------------------------------------------------------
    // The notes in the order of their note-on items; note n has `noteIndex` n. Every applied
    // edit keeps the list, the notes' indices and their item positions in step.
    const std::vector<NoteRef>& noteList() const { return noteList_; }
    // Applies the edit to this copy (see MidiClip) and renumbers what it moved.
    bool applyEditAction(EditAction& action, Growth growth) override;
    // Empties the clip locally (nothing is sent); dependents hear 5 and 10.
    void clear(bool resetRegion, bool deleteLanes) override;
    // The timeline made again from the note list, each note's item positions found anew.
    void rebuildTimelineFromNotes();
    // The notes at the given indices, in that order; every index must be below the note count.
    std::vector<NoteRef> getNotesByIndex(std::span<const int64_t> indices) const;
    // Whether every index names a note of the list (an undo step's indices still fit the clip).
    bool holdsNoteIndices(std::span<const int64_t> indices) const;
    static std::vector<int64_t> noteIndicesOf(const std::vector<NoteRef>& notes);
    // Removes the notes at ascending indices, the last first, sending each removal.
    void removeNotesByIndex(std::span<const int64_t> sortedIndices);

    // --- note and expression edits ----------------------------------------------------------
    // Each checks its arguments, applies one edit action here, announces its code and sends the
    // same action to the processor's copy; a refused edit (an index outside its list, an unchanged
    // value) changes, announces and sends nothing and answers false or -1.
    int64_t insertNote(const MidiNote& note, bool send);
    bool removeNote(int64_t noteIndex, bool send);
    bool setNoteMuted(int64_t noteIndex, bool muted);
    // Resizes at the end; with `scaleExpressions` the note's expression points stretch with it.
    bool setNoteLength(int64_t noteIndex, double length, bool scaleExpressions, bool scroll, bool send);
    // Resizes at the start: the end stays and the expression points keep their clip times.
    bool setNoteLengthFromStart(int64_t noteIndex, double length, bool scroll);
    bool moveNote(int64_t noteIndex, double start, int32_t noteNum);
    // While one lives, the note edits above announce each code once, and moves refit the display
    // and publish the scroll position once, when the outermost batch ends, instead of after each
    // note: a step of a gesture that edits many notes. Every edit is still applied and sent at once.
    class EditBatch
    {
    public:
        explicit EditBatch(ControllerClipBase& clip);
        ~EditBatch();
        EditBatch(const EditBatch&) = delete;
        EditBatch& operator=(const EditBatch&) = delete;

    private:
        ControllerClipBase& clip_;
    };
    virtual bool setNoteAttribute(int64_t noteIndex, int32_t attribute, double value);
    virtual double defaultNoteAttribute(int32_t attribute) const;
    // Inserts an expression point; -1 when it does not fit or an equal point (time and value) is
    // there already.
    int64_t insertExpressionEvent(int64_t noteIndex, int32_t list, int64_t pointIndex, double time,
                                  double value, double curve, bool send);
    // A negative curve keeps the point's own.
    bool setExpressionEvent(int64_t noteIndex, int32_t list, int64_t pointIndex, double time, double value,
                            double curve);
    bool setExpressionEventCurve(int64_t noteIndex, int32_t list, int64_t pointIndex, double curve);
    bool removeExpressionEvent(int64_t noteIndex, int32_t list, int64_t pointIndex);

    // What the overlap search did: copies of the removed notes, the shortened notes and their
    // lengths before.
    struct OverlapResult
    {
        std::vector<MidiNote> removed;
        std::vector<NoteRef> shortened;
        std::vector<double> oldLengths;
    };
    // The notes (other than `listed`, and, with `skipSelected`, other than the selected ones) that
    // a listed note of the same key and channel overlaps within [start, end): a note starting
    // inside a listed note goes, one reaching into it ends where it starts.
    void findOverlappedNotes(const std::vector<NoteRef>& listed, bool skipSelected, double start, double end,
                             bool announce, OverlapResult* result);
    // Of notes with the same key, channel and start only the longest stays. Nothing is sent.
    void removeDuplicateNotes();
    // Every note of `noteNum` (-1: every note) ends where the next note of its key and channel
    // starts; a note that would keep no length goes.
    void trimOverlappingNotes(int32_t noteNum, bool send);
    // The region's content moves `amount` beats earlier; what leaves at the region's start comes
    // back at its end. Sent whole.
    void wrapNotesInRegion(double amount);
    // Doubles or scales the whole clip; sent whole. A result that would end past the last beat a
    // clip holds is refused, changing nothing.
    bool processEntireClipAction(EntireClipAction action);

    // --- region and view --------------------------------------------------------------------
    // The region setters do not clamp: `validateRegion` does.
    bool setRegionStart(double start, bool scroll, bool send);
    bool setRegionEnd(double end, bool scroll, bool fitWidth, bool send);
    bool setRegionOffset(double offset, bool scroll, bool send);
    void setRegion(double start, double end, double offset, bool send, bool scroll);
    // Holds the region to its limits; sends it when forced or when it changed. True when sent.
    bool validateRegion(bool forceSend);
    void sendRegion() const;
    void scrollToRegion(bool startChanged, bool endChanged, bool offsetChanged);
    double getScrollFraction() const;
    void setDisplayLength(double length);
    // The display length the content, the region and the view need.
    void fitDisplayLengthToContent();
    void setGridXOffset(double offset, bool refit);
    void setGridWidth(double width, bool refit);
    void setGridYOffset(double rows);
    void setGridHeight(double rows);
    // The fold mode, grid division and snap; the edited clip shows them on its page's parameters.
    // A fold mode changed while another clip is shown sets `noteFoldPending` instead.
    virtual void setNoteFoldMode(NoteFoldMode mode);
    virtual void setGridDivision(int32_t division);
    virtual void setSnapEnabled(bool enabled);
    // Set when the fold mode changed while the clip was not shown; the note grid takes and clears it.
    bool noteFoldPending = false;
    void setAutoAdjustGrid(bool enabled);
    void setSelectedLane(const LaneTab& tab);
    bool isAutomationLaneActive(int32_t lane) const;
    virtual bool isMacroAutomationShown(bool /*forEditing*/) const { return false; }
    virtual bool isBipolarLane(int32_t lane) const;
    // The zoom exponent of a view width: how many times 4 beats were halved (negative: doubled).
    static int32_t zoomExponentOf(double width);
    int32_t autoGridBaseDivision = 4;
    int32_t autoGridZoomExponent = 0;

    // --- automation edits -------------------------------------------------------------------
    // Inserts a point (curve 0.5); -1 when the index does not fit or an equal point (time and
    // value) is anywhere in the lane.
    int64_t insertAutomationEvent(int32_t lane, uint64_t index, double time, double value);
    bool replaceAutomationEvents(int32_t lane, uint64_t first, uint64_t end, const AutomationPoints& points);
    bool setAutomationEvent(int32_t lane, uint64_t index, double time, double value);
    bool setAutomationEventCurve(int32_t lane, uint64_t index, double curve);
    // Removing the lane's only point removes the lane.
    bool removeAutomationEvent(int32_t lane, uint64_t index);
    void setAutomationLane(int32_t lane, const AutomationPoints& points);
    void setAutomationLane(int32_t lane, AutomationPoints&& points);
    void removeAutomationLane(int32_t lane);
    // A point moved to a new time and value.
    struct PointMove
    {
        uint64_t index = 0;
        double time = 0.0;
        double value = 0.0;
    };
    // Sets the points sorted by index, from the highest index down when `descending` (a move to
    // later times), else from the lowest up, so that no point passes another on the way.
    void setAutomationEvents(int32_t lane, std::vector<PointMove> moves, bool descending);
    // The current lane's selected points take the lane's rest value (0.5 on a bipolar lane, else
    // 0) as one undo step.
    void resetSelectedAutomationEvents(UndoManager* undo, ControllerContext& context);
    // Removes the selected points of expression list `list` (2: the tuning points) as one undo
    // step; nothing when none is selected.
    void eraseSelectedExpressionEvents(int32_t list, UndoManager* undo, ControllerContext& context);

    // --- the edit selection ------------------------------------------------------------------
    // Each change of a selection announces its code (26 notes, 28 expression points, 29 tuning
    // points, 30 automation points, 31 the time selection); finding nothing to change announces
    // nothing. Indices passed in must lie in their lists.
    // Whether the piano roll shows this clip.
    virtual bool isEditedClip() const { return false; }
    void clearAllSelections();
    void clearNoteSelection(bool followTime);
    // With `followTime` the next `getSelectedNotesRange` makes the notes' span the time selection.
    void setNoteSelected(const NoteRef& note, bool select, bool followTime);
    void selectNotesByIndex(std::span<const int64_t> indices);
    // Every note, in note order; the time selection then covers the note grid only.
    void selectAllNotes();
    std::vector<int64_t> getSelectedNoteIndices() const;
    TimeRange getSelectedNotesRange();
    // Drops the selected notes that left the clip.
    void pruneNoteSelection();
    void clearExpressionLaneSelection();
    // A point of the expression list the selected lane shows.
    void setExpressionEventSelected(int64_t noteIndex, int64_t pointIndex, bool select);
    void deselectNoteExpressionPoints(int64_t noteIndex);
    void clearPitchExpressionSelection();
    void setPitchExpressionEventSelected(int64_t noteIndex, int64_t pointIndex, bool select);
    void deselectNoteTuningPoints(int64_t noteIndex);
    // Makes a lane current (141: none), clearing the previous lane's selected points.
    void selectAutomationLane(int32_t lane);
    void clearAutomationEventSelection();
    // A point of the current automation lane.
    void setAutomationEventSelected(int64_t pointIndex, bool select);
    void clearTimeSelection();
    // Macro lane flag n (0..7); `exclusive` leaves it the only one set.
    void setLaneRangeFlag(int32_t n, bool value, bool exclusive);
    // "1.1.1 - 2.1.3" for the time selection; empty when there is none and no note is selected.
    virtual std::string getTimeSelectionText();
    // Copies what is selected (the notes, the points or the span of time with its lanes) into
    // the clipboard; with nothing selected the clipboard keeps what it holds.
    virtual void captureSelection(ClipEditClipboard& clipboard);
    // The notes of an active time selection (cut at its edges), else the selected notes whole.
    std::vector<MidiNote> copySelectedNotes() const;
    // The lane's points over the time selection with its values at both edges, or its selected
    // points (framed by the edge values when the time selection covers the lane).
    AutomationPoints copyLanePoints(int32_t lane, bool timeRangeMode) const;
    // Makes the lane current and selects the points at the indices that are not yet selected.
    void reselectAutomationPoints(int32_t lane, std::span<const int64_t> indices);
    // The lasso's notes and points become selected; the lasso empties.
    void commitLassoSelection(LassoSelection& lasso);

    // --- actions on the selection -----------------------------------------------------------
    // Runs a note grid action on the selected notes and records it as one undo step (selecting
    // all records nothing; an action that changes nothing records nothing).
    void performSelectedNotesAction(SelectedNotesAction action, UndoManager* undo,
                                    ControllerContext& context);

    // Runs a clipboard or arrangement action on the selection (notes, the current lane's points
    // or an active span of time with its lanes) and records one undo step; Copy only fills the
    // context's clipboard.
    void performSelectionAction(SelectionAction action, UndoManager* undo, ControllerContext& context);
    // The note part of an action; no value when it changed nothing.
    std::optional<UndoFuncs> performSelectionActionForNotes(SelectionAction action,
                                                            ControllerContext& context);
    // Calls `fn` with the selected notes (it answers whether it changed any) and resolves the
    // overlaps it made; the pair moves the notes back and forth.
    std::optional<UndoFuncs> processSelectedNotes(const std::function<bool(const std::vector<NoteRef>&)>& fn,
                                                  bool saveLengths, bool scaleExpressions);
    TimeSelectionState timeSelectionState() const;
    void restoreTimeSelection(const TimeSelectionState& state);

    // --- time-range operations --------------------------------------------------------------
    // Each makes its change at once; the pair undoes and redoes it (only in the order of an undo
    // history). No value when nothing changed.
    // Cuts the notes that cross an edge of the range into pieces at the edges.
    std::optional<UndoFuncs> splitNotesAtTimeRange(TimeRange range);
    // Removes the notes that lie wholly inside the range.
    std::optional<UndoFuncs> eraseNotesWithinTimeRange(TimeRange range);
    // Inserts copies of the notes moved so that `range` starts at `time`; overlaps stay.
    std::optional<UndoFuncs> insertNoteSelectionAtEmptyTime(const std::vector<MidiNote>& notes,
                                                            TimeRange range, double time);
    // Inserts the notes, selects them and resolves the overlaps they make; always a value.
    std::optional<UndoFuncs> insertNotesAtTime(std::vector<MidiNote> notes);
    // The lane holds its value at the range's start over the range and steps to its old value at
    // the end.
    std::optional<UndoFuncs> eraseAutomationWithinTimeRange(int32_t lane, TimeRange range, bool select);
    // Puts the points (moved to start at `time`) in place of the lane's points over their span,
    // with steps from and to the lane's old values at the edges.
    std::optional<UndoFuncs> insertAutomationAtTime(int32_t lane, const AutomationPoints& points, double time,
                                                    bool select);
    // Gives the notes their lengths back, then inserts the copies; code 11.
    void restoreNotes(const std::vector<MidiNote>& copies, const std::vector<NoteRef>& notes,
                      const std::vector<double>& lengths);
    // Removes the current lane's selected points (the lane when all are).
    std::optional<UndoFuncs> eraseSelectedAutomationEvents();
    // Writes the chosen macros' values into their lanes (130..137) at the time selection's start
    // (beat 0 without one), after any point already there, as one undo step. A capture that
    // inserts nothing (equal points exist) still records a step, which changes nothing.
    void captureMacroValues(const std::array<bool, kNumMacroLanes>& enabled,
                            const std::array<double, kNumMacroLanes>& values, UndoManager* undo);
    // Mirrors or scales the points' times within the range for Reverse and the two scalings.
    static void transformAutomationEvents(AutomationPoints& points, TimeRange range, SelectionAction action);

    // --- the processor's reports ----------------------------------------------------------------
    // "PlayState" and "SpanPlayState" (code 15); "ResendClip": the processor's copy refused an
    // edit, so the clip goes over whole again.
    virtual void onMessage(const class VstMessage& message);
    int32_t playState() const { return playState_; }
    int32_t spanPlayState() const { return spanPlayState_; }
    // The edited clip's scroll fraction on its page's scroll parameter; the slot's play button
    // on while the clip plays in any way.
    void publishScrollPosition();
    void publishPlayState();
    // The player's trigger keys are on (their octave is not "--"), and the first of them: 24 + 12
    // × octave, -1 when off. Off without a controller.
    bool isMidiSelectEnabled() const;
    int32_t getMidiSelectBaseKey() const;

    virtual const SlotParams& slotParams() const = 0;
    // The processor module that plays the clip ("ClipPlayer", "Arp").
    virtual const char* targetModule() const = 0;
    virtual double defaultGridYOffset() const { return 48.0; }
    virtual double defaultGridHeight() const { return 36.0; }

    // View settings.
    double displayLength = 4.0;
    double gridXOffset = 0.0;
    double gridWidth = 4.0;
    double gridYOffset = 48.0;
    double gridHeight = 36.0;
    NoteFoldMode noteFoldMode = NoteFoldMode::Off;
    int32_t gridDivision = 4;
    bool snapEnabled = true;
    bool autoAdjustGrid = false;
    LaneTab selectedLane;
    std::vector<LaneTab> laneTabs{LaneTab{}};

    // The time selection's range flags by index, as the piano roll's views name them: the note
    // grid (`timeSelectionIncludesNotes`), the automation lane (`timeSelectionIncludesLane`), the
    // macro lanes 130..137 (`macroLaneRangeFlags`) and the lane area (`timeSelectionActive`).
    enum TimeRangeFlag : int32_t
    {
        kRangeNotes = 0,
        kRangeAutomationLane = 1,
        kRangeFirstMacroLane = 2,  // 2..9: the macro lanes 130..137
        kRangeLaneArea = 10,
        kNumTimeRangeFlags = 11,
    };

    // The parameters of the kind's page that follow the edited clip, and the trigger octave of
    // the module that plays it; none for a kind without a page.
    struct PageParams
    {
        ParamID gridDivision = kNoParamID;
        ParamID scroll = kNoParamID;
        ParamID noteFold = kNoParamID;
        ParamID triggerOctave = kNoParamID;
    };

protected:
    virtual PageParams pageParams() const { return {}; }
    // Writes a plain value to a parameter of the controller (nothing without one).
    void writePageParam(ParamID id, double plain) const;

    const DSPMessageSender* messageSender() const { return sender_; }
    INorvaController* controller() const { return controller_; }
    // The slot parameter's object in the controller, or null.
    vst3::Parameter* slotParameter(int32_t index) const;
    // Builds an action addressed to this clip's kind and slot.
    EditAction addressed(EditAction action) const;
    // Sends an applied action to the processor's copy; when it cannot be delivered with its
    // payload the whole clip goes instead, so that the copies stay equal.
    void sendEdit(const EditAction& applied) const;
    // Applies an action here, announces `code` and, with `send`, sends it. False when refused.
    bool applyAndSend(EditAction& action, int32_t code, bool send);
    // The note at a note index, or null.
    MidiNote* noteAt(int64_t noteIndex) const;
    // An automation lane's points with the room of the controller's lane, sent whole.
    void sendLane(int32_t lane);
    // Sends the whole clip to the processor with the given slot parameter values.
    void sendClipLoad(const SlotValues& values, bool applyParameters, bool ownRegion) const;
    // Exchanges region, notes and lanes with `other` and rebuilds the note list, announcing nothing.
    void swapContent(MidiClip& other);

private:
    // Takes `other`'s region, notes and lanes (exchanging them) and announces the new content.
    void takeContent(MidiClip& other);
    // Sorts, removes duplicates and trims the merged notes; the region becomes [start, end).
    void finishMerge(double start, double end, bool useNewRegion);
    // Appends the other clip's notes (copies or the notes themselves) and merges its lanes.
    void mergeFrom(const MidiClip& other, bool shareNotes, bool replaceLanes);
    // The view settings back to their defaults, each change announced.
    void resetView();

    // Renumbers the notes of the list from `from` on.
    void renumberNotes(size_t from);
    // After items within [low, high] of the timeline changed places: their notes' item positions
    // and list places.
    void refreshNoteIndices(size_t low, size_t high);
    // After a region value changed: the processor hears it, the view may follow.
    bool changeRegion(double start, double end, double offset, bool send);
    void scrollToShow(double time);
    void anchorAutoGrid();
    void clampGridHeight();
    // The point list of a note's expression, or null.
    AutomationPoints* expressionList(int64_t noteIndex, int32_t list) const;
    // Whether an edit of `lane` moves the selected point indices with it.
    bool keepsPointSelection(int32_t lane, bool inserting) const;
    static constexpr int32_t kRecordingClipSlot = 12;

    std::vector<NoteRef> noteList_;
    int32_t playState_ = 0;
    int32_t spanPlayState_ = 0;
    std::string kindName_;
    double rowCount_;
    int32_t slotIndex_;
    INorvaController* controller_ = nullptr;
    const DSPMessageSender* sender_ = nullptr;
    std::string name_;
    std::string filePath_;
    bool modified_ = false;
    bool viewEdited_ = false;
    int32_t editBatchDepth_ = 0;
    std::vector<int32_t> batchedCodes_;  // in the order first announced
    bool batchedRefit_ = false;
};
