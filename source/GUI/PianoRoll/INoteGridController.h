// What the note grid and its keyboard ask of the page's note controller: the pitch rows shown,
// the key and scale, the row scroll and zoom, the sounding preview, and every note and tuning
// point edit the grid's gestures make. Rows are note numbers unless said otherwise, times beats.
#pragma once

#include "source/Controller/Clips/ControllerClipBase.h"

#include <cstdint>
#include <memory>
#include <vector>

struct MidiNote;

class INoteGridController
{
public:
    using NoteRef = std::shared_ptr<MidiNote>;

    virtual ~INoteGridController() = default;

    // The note numbers shown as rows, lowest row first.
    virtual const std::vector<int32_t>& getVisibleRows() = 0;
    // Whether the row's key sounds on the processor (the page's row-flag byte).
    virtual uint8_t getRowFlag(int32_t row) = 0;
    // The swing amount 0..1; 0.5 is straight.
    virtual double getSwingAmount() = 0;
    virtual bool isScaleActive() = 0;
    // 0 off, 1..12 the key C..B.
    virtual int32_t getScaleKey() = 0;
    virtual bool isNoteInScale(int32_t note) = 0;
    // Sets the first row shown (held to the rows there are); answers whether it moved.
    virtual double scrollRowsTo(double row) = 0;
    // Shows fewer (delta > 0) or more rows around an anchor: 0 keeps the bottom row, 1 the top.
    virtual void zoomRows(double delta, double anchor) = 0;
    // Starts `noteNum` and stops `oldNoteNum` on the processor; -1 is none.
    virtual void previewNote(int32_t noteNum, int32_t oldNoteNum) = 0;
    // The index of the new note in the clip's list, or -1 when it is refused.
    virtual int32_t addNote(int32_t row, double time, double length, int32_t editOperation,
                            int32_t strumType) = 0;
    virtual void eraseNote(uint64_t noteIndex, bool duringDrag) = 0;
    // Deltas count from the gesture's start; `alternate` lets the expressions follow the length.
    virtual void resizeSelectedNoteEnds(double delta, const NoteRef& anchor, bool alternate) = 0;
    virtual void resizeSelectedNoteStarts(double delta, const NoteRef& anchor, bool alternate) = 0;
    virtual void moveSelectedNotes(double deltaTime, int32_t deltaRows, int32_t deltaOctaves,
                                   const NoteRef& anchor) = 0;
    virtual void setSpecialStepValue(int32_t value) = 0;
    virtual void performSelectionAction(ControllerClipBase::SelectionAction action) = 0;
    virtual void performSelectedNotesAction(ControllerClipBase::SelectedNotesAction action) = 0;
    // Marks the note the grid previews (and unmarks it when the preview ends).
    virtual void setNoteAuditioned(uint64_t noteIndex, bool on) = 0;
    virtual void insertPitchExpressionEvent(uint64_t noteIndex, uint64_t pointIndex, double time,
                                            double value) = 0;
    virtual void erasePitchExpressionEvent(uint64_t noteIndex, uint64_t pointIndex) = 0;
    virtual void eraseSelectedPitchExpressionEvents() = 0;
    virtual void moveSelectedPitchExpressionEvents(double deltaTime, double deltaValue,
                                                   bool snapToSemitones) = 0;
    virtual void setPitchCurveOffset(uint64_t noteIndex, uint64_t pointIndex, double delta) = 0;
    virtual void zoomToFit(bool horizontal, bool vertical) = 0;
    virtual float getDefaultVelocity() = 0;
    virtual void updateVisibleRows() = 0;
    // Scrolls the rows so that a tuning value of the note stays in view.
    virtual void scrollToPitchValue(const NoteRef& note, double value) = 0;
    virtual void refreshPlaybackMarkers() = 0;
    virtual bool canPaste() = 0;
};
